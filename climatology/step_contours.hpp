#pragma once
// The contour files of a selection, one per time step, and the batch
// manifest over them that gives the outputs of the legacy climatology.
//
// A contour file that holds several time steps is read by the programs as
// one contour per hemisphere and level (the records of all steps run
// together), so a selection of more than one step is written as one file
// per step: OUTPUT holds the placeholder "{time}", replaced by the step's
// date as YYYYMMDDHH ("0000000000" for a field without a time axis).

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/errors.hpp"
#include "extraction/extract.hpp"
#include "extraction/field_reader.hpp"
#include "extraction/selection.hpp"

namespace tonguescan::climatology {

inline constexpr std::string_view time_placeholder = "{time}";

// `pattern` with every "{time}" replaced by the date of time step t of
// `reader` as YYYYMMDDHH.
std::string step_file_name(const std::string& pattern, const extraction::FieldReader& reader, std::size_t t);

// Names that cannot be written as asked (a usage error of the command).
struct StepNameError : UsageError {
  using UsageError::UsageError;
};

struct StepFiles {
  std::vector<std::string> files;  // one per selected time step, in order
  std::size_t contours = 0;        // contours written
  // The selections (step, level, hemisphere) without a closed contour,
  // each as its line.
  std::vector<std::string> without_contour;
};

// Checks the names first: several selected steps need "{time}" in
// `pattern`, and their names must differ; StepNameError with the
// one line of the fix otherwise, before anything is written. Then writes
// each step's file as write_contour_file does (replaced through a
// temporary file). With a non-empty `manifest_path`, then writes the batch
// manifest (replaced the same way): one line per step, level and
// hemisphere in the climatology's run order, the step's file, the output
// name that the legacy climatology gives that run (layout A: its data
// file, layout B: its level's cell list) in directory `outputs_dir` (as
// climatology --output DIR names them; empty: the working directory), the
// hemisphere and level. A data file names its constants file with the
// directory, so its bytes are those of the climatology's only for the same
// directory. `progress` gets the selections done.
StepFiles write_step_contour_files(const extraction::FieldReader& reader, const extraction::Selection& selection,
                                   const extraction::ExtractOptions& options, const std::string& pattern,
                                   const std::string& manifest_path, const std::string& outputs_dir,
                                   const std::function<void(std::size_t done)>& progress = {});

}  // namespace tonguescan::climatology
