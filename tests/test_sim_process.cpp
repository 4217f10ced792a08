// Process-level tests of SimQuorvantel: its console lines, its result file,
// and what a Seed reproduces.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fields.h"
#include "process_runner.h"

namespace {

const std::string Sim = SIM_BINARY;

std::string SimFile(const std::string& diploid, const std::string& frequencies,
                    const std::string& loci, const std::string& aunts, const std::string& seed,
                    const std::string& NRep, const std::string& mapLength) {
  return diploid + "\n" + frequencies + "\n" + loci + "\n" + aunts + "\n" + seed + "\n" + NRep +
         "\n" + mapLength + "\n";
}

struct SimRun {
  ProcessResult process;
  std::string table;
};

SimRun RunSim(const std::string& parameters) {
  ScratchDir dir;
  dir.Write("run.txt", parameters);
  SimRun run{RunProgramIn(dir.path(), Sim, {"run.txt"}), ""};
  run.table = dir.Read("run.Quorvantel");
  return run;
}

// The value of the only cell of a one-cell table.
double SingleCell(const std::string& table) {
  const std::string row = SplitLines(table).at(1);
  return std::strtod(row.substr(6).c_str(), nullptr);
}

TEST(SimProcess, OneCellConsoleWithCounterRecords) {
  const struct {
    const char* NRep;
    std::string counters;
  } cases[] = {
      {"99999", ""},
      {"100000", "\r  Replicate =       100000"},
      {"250000", "\r  Replicate =       100000\r  Replicate =       200000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NRep);
    const SimRun run = RunSim(SimFile("0", "2\n0.5 0.5", "3 3", "2 2", "7", c.NRep, "999"));
    ASSERT_EQ(run.process.status, 0);
    EXPECT_EQ(run.process.err, "");
    const double q = SingleCell(run.table);
    std::string expected = "Simulating Prb. of Exc. 2 aunts by 3 markers...\n" + c.counters +
                           "  Exclusion Prb = ";
    AppendProbabilityField(expected, q, 9, 4);
    expected += "\n" + ClosingLines("run.Quorvantel");
    EXPECT_EQ(MaskElapsed(run.process.out), expected);
    // The value is a count of replicates over NRep, as a 32-bit quotient.
    const int32_t NRep = std::atoi(c.NRep);
    const auto count = static_cast<int32_t>(q * NRep + 0.5);
    std::string quotient;
    AppendProbabilityField(quotient, static_cast<float>(count) / static_cast<float>(NRep), 12, 8);
    EXPECT_EQ(SplitLines(run.table).at(1).substr(6), quotient);
    EXPECT_GT(q, 0.0);
    EXPECT_LT(q, 1.0);
  }
}

TEST(SimProcess, CellsInLoopOrderWithTheirTable) {
  const SimRun run = RunSim(SimFile("1", "3\n0.2 0.3 0.5", "2 3", "1 2", "99", "1000", "5"));
  ASSERT_EQ(run.process.status, 0);
  const auto lines = SplitLines(run.process.out);
  ASSERT_EQ(lines.size(), 10u);
  const char* progress[] = {"1 aunts by 2", "2 aunts by 2", "1 aunts by 3", "2 aunts by 3"};
  for (int cell = 0; cell < 4; ++cell) {
    EXPECT_EQ(lines[2 * cell], "Simulating Prb. of Exc. " + std::string(progress[cell]) + " markers...");
    EXPECT_EQ(lines[2 * cell + 1].substr(0, 18), "  Exclusion Prb = ");
  }
  const auto rows = SplitLines(run.table);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], " NLoci           1           2");
  for (int r = 1; r <= 2; ++r) {
    ASSERT_EQ(rows[r].size(), 30u);
    for (int a = 0; a < 2; ++a) {
      // Each console value is its table value to 4 decimals.
      std::string shown;
      AppendProbabilityField(shown, std::strtod(rows[r].substr(6 + 12 * a, 12).c_str(), nullptr), 9, 4);
      EXPECT_EQ(lines[2 * (2 * (r - 1) + a) + 1].substr(18), shown);
    }
  }
}

TEST(SimProcess, SeedReproducesTheTableAndItsNegationToo) {
  const std::string file = SimFile("1", "4\n0.1 0.2 0.3 0.4", "1 4", "1 3", "12345", "2000", "2.5");
  const SimRun first = RunSim(file);
  const SimRun again = RunSim(file);
  const SimRun negated = RunSim(SimFile("1", "4\n0.1 0.2 0.3 0.4", "1 4", "1 3", "-12345", "2000", "2.5"));
  const SimRun other = RunSim(SimFile("1", "4\n0.1 0.2 0.3 0.4", "1 4", "1 3", "54321", "2000", "2.5"));
  ASSERT_EQ(first.process.status, 0);
  EXPECT_EQ(first.table, again.table);
  EXPECT_EQ(MaskElapsed(first.process.out), MaskElapsed(again.process.out));
  EXPECT_EQ(first.table, negated.table);
  EXPECT_NE(first.table, other.table);
}

TEST(SimProcess, EarlierCellsDoNotDependOnLaterOnes) {
  for (const char* mapLength : {"999", "3"}) {
    const SimRun one = RunSim(SimFile("1", "5\n5*0.2", "5 5", "1 1", "31", "3000", mapLength));
    const SimRun three = RunSim(SimFile("1", "5\n5*0.2", "5 5", "1 3", "31", "3000", mapLength));
    ASSERT_EQ(one.process.status, 0);
    EXPECT_EQ(SplitLines(one.table).at(1), SplitLines(three.table).at(1).substr(0, 18));
  }
}

TEST(SimProcess, NoInformativeLocusExcludesNoAunt) {
  const SimRun run = RunSim(SimFile("1", "2\n1 0", "1 2", "1 2", "5", "500", "1"));
  ASSERT_EQ(run.process.status, 0);
  EXPECT_EQ(run.table,
            " NLoci           1           2\n"
            "     1  0.00000000  0.00000000\n"
            "     2  0.00000000  0.00000000\n");
}

// The failures SimQuorvantel does not check: each ends the run with status 1
// and a diagnostic on standard error. The console holds what was printed
// before the failure, never the closing lines; the result file is as the
// point of failure leaves it.
enum class Setup { OldTable, DirectoryInTheWay, ReadOnlyDirectory };
enum class Console { Cells, Nothing, Unseen };
enum class Result { Untouched, Absent, Complete };

struct FailureCase {
  const char* label;
  std::string parameters;
  Setup setup;
  bool consoleFull;  // standard output on /dev/full
  bool memoryLimited;
  Console console;
  Result result;
  std::string diagnostic;  // the whole of standard error
};

const std::string FailureParameters = SimFile("1", "3\n0.5 0.3 0.2", "2 3", "1 2", "7", "2000", "5");
const std::string OldTable = " NLoci           1\n     1  0.50000000\n";

TEST(SimProcess, UncheckedFailuresEndWithStatusOneAndADiagnostic) {
  // The console and table of the same run where nothing fails.
  const SimRun reference = RunSim(FailureParameters);
  ASSERT_EQ(reference.process.status, 0);
  const std::string cells =
      reference.process.out.substr(0, reference.process.out.find("Analysis results written to file"));
  ASSERT_NE(cells, reference.process.out);

  const FailureCase cases[] = {
      {"directory in the way of the result file", FailureParameters, Setup::DirectoryInTheWay, false, false,
       Console::Cells, Result::Untouched,
       FailureDiagnostic("SimQuorvantel", "cannot create result file run.Quorvantel", EISDIR)},
      {"read-only directory", FailureParameters, Setup::ReadOnlyDirectory, false, false, Console::Cells,
       Result::Absent, FailureDiagnostic("SimQuorvantel", "cannot create result file run.Quorvantel", EACCES)},
      // Found at the end: the table is written in full first.
      {"console on a full device", FailureParameters, Setup::OldTable, true, false, Console::Unseen,
       Result::Complete, FailureDiagnostic("SimQuorvantel", "cannot write to standard output")},
      // The working arrays for 2147483647 loci, before the first line.
      {"working arrays beyond memory", SimFile("0", "2\n0.5 0.5", "1 2147483647", "1 1", "7", "10", "5"),
       Setup::OldTable, false, true, Console::Nothing, Result::Untouched,
       FailureDiagnostic("SimQuorvantel", "not enough memory for the working arrays")},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // AddressSanitizer's operator new reports an allocation beyond its cap
    // and ends the process itself, instead of throwing: the program's own
    // diagnostic can only be seen in a build without it.
    if (c.memoryLimited && UnderAddressSanitizer) continue;
    ScratchDir dir;
    dir.Write("run.txt", c.parameters);
    if (c.setup == Setup::OldTable) dir.Write("run.Quorvantel", OldTable);
    if (c.setup == Setup::DirectoryInTheWay) std::filesystem::create_directory(dir.path() / "run.Quorvantel");
    if (c.setup == Setup::ReadOnlyDirectory) {
      GiveToUnprivilegedUser(dir.path());
      std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                   std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    }
    RunOptions options;
    if (c.consoleFull) options.stdoutPath = "/dev/full";
    // The working arrays of the case come to far more than 4 GB.
    if (c.memoryLimited) options.beforeExec = [] { LimitMemory(4096); };
    // A read-only directory binds root only through a change of user.
    const ProcessResult run = c.setup == Setup::ReadOnlyDirectory
                                  ? RunUnprivilegedIn(dir.path(), Sim, {"run.txt"}, options)
                                  : RunProgramIn(dir.path(), Sim, {"run.txt"}, options);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.diagnostic);
    if (c.console == Console::Cells) {
      EXPECT_EQ(run.out, cells);
    }
    if (c.console == Console::Nothing) {
      EXPECT_EQ(run.out, "");
    }
    switch (c.result) {
      case Result::Untouched:
        if (c.setup == Setup::DirectoryInTheWay)
          EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "run.Quorvantel"));
        else
          EXPECT_EQ(dir.Read("run.Quorvantel"), OldTable);
        break;
      case Result::Absent:
        EXPECT_FALSE(dir.Exists("run.Quorvantel"));
        break;
      case Result::Complete:
        EXPECT_EQ(dir.Read("run.Quorvantel"), reference.table);
        break;
    }
    EXPECT_EQ(dir.Read("run.txt"), c.parameters);
  }
}

}  // namespace
