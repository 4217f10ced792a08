// Process-level tests of SimQuorvantel: its console lines, its result file,
// and what a Seed reproduces.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

const std::string kSim = SIM_BINARY;

std::string SimFile(const std::string& diploid, const std::string& frequencies,
                    const std::string& loci, const std::string& aunts, const std::string& seed,
                    const std::string& NRep, const std::string& map_length) {
  return diploid + "\n" + frequencies + "\n" + loci + "\n" + aunts + "\n" + seed + "\n" + NRep +
         "\n" + map_length + "\n";
}

struct SimRun {
  ProcessResult process;
  std::string table;
};

SimRun RunSim(const std::string& parameters) {
  ScratchDir dir;
  dir.Write("run.txt", parameters);
  SimRun run{RunProgramIn(dir.Path(), kSim, {"run.txt"}), ""};
  run.table = dir.Read("run.Quorvantel");
  return run;
}

// One cell: haplodiploid, two alleles of 0.5, 3 loci and 2 aunts, Seed 7,
// unlinked. A locus is a test locus with probability 1/8, and an aunt is
// excluded at a test locus with probability 1/2, so the exact probability is
// the sum over N = 1..3 of binom(3, N) (1/8)^N (7/8)^(3-N) (1 - 2^-N)^2,
// 0.096343994140625. The counts of this seed, 9526 of 99999, 9526 of 100000
// and 23906 of 250000, lie within 1.3 standard errors of it. The table shows
// each as a 32-bit quotient with 8 decimals, the console with 4.
TEST(SimProcess, OneCellConsoleWithCounterRecords) {
  const struct {
    const char* NRep;
    std::string records;  // the counter records and the exclusion line
    std::string value;    // the probability field of the table
  } cases[] = {
      {"99999", "  Exclusion Prb =    0.0953\n", "  0.09526096"},
      {"100000", "\r  Replicate =       100000  Exclusion Prb =    0.0953\n", "  0.09526000"},
      {"250000", "\r  Replicate =       100000\r  Replicate =       200000  Exclusion Prb =    0.0956\n",
       "  0.09562400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NRep);
    const SimRun run = RunSim(SimFile("0", "2\n0.5 0.5", "3 3", "2 2", "7", c.NRep, "999"));
    EXPECT_EQ(run.process.status, 0);
    EXPECT_EQ(run.process.err, "");
    EXPECT_EQ(MaskElapsed(run.process.out), "Simulating Prb. of Exc. 2 aunts by 3 markers...\n" + c.records +
                                                ClosingLines("run.Quorvantel"));
    EXPECT_EQ(run.table, " NLoci           2\n     3" + c.value + "\n");
  }
}

// Diploid, linked: Seed 99 excludes every aunt in 151, 52, 182 and 84 of
// 1000 replicates, cell by cell in loop order. 151 / 1000 as a 32-bit
// quotient shows as 0.15099999 in the table.
TEST(SimProcess, CellsInLoopOrderWithTheirTable) {
  const SimRun run = RunSim(SimFile("1", "3\n0.2 0.3 0.5", "2 3", "1 2", "99", "1000", "5"));
  EXPECT_EQ(run.process.status, 0);
  EXPECT_EQ(run.process.err, "");
  EXPECT_EQ(MaskElapsed(run.process.out),
            "Simulating Prb. of Exc. 1 aunts by 2 markers...\n"
            "  Exclusion Prb =    0.1510\n"
            "Simulating Prb. of Exc. 2 aunts by 2 markers...\n"
            "  Exclusion Prb =    0.0520\n"
            "Simulating Prb. of Exc. 1 aunts by 3 markers...\n"
            "  Exclusion Prb =    0.1820\n"
            "Simulating Prb. of Exc. 2 aunts by 3 markers...\n"
            "  Exclusion Prb =    0.0840\n" +
                ClosingLines("run.Quorvantel"));
  EXPECT_EQ(run.table,
            " NLoci           1           2\n"
            "     2  0.15099999  0.05200000\n"
            "     3  0.18200000  0.08400000\n");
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
  for (const char* map_length : {"999", "3"}) {
    const SimRun one = RunSim(SimFile("1", "5\n5*0.2", "5 5", "1 1", "31", "3000", map_length));
    const SimRun three = RunSim(SimFile("1", "5\n5*0.2", "5 5", "1 3", "31", "3000", map_length));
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
  bool console_full;  // standard output on /dev/full
  long memory_mb;  // an address-space limit for the program; 0: none
  Console console;
  Result result;
  std::string diagnostic;  // the whole of standard error
};

const std::string kFailureParameters = SimFile("1", "3\n0.5 0.3 0.2", "2 3", "1 2", "7", "2000", "5");
const std::string kOldTable = " NLoci           1\n     1  0.50000000\n";

// NAllele frequencies of 1 written out one by one: the record keeps each at
// 8 bytes, so 4000000 of them need more than a 24 MB address space.
std::string LongFrequencyRecord() {
  constexpr int kItems = 4000000;
  std::string record = std::to_string(kItems);
  record.reserve(2 * kItems + 8);
  for (int i = 0; i < kItems; ++i) record += "\n1";
  return record;
}

TEST(SimProcess, UncheckedFailuresEndWithStatusOneAndADiagnostic) {
  // The console and table of the same run where nothing fails.
  const SimRun reference = RunSim(kFailureParameters);
  ASSERT_EQ(reference.process.status, 0);
  const std::string cells =
      reference.process.out.substr(0, reference.process.out.find("Analysis results written to file"));
  ASSERT_NE(cells, reference.process.out);

  const FailureCase cases[] = {
      {"directory in the way of the result file", kFailureParameters, Setup::DirectoryInTheWay, false, 0,
       Console::Cells, Result::Untouched,
       FailureDiagnostic("SimQuorvantel", "cannot create result file run.Quorvantel", EISDIR)},
      {"read-only directory", kFailureParameters, Setup::ReadOnlyDirectory, false, 0, Console::Cells,
       Result::Absent, FailureDiagnostic("SimQuorvantel", "cannot create result file run.Quorvantel", EACCES)},
      // Found at the end: the table is written in full first.
      {"console on a full device", kFailureParameters, Setup::OldTable, true, 0, Console::Unseen,
       Result::Complete, FailureDiagnostic("SimQuorvantel", "cannot write to standard output")},
      // The working arrays for 2147483647 loci, far more than 4 GB, before the
      // first line.
      {"working arrays beyond memory", SimFile("0", "2\n0.5 0.5", "1 2147483647", "1 1", "7", "10", "5"),
       Setup::OldTable, false, 4096, Console::Nothing, Result::Untouched,
       FailureDiagnostic("SimQuorvantel", "not enough memory for the working arrays")},
      // Reading the record, not laying out the arrays, is what runs short.
      {"frequency record beyond memory", SimFile("1", LongFrequencyRecord(), "1 2", "1 2", "7", "10", "5"),
       Setup::OldTable, false, 24, Console::Nothing, Result::Untouched,
       FailureDiagnostic("SimQuorvantel", "not enough memory to read parameter Afe")},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    // AddressSanitizer's operator new reports an allocation beyond its cap
    // and ends the process itself, instead of throwing: the program's own
    // diagnostic can only be seen in a build without it.
    if (c.memory_mb != 0 && kUnderAddressSanitizer) continue;
    ScratchDir dir;
    dir.Write("run.txt", c.parameters);
    if (c.setup == Setup::OldTable) dir.Write("run.Quorvantel", kOldTable);
    if (c.setup == Setup::DirectoryInTheWay) std::filesystem::create_directory(dir.Path() / "run.Quorvantel");
    if (c.setup == Setup::ReadOnlyDirectory) {
      GiveToUnprivilegedUser(dir.Path());
      std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                   std::filesystem::perms::others_write,
                                   std::filesystem::perm_options::remove);
    }
    RunOptions options;
    if (c.console_full) options.stdout_path = "/dev/full";
    if (c.memory_mb != 0) options.before_exec = [limit = c.memory_mb] { LimitMemory(limit); };
    // A read-only directory binds root only through a change of user.
    const ProcessResult run = c.setup == Setup::ReadOnlyDirectory
                                  ? RunUnprivilegedIn(dir.Path(), kSim, {"run.txt"}, options)
                                  : RunProgramIn(dir.Path(), kSim, {"run.txt"}, options);
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);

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
          EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "run.Quorvantel"));
        else
          EXPECT_EQ(dir.Read("run.Quorvantel"), kOldTable);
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
