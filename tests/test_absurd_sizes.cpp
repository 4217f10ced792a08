// Process tests of files that ask for absurd sizes: a run that stops at a read
// or a check pays memory for the values the file holds, not for what one
// number in it says.

#include <gtest/gtest.h>
#include <string>

#include "messages.h"
#include "process_runner.h"

namespace {

const std::string kSim = SIM_BINARY;
const std::string kExact = EXACT_BINARY;

constexpr long kMemoryMb = 200;

// The console with the whole seconds of its closing line left out.
std::string WithoutElapsedSeconds(const std::string& console) {
  const std::string closing = "Analysis completed. TimeTaken(Seconds) = ";
  const std::size_t at = console.rfind(closing);
  return at == std::string::npos ? console : console.substr(0, at + closing.size());
}

TEST(AbsurdSizes, HugeNAlleleStopsAtItsReadOrCheckInLittleMemory) {
  const struct {
    bool simulator;
    const char* text;
    std::string_view message;
  } cases[] = {
      {false, "2000000000\n0.5 0.5\n1 2\n1 2\n", messages::kReadAfe},
      {true, "1\n2000000000\n0.5 0.5\n1 2\n1 2\n5\n10\n1\n", messages::kReadAfe},
      {false, "2147483647\n0.5 /\n1 x\n1 2\n", messages::kReadNL},
      {false, "2147483647\n0.5 0.5 /\n0 2\n1 2\n", messages::kCheckNLBounds},
      {false, "2147483647\n0.5 /\n1 2\n1 2\n", messages::kCheckAfeSum},
      {false, "2147483647\n0.5 2147483645* 0.6\n1 2\n1 2\n", messages::kCheckAfeSum},
      {false, "2147483647\n1.5 -0.5 /\n1 2\n1 2\n", messages::kCheckAfeNegative},
      {true, "1\n2147483647\n0.5 0.5 /\n1 2\n1 2\n5\n0\n1\n", messages::kCheckNRep},
      {true, "0\n2147483647\n0.5 0.5 /\n1 2\n1 2\n5\n10\n0\n", messages::kCheckMapLength},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("run.txt", c.text);
    const ProcessResult run =
        RunProgramIn(dir.Path(), c.simulator ? kSim : kExact, {"run.txt"},
                     RunOptions{.before_exec = [] { LimitMemory(kMemoryMb); }});
    EXPECT_EQ(run.out, std::string(c.message) + "\n") << c.text;
    EXPECT_EQ(run.err, "") << c.text;
    EXPECT_EQ(run.status, 0) << c.text;
    EXPECT_FALSE(dir.Exists("run.Quorvantel")) << c.text;
  }
}

// A file that writes every frequency out holds them in about the memory of a
// plain array of doubles while its record is checked, and twice that when
// the frequencies are laid out for the computation: an address-space limit
// of a fixed allowance for the program itself plus that many bytes per item
// is enough. A record held as one 24-byte run per value, in a vector that
// doubles, needs more than twice as much.
TEST(AbsurdSizes, FrequenciesWrittenOutCostTheMemoryOfAnArrayOfDoubles) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
  constexpr long kItems = 2000000;
  constexpr long kAllowanceMb = 16;
  const auto repeated = [](const std::string& text, long times) {
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(times));
    for (long i = 0; i < times; ++i) all += text;
    return all;
  };
  const std::string NAllele = std::to_string(kItems) + "\n";
  const struct {
    const char* name;
    bool simulator;
    std::string text;
    long bytes_per_item;
    std::string_view message;  // empty: the run completes
  } cases[] = {
      {"one by one, sum too large", false, NAllele + repeated("1\n", kItems) + "1 2\n1 2\n", 8,
       messages::kCheckAfeSum},
      {"one by one, simulator", true, "1\n" + NAllele + repeated("1\n", kItems) + "1 2\n1 2\n5\n10\n1\n", 8,
       messages::kCheckAfeSum},
      {"values and null values", false, NAllele + repeated("5e-7,,", kItems / 2) + "\n1 2\n1 2\n", 8,
       messages::kCheckAfeSum},
      {"laid out and computed", false, NAllele + repeated("5e-7\n", kItems) + "1 1\n1 1\n", 16, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long limit_mb = kAllowanceMb + c.bytes_per_item * kItems / (1 << 20);
    const std::string& program = c.simulator ? kSim : kExact;
    ScratchDir dir;
    dir.Write("run.txt", c.text);
    const ProcessResult run = RunProgramIn(dir.Path(), program, {"run.txt"},
                                           RunOptions{.before_exec = [limit_mb] { LimitMemory(limit_mb); }});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    if (!c.message.empty()) {
      EXPECT_EQ(run.out, std::string(c.message) + "\n");
      EXPECT_FALSE(dir.Exists("run.Quorvantel"));
      continue;
    }
    // The same run without a limit gives the same table.
    ASSERT_TRUE(dir.Exists("run.Quorvantel"));
    const std::string table = dir.Read("run.Quorvantel");
    const ProcessResult unlimited = RunProgramIn(dir.Path(), program, {"run.txt"});
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    EXPECT_EQ(WithoutElapsedSeconds(run.out), WithoutElapsedSeconds(unlimited.out));
    EXPECT_EQ(table, dir.Read("run.Quorvantel"));
  }
}

}  // namespace
