/*
 * Turns fields of a reader into the text of a contour file, one contour per time step, level and
 * hemisphere. The header of a contour is made first, then its line is traced, resampled if asked
 * and rounded to printed points. The outcome travels in one struct: points to write, no points, or
 * a refused count. The file loop turns these into records, a note to the caller, or an exception
 * that ends the run before the output is committed.
 */
#include "extraction/extract.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "extraction/field_error.hpp"
#include "extraction/resample.hpp"
#include "files/atomic_replace.hpp"
#include "geometry/constants.hpp"

namespace tonguescan::extraction {

// The date comes from the reader, which throws FieldError when the time value is no date and gives
// none without a time axis. Without a vertical axis the level is 0 and k is not used.
RecordHeader record_header(const FieldReader& reader, std::size_t t, std::size_t k, Hemisphere hem,
                           const ExtractOptions& options) {
  RecordHeader h;
  h.layout = options.layout;
  h.date = reader.date(t);
  h.source = source_text(reader.variable(), h.date);
  h.hem_code = hem_code(hem);
  h.level = reader.vertical() ? level_code(reader.vertical()->values[k]) : 0;
  h.threshold = static_cast<float>(options.threshold_of(hem));
  return h;
}

ExtractedContour extract_contour(const FieldReader& reader, const HorizontalField& field, std::size_t t, std::size_t k,
                                 Hemisphere hem, const ExtractOptions& options) {
  ExtractedContour c;
  // Filled before the search, since the no-contour message takes its date, level and threshold
  // from it.
  c.header = record_header(reader, t, k, hem, options);
  auto line = polar_contour(field, options.threshold_of(hem), hem);
  if (!line) return c;
  if (options.spacing_km) {
    // No more points than a run holds: they would be refused after being made.
    try {
      *line = resample_closed(*line, *options.spacing_km, max_points);
    } catch (const TooManyPoints& e) {
      c.points_refused = e.points;
      return c;
    }
  }
  // Printing can merge points until fewer than three remain; the result is then empty, the same as
  // when no line was found.
  c.points = printed_contour(*line);
  return c;
}

std::string no_closed_contour(float threshold, Hemisphere hem) {
  return "no closed contour of " + threshold_text(threshold) + " around the " +
         (hem == Hemisphere::north ? "north" : "south") + " pole";
}

std::string no_contour_line(const FieldReader& reader, const ExtractedContour& c, const ExtractOptions& /*options*/) {
  std::string when = c.header.date ? " at " + format_date(*c.header.date) : std::string();
  std::string level = reader.vertical() ? " level " + std::to_string(c.header.level) : std::string();
  return reader.path() + ": variable " + reader.variable() + ": " +
         no_closed_contour(c.header.threshold, c.header.hem_code == "nh" ? Hemisphere::north : Hemisphere::south) +
         when + level;
}

std::size_t write_contour_file(const FieldReader& reader, const Selection& selection, const ExtractOptions& options,
                               const std::string& out_path, const std::function<void(const std::string&)>& note,
                               const std::function<void(std::size_t done)>& progress) {
  files::PendingFile out(out_path);
  HorizontalField field;
  std::string text;
  std::size_t written = 0, done = 0;
  for (std::size_t t : selection.times) {
    for (std::size_t k : selection.levels) {
      // One read serves both hemispheres: 2 times, 3 levels and 2 hemispheres take 6 reads for 12
      // contours.
      reader.read(t, k, field);
      for (Hemisphere hem : selection.hems) {
        ExtractedContour c = extract_contour(reader, field, t, k, hem, options);
        // Tested before the empty case, because a refused contour has no points either and would
        // pass for a missing one. The count is set only when resampling ran, so spacing_km holds a
        // value here.
        if (c.points_refused > 0.0) {
          char spacing[32];
          std::snprintf(spacing, sizeof spacing, "%g", *options.spacing_km);
          throw FieldError(reader.path(), reader.variable(),
                           std::string("--spacing-km ") + spacing + " would resample the " + hem_code(hem) +
                               " contour to " + TooManyPoints(c.points_refused, max_points).what() +
                               "; take a larger --spacing-km");
        }
        if (c.points.empty()) {
          note(no_contour_line(reader, c, options));
        } else {
          text.clear();
          append_records(text, c.header, c.points);
          out.write(text);
          ++written;
        }
        // Counts contours that were only noted too, so it can run ahead of written.
        if (progress) progress(++done);
      }
    }
  }
  // Reached even when nothing was written, which leaves an empty file.
  out.commit();
  return written;
}

}  // namespace tonguescan::extraction
