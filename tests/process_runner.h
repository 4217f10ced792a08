#pragma once
// Runs one of the programs as a separate process in a scratch directory and
// captures what it prints, for tests that compare console, result file and
// exit status byte for byte.

#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended the process, or 0
};

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device entropy;
    path_ = std::filesystem::temp_directory_path() /
            ("quorvantel-test-" + std::to_string(::getpid()) + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream file(path_ / name, std::ios::binary);
    file << content;
  }

  std::string Read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  // Names of every entry, sorted, to see that a run created nothing; of the
  // subdirectory sub when given.
  std::vector<std::string> Entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_ / sub))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// How a program is started besides its arguments.
struct RunOptions {
  // Receives standard output instead of the capture (e.g. /dev/full).
  const char* stdout_path = nullptr;
  // Runs in the child just before exec: resource limits, signal
  // dispositions, umask.
  std::function<void()> before_exec;
};

// A program started by StartProgramIn, to be collected by WaitForProgram.
struct RunningProgram {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::string out_name, err_name;
};

inline RunningProgram StartProgramIn(const std::filesystem::path& dir, const std::string& binary,
                                     const std::vector<std::string>& args,
                                     const RunOptions& options = {}) {
  // Files rather than pipes, so a large output cannot block the child.
  char out_name[] = "/tmp/quorvantel-out-XXXXXX";
  char err_name[] = "/tmp/quorvantel-err-XXXXXX";
  RunningProgram program;
  program.out_fd = ::mkstemp(out_name);
  program.err_fd = ::mkstemp(err_name);
  program.out_name = out_name;
  program.err_name = err_name;
  program.pid = ::fork();
  if (program.pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    int target = program.out_fd;
    if (options.stdout_path != nullptr) target = ::open(options.stdout_path, O_WRONLY);
    ::dup2(target, 1);
    ::dup2(program.err_fd, 2);
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (options.before_exec) options.before_exec();
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  return program;
}

// The end of a program whose wait status wstatus has been collected.
inline ProcessResult ProgramEnded(RunningProgram& program, int wstatus) {
  ProcessResult result;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  ::lseek(program.out_fd, 0, SEEK_SET);
  ::lseek(program.err_fd, 0, SEEK_SET);
  result.out = ReadAll(program.out_fd);
  result.err = ReadAll(program.err_fd);
  ::close(program.out_fd);
  ::close(program.err_fd);
  ::unlink(program.out_name.c_str());
  ::unlink(program.err_name.c_str());
  return result;
}

inline ProcessResult WaitForProgram(RunningProgram& program) {
  int wstatus = 0;
  ::waitpid(program.pid, &wstatus, 0);
  return ProgramEnded(program, wstatus);
}

// Runs binary with args in dir.
inline ProcessResult RunProgramIn(const std::filesystem::path& dir, const std::string& binary,
                                  const std::vector<std::string>& args, const RunOptions& options) {
  RunningProgram program = StartProgramIn(dir, binary, args, options);
  return WaitForProgram(program);
}

inline ProcessResult RunProgramIn(const std::filesystem::path& dir, const std::string& binary,
                                  const std::vector<std::string>& args,
                                  const char* stdout_path = nullptr) {
  RunOptions options;
  options.stdout_path = stdout_path;
  return RunProgramIn(dir, binary, args, options);
}

// An AddressSanitizer build reserves far more address space at start than
// any limit a test would set.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// For RunOptions::before_exec: at most `megabytes` of memory for the program.
// Under AddressSanitizer the sanitizer's cap on a single allocation stands in
// for the limit on the address space.
inline void LimitMemory(long megabytes) {
  if constexpr (kUnderAddressSanitizer) {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string capped = options != nullptr ? std::string(options) + ":" : std::string();
    capped += "max_allocation_size_mb=" + std::to_string(megabytes);
    ::setenv("ASAN_OPTIONS", capped.c_str(), 1);
  } else {
    const rlim_t bytes = static_cast<rlim_t>(megabytes) << 20;
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
}

// Root passes every permission check. A test of what the checks refuse runs
// the program as this unprivileged user when the tests run as root.
inline bool RunningAsRoot() { return ::geteuid() == 0; }
inline constexpr uid_t kUnprivilegedUser = 65534;

// Under root, gives path and everything below it to the unprivileged user.
inline void GiveToUnprivilegedUser(const std::filesystem::path& path) {
  if (!RunningAsRoot()) return;
  if (::lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) std::abort();
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    if (::lchown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedUser) != 0) std::abort();
}

// Runs binary with args in dir as an unprivileged user: as the tests' own
// user, or under root as kUnprivilegedUser, from a copy of binary that any
// user can reach whatever the permissions of the build tree.
inline ProcessResult RunUnprivilegedIn(const std::filesystem::path& dir, const std::string& binary,
                                       const std::vector<std::string>& args, RunOptions options = {}) {
  if (!RunningAsRoot()) return RunProgramIn(dir, binary, args, options);
  static const ScratchDir copies;
  static std::map<std::string, std::string> copy_of;
  auto [copy, made] = copy_of.try_emplace(binary);
  if (made) {
    const std::filesystem::path path = copies.Path() / std::filesystem::path(binary).filename();
    std::filesystem::copy_file(binary, path);
    std::filesystem::permissions(copies.Path(),
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    copy->second = path.string();
  }
  std::function<void()> before = options.before_exec;
  options.before_exec = [before] {
    if (before) before();
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedUser) != 0 || ::setuid(kUnprivilegedUser) != 0)
      ::_exit(126);
  };
  return RunProgramIn(dir, copy->second, args, options);
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A run's last line, "Analysis completed. TimeTaken(Seconds) = " and the
// elapsed seconds right-aligned in 9 columns, with the seconds as
// kElapsedMask: how long a run takes depends on the machine, not on the
// program. Anything else in their place is left as it is, for the comparison
// with the expected console to show.
inline constexpr std::string_view kElapsedMask = "[elapsed]";

inline std::string MaskElapsed(std::string console) {
  const std::string closing = "Analysis completed. TimeTaken(Seconds) = ";
  const std::size_t at = console.rfind(closing);
  if (at == std::string::npos) return console;
  const std::size_t field = at + closing.size();
  if (console.size() != field + 10 || console.back() != '\n') return console;
  const std::string seconds = console.substr(field, 9);
  const std::size_t digits = seconds.find_first_not_of(' ');
  if (digits == std::string::npos || seconds.find_first_not_of("0123456789", digits) != std::string::npos)
    return console;
  return console.replace(field, 9, kElapsedMask);
}

// The closing lines of a completed run, its elapsed seconds masked.
inline std::string ClosingLines(const std::string& output_name) {
  return "Analysis results written to file " + output_name + "\n" +
         "Analysis completed. TimeTaken(Seconds) = " + std::string(kElapsedMask) + "\n";
}

// What a program writes on standard error when a failure it does not check
// ends its run (with status 1): its name, then what failed.
inline std::string FailureDiagnostic(std::string_view program, std::string_view what) {
  return std::string(program) + ": " + std::string(what) + "\n";
}

// The same for a failed system call, with the system's reason for error.
inline std::string FailureDiagnostic(std::string_view program, std::string_view what, int error) {
  return FailureDiagnostic(program, std::string(what) + ": " + std::strerror(error));
}

// The calculator's small run: four equal frequencies, one and two loci by one
// and two aunts. Its parameter file, its console table and its result table.
inline const std::string kQuarterParameters = "4\n0.25 0.25 0.25 0.25\n1 2\n1 2\n";

inline const std::string kQuarterConsole =
    "       NLoci      NAunts      ExProb\n"
    "           1           1  0.14062500\n"
    "           1           2  0.07031250\n"
    "           2           1  0.26147461\n"
    "           2           2  0.14556885\n";

inline const std::string kQuarterTable =
    " NLoci           1           2\n"
    "     1  0.14062500  0.07031250\n"
    "     2  0.26147461  0.14556885\n";
