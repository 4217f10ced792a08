/*
 * Reports a failed ALWAYS_ASSERT check on standard error, then aborts.
 */
#include "always_assert.h"

#include <cstdio>
#include <cstdlib>

void AlwaysAssertFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}
