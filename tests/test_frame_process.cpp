// Process-level tests of the run frame both programs share: the command line,
// the missing-file stop, the output name, the read-error and check messages,
// the result file and the failures the programs do not check.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

// SIM_BINARY and EXACT_BINARY are macros naming the two programs under test, and each test starts
// one of them as a separate process inside its own scratch directory. kExact reads four records;
// kSim reads a Diploid record first and three more records after the shared four.
const std::string kSim = SIM_BINARY;
const std::string kExact = EXACT_BINARY;

// Everything a completed run prints after its computation, the elapsed
// seconds masked: a loaded machine or a sanitizer build may take any time.
void ExpectCompleted(const ProcessResult& run, const std::string& console,
                     const std::string& output_name) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // MaskElapsed is applied to the run's output before the comparison, so only the elapsed seconds
  // may differ from the expected console text followed by the closing lines for output_name.
  EXPECT_EQ(MaskElapsed(run.out), console + ClosingLines(output_name));
}

// With no arguments, each program looks for its own default name: SimParameter.txt for the
// simulator and Parameter.txt for the calculator.
TEST(RunFrame, MissingDefaultFileStopsWithTwoLinesAndCreatesNothing) {
  const struct {
    std::string binary, name;
  } cases[] = {{kSim, "SimParameter.txt"}, {kExact, "Parameter.txt"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const ProcessResult run = RunProgramIn(dir.Path(), c.binary, {});
    EXPECT_EQ(run.out, "Parameter file, " + c.name + ", does not exist!\nProgram stops!\n");
    EXPECT_EQ(run.err, "");
    // The stop is not reported as a failure: the exit status is 0, and the empty directory shows
    // that no result file was opened.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(dir.Entries().empty());
  }
}

// An empty or all-blank first argument falls back to Parameter.txt, and a second argument such as
// other.txt is never read, even when the first is blank.
TEST(RunFrame, BlankArgumentsGiveTheDefaultNameAndFurtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {}, {""}, {"     "}, {"", "other.txt"}, {"  ", "x", "y"}};
  for (const auto& args : argument_lists) {
    ScratchDir dir;
    dir.Write("Parameter.txt", kQuarterParameters);
    ExpectCompleted(RunProgramIn(dir.Path(), kExact, args), kQuarterConsole, "Parameter.Quorvantel");
    EXPECT_EQ(dir.Read("Parameter.Quorvantel"), kQuarterTable);
  }
}

// Trimming removes the outer blanks only, so the inner blank stays in both the parameter name and
// the derived output name.
TEST(RunFrame, ArgumentIsTrimmedOfOuterBlanksOnly) {
  ScratchDir dir;
  dir.Write("my run.txt", kQuarterParameters);
  ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"  my run.txt  ", "ignored.txt"}),
                  kQuarterConsole, "my run.Quorvantel");
  EXPECT_EQ(dir.Read("my run.Quorvantel"), kQuarterTable);
}

// The first n characters of "ab/ab/...": a long name made of parts short
// enough for the system to look for.
std::string LongPath(std::size_t n) {
  std::string path;
  while (path.size() < n) path += "ab/";
  return path.substr(0, n);
}

// Cutting happens before trimming. For example, two blanks plus LongPath(1198) are cut to two
// blanks plus 997 characters, then trimmed to LongPath(997). LongPath(990) plus 20 blanks plus "d"
// is cut to 990 characters and 9 blanks, so the "d" is lost and the blanks are trimmed.
TEST(RunFrame, LongArgumentIsCutTo999CharactersBeforeTrimming) {
  const struct {
    std::string argument, name;
  } cases[] = {
      {LongPath(1200), LongPath(999)},
      {"  " + LongPath(1198), LongPath(997)},
      {LongPath(990) + std::string(20, ' ') + "d", LongPath(990)},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // None of these ab/ paths exist in the scratch directory, so each run stops at the
    // missing-file message, which names the cut and trimmed name.
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {c.argument});
    EXPECT_EQ(run.out, "Parameter file, " + c.name + ", does not exist!\nProgram stops!\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// The name is cut at the last dot of the whole argument, even when that dot is in a directory
// name. So "data.old/params" gives data.Quorvantel beside data.old, not inside it.
TEST(RunFrame, OutputNameComesFromTheLastDotOfTheWholePath) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path() / "data.old");
  dir.Write("data.old/params", kQuarterParameters);
  ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"data.old/params"}), kQuarterConsole,
                  "data.Quorvantel");
  EXPECT_EQ(dir.Read("data.Quorvantel"), kQuarterTable);

  // With no dot anywhere in the name, .Quorvantel is appended to the whole name.
  dir.Write("params", kQuarterParameters);
  ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"params"}), kQuarterConsole, "params.Quorvantel");
  EXPECT_EQ(dir.Read("params.Quorvantel"), kQuarterTable);
}

// The name run.Quorvantel derives itself as its output name. The program stops before opening
// anything for writing, with status 0, and the parameters stay byte for byte.
TEST(RunFrame, ParameterFileThatWouldBeItsOwnOutputIsLeftAlone) {
  ScratchDir dir;
  dir.Write("run.Quorvantel", kQuarterParameters);
  const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.Quorvantel"});
  EXPECT_EQ(run.out,
            "Output file, run.Quorvantel, would overwrite the parameter file!\nProgram stops!\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterParameters);
}

// The old file is longer than the new table, so a result equal to kQuarterTable shows that the
// file is truncated and not written over in place.
TEST(RunFrame, LongerOldTableIsReplacedWhole) {
  ScratchDir dir;
  dir.Write("run.txt", kQuarterParameters);
  dir.Write("run.Quorvantel", std::string(5000, 'x') + "\nold rows\n");
  ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"run.txt"}), kQuarterConsole, "run.Quorvantel");
  EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterTable);
}

// Both cases fail at the result file after every cell is computed: one when the file is created,
// the other when it is written. The calculator then exits with status 1 and a diagnostic on
// standard error.
TEST(RunFrame, ResultFileThatCannotBeWrittenIsReportedAsFailure) {
  const struct {
    const char* label;
    bool full;  // a link to a disk that is full, or a directory in the way
    std::string diagnostic;
  } cases[] = {
      {"directory in the way", false,
       FailureDiagnostic("ComputeQuorvantel", "cannot create result file run.Quorvantel", EISDIR)},
      {"full disk", true, FailureDiagnostic("ComputeQuorvantel", "cannot write result file run.Quorvantel", ENOSPC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    // Every write to /dev/full fails with ENOSPC, so opening through the link succeeds and only
    // the write fails.
    if (c.full)
      std::filesystem::create_symlink("/dev/full", dir.Path() / "run.Quorvantel");
    else
      std::filesystem::create_directory(dir.Path() / "run.Quorvantel");
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.diagnostic);
    // The cells were printed; the closing lines were not.
    EXPECT_EQ(run.out, kQuarterConsole);
    // Nothing left behind beside what was there.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"run.Quorvantel", "run.txt"}));
  }
}

// The console is found unwritable at the end, after the table is in place.
TEST(RunFrame, ConsoleThatCannotBeWrittenIsReportedAsFailure) {
  ScratchDir dir;
  dir.Write("run.txt", kQuarterParameters);
  // The fourth argument sends standard output to /dev/full. The table is still written in full,
  // because the console failure is seen only at the end.
  const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"}, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, FailureDiagnostic("ComputeQuorvantel", "cannot write to standard output"));
  EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterTable);
}

// 2147483647 by 2147483647 cells: more than memory can address, found before
// anything is printed.
TEST(RunFrame, ResultTooLargeForMemoryIsReportedAsFailure) {
  // Loci and aunts both range from 1 to 2147483647. The allocation fails before any cell is
  // computed, so nothing is printed and no result file is made.
  ScratchDir dir;
  dir.Write("run.txt", "2\n0.5 0.5\n1 2147483647\n1 2147483647\n");
  const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, FailureDiagnostic("ComputeQuorvantel", "the working arrays are too large for this machine"));
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(dir.Exists("run.Quorvantel"));
}

// A directory passes the existence check, but its first read, NAllele, fails. The run therefore
// ends with the read-error message and status 0, not with the missing-file stop.
TEST(RunFrame, DirectoryAsParameterFileFailsItsFirstRead) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path() / "folder");
  const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"folder"});
  EXPECT_EQ(run.out, "Error reading parameter NAllele!\nIt must be an integer > 1\nProgram aborts.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A stop at any message prints exactly that message and leaves an existing
// result file byte for byte as it was.
struct StopCase {
  const char* label;
  bool simulator;
  std::string parameters;
  std::string message;
};

// Read errors print three lines ending in "Program aborts."; the check messages below print a
// single line. Each text must match the program's output byte for byte.
const std::string kReadDiploid = "Error reading parameter Diploid!\nIt must be either 1 or 0\nProgram aborts.";
const std::string kReadNAllele = "Error reading parameter NAllele!\nIt must be an integer > 1\nProgram aborts.";
const std::string kReadAfe =
    "Error reading parameter Afe(1 : NAllele)!\nThere must be NAllele frequencies which sum to 1.\n"
    "Program aborts.";
const std::string kReadNL =
    "Error reading parameter #Loci [from, to]!\nThere must be 2 positive integers which are the "
    "lower and upper limits of #loci.\nProgram aborts.";
const std::string kReadNC =
    "Error reading parameter #Aunts [from, to]!\nThere must be 2 positive integers which are the "
    "lower and upper limits of #Aunts.\nProgram aborts.";
const std::string kReadSeed = "Error reading parameter Seed!\nIt must be an integer\nProgram aborts.";
const std::string kReadNRep = "Error reading parameter NRep!\nIt must be an integer\nProgram aborts.";
const std::string kReadMapLength = "Error reading MapLength!\nIt must be > 0.\nProgram aborts.";

const std::string kCheckDiploid = "The species must be either diploid (1) or haplodiploid (0)!";
const std::string kCheckNAllele = "Number of alleles/locus must be >1!";
const std::string kCheckNLBounds = "The lower or upper bound of the number of loci must be >0!";
const std::string kCheckNLRange = "Invalid range! Lower bound > upper bound of the number of loci!";
const std::string kCheckNCBounds =
    "The lower or upper bound of the number of candidate aunts must be >0!";
const std::string kCheckNCRange =
    "Invalid range! Lower bound > upper bound of the number of candidate aunts!";
const std::string kCheckSum = "Allele frequencies do not sum to 1!";
const std::string kCheckNegative = "Negative allele frequencies are not allowed!";
const std::string kCheckNRep = "Numberr of replicates must be > 0!";
const std::string kCheckMapLength = "MapLength of the genome must be > 0!";

// Seed 1, NRep 1000 and MapLength 999: the three records the simulator reads after the four it
// shares with the calculator.
const std::string kSimTail = "1\n1000\n999\n";

// Every record is read before any check runs, so a malformed later record hides a failing earlier
// value. The checks then run in this order: Diploid, NAllele, loci bounds, loci range, aunt
// bounds, aunt range, frequency sum, then negativity. A negative frequency with a sum of 0 is
// reported as a sum error. A lone slash in MapLength's place is no read error, but MapLength then
// fails its check.
const StopCase kStopCases[] = {
    // Read errors of the calculator's four records.
    {"empty calculator file", false, "", kReadNAllele},
    {"word glued to NAllele", false, "2alleles\n0.5 0.5\n1 2\n1 2\n", kReadNAllele},
    {"too few frequencies", false, "3\n0.5 0.5\n", kReadAfe},
    {"quoted frequency", false, "2\n'0.5' 0.5\n1 2\n1 2\n", kReadAfe},
    {"no frequency line after NAllele 0", false, "0\n", kReadAfe},
    {"reads come before checks", false, "1\n1\n1 x\n1 2\n", kReadNL},
    {"truncated aunt range", false, "2\n0.5 0.5\n1 2\n1\n", kReadNC},
    {"NAllele 1 with a malformed aunt range", false, "1\n1\n1 2\n1 2x\n", kReadNC},
    // Read errors of the simulator's own records.
    {"empty simulator file", true, "", kReadDiploid},
    {"logical Diploid", true, "T\n2\n0.5 0.5\n1 2\n1 2\n" + kSimTail, kReadDiploid},
    {"word as Seed", true, "0\n2\n0.5 0.5\n1 2\n1 2\nseed\n1000\n999\n", kReadSeed},
    {"NRep beyond 32 bits", true, "0\n2\n0.5 0.5\n1 2\n1 2\n1\n2147483648\n999\n", kReadNRep},
    {"Diploid 5 with a malformed MapLength", true, "5\n2\n0.5 0.5\n1 2\n1 2\n1\n10\n9x9\n",
     kReadMapLength},
    // Checks, first failure wins.
    {"NAllele 1", false, "1\n1\n1 2\n1 2\n", kCheckNAllele},
    {"Diploid before NAllele", true, "2\n1\n1\n1 2\n1 2\n" + kSimTail, kCheckDiploid},
    {"loci range (0, 3)", false, "2\n0.5 0.5\n0 3\n1 2\n", kCheckNLBounds},
    {"loci range (3, 0)", false, "2\n0.5 0.5\n3 0\n1 2\n", kCheckNLBounds},
    {"loci range (-3, -5)", false, "2\n0.5 0.5\n-3 -5\n1 2\n", kCheckNLBounds},
    {"loci range reversed before aunt bounds", false, "2\n0.5 0.5\n5 3\n-1 2\n", kCheckNLRange},
    {"aunt range (0, 2)", false, "2\n0.5 0.5\n1 2\n0 2\n", kCheckNCBounds},
    {"aunt range reversed", false, "2\n0.5 0.5\n1 2\n3 2\n", kCheckNCRange},
    {"sum 0.995 fails", false, "2\n0.5 0.495\n1 2\n1 2\n", kCheckSum},
    {"sum 1.005 fails", false, "2\n0.5 0.505\n1 2\n1 2\n", kCheckSum},
    {"negative frequency, sum 1", false, "3\n0.6 0.5 -0.1\n1 2\n1 2\n", kCheckNegative},
    {"negative frequency, sum 0", false, "2\n0.5 -0.5\n1 2\n1 2\n", kCheckSum},
    {"infinite frequency", false, "2\nInf 0\n1 2\n1 2\n", kCheckSum},
    {"NaN frequency", false, "3\n0.5 0.5 NaN\n1 2\n1 2\n", kCheckSum},
    {"NRep 0", true, "0\n2\n0.5 0.5\n1 2\n1 2\n1\n0\n999\n", kCheckNRep},
    {"MapLength 0", true, "0\n2\n0.5 0.5\n1 2\n1 2\n1\n10\n0\n", kCheckMapLength},
    {"MapLength -0", true, "0\n2\n0.5 0.5\n1 2\n1 2\n1\n10\n-0\n", kCheckMapLength},
    {"MapLength NaN", true, "0\n2\n0.5 0.5\n1 2\n1 2\n1\n10\nNaN\n", kCheckMapLength},
    {"MapLength left by a slash", true, "0\n2\n0.5 0.5\n1 2\n1 2\n1\n10\n/\n", kCheckMapLength},
    {"a simulator file read by the calculator", false, "0\n2\n0.5 0.5\n1 2\n1 2\n" + kSimTail,
     kCheckNAllele},
};

// The old table and the parameter file are both read back after each stop, which shows that a stop
// opens neither of them for writing.
TEST(RunFrame, EveryStopPrintsItsMessageOnlyAndKeepsTheOldTable) {
  const std::string old_table = " NLoci           1\n     1  0.50000000\n";
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", c.parameters);
    dir.Write("run.Quorvantel", old_table);
    const ProcessResult run = RunProgramIn(dir.Path(), c.simulator ? kSim : kExact, {"run.txt"});
    EXPECT_EQ(run.out, c.message + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("run.Quorvantel"), old_table);
    EXPECT_EQ(dir.Read("run.txt"), c.parameters);
  }
}

// The same parameters written in every legal way give the same run.
TEST(RunFrame, LegalSpellingsOfTheSameParametersGiveTheSameTable) {
  // Text after a record's values is skipped ("4 alleles", "! aunts", a third loci value). Repeat
  // counts, commas, CR LF, tabs, blank lines and records split over lines are accepted. 4.9 gives
  // NAllele 4, and D, q and e exponents are read alike. A slash ends a record, and the final line
  // needs no line feed.
  const std::string spellings[] = {
      kQuarterParameters,
      "4 alleles\n4*0.25\n1,2\n1 , 2\n",
      "4\r\n0.25 0.25 0.25 0.25\r\n1 2\r\n1 2\r\n",
      "4\n\n0.25\t0.25\n0.25\n\n0.25\n1\n2\n\t1\t2\t! aunts\n",
      "4.9\n2.5D-1, 25e-2, .25, 0.025e1\n1e0 2.0\n1 2/\nanything at all\n",
      "  4 / comment\n2*0.25 2*2.5q-1\n1 2 3\n1 2",
  };
  // Each spelling runs in a fresh directory, so only identical console output and an identical
  // table count as the same run.
  for (const std::string& parameters : spellings) {
    SCOPED_TRACE(parameters);
    ScratchDir dir;
    dir.Write("run.txt", parameters);
    ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"run.txt"}), kQuarterConsole, "run.Quorvantel");
    EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterTable);
  }
}

}  // namespace
