// Golden runs: parameter files with the console output and the result file
// that both programs give for them, compared byte for byte. The calculator's
// cell values are compared in full as well: its result file shows 8 decimals,
// and the grouping of its sums decides the bits below them.
//
// The expected files are what the programs print and write; a change of a
// draw order, a rounding order, a threshold or a constant that alters any of
// them fails here. Such a change alters what users get: the files are not
// rewritten to make it pass. tests/golden/README.md says how to add a case.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "calculate_cells.h"
#include "list_reader.h"
#include "parameters.h"
#include "process_runner.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

enum class Program { Sim, Exact };

struct GoldenCase {
  Program program;
  const char* name;  // <name>.txt and its expected files, in tests/golden/sim or tests/golden/exact
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c) {
  return out << (c.program == Program::Sim ? "sim/" : "exact/") << c.name;
}

// What each case is there for is noted in its parameter file.
const GoldenCase SimCases[] = {
    {Program::Sim, "diploid_unlinked"}, {Program::Sim, "haplodiploid_unlinked"},
    {Program::Sim, "zeros_and_rare"},   {Program::Sim, "linked_product"},
    {Program::Sim, "linked_rejection"}, {Program::Sim, "rejection_cut"},
    {Program::Sim, "linked_near_unlinked"}, {Program::Sim, "counter_records"},
};

const GoldenCase ExactCases[] = {
    {Program::Exact, "two_alleles"},   {Program::Exact, "seven_alleles"},
    {Program::Exact, "eight_alleles"}, {Program::Exact, "nine_alleles"},
    {Program::Exact, "seventeen_alleles"}, {Program::Exact, "zero_class"},
    {Program::Exact, "fixed_allele"},
};

fs::path CaseFile(const GoldenCase& c, const std::string& extension) {
  return fs::path(GOLDEN_DIR) / (c.program == Program::Sim ? "sim" : "exact") / (c.name + extension);
}

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << "missing " << path;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Visible(const std::string& line) {
  std::string shown;
  for (const char ch : line) shown += ch == '\r' ? std::string("\\r") : std::string(1, ch);
  return shown;
}

// Where two texts first part, line by line, so that a failure shows the line
// that changed rather than two whole outputs.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = SplitLines(expected);
  const std::vector<std::string> got = SplitLines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? Visible(want[i]) : "<none>";
    const std::string g = i < got.size() ? Visible(got[i]) : "<none>";
    if (w != g) return "line " + std::to_string(i + 1) + "\n  expected: " + w + "\n  actual:   " + g;
  }
  return "the same lines, with another line end";
}

void ExpectSameText(const std::string& expected, const std::string& actual, const char* what) {
  EXPECT_TRUE(expected == actual) << what << " differs at " << FirstDifference(expected, actual);
}

// Only the seconds of a well-formed last line are masked: anything else is
// left for the comparison to show.
TEST(MaskElapsed, MasksTheSecondsOfAWellFormedLastLineOnly) {
  const std::string closing = "x\nAnalysis completed. TimeTaken(Seconds) = ";
  const struct {
    std::string seconds;  // what follows the closing text
    bool masked;
  } cases[] = {
      {"        0\n", true},
      {"        1\n", true},
      {"     3600\n", true},
      {"123456789\n", true},
      {"       -1\n", false},  // a day short: a run that ended in a lower hour
      {"         0\n", false},  // ten columns
      {"       0\n", false},    // eight columns
      {"        0", false},      // no line end
      {"        0\nmore\n", false},
      {"      1 2\n", false},
      {"   [time]\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(MaskElapsed(closing + c.seconds), c.masked ? closing + "[elapsed]\n" : closing + c.seconds);
  }
  EXPECT_EQ(MaskElapsed("no closing line\n"), "no closing line\n");
}

std::string CaseName(const testing::TestParamInfo<GoldenCase>& info) { return info.param.name; }

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, ConsoleResultFileAndExitStatusAreTodays) {
  const GoldenCase& c = GetParam();
  const std::string parameterFile = std::string(c.name) + ".txt";
  ScratchDir dir;
  dir.Write(parameterFile, Slurp(CaseFile(c, ".txt")));
  const ProcessResult run =
      RunProgramIn(dir.path(), c.program == Program::Sim ? SIM_BINARY : EXACT_BINARY, {parameterFile});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ExpectSameText(Slurp(CaseFile(c, ".console")), MaskElapsed(run.out), "console");
  ExpectSameText(Slurp(CaseFile(c, ".table")), dir.Read(std::string(c.name) + ".Quorvantel"), "result file");
}

INSTANTIATE_TEST_SUITE_P(Sim, GoldenRun, testing::ValuesIn(SimCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Exact, GoldenRun, testing::ValuesIn(ExactCases), CaseName);

// Every cell as "L A value", the value as a hexadecimal float: all 64 bits.
std::string CellBits(const ExProbMatrix& EP) {
  std::string text;
  char line[64];
  for (int32_t L = EP.NL()[0]; L <= EP.NL()[1]; ++L) {
    for (int32_t A = EP.NC()[0]; A <= EP.NC()[1]; ++A) {
      std::snprintf(line, sizeof line, "%d %d %a\n", L, A, EP.at(L, A));
      text += line;
    }
  }
  return text;
}

class GoldenCells : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenCells, EveryBitOfEveryCellIsTodays) {
  const GoldenCase& c = GetParam();
  std::ifstream file(CaseFile(c, ".txt"), std::ios::binary);
  ListReader reader(file);
  CommonParameters p;
  ASSERT_FALSE(ReadCommonParameters(reader, p));
  ASSERT_FALSE(CheckCommonParameters(p));
  const ComputedRun run = CaptureRun([&](std::FILE* console) { return CalculateCells(p, console); });
  const std::string bits = CellBits(run.EP);
  const std::string expected = Slurp(CaseFile(c, ".bits"));
  // A new case starts from an empty file: the values to pin are shown here.
  EXPECT_TRUE(expected == bits) << "cell values differ at " << FirstDifference(expected, bits)
                                << (expected.empty() ? "\ntoday's values:\n" + bits : "");
}

INSTANTIATE_TEST_SUITE_P(Exact, GoldenCells, testing::ValuesIn(ExactCases), CaseName);

}  // namespace
