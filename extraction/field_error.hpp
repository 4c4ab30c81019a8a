#pragma once
// Failure to read a field: the message names the file and the variable and
// fits on one line ("<file>: variable <name>: <what>").

#include <stdexcept>
#include <string>

#include "driver/errors.hpp"

namespace tonguescan::extraction {

// Bad input: the command exits with status 1.
class FieldError : public BadInputError {
 public:
  FieldError(const std::string& file, const std::string& variable, const std::string& what)
      : BadInputError(file + ": variable " + variable + ": " + what) {}
};

}  // namespace tonguescan::extraction
