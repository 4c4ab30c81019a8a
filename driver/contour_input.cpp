#include "driver/contour_input.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "driver/errors.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void stop_input(const Variant& v, const std::string& what) {
  throw RunStop(exit_bad_input, std::string(" ") + v.program + ": " + what);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Checks that a name fits the variant's field before it is stored, so that a
// cut name can never open or create a file nobody named.
void store_name(const Variant& v, FixedText<200>& field, std::string_view text, int line) {
  std::size_t len = text.size();
  while (len > 0 && text[len - 1] == ' ') --len;
  if (len > static_cast<std::size_t>(v.name_width)) {
    stop_input(v, std::string(run_parameter_file) + " line " + std::to_string(line) + ": file name is longer than " +
                      std::to_string(v.name_width) + " characters");
  }
  field.assign(text.substr(0, len));
}

}  // namespace

void read_run_parameters(const Variant& v, Run& run) {
  File f(std::fopen(run_parameter_file, "r"));
  if (!f) {
    stop_input(v, std::string("cannot open run parameter file ") + quoted(run_parameter_file) + ": " +
                      std::strerror(errno));
  }
  FreeFormatReader reader(f.get(), run_parameter_file);
  RunParameters& p = run.params;
  p = RunParameters{};
  auto missing = [&](const char* what) {
    stop_input(v, std::string(run_parameter_file) + ": " + what + " missing (the file has " +
                      std::to_string(reader.line_number()) + " lines, four are needed)");
  };
  // Reads the first value of the next record as text; the value's line for reports.
  auto first_value = [&](const char* what, std::string& text) {
    reader.begin_record();
    auto item = reader.next_item();
    if (item.kind == FreeFormatReader::Item::Kind::end_of_file) missing(what);
    reader.end_record();
    if (item.kind == FreeFormatReader::Item::Kind::value) text = item.text;
    return item.line;
  };

  const char* names[2] = {"contour file name", "output file name"};
  FixedText<200>* fields[2] = {&p.input_name, &p.output_name};
  for (int k = 0; k < 2; ++k) {
    if (v.whole_line_names) {
      auto line = reader.read_line();
      if (!line) missing(names[k]);
      store_name(v, *fields[k], *line, reader.line_number());
    } else {
      std::string text;
      const int line = first_value(names[k], text);
      store_name(v, *fields[k], text, line);
    }
  }
  std::string hem;
  first_value("hemisphere code", hem);
  p.hem_code.assign(hem);

  reader.begin_record();
  auto item = reader.next_item();
  if (item.kind == FreeFormatReader::Item::Kind::end_of_file) missing("level");
  if (item.kind != FreeFormatReader::Item::Kind::value) {
    stop_input(v, std::string(run_parameter_file) + " line " + std::to_string(item.line) + ": level is missing");
  }
  auto level = parse_integer(item.text);
  if (!level) {
    stop_input(v, std::string(run_parameter_file) + " line " + std::to_string(item.line) + ": level " +
                      quoted(item.text) + " is not an integer");
  }
  p.level = *level;
}

std::string echo_line(const Variant& v, const Run& run) {
  const RunParameters& p = run.params;
  char level[32];
  std::snprintf(level, sizeof level, "%11d", p.level);
  std::string line = " ";
  if (v.whole_line_names) {
    line += p.input_name.view().substr(0, static_cast<std::size_t>(v.name_width));
    line += " -> ";
    line += p.output_name.view().substr(0, static_cast<std::size_t>(v.name_width));
  } else {
    line += p.input_name.significant();
  }
  line += ' ';
  line += p.hem_code.view();
  line += ' ';
  line += level;
  return line;
}

void read_contour_records(const Variant& v, Run& run) {
  const std::string name(run.params.input_name.significant());
  File f(std::fopen(name.c_str(), "r"));
  if (!f) stop_input(v, "cannot open contour file " + quoted(name) + ": " + std::strerror(errno));
  FreeFormatReader reader(f.get(), name);
  RecordStore& r = run.records;
  int n = 0;
  try {
    for (;;) {
      const int k = n + 1;
      bool complete;
      if (v.dated_records) {
        const FreeField fields[] = {
            FreeField::of("year", r.c_year[k]),       FreeField::of("month", r.c_month[k]),
            FreeField::of("day", r.c_day[k]),         FreeField::of("hour", r.c_hour[k]),
            FreeField::of("hemisphere", r.c_hem[k]),  FreeField::of("level", r.c_level[k]),
            FreeField::of("threshold", r.c_thresh[k]), FreeField::of("longitude", r.c_lon[k]),
            FreeField::of("latitude", r.c_lat[k])};
        complete = reader.read_record(fields);
      } else {
        const FreeField fields[] = {FreeField::of("source name", r.c_file[k]), FreeField::of("hemisphere", r.c_hem[k]),
                                    FreeField::of("level", r.c_level[k]), FreeField::of("threshold", r.c_thresh[k]),
                                    FreeField::of("longitude", r.c_lon[k]), FreeField::of("latitude", r.c_lat[k])};
        complete = reader.read_record(fields);
      }
      if (!complete) break;
      if (r.c_level[k] != run.params.level || r.c_hem[k] != run.params.hem_code) continue;
      if (k > max_points) {
        stop_input(v, "contour file " + quoted(name) + " line " + std::to_string(reader.line_number()) +
                          ": more than " + std::to_string(max_points) + " points selected");
      }
      n = k;
    }
  } catch (const InputError& e) {
    stop_input(v, "contour file " + quoted(name) + " line " + std::to_string(e.line()) + ": " + e.what());
  }
  if (std::ferror(f.get())) stop_input(v, "cannot read contour file " + quoted(name));
  run.n = n;
}

void check_and_normalise(Run& run) {
  RecordStore& r = run.records;
  const int n = run.n;
  // With no record selected the first latitude is the zero of an empty slot.
  run.southern = !(r.c_lat[1] > 0.0f) || n == 0;
  for (int k = 2; k <= n; ++k) {
    if ((r.c_lat[k] < 0.0f && !run.southern) || (r.c_lat[k] > 0.0f && run.southern)) {
      throw RunStop(exit_bad_input, inconsistent_latitudes_line);
    }
  }
  for (int k = 1; k <= n; ++k) {
    if (r.c_lon[k] >= 180.0f) r.c_lon[k] = r.c_lon[k] - 360.0f;
    r.c_lat[k] = fabsf(r.c_lat[k]);
  }
}

void build_contour(Run& run) {
  ContourArrays& c = run.contour;
  const int n = run.n;
  const int m = n + 1;
  run.m = m;
  c = ContourArrays{};  // entries above 3m must read as zero, also when a Run is reused
  for (int k = 1; k <= n; ++k) {
    c.s_lon[k] = run.records.c_lon[k];
    c.s_lat[k] = run.records.c_lat[k];
  }
  c.s_lon[m] = c.s_lon[1];
  c.s_lat[m] = c.s_lat[1];
  latlon_to_xy(c.s_lat.data(), c.s_lon.data(), c.x.data(), c.y.data(), m);
  float maxseg = 0.0f;
  for (int k = 1; k <= m - 1; ++k) {
    const float dx = c.x[k + 1] - c.x[k];
    const float dy = c.y[k + 1] - c.y[k];
    const float step = sqrtf(dx * dx + dy * dy);
    if (step > maxseg) maxseg = step;
  }
  run.maxseg = maxseg;
  for (int k = 1; k <= m; ++k) {
    c.s_lon[m + k] = c.s_lon[k];
    c.s_lon[2 * m + k] = c.s_lon[k];
    c.s_lat[m + k] = c.s_lat[k];
    c.s_lat[2 * m + k] = c.s_lat[k];
    c.x[m + k] = c.x[k];
    c.x[2 * m + k] = c.x[k];
    c.y[m + k] = c.y[k];
    c.y[2 * m + k] = c.y[k];
  }
  contourlength(c.s_lon.data(), c.s_lat.data(), c.dist.data(), 3 * m);
}

}  // namespace tonguescan
