/*
 * Writes one contour file per selected time step and, when a manifest path is given, a
 * tab-separated list of what each file holds. All file names are built and checked before the
 * first file is written, so a clash of names leaves nothing half done. The names stay in out.files
 * in the order of selection.times, and both the writing loop and the manifest rely on that shared
 * index.
 */
#include "climatology/step_contours.hpp"

#include <cstdio>
#include <cstring>
#include <set>

#include "climatology/climatology.hpp"
#include "files/atomic_replace.hpp"

namespace tonguescan::climatology {

std::string step_file_name(const std::string& pattern, const extraction::FieldReader& reader, std::size_t t) {
  // A step without a date keeps the ten zeros, as wide as a real stamp: 5 January 2020, 6 h gives
  // 2020010506.
  char stamp[32] = "0000000000";
  if (const auto d = reader.date(t))
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d", d->year, d->month, d->day, d->hour);
  std::string name = pattern;
  // Replaces each occurrence; the search goes on behind the inserted stamp, whose length differs
  // from the placeholder's.
  for (std::size_t at = name.find(time_placeholder); at != std::string::npos;
       at = name.find(time_placeholder, at + std::strlen(stamp)))
    name.replace(at, time_placeholder.size(), stamp);
  return name;
}

StepFiles write_step_contour_files(const extraction::FieldReader& reader, const extraction::Selection& selection,
                                   const extraction::ExtractOptions& options, const std::string& pattern,
                                   const std::string& manifest_path, const std::string& outputs_dir,
                                   const std::function<void(std::size_t done)>& progress) {
  StepFiles out;
  const bool placeholder = pattern.find(time_placeholder) != std::string::npos;
  // A single step may do without the placeholder; the pattern is then the file name as it stands.
  if (selection.times.size() > 1 && !placeholder)
    throw StepNameError(
        std::to_string(selection.times.size()) +
        " time steps selected: --output must name one file per step with {time} (replaced by YYYYMMDDHH), e.g. "
        "--output contours_{time}.txt, or --times must choose one step");
  std::set<std::string> seen;
  for (std::size_t t : selection.times) {
    out.files.push_back(step_file_name(pattern, reader, t));
    // Steps without a date all get the zero stamp, so a second one is refused here too.
    if (!seen.insert(out.files.back()).second)
      throw StepNameError("two selected time steps share the hour of \"" + out.files.back() +
                          "\" ({time} holds the hour, not minutes): --times must choose steps of "
                          "different hours");
  }
  if (!manifest_path.empty() && seen.count(manifest_path) > 0)
    throw StepNameError("--manifest \"" + manifest_path + "\" names one of the contour files");

  std::size_t done = 0;
  for (std::size_t s = 0; s < selection.times.size(); ++s) {
    // The copy keeps the levels and hemispheres and narrows the times to one step.
    extraction::Selection one = selection;
    one.times = {selection.times[s]};
    out.contours += extraction::write_contour_file(
        reader, one, options, out.files[s], [&](const std::string& line) { out.without_contour.push_back(line); },
        [&](std::size_t d) {
          // d counts within the current file, so the runs of the earlier files are added: after a
          // first file of 6 runs, d = 2 is reported as 8.
          if (progress) progress(done + d);
        });
    done += one.runs();
  }

  // Comes after all contour files, so that a failure while writing them leaves no new manifest.
  if (!manifest_path.empty()) {
    std::string text;
    for (std::size_t s = 0; s < selection.times.size(); ++s) {
      for (std::size_t k : selection.levels) {
        for (extraction::Hemisphere hem : selection.hems) {
          const extraction::RecordHeader h = extraction::record_header(reader, selection.times[s], k, hem, options);
          // Layout a has the date in the name; the other name depends on hemisphere and level
          // only, so it repeats from step to step.
          const std::string name = options.layout == extraction::RecordLayout::a
                                       ? legacy_data_file(outputs_dir, h.date, h.hem_code, h.level)
                                       : legacy_cell_list(outputs_dir, h.hem_code, h.level);
          text += out.files[s] + "\t" + name + "\t" + h.hem_code + "\t" + std::to_string(h.level) + "\n";
        }
      }
    }
    files::replace_file(manifest_path, text);
  }
  return out;
}

}  // namespace tonguescan::climatology
