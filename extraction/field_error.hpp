#pragma once
// Failure to read a field: the message names the file and the variable and
// fits on one line ("<file>: variable <name>: <what>").

#include <stdexcept>
#include <string>

namespace tonguescan::extraction {

class FieldError : public std::runtime_error {
 public:
  FieldError(const std::string& file, const std::string& variable, const std::string& what)
      : std::runtime_error(file + ": variable " + variable + ": " + what) {}
};

}  // namespace tonguescan::extraction
