#pragma once
// The run frame both programs share: parameter-file name, existence check,
// output-file name, reading and checking the records, the program's
// computation, the result table and the closing lines. A program fills the
// frame's places with a type that is an AnalysisProgram.

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "ex_prob_matrix.h"
#include "ex_prob_table.h"
#include "list_reader.h"
#include "parameter_file.h"
#include "parameters.h"
#include "walltime.h"

// The places a program fills: its name for diagnostics, its default parameter
// file, its records and how to read them, its checks (which may also
// normalise), and its computation, which fills the result and prints the
// program's console lines.
template <class Program>
concept AnalysisProgram =
    std::default_initializable<typename Program::Parameters> &&
    requires(ListReader& reader, typename Program::Parameters& read,
             const typename Program::Parameters& checked, std::FILE* console) {
      { Program::kName } -> std::convertible_to<const char*>;
      { Program::kDefaultName } -> std::convertible_to<std::string_view>;
      { Program::ReadParameters(reader, read) } -> std::same_as<StopMessage>;
      { Program::CheckParameters(read) } -> std::same_as<StopMessage>;
      { Program::Compute(checked, console) } -> std::same_as<ExProbMatrix>;
    };

// The first argument cut to its first 999 characters (a shorter one stays as
// it is), then without its leading and trailing blanks; the default name when
// there is none or it is blank.
std::string ParameterFileName(int argc, const char* const* argv, std::string_view default_name);

// Up to and including the last "." of the whole path, then "Quorvantel";
// without a ".", the name followed by ".Quorvantel".
std::string DeriveOutputFile(const std::string& PARAFILE);

// False when there is no such file (ENOENT, ENOTDIR). Throws RunFailure when
// the system cannot tell (no search permission, a loop of links...).
bool ParameterFileExists(const std::string& PARAFILE);

// The result name, followed as the table would be written, leads to the
// parameter file (through symbolic or hard links). Throws RunFailure for a
// link the table would not be written through.
bool LeadsToParameterFile(const std::string& OUTPUTFILE, const std::string& PARAFILE);

// Prints a stop message as one record; the run then ends with status 0.
int StopProgram(std::string_view message);

// The stop message of a result name that leads to the parameter file.
std::string WouldOverwriteMessage(const std::string& OUTPUTFILE);

void PrintClosingLines(const std::string& OUTPUTFILE, int32_t StartTime);

template <AnalysisProgram Program>
int AnalysisRun(int argc, const char* const* argv) {
  const int32_t StartTime = walltime();
  const std::string PARAFILE = ParameterFileName(argc, argv, Program::kDefaultName);
  if (!ParameterFileExists(PARAFILE)) {
    return StopProgram("Parameter file, " + PARAFILE + ", does not exist!\nProgram stops!");
  }
  const std::string OUTPUTFILE = DeriveOutputFile(PARAFILE);
  // Writing the table would overwrite the parameters it came from. Checked
  // here, before any computation, and again as the table is put in place.
  if (OUTPUTFILE == PARAFILE || LeadsToParameterFile(OUTPUTFILE, PARAFILE))
    return StopProgram(WouldOverwriteMessage(OUTPUTFILE));

  typename Program::Parameters parameters;
  std::optional<FileIdentity> parameter_file;
  {
    ParameterFile file(PARAFILE);
    parameter_file = file.Identity();
    ListReader reader(file.Stream());
    if (StopMessage stop = Program::ReadParameters(reader, parameters)) return StopProgram(*stop);
  }
  if (StopMessage stop = Program::CheckParameters(parameters)) return StopProgram(*stop);

  const ExProbMatrix EP = Program::Compute(parameters, stdout);
  if (!WriteExProbTable(OUTPUTFILE, EP, parameter_file))
    return StopProgram(WouldOverwriteMessage(OUTPUTFILE));
  PrintClosingLines(OUTPUTFILE, StartTime);
  return 0;
}

// Runs the program's frame and turns the failures it does not check (a file
// that cannot be opened or written, memory that cannot be had, a console that
// cannot be written) into a diagnostic on standard error and status 1.
int RunGuarded(const char* program_name, int (*run)(int, const char* const*), int argc,
               const char* const* argv);

template <AnalysisProgram Program>
int RunProgram(int argc, const char* const* argv) {
  return RunGuarded(Program::kName, &AnalysisRun<Program>, argc, argv);
}
