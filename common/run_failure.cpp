/*
 * Throws a RunFailure reading "what file: reason", with errno's text from strerror.
 */
#include "run_failure.h"

#include <cerrno>
#include <cstring>

void ThrowFileFailure(const std::string& what, const std::string& file) {
  throw RunFailure(what + " " + file + ": " + std::strerror(errno));
}
