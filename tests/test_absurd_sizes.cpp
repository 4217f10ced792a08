// Process tests of files that ask for absurd sizes: a run that stops at a read
// or a check pays memory for the values the file holds, not for what one
// number in it says.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "messages.h"
#include "process_runner.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVANTEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANTEL_ASAN 1
#endif
#endif

namespace {

const std::string Sim = SIM_BINARY;
const std::string Exact = EXACT_BINARY;

constexpr long kMemoryMb = 200;

// Runs in the child: at most kMemoryMb of memory for the program. An
// AddressSanitizer build needs a huge address space, so there the
// sanitizer's own cap on one allocation stands in for the limit.
void LimitMemory() {
#ifdef QUORVANTEL_ASAN
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string capped = options != nullptr ? std::string(options) + ":" : std::string();
  capped += "max_allocation_size_mb=" + std::to_string(kMemoryMb);
  ::setenv("ASAN_OPTIONS", capped.c_str(), 1);
#else
  const rlim_t bytes = static_cast<rlim_t>(kMemoryMb) << 20;
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
#endif
}

TEST(AbsurdSizes, HugeNAlleleStopsAtItsReadOrCheckInLittleMemory) {
  const struct {
    bool simulator;
    const char* text;
    std::string_view message;
  } cases[] = {
      {false, "2000000000\n0.5 0.5\n1 2\n1 2\n", messages::ReadAfe},
      {true, "1\n2000000000\n0.5 0.5\n1 2\n1 2\n5\n10\n1\n", messages::ReadAfe},
      {false, "2147483647\n0.5 /\n1 x\n1 2\n", messages::ReadNL},
      {false, "2147483647\n0.5 0.5 /\n0 2\n1 2\n", messages::CheckNLBounds},
      {false, "2147483647\n0.5 /\n1 2\n1 2\n", messages::CheckAfeSum},
      {false, "2147483647\n0.5 2147483645* 0.6\n1 2\n1 2\n", messages::CheckAfeSum},
      {false, "2147483647\n1.5 -0.5 /\n1 2\n1 2\n", messages::CheckAfeNegative},
      {true, "1\n2147483647\n0.5 0.5 /\n1 2\n1 2\n5\n0\n1\n", messages::CheckNRep},
      {true, "0\n2147483647\n0.5 0.5 /\n1 2\n1 2\n5\n10\n0\n", messages::CheckMapLength},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("run.txt", c.text);
    const ProcessResult run =
        RunProgramIn(dir.path(), c.simulator ? Sim : Exact, {"run.txt"}, RunOptions{.beforeExec = LimitMemory});
    EXPECT_EQ(run.out, std::string(c.message) + "\n") << c.text;
    EXPECT_EQ(run.err, "") << c.text;
    EXPECT_EQ(run.status, 0) << c.text;
    EXPECT_FALSE(dir.Exists("run.Quorvantel")) << c.text;
  }
}

}  // namespace
