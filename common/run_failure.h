#pragma once
// A failure the programs do not check for (a file that cannot be opened or
// written): the run ends with a diagnostic on standard error and status 1.

#include <stdexcept>
#include <string>

class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "what: file: the system's reason" for the errno of the failed call.
[[noreturn]] void ThrowFileFailure(const std::string& what, const std::string& file);
