#include "driver/contour_input.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sys/stat.h>

#include "driver/errors.hpp"
#include "geometry/geometry.hpp"

namespace tonguescan {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen closes nothing. The file is
// also closed when a RunStop leaves the reading function.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void stop_input(const Variant& v, const std::string& what) {
  throw RunStop(exit_bad_input, std::string(" ") + v.program + ": " + what);
}

// Built by appends: GCC 12 warns falsely (-Wrestrict) on a literal plus a
// temporary string once this is inlined into a long function.
std::string in_quotes(std::string_view s) {
  std::string quoted(1, '"');
  quoted += printable(s);
  quoted += '"';
  return quoted;
}

// The shortest text that reads back as the same float: "90.00001", not "90".
std::string fixed_coordinate(float value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc{} ? std::string(buf, end) : std::string("?");
}

std::string at_line(int line) { return std::string(run_parameter_file) + " line " + std::to_string(line) + ": "; }

// Checks that a name fits the variant's field before it is stored, so that a
// cut name can never open or create a file nobody named; a control byte (a
// NUL above all, which would cut the name where the system reads it) is
// refused for the same reason. `label` begins the message.
void store_checked_name(const Variant& v, FixedText<200>& field, std::string_view text, const std::string& label) {
  // Trailing blanks go before the width check, so a short name on a blank-padded line is not
  // refused as too long, and a line of blanks counts as missing.
  std::size_t len = text.size();
  while (len > 0 && text[len - 1] == ' ') --len;
  const std::string_view name = text.substr(0, len);
  if (len > static_cast<std::size_t>(v.name_width)) {
    stop_input(v, label + " is longer than " + std::to_string(v.name_width) + " characters");
  }
  if (len == 0) stop_input(v, label + " is missing");
  for (const char ch : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as control bytes. A tab is refused.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) stop_input(v, label + " " + in_quotes(name) + " holds a control byte");
  }
  field.assign(name);
}

void store_name(const Variant& v, FixedText<200>& field, std::string_view text, int line) {
  store_checked_name(v, field, text, at_line(line) + "file name");
}

// Whether two names reach one file: by device and inode where both exist,
// else by their normalised absolute paths.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  const bool a_exists = ::stat(a.c_str(), &sa) == 0;
  const bool b_exists = ::stat(b.c_str(), &sb) == 0;
  // stat follows symbolic links, so a link or a second hard link to the contour file is recognised
  // as the same file.
  if (a_exists && b_exists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A name that exists and one that does not cannot reach the same file at this moment.
  if (a_exists != b_exists) return false;
  std::error_code ec;
  // With neither file present only the spelling can be compared: "a/../x" and "x" come out equal.
  const auto pa = std::filesystem::absolute(a, ec).lexically_normal();
  const auto pb = std::filesystem::absolute(b, ec).lexically_normal();
  return pa == pb;
}

}  // namespace

// A run must never write over what it reads: the contour file would be
// overwritten (data file) or grow cell lines read as points by the next run.
void check_outputs_apart_from_inputs(const Variant& v, const RunParameters& p, const std::string& where,
                                     bool run_file_too) {
  const std::string input(p.input_name.significant());
  const std::string output(p.output_name.significant());
  std::string outputs[2] = {output, output + "_cst"};
  // Only a data file has a constants file beside it, so a cell list is checked under its own name
  // alone.
  const int count = v.writes_data_file ? 2 : 1;
  for (int k = 0; k < count; ++k) {
    const char* what = k == 0 ? "output file " : "constants file ";
    if (same_file(outputs[k], input)) {
      stop_input(v, where + what + in_quotes(outputs[k]) + " is the contour file " + in_quotes(input));
    }
    if (run_file_too && same_file(outputs[k], run_parameter_file)) {
      stop_input(v, where + what + in_quotes(outputs[k]) + " is the run parameter file");
    }
  }
}

void store_request_name(const Variant& v, FixedText<200>& field, std::string_view text, const char* what) {
  store_checked_name(v, field, text, what);
}

void read_run_parameters(const Variant& v, Run& run) {
  File f(std::fopen(run_parameter_file, "r"));
  if (!f) {
    stop_input(v, std::string("cannot open run parameter file ") + in_quotes(run_parameter_file) + ": " +
                      std::strerror(errno));
  }
  FreeFormatReader reader(f.get(), run_parameter_file);
  RunParameters& p = run.params;
  // Clears what an earlier run left in a reused Run.
  p = RunParameters{};
  auto missing = [&](const char* what) {
    stop_input(v, std::string(run_parameter_file) + ": " + what + " missing (the file has " +
                      std::to_string(reader.line_number()) + " lines, four are needed)");
  };
  // The first value of the next line, as text; a blank line is a missing
  // value where it stands, not a reason to take the next line's value.
  auto first_value = [&](const char* what, std::string& text) {
    auto item = reader.first_item_of_line();
    if (item.kind == FreeFormatReader::Item::Kind::end_of_file) missing(what);
    if (item.kind != FreeFormatReader::Item::Kind::value) stop_input(v, at_line(item.line) + what + " is missing");
    text = item.text;
    return item.line;
  };

  int output_line = 0;
  try {
    const char* names[2] = {"contour file name", "output file name"};
    FixedText<200>* fields[2] = {&p.input_name, &p.output_name};
    for (int k = 0; k < 2; ++k) {
      int line = 0;
      if (v.whole_line_names) {
        auto text = reader.read_line();
        // missing ends in a throw, so text holds a value from here on.
        if (!text) missing(names[k]);
        line = reader.line_number();
        store_name(v, *fields[k], *text, line);
      } else {
        std::string text;
        line = first_value(names[k], text);
        store_name(v, *fields[k], text, line);
      }
      // The second pass overwrites the first, which leaves the line of the output name for the
      // message of the final check.
      output_line = line;
    }
    std::string hem;
    first_value("hemisphere code", hem);
    p.hem_code.assign(hem);

    std::string level_text;
    const int level_line = first_value("level", level_text);
    auto level = parse_integer(level_text);
    if (!level) stop_input(v, at_line(level_line) + "level " + in_quotes(level_text) + " is not an integer");
    p.level = *level;
  } catch (const InputError& e) {
    stop_input(v, at_line(e.line()) + e.what());
  }
  // Needs both names, and comes before the output is opened anywhere.
  check_outputs_apart_from_inputs(v, p, at_line(output_line), true);
}

std::string echo_line(const Variant& v, const Run& run) {
  const RunParameters& p = run.params;
  char level[32];
  // Eleven characters hold every 32-bit level, down to -2147483648, so the column keeps its width.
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
  read_contour_records_of(v, std::string(run.params.input_name.significant()), run, &run.params.hem_code,
                          &run.params.level);
}

void read_contour_records_of(const Variant& v, const std::string& name, Run& run, const FixedText<2>* hem_code,
                             const std::int32_t* level) {
  File f(std::fopen(name.c_str(), "r"));
  if (!f) stop_input(v, "cannot open contour file " + in_quotes(name) + ": " + std::strerror(errno));
  FreeFormatReader reader(f.get(), name);
  RecordStore& r = run.records;
  int n = 0;
  try {
    for (;;) {
      const int k = n + 1;
      bool complete;
      if (v.dated_records) {
        const FreeField fields[] = {FreeField::of("year", r.c_year[k]),        FreeField::of("month", r.c_month[k]),
                                    FreeField::of("day", r.c_day[k]),          FreeField::of("hour", r.c_hour[k]),
                                    FreeField::of("hemisphere", r.c_hem[k]),   FreeField::of("level", r.c_level[k]),
                                    FreeField::of("threshold", r.c_thresh[k]), FreeField::of("longitude", r.c_lon[k]),
                                    FreeField::of("latitude", r.c_lat[k])};
        complete = reader.read_record(fields);
      } else {
        const FreeField fields[] = {
            FreeField::of("source name", r.c_file[k]), FreeField::of("hemisphere", r.c_hem[k]),
            FreeField::of("level", r.c_level[k]),      FreeField::of("threshold", r.c_thresh[k]),
            FreeField::of("longitude", r.c_lon[k]),    FreeField::of("latitude", r.c_lat[k])};
        complete = reader.read_record(fields);
      }
      if (!complete) break;
      if ((level != nullptr && r.c_level[k] != *level) || (hem_code != nullptr && r.c_hem[k] != *hem_code)) continue;
      // Coordinates of no point on the sphere (a record one field short puts
      // its year into the latitude) are bad input, not a contour.
      if (!(r.c_lat[k] >= -90.0f && r.c_lat[k] <= 90.0f)) {
        stop_input(v, "contour file " + in_quotes(name) + " line " + std::to_string(reader.line_number()) +
                          ": latitude " + fixed_coordinate(r.c_lat[k]) + " is outside [-90, 90]");
      }
      if (!(r.c_lon[k] >= -360.0f && r.c_lon[k] <= 360.0f)) {
        stop_input(v, "contour file " + in_quotes(name) + " line " + std::to_string(reader.line_number()) +
                          ": longitude " + fixed_coordinate(r.c_lon[k]) + " is outside [-360, 360]");
      }
      if (k > max_points) {
        stop_input(v, "contour file " + in_quotes(name) + " line " + std::to_string(reader.line_number()) +
                          ": more than " + std::to_string(max_points) + " points selected");
      }
      n = k;
    }
  } catch (const InputError& e) {
    stop_input(v, "contour file " + in_quotes(name) + " line " + std::to_string(e.line()) + ": " + e.what());
  }
  if (std::ferror(f.get())) stop_input(v, "cannot read contour file " + in_quotes(name));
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
    // One subtraction is enough because the reader refuses values above 360: 360 becomes 0, and
    // 180 becomes -180.
    if (r.c_lon[k] >= 180.0f) r.c_lon[k] = r.c_lon[k] - 360.0f;
    // The sign may go only after the loop above has compared it; run.southern keeps the hemisphere
    // for restoring the latitudes after the search.
    r.c_lat[k] = fabsf(r.c_lat[k]);
  }
}

void build_contour(Run& run) {
  ContourArrays& c = run.contour;
  const int n = run.n;
  // One more than the records, for the closing point: 3 records give m = 4 and 12 entries after
  // tripling. No records give m = 1, a single point at zero.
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
  // Measures steps in the projected plane, the closing one from n to m included. With m = 1 the
  // loop does not run and maxseg stays 0.
  for (int k = 1; k <= m - 1; ++k) {
    const float dx = c.x[k + 1] - c.x[k];
    const float dy = c.y[k + 1] - c.y[k];
    const float step = sqrtf(dx * dx + dy * dy);
    if (step > maxseg) maxseg = step;
  }
  run.maxseg = maxseg;
  for (int k = 1; k <= m; ++k) {
    // With m = 4, point 2 also stands at 6 and 10, so a stretch across the seam can be read
    // without wrapping the index. Entries m and m + 1 are the same point, a step of length zero.
    c.s_lon[m + k] = c.s_lon[k];
    c.s_lon[2 * m + k] = c.s_lon[k];
    c.s_lat[m + k] = c.s_lat[k];
    c.s_lat[2 * m + k] = c.s_lat[k];
    c.x[m + k] = c.x[k];
    c.x[2 * m + k] = c.x[k];
    c.y[m + k] = c.y[k];
    c.y[2 * m + k] = c.y[k];
  }
  // Runs after the tripling because the distances go on through all three copies.
  contourlength(c.s_lon.data(), c.s_lat.data(), c.dist.data(), 3 * m);
}

}  // namespace tonguescan
