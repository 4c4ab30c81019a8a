// Prints what the extraction finds, in full precision, for the tests whose
// witnesses live in Python (contour lines of contourpy, dates of cftime).
//
//   extraction_probe lines FILE VAR T K nh|sh THRESHOLD   every closed line
//   extraction_probe polar FILE VAR T K nh|sh THRESHOLD [SPACING_KM]
//   extraction_probe dates FILE VAR                        one date per time step
//   extraction_probe contour FILE VAR THRESHOLD a|b OUT [T K nh|sh]   contour file
//   extraction_probe climatology FILE VAR THRESHOLD in|out OUT JOBS [cf|legacy]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "climatology/climatology.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_error.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/marching_squares.hpp"
#include "extraction/resample.hpp"

using namespace tonguescan::extraction;

int main(int argc, char** argv) try {
  if (argc < 4) {
    std::fprintf(stderr, "usage: extraction_probe lines|polar|dates FILE VAR ...\n");
    return 64;
  }
  std::string mode = argv[1];
  FieldReader reader(argv[2], argv[3]);
  if (mode == "dates") {
    for (std::size_t t = 0; t < reader.time_count(); ++t) std::printf("%s\n", format_date(*reader.date(t)).c_str());
    return 0;
  }
  if (mode == "contour" && argc >= 7) {
    ExtractOptions options;
    options.threshold = std::strtod(argv[4], nullptr);
    options.layout = std::string(argv[5]) == "a" ? RecordLayout::a : RecordLayout::b;
    Selection sel = select(reader, std::nullopt, std::nullopt, {Hemisphere::north, Hemisphere::south});
    if (argc >= 10) {
      sel.times = {std::strtoul(argv[7], nullptr, 10)};
      sel.levels = {std::strtoul(argv[8], nullptr, 10)};
      sel.hems = {std::string(argv[9]) == "nh" ? Hemisphere::north : Hemisphere::south};
    }
    write_contour_file(reader, sel, options, argv[6],
                       [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    return 0;
  }
  if (mode == "climatology" && argc >= 8) {
    tonguescan::climatology::Request req;
    req.field_path = argv[2];
    req.variable = argv[3];
    req.extract.threshold = std::strtod(argv[4], nullptr);
    req.variant = std::string(argv[5]) == "in" ? &tonguescan::inside_variant : &tonguescan::outside_variant;
    req.output = argv[6];
    req.jobs = argc > 7 ? std::atoi(argv[7]) : 1;
    req.history = "extraction_probe climatology";
    if (argc > 8 && std::string(argv[8]) == "legacy") req.format = tonguescan::climatology::Format::legacy;
    auto s = tonguescan::climatology::run_climatology(
        req, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
        [](std::size_t, std::size_t, bool) {});
    std::printf("runs %zu streamers %lld without %zu failed %zu\n", s.runs, static_cast<long long>(s.streamers),
                s.without_contour, s.failed);
    return 0;
  }
  if (argc < 8) return 64;
  std::size_t t = std::strtoul(argv[4], nullptr, 10), k = std::strtoul(argv[5], nullptr, 10);
  Hemisphere hem = std::string(argv[6]) == "nh" ? Hemisphere::north : Hemisphere::south;
  double threshold = std::strtod(argv[7], nullptr);
  HorizontalField field;
  reader.read(t, k, field);
  if (mode == "lines") {
    for (const ClosedLine& line : closed_lines(field, threshold, hem)) {
      std::printf("line %zu %.17g\n", line.size(), line.winding_deg);
      for (std::size_t p = 0; p < line.size(); ++p) std::printf("%.17g %.17g\n", line.lon[p], line.lat[p]);
    }
    return 0;
  }
  if (mode == "polar") {
    ExtractOptions options;
    options.threshold = threshold;
    if (argc > 8) options.spacing_km = std::strtod(argv[8], nullptr);
    ExtractedContour c = extract_contour(reader, field, t, k, hem, options);
    for (const PrintedPoint& p : c.points) std::printf("%s %s\n", p.lon_text.c_str(), p.lat_text.c_str());
    return 0;
  }
  return 64;
} catch (const std::exception& e) {
  std::fprintf(stderr, "%s\n", e.what());
  return 1;
}
