#pragma once
// A check that stays on in every build, release included. For cheap
// preconditions outside the hot loops whose failure would read or write
// outside an array. Checks of meaning alone stay plain asserts, which release
// builds leave out.

// Prints the failed condition and where it is to standard error and aborts.
[[noreturn]] void AlwaysAssertFailed(const char* condition, const char* file, int line);

#define ALWAYS_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : AlwaysAssertFailed(#condition, __FILE__, __LINE__))
