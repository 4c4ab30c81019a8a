// The field reader of the contour command on arbitrary bytes: the bytes are
// written to a file and read as a field (every variable the file declares),
// and every selected time step, level and hemisphere goes through the
// extraction into contour records. A hostile file must end in a FieldError,
// never in a crash, a large allocation or points outside the sphere.
#include <netcdf.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/cf_file.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tonguescan;
using namespace tonguescan::extraction;

namespace {

// Enough steps and levels to reach every branch; a file may declare more.
constexpr std::size_t max_fields = 4;

std::vector<std::string> variables(const std::string& path) {
  std::vector<std::string> names;
  int id;
  // The names are listed with the reader's own guard against headers that
  // would have the dependency allocate what they claim.
  if (tonguescan::cf::classic_header_status(path) != NC_NOERR) return {"pv"};
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return {"pv"};  // the refusal path
  int n = 0;
  if (nc_inq_nvars(id, &n) == NC_NOERR) {
    for (int v = 0; v < n && v < 8; ++v) {
      char name[NC_MAX_NAME + 1];
      if (nc_inq_varname(id, v, name) == NC_NOERR) names.emplace_back(name);
    }
  }
  nc_close(id);
  return names;
}

void check(const ExtractedContour& c) {
  const std::size_t n = c.points.size();
  if (n != 0 && n < 3) std::abort();
  for (std::size_t k = 0; k < n; ++k) {
    const PrintedPoint& p = c.points[k];
    if (!std::isfinite(p.lon) || !std::isfinite(p.lat)) std::abort();
    if (p.lon < -180.0f || p.lon >= 180.0f || p.lat < -90.0f || p.lat > 90.0f) std::abort();
    if (n > 1 && p == c.points[(k + 1) % n]) std::abort();
  }
}

void extract_all(const std::string& path, const std::string& variable) {
  try {
    FieldReader reader(path, variable);
    const Selection sel = select(reader, std::nullopt, std::nullopt, {Hemisphere::north, Hemisphere::south});
    ExtractOptions options;
    HorizontalField field;
    std::size_t fields = 0;
    for (std::size_t t : sel.times) {
      for (std::size_t k : sel.levels) {
        if (++fields > max_fields) return;
        reader.read(t, k, field);
        for (Hemisphere hem : sel.hems) {
          for (double threshold : {0.0, 1.0}) {
            options.threshold = threshold;
            options.layout = hem == Hemisphere::north ? RecordLayout::a : RecordLayout::b;
            const ExtractedContour c = extract_contour(reader, field, t, k, hem, options);
            check(c);
            std::string text;
            append_records(text, c.header, c.points);
          }
        }
      }
    }
  } catch (const FieldError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::write_input("field.nc", data, size);
  for (const std::string& v : variables(path)) extract_all(path, v);
  return 0;
}
