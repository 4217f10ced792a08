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

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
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
  std::string name;  // <name>.txt and its expected files, in tests/golden/sim or tests/golden/exact
};

std::ostream& operator<<(std::ostream& out, const GoldenCase& c) {
  return out << (c.program == Program::Sim ? "sim/" : "exact/") << c.name;
}

fs::path ProgramDir(Program program) {
  return fs::path(GOLDEN_DIR) / (program == Program::Sim ? "sim" : "exact");
}

// What a case holds beside its parameter file: the console and the result
// file, and for the calculator the bits of its cells.
std::vector<std::string> ExpectedExtensions(Program program) {
  if (program == Program::Sim) return {".console", ".table"};
  return {".console", ".table", ".bits"};
}

// The entries of the program's directory, sorted; none when it cannot be
// read, which the check of the directories below reports.
std::vector<fs::path> DirectoryEntries(Program program) {
  std::vector<fs::path> paths;
  std::error_code error;
  fs::directory_iterator entry(ProgramDir(program), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) paths.push_back(entry->path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A case for every <name>.txt in the program's directory. What each case is
// there for is noted in its parameter file.
std::vector<GoldenCase> FindCases(Program program) {
  std::vector<GoldenCase> cases;
  for (const fs::path& path : DirectoryEntries(program))
    if (path.extension() == ".txt") cases.push_back({program, path.stem().string()});
  return cases;
}

const std::vector<GoldenCase> kSimCases = FindCases(Program::Sim);
const std::vector<GoldenCase> kExactCases = FindCases(Program::Exact);

fs::path CaseFile(const GoldenCase& c, const std::string& extension) {
  return ProgramDir(c.program) / (c.name + extension);
}

// A directory that yields no case (a wrong path, a directory emptied by
// mistake) must not pass as a run of no case; a case without one of its
// expected files, or a file of no case (a misspelt name), must not be
// skipped in silence.
TEST(GoldenCases, EachDirectoryHoldsCompleteCasesOnly) {
  for (const Program program : {Program::Sim, Program::Exact}) {
    SCOPED_TRACE(ProgramDir(program).string());
    const std::vector<GoldenCase> cases = FindCases(program);
    EXPECT_FALSE(cases.empty()) << "no <name>.txt in the directory";
    std::set<std::string> expected;
    for (const GoldenCase& c : cases) {
      expected.insert(c.name + ".txt");
      for (const std::string& extension : ExpectedExtensions(program)) expected.insert(c.name + extension);
    }
    std::set<std::string> present;
    for (const fs::path& path : DirectoryEntries(program)) present.insert(path.filename().string());
    std::vector<std::string> missing, stray;
    std::set_difference(expected.begin(), expected.end(), present.begin(), present.end(), std::back_inserter(missing));
    std::set_difference(present.begin(), present.end(), expected.begin(), expected.end(), std::back_inserter(stray));
    EXPECT_EQ(missing, std::vector<std::string>{}) << "expected files of a case are missing";
    EXPECT_EQ(stray, std::vector<std::string>{}) << "files of no case: a case is <name>.txt";
  }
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

// The case's name as a test name: letters, digits and underscores only.
std::string CaseName(const testing::TestParamInfo<GoldenCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, ConsoleResultFileAndExitStatusAreTodays) {
  const GoldenCase& c = GetParam();
  const std::string parameter_file = c.name + ".txt";
  ScratchDir dir;
  dir.Write(parameter_file, Slurp(CaseFile(c, ".txt")));
  const ProcessResult run =
      RunProgramIn(dir.Path(), c.program == Program::Sim ? SIM_BINARY : EXACT_BINARY, {parameter_file});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ExpectSameText(Slurp(CaseFile(c, ".console")), MaskElapsed(run.out), "console");
  ExpectSameText(Slurp(CaseFile(c, ".table")), dir.Read(c.name + ".Quorvantel"), "result file");
}

INSTANTIATE_TEST_SUITE_P(Sim, GoldenRun, testing::ValuesIn(kSimCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Exact, GoldenRun, testing::ValuesIn(kExactCases), CaseName);

// Every cell as "L A value", the value as a hexadecimal float: all 64 bits.
std::string CellBits(const ExProbMatrix& EP) {
  std::string text;
  char line[64];
  for (int32_t L = EP.NL()[0]; L <= EP.NL()[1]; ++L) {
    for (int32_t A = EP.NC()[0]; A <= EP.NC()[1]; ++A) {
      std::snprintf(line, sizeof line, "%d %d %a\n", L, A, EP.At(L, A));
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
  // A new case has no .bits file yet (or an empty one): the values to pin are
  // shown here.
  EXPECT_TRUE(expected == bits) << "cell values differ at " << FirstDifference(expected, bits)
                                << (expected.empty() ? "\ntoday's values:\n" + bits : "");
}

INSTANTIATE_TEST_SUITE_P(Exact, GoldenCells, testing::ValuesIn(kExactCases), CaseName);

}  // namespace
