// Unit tests of the run frame's functions: the parameter-file name, the
// output-file name, the wall clock, and the records of the result table as
// the writer puts them in the file. The frame as the programs run it is
// tested in test_frame_process.cpp.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "analysis_run.h"
#include "ex_prob_table.h"
#include "process_runner.h"
#include "walltime.h"

namespace {

TEST(Frame, OutputFileNames) {
  const struct {
    const char* PARAFILE;
    const char* OUTPUTFILE;
  } cases[] = {
      {"run1.txt", "run1.Quorvantel"},
      {"SimParameter.txt", "SimParameter.Quorvantel"},
      {"Parameter.txt", "Parameter.Quorvantel"},
      {"params", "params.Quorvantel"},
      {"run.b.txt", "run.b.Quorvantel"},
      {"run1.", "run1.Quorvantel"},
      {"/home/u/run1.txt", "/home/u/run1.Quorvantel"},
      {"data.old/params", "data.Quorvantel"},
      {"../params", "..Quorvantel"},
      {"./params", ".Quorvantel"},
      {"my run.txt", "my run.Quorvantel"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeriveOutputFile(c.PARAFILE), c.OUTPUTFILE);
}

TEST(Frame, ParameterFileNameFromTheFirstArgument) {
  const char* none[] = {"prog"};
  EXPECT_EQ(ParameterFileName(1, none, "Default.txt"), "Default.txt");
  const struct {
    const char* argument;
    const char* name;
  } cases[] = {
      {"", "Default.txt"},
      {"   ", "Default.txt"},
      {"  my run.txt  ", "my run.txt"},
      // Only blanks are trimmed; a tab is text.
      {"\tx.txt", "\tx.txt"},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"prog", c.argument, "second.txt"};
    EXPECT_EQ(ParameterFileName(3, argv, "Default.txt"), c.name);
  }
}

TEST(Frame, WallClockCountsADayWhenTheHourGoesBack) {
  const struct {
    int32_t start[3], end[3];
    int32_t taken;
  } cases[] = {
      {{23, 59, 50}, {0, 0, 10}, 20},
      // Two midnights, but only one lower hour is seen.
      {{22, 0, 0}, {1, 0, 0}, 10800},
      // Across midnight into the same clock hour: one day short.
      {{10, 40, 0}, {10, 10, 0}, -1800},
      {{12, 0, 0}, {12, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    WallClock clock;
    const int32_t StartTime = clock.Seconds(c.start[0], c.start[1], c.start[2]);
    EXPECT_EQ(clock.Seconds(c.end[0], c.end[1], c.end[2]) - StartTime, c.taken);
  }
  WallClock first;
  EXPECT_EQ(first.Seconds(23, 59, 59), 86399);
}

TEST(Frame, ParameterFileGoneSinceTheCheckReadsAsEmpty) {
  const std::string name = "/tmp/quorvantel-no-such-parameter-file.txt";
  ParameterFile file(name);
  ListReader reader(file.Stream());
  int32_t NAllele = 7;
  EXPECT_FALSE(reader.ReadIntegers(std::span(&NAllele, 1)));
  EXPECT_EQ(NAllele, 7);
  EXPECT_FALSE(file.Identity().has_value());
  EXPECT_FALSE(ParameterFileExists(name));
}

// The records as the writer puts them in the result file.
std::vector<std::string> WrittenRecords(const ExProbMatrix& EP) {
  const ScratchDir dir;
  EXPECT_TRUE(WriteExProbTable((dir.Path() / "run.Quorvantel").string(), EP, std::nullopt));
  const std::string table = dir.Read("run.Quorvantel");
  EXPECT_TRUE(!table.empty() && table.back() == '\n');  // the last record ends with its line feed too
  return SplitLines(table);
}

TEST(Frame, TableRecords) {
  ExProbMatrix single({5, 5}, {2, 2});
  single.At(5, 2) = 0.140625;
  EXPECT_EQ(WrittenRecords(single), (std::vector<std::string>{" NLoci           2", "     5  0.14062500"}));

  ExProbMatrix wide({999999, 1000000}, {1, 999});
  wide.At(1000000, 1) = std::numeric_limits<double>::quiet_NaN();
  wide.At(1000000, 999) = 1.0;
  const std::vector<std::string> records = WrittenRecords(wide);
  ASSERT_EQ(records.size(), 3u);
  const std::string& header = records[0];
  EXPECT_EQ(header.size(), 11994u);
  EXPECT_EQ(header.substr(header.size() - 12), "         999");
  EXPECT_EQ(records[1].size(), 11994u);
  EXPECT_EQ(records[1].substr(0, 18), "999999  0.00000000");
  const std::string& row = records[2];
  EXPECT_EQ(row.size(), 11994u);
  EXPECT_EQ(row.substr(0, 18), "******         NaN");
  EXPECT_EQ(row.substr(row.size() - 12), "  1.00000000");

  // More aunt columns than 999: every column is kept, in the same layout.
  ExProbMatrix wider({1, 1}, {1, 1001});
  const std::vector<std::string> wider_records = WrittenRecords(wider);
  ASSERT_EQ(wider_records.size(), 2u);
  EXPECT_EQ(wider_records[0].size(), 6u + 12 * 1001);
  EXPECT_EQ(wider_records[1].size(), 6u + 12 * 1001);
}

}  // namespace
