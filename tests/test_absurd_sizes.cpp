// Process tests of files that ask for absurd sizes: a run that stops at a read
// or a check pays memory for the values the file holds, not for what one
// number in it says.

#include <gtest/gtest.h>
#include <string>

#include "messages.h"
#include "process_runner.h"

namespace {

const std::string Sim = SIM_BINARY;
const std::string Exact = EXACT_BINARY;

constexpr long kMemoryMb = 200;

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
        RunProgramIn(dir.path(), c.simulator ? Sim : Exact, {"run.txt"},
                     RunOptions{.beforeExec = [] { LimitMemory(kMemoryMb); }});
    EXPECT_EQ(run.out, std::string(c.message) + "\n") << c.text;
    EXPECT_EQ(run.err, "") << c.text;
    EXPECT_EQ(run.status, 0) << c.text;
    EXPECT_FALSE(dir.Exists("run.Quorvantel")) << c.text;
  }
}

}  // namespace
