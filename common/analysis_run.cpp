/*
 * Implements the non-template steps of the shared run frame. They name the parameter and output
 * files, check that the parameter file exists and that the output name does not lead back to it,
 * and print stop messages and closing lines. RunGuarded turns exceptions that escape the run into
 * a diagnostic and status 1. AnalysisRun calls these steps in order, and RunGuarded wraps it.
 */
#include "analysis_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "fields.h"
#include "file_identity.h"
#include "result_file.h"
#include "run_failure.h"

namespace {

constexpr std::size_t kC999Length = 999;

// Only the space counts as a blank, so tabs and other whitespace stay in the name.
bool IsBlank(char c) { return c == ' '; }

}  // namespace

std::string ParameterFileName(int argc, const char* const* argv, std::string_view default_name) {
  // Only the first 999 characters reach the name, before any blank is removed.
  std::string_view C999;
  if (argc > 1 && argv[1] != nullptr) C999 = std::string_view(argv[1]).substr(0, kC999Length);
  std::size_t first = 0;
  while (first < C999.size() && IsBlank(C999[first])) ++first;
  std::size_t last = C999.size();
  while (last > first && IsBlank(C999[last - 1])) --last;
  // An absent, empty or all-blank argument: for example, three spaces leave first == last == 3.
  if (first == last) return std::string(default_name);
  return std::string(C999.substr(first, last - first));
}

std::string DeriveOutputFile(const std::string& PARAFILE) {
  const std::size_t dot = PARAFILE.rfind('.');
  // For example, params.txt gives params.Quorvantel, and params with no dot also gives
  // params.Quorvantel.
  if (dot == std::string::npos) return PARAFILE + ".Quorvantel";
  return PARAFILE.substr(0, dot + 1) + "Quorvantel";
}

bool ParameterFileExists(const std::string& PARAFILE) {
  struct stat status;
  if (::stat(PARAFILE.c_str(), &status) == 0) return true;
  // Any other error leaves existence unknown, so it is reported through ThrowFileFailure rather
  // than answered either way.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  ThrowFileFailure("cannot look for parameter file", PARAFILE);
}

bool LeadsToParameterFile(const std::string& OUTPUTFILE, const std::string& PARAFILE) {
  const std::optional<struct stat> result = ResultFile::Look(OUTPUTFILE);
  struct stat parameters;
  // A missing result or a failed stat of the parameter file gives false; only matching device and
  // inode give true.
  return result && ::stat(PARAFILE.c_str(), &parameters) == 0 && IdentityOf(parameters).Is(*result);
}

int StopProgram(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  // Status 0, because a stop for bad input is a normal end of the run.
  return 0;
}

std::string WouldOverwriteMessage(const std::string& OUTPUTFILE) {
  return "Output file, " + OUTPUTFILE + ", would overwrite the parameter file!\nProgram stops!";
}

void PrintClosingLines(const std::string& OUTPUTFILE, int32_t StartTime) {
  std::fputs("Analysis results written to file ", stdout);
  std::fwrite(OUTPUTFILE.data(), 1, OUTPUTFILE.size(), stdout);
  std::fputc('\n', stdout);
  const int32_t TimeTaken =
      static_cast<int32_t>(static_cast<uint32_t>(walltime()) - static_cast<uint32_t>(StartTime));
  std::string line = "Analysis completed. TimeTaken(Seconds) = ";
  // Right-aligned in nine characters; a longer value shows as asterisks.
  AppendIntegerField(line, TimeTaken, 9);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

int RunGuarded(const char* program_name, int (*run)(int, const char* const*), int argc,
               const char* const* argv) {
  int status = 0;
  try {
    status = run(argc, argv);
  } catch (const RunFailure& failure) {
    // Flushing standard output first keeps the console lines already printed ahead of the
    // diagnostic.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_name, failure.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: not enough memory for the working arrays\n", program_name);
    return 1;
  } catch (const std::length_error&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the working arrays are too large for this machine\n", program_name);
    return 1;
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_name, failure.what());
    return 1;
  }
  // A write error on standard output, even one seen only on this final flush, turns a finished run
  // into status 1.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write to standard output\n", program_name);
    return 1;
  }
  return status;
}
