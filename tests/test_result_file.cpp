// Tests of the result file: an old table is replaced only by a complete new
// one, and no ending of a run leaves a stray file; the result name is
// followed as the system follows it, but never through a link planted in a
// shared sticky directory; the parameter file is never overwritten, however
// and whenever a link to it appears; links, owners and permission bits are
// kept. Also the parameter file's existence check, which tells "missing"
// from "cannot look".

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "process_runner.h"
#include "result_file.h"
#include "run_failure.h"

namespace fs = std::filesystem;

namespace {

const std::string kExact = EXACT_BINARY;

const std::string kOldTable = " NLoci           1\n     1  0.50000000\n";

using Names = std::vector<std::string>;

std::string Diagnostic(const std::string& what, int error) {
  return FailureDiagnostic("ComputeQuorvantel", what, error);
}

std::string WouldOverwrite(const std::string& output_name) {
  return "Output file, " + output_name + ", would overwrite the parameter file!\nProgram stops!\n";
}

void ExpectCompleted(const ProcessResult& run, const std::string& output_name) {
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\nAnalysis results written to file " + output_name + "\n"),
            std::string::npos)
      << run.out;
}

mode_t ModeOf(const fs::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// The console of a normal run with these parameters, up to its closing
// lines: what a run prints before it writes its table.
std::string ConsoleBeforeTheTable(const std::string& parameters) {
  ScratchDir alone;
  alone.Write("run.txt", parameters);
  const std::string out = RunProgramIn(alone.Path(), kExact, {"run.txt"}).out;
  return out.substr(0, out.find("Analysis results written to file "));
}

bool Finished(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Stops the program; false when it had finished first.
bool Suspend(pid_t pid) {
  ::kill(pid, SIGSTOP);
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
         info.si_code == CLD_STOPPED;
}

// What the program's descriptor of the file that is to become the table
// shows in /proc: "<dir>/#<inode> (deleted)" for a file that has no name
// yet, "<dir>/.Quorvantel-..." for a named temporary file; empty when the
// program holds no such file.
std::string TemporaryHeld(pid_t pid, const fs::path& dir) {
  const std::string unnamed = dir.string() + "/#";
  const std::string named = dir.string() + "/.Quorvantel-";
  // The program may end while its descriptors are listed.
  std::error_code error;
  fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::error_code unreadable;
    const std::string target = fs::read_symlink(entry->path(), unreadable).string();
    if (unreadable) continue;
    if ((target.starts_with(unnamed) && target.ends_with(" (deleted)")) ||
        target.starts_with(named))
      return target;
  }
  return "";
}

// Waits until the program holds the file its table goes to; false when it
// finished first.
bool WaitForTemporary(pid_t pid, const fs::path& dir) {
  while (TemporaryHeld(pid, dir).empty())
    if (Finished(pid)) return false;
  return true;
}

bool IsUnnamed(const std::string& held) { return held.ends_with(" (deleted)"); }

// Whether the file system of dir has files without a name.
bool UnnamedFilesSupported(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Why a test that needs unnamed files in a scratch directory cannot run
// here; empty when it can.
std::string NoUnnamedFiles() {
  ScratchDir probe;
  if (UnnamedFilesSupported(probe.Path())) return "";
  return "the file system of " + probe.Path().string() + " has no unnamed files";
}

// Events of one file or directory while a program runs.
class Watch {
 public:
  Watch(const fs::path& path, uint32_t mask) : fd_(::inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, path.c_str(), mask), 0);
  }
  ~Watch() { ::close(fd_); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // True at the first event; false when the program finished first.
  bool Wait(pid_t program) {
    pollfd ready{fd_, POLLIN, 0};
    for (;;) {
      if (::poll(&ready, 1, 50) > 0) return true;
      if (Finished(program)) return false;
    }
  }

 private:
  int fd_;
};

// Both ends of a pipe, closed with it.
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  ~Pipe() {
    ::close(read_end);
    CloseWriteEnd();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseWriteEnd() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
  int read_end = -1;
  int write_end = -1;
};

// For RunOptions::before_exec: no core file from SIGQUIT in the scratch
// directory.
void NoCoreFile() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

// A system call of a traced program, seen as it returns.
struct SystemCall {
  uint64_t nr = 0;
  std::array<uint64_t, 6> args{};
  int64_t rval = 0;
};

// Runs the program under ptrace and shows at each system call it has made,
// stopped as the call returns. at returns false to let the program go on
// untraced from there. Empty when the program cannot be traced here.
std::optional<ProcessResult> TraceProgramIn(
    const fs::path& dir, const std::string& binary, const std::vector<std::string>& args,
    RunOptions options, const std::function<bool(pid_t, const SystemCall&)>& at) {
  constexpr int kNotTraced = 125;
  options.before_exec = [before = options.before_exec] {
    if (before) before();
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNotTraced);
  };
  RunningProgram program = StartProgramIn(dir, binary, args, options);
  int wstatus = 0;
  ::waitpid(program.pid, &wstatus, 0);  // stopped at its exec
  if (!WIFSTOPPED(wstatus)) {
    ProgramEnded(program, wstatus);
    return std::nullopt;
  }
  ::ptrace(PTRACE_SETOPTIONS, program.pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  SystemCall call;
  int pass_on = 0;  // a signal for the program, delivered as it goes on
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, program.pid, nullptr, pass_on);
    pass_on = 0;
    ::waitpid(program.pid, &wstatus, 0);
    if (!WIFSTOPPED(wstatus)) return ProgramEnded(program, wstatus);
    if (WSTOPSIG(wstatus) != (SIGTRAP | 0x80)) {
      pass_on = WSTOPSIG(wstatus);
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, program.pid, sizeof info, &info);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      call.nr = info.entry.nr;
      std::copy(std::begin(info.entry.args), std::end(info.entry.args), call.args.begin());
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      call.rval = info.exit.rval;
      if (!at(program.pid, call)) break;
    }
  }
  ::ptrace(PTRACE_DETACH, program.pid, nullptr, nullptr);
  return WaitForProgram(program);
}

// The inode attributes of a file or directory (chattr +a, +i) for as long
// as the guard lives.
class Attributes {
 public:
  // Fails with the system's reason where the file system or the runner
  // cannot set them.
  Attributes(const fs::path& path, int flags) : path_(path) {
    if (flags == 0) return;
    set_ = Change(flags);
    if (!set_) error_ = std::strerror(errno);
  }
  ~Attributes() {
    if (set_) Change(0);
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  const std::string& Error() const { return error_; }

 private:
  bool Change(int flags) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int old = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &old) == 0;
    int set = (old & ~(FS_APPEND_FL | FS_IMMUTABLE_FL)) | flags;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return done;
  }

  fs::path path_;
  bool set_ = false;
  std::string error_;
};

// ---- Replacement and the endings of a run ----

TEST(ResultFile, FileSizeLimitIsAWriteFailureThatKeepsTheOldTable) {
  // 21 records of 367 characters; the file-size limit stops the table after
  // 4096 bytes. The console, which the limit would stop first, is discarded.
  const struct {
    const char* label;
    bool old;
    bool ignored_on_entry;  // SIGXFSZ; otherwise at its default, which ends the process
  } cases[] = {
      {"an old table", true, false},
      {"no old table", false, false},
      {"an old table, SIGXFSZ ignored on entry", true, true},
      {"no old table, SIGXFSZ ignored on entry", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", "2\n0.5 0.5\n1 20\n1 30\n");
    if (c.old) dir.Write("run.Quorvantel", kOldTable);
    RunOptions options;
    options.stdout_path = "/dev/null";
    options.before_exec = [ignored = c.ignored_on_entry] {
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
    };
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Diagnostic("cannot write result file run.Quorvantel", EFBIG));
    if (c.old) {
      EXPECT_EQ(dir.Read("run.Quorvantel"), kOldTable);
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    } else {
      EXPECT_EQ(dir.Entries(), (Names{"run.txt"}));
    }
  }
}

// A signal sent to a run, and whether the run was started with it ignored.
struct SignalCase {
  const char* label;
  int signal;
  bool ignored_on_entry;
};

// 400000 aunts: a table of 9.6 MB, long enough to be interrupted while it is
// written.
const std::string kLargeParameters = "2\n0.5 0.5\n1 1\n1 400000\n";
constexpr std::size_t kLargeTableSize = 2 * (6 + 12 * 400000 + 1);

TEST(ResultFile, TerminationDuringTheWriteKeepsTheOldTableAndLeavesNothing) {
  const SignalCase cases[] = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGQUIT", SIGQUIT, false},
      {"SIGINT ignored on entry, as in a background job", SIGINT, true},
      {"SIGHUP ignored on entry, as under nohup", SIGHUP, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.stdout_path = "/dev/null";
    options.before_exec = [signal = c.signal, ignored = c.ignored_on_entry] {
      NoCoreFile();
      ::signal(signal, ignored ? SIG_IGN : SIG_DFL);
    };
    // The run may finish before the signal comes, or the signal may come
    // after the rename: then the case was not tried, and it is tried again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      ScratchDir dir;
      dir.Write("run.txt", kLargeParameters);
      dir.Write("run.Quorvantel", kOldTable);
      RunningProgram program = StartProgramIn(dir.Path(), kExact, {"run.txt"}, options);
      bool during = false;
      if (WaitForTemporary(program.pid, dir.Path())) {
        ::kill(program.pid, c.signal);
        during = !TemporaryHeld(program.pid, dir.Path()).empty();
      }
      const ProcessResult run = WaitForProgram(program);
      const std::string result = dir.Read("run.Quorvantel");
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
      if (c.ignored_on_entry) {
        caught = during;
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(result.size(), kLargeTableSize);
      } else {
        caught = run.signal == c.signal && result == kOldTable;
        if (!caught) {
          EXPECT_EQ(result.size(), kLargeTableSize) << "neither the old table nor the new one";
        }
      }
    }
    EXPECT_TRUE(caught) << "the signal never came while the table was written";
  }
}

TEST(ResultFile, TableHasNoNameWhileItIsWrittenSoEvenSigkillLeavesNothing) {
  if (const std::string why = NoUnnamedFiles(); !why.empty()) GTEST_SKIP() << why;
  RunOptions options;
  options.stdout_path = "/dev/null";
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    ScratchDir dir;
    dir.Write("run.txt", kLargeParameters);
    dir.Write("run.Quorvantel", kOldTable);
    RunningProgram program = StartProgramIn(dir.Path(), kExact, {"run.txt"}, options);
    // Caught only while the file has no name: the rename that follows its
    // naming takes a moment, and a stop may fall in between.
    if (WaitForTemporary(program.pid, dir.Path()) && Suspend(program.pid) &&
        IsUnnamed(TemporaryHeld(program.pid, dir.Path()))) {
      caught = true;
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
      ::kill(program.pid, SIGKILL);
    }
    ::kill(program.pid, SIGCONT);
    const ProcessResult run = WaitForProgram(program);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    if (caught) {
      EXPECT_EQ(run.signal, SIGKILL);
      EXPECT_EQ(dir.Read("run.Quorvantel"), kOldTable);
    } else {
      EXPECT_EQ(dir.Read("run.Quorvantel").size(), kLargeTableSize);
    }
  }
  EXPECT_TRUE(caught) << "the run was never stopped while the table had no name";
}

TEST(ResultFile, EverySignalIsHeldBackWhileTheTableHasATemporaryName) {
  if (const std::string why = NoUnnamedFiles(); !why.empty()) GTEST_SKIP() << why;
  const SignalCase cases[] = {
      {"SIGUSR1", SIGUSR1, false}, {"SIGALRM", SIGALRM, false}, {"SIGPIPE", SIGPIPE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    dir.Write("run.Quorvantel", kOldTable);
    RunOptions options;
    options.before_exec = [signal = c.signal] { ::signal(signal, SIG_DFL); };
    // The signal comes just as the complete table has been given its
    // temporary name, before the rename: it must wait until the rename.
    bool sent = false;
    const auto run = TraceProgramIn(dir.Path(), kExact, {"run.txt"}, options,
                                    [&](pid_t pid, const SystemCall& call) {
                                      if (call.nr != SYS_linkat || call.rval != 0) return true;
                                      sent = ::kill(pid, c.signal) == 0;
                                      return false;
                                    });
    if (!run) GTEST_SKIP() << "programs cannot be traced here";
    ASSERT_TRUE(sent);
    EXPECT_EQ(run->signal, c.signal);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterTable);
  }
}

TEST(ResultFile, DirectoryIsSyncedOnceTheTableHasTakenItsName) {
  if (const std::string why = NoUnnamedFiles(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* label;
    bool old_table;
    std::vector<std::string> steps;
  } cases[] = {
      // A new result is linked straight to its name: there is nothing to
      // rename.
      {"no old table", false, {"link", "sync the directory"}},
      {"an old table", true, {"link", "rename", "sync the directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    if (c.old_table) dir.Write("run.Quorvantel", kOldTable);
    const std::string directory = fs::canonical(dir.Path()).string();
    std::vector<std::string> steps;
    const auto run = TraceProgramIn(
        dir.Path(), kExact, {"run.txt"}, {}, [&](pid_t pid, const SystemCall& call) {
          if (call.rval != 0) return true;
          if (call.nr == SYS_linkat) steps.push_back("link");
          if (call.nr == SYS_renameat || call.nr == SYS_renameat2 || call.nr == SYS_rename)
            steps.push_back("rename");
          if (call.nr != SYS_fsync && call.nr != SYS_fdatasync) return true;
          std::error_code error;
          const fs::path synced = fs::read_symlink(
              "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(call.args[0]), error);
          if (error || synced != directory) return true;
          steps.push_back("sync the directory");
          return false;
        });
    if (!run) GTEST_SKIP() << "programs cannot be traced here";
    ExpectCompleted(*run, "run.Quorvantel");
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterTable);
  }
}

TEST(ResultFile, RecordLargerThanTheMemoryLeftIsStillWritten) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
  // 1000000 aunts: the working arrays take 8 MB and each record 12 MB. Under
  // 32 MB of address space the table fits only when no record is held whole.
  constexpr int kAunts = 1000000;
  ScratchDir dir;
  dir.Write("run.txt", "2\n0.5 0.5\n1 1\n1 " + std::to_string(kAunts) + "\n");
  dir.Write("run.Quorvantel", kOldTable);
  RunOptions options;
  options.stdout_path = "/dev/null";
  options.before_exec = [] { LimitMemory(32); };
  const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"}, options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::string header = " NLoci";
  char field[16];
  for (int A = 1; A <= kAunts; ++A) {
    std::snprintf(field, sizeof field, "%12d", A);
    header += field;
  }
  header += '\n';
  const std::string table = dir.Read("run.Quorvantel");
  ASSERT_EQ(table.size(), 2 * header.size());
  EXPECT_TRUE(table.compare(0, header.size(), header) == 0);
  const std::string row = table.substr(header.size());
  EXPECT_EQ(row.substr(0, 18), "     1  0.06250000");
  EXPECT_EQ(row.find('*'), std::string::npos);
  EXPECT_EQ(row.back(), '\n');
}

TEST(ResultFile, TwoRunsWritingOneResultLeaveTheTableOfTheLastToFinish) {
  // run.txt and run.dat both give run.Quorvantel: tables of 240 KB whose
  // headers differ. The first run is stopped while it writes its table; the
  // second runs whole; then the first goes on.
  const std::string parameters[] = {"2\n0.5 0.5\n1 1\n1 20000\n", "2\n0.5 0.5\n1 1\n2 20001\n"};
  const char* names[] = {"run.txt", "run.dat"};
  RunOptions options;
  options.stdout_path = "/dev/null";
  std::string tables[2];
  for (int i = 0; i < 2; ++i) {
    ScratchDir alone;
    alone.Write(names[i], parameters[i]);
    ASSERT_EQ(RunProgramIn(alone.Path(), kExact, {names[i]}, options).status, 0);
    tables[i] = alone.Read("run.Quorvantel");
  }

  ScratchDir dir;
  for (int i = 0; i < 2; ++i) dir.Write(names[i], parameters[i]);
  RunningProgram first = StartProgramIn(dir.Path(), kExact, {names[0]}, options);
  const bool stopped = WaitForTemporary(first.pid, dir.Path()) && Suspend(first.pid);
  EXPECT_EQ(RunProgramIn(dir.Path(), kExact, {names[1]}, options).status, 0);
  ::kill(first.pid, SIGCONT);
  EXPECT_EQ(WaitForProgram(first).status, 0);
  // The first run, when it was caught writing, finished last.
  EXPECT_TRUE(dir.Read("run.Quorvantel") == tables[stopped ? 0 : 1]);
  EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.dat", "run.txt"}));
}

TEST(ResultFile, BindMountedResultIsWrittenInPlace) {
  // As container runtimes mount single files: the mount point cannot be
  // renamed over, but it can be written.
  ScratchDir dir;
  dir.Write("run.txt", kQuarterParameters);
  dir.Write("mounted", kOldTable);
  dir.Write("run.Quorvantel", "");
  const fs::path point = dir.Path() / "run.Quorvantel";
  if (::mount((dir.Path() / "mounted").c_str(), point.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
  struct Unmount {
    fs::path point;
    ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
  } unmount{point};
  ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"run.txt"}), "run.Quorvantel");
  EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterTable);
  EXPECT_EQ(dir.Read("mounted"), kQuarterTable);
  EXPECT_EQ(dir.Entries(), (Names{"mounted", "run.Quorvantel", "run.txt"}));
}

// ---- The parameter file ----

TEST(ResultFile, ParameterFileReachedThroughALinkIsNeverOverwritten) {
  const struct {
    const char* label;
    void (*link)(const fs::path& parameters, const fs::path& result);
    const char* parameters;  // the file that holds the records
    const char* argument;
  } cases[] = {
      {"parameter name links to the result name",
       [](const fs::path& p, const fs::path& r) { fs::create_symlink(r.filename(), p); },
       "run.Quorvantel", "run.txt"},
      {"result name links to the parameter file",
       [](const fs::path& p, const fs::path& r) { fs::create_symlink(p.filename(), r); }, "run.txt",
       "run.txt"},
      {"hard link", [](const fs::path& p, const fs::path& r) { fs::create_hard_link(p, r); },
       "run.txt", "run.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write(c.parameters, kQuarterParameters);
    c.link(dir.Path() / "run.txt", dir.Path() / "run.Quorvantel");
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {c.argument});
    EXPECT_EQ(run.out, WouldOverwrite("run.Quorvantel"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("run.txt"), kQuarterParameters);
    EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterParameters);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
}

// 4000 cells, a console of 148 KB: more than a pipe holds, so a run whose
// console nobody reads stops before its table.
const std::string kLongConsoleParameters = "4\n0.25 0.25 0.25 0.25\n1 2\n1 2000\n";

TEST(ResultFile, ParameterFileLinkedWhileTheRunComputesIsNeverOverwritten) {
  const struct {
    const char* label;
    void (*link)(const fs::path& dir);
    bool stdin_is_parameter_file;
  } cases[] = {
      {"symbolic link",
       [](const fs::path& dir) { fs::create_symlink("run.txt", dir / "run.Quorvantel"); }, false},
      {"hard link",
       [](const fs::path& dir) { fs::create_hard_link(dir / "run.txt", dir / "run.Quorvantel"); },
       false},
      {"link to /dev/stdin, which is the parameter file",
       [](const fs::path& dir) { fs::create_symlink("/dev/stdin", dir / "run.Quorvantel"); }, true},
  };
  const std::string console = ConsoleBeforeTheTable(kLongConsoleParameters);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kLongConsoleParameters);
    Pipe console_pipe;
    ASSERT_GT(console.size(),
              static_cast<std::size_t>(::fcntl(console_pipe.write_end, F_GETPIPE_SZ)) + BUFSIZ);
    RunOptions options;
    options.before_exec = [out = console_pipe.write_end, stdin_too = c.stdin_is_parameter_file] {
      ::dup2(out, 1);
      if (stdin_too) ::dup2(::open("run.txt", O_RDONLY | O_CLOEXEC), 0);
    };
    // Once the parameter file is closed the run computes; it cannot reach
    // its table while its console is not read.
    Watch closed(dir.Path() / "run.txt", IN_CLOSE_NOWRITE);
    RunningProgram program = StartProgramIn(dir.Path(), kExact, {"run.txt"}, options);
    console_pipe.CloseWriteEnd();
    ASSERT_TRUE(closed.Wait(program.pid));
    c.link(dir.Path());
    const std::string out = ReadAll(console_pipe.read_end);
    const ProcessResult run = WaitForProgram(program);
    EXPECT_EQ(out, console + WouldOverwrite("run.Quorvantel"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("run.txt"), kLongConsoleParameters);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
}

TEST(ResultFile, ParameterFileLinkedWhileTheTableIsWrittenIsNeverReplaced) {
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    ScratchDir dir;
    dir.Write("run.txt", kLargeParameters);
    dir.Write("run.Quorvantel", kOldTable);
    RunningProgram program = StartProgramIn(dir.Path(), kExact, {"run.txt"});
    if (WaitForTemporary(program.pid, dir.Path()) && Suspend(program.pid)) {
      // The result name now leads to the parameter file.
      fs::create_hard_link(dir.Path() / "run.txt", dir.Path() / "swap");
      fs::rename(dir.Path() / "swap", dir.Path() / "run.Quorvantel");
    }
    ::kill(program.pid, SIGCONT);
    const ProcessResult run = WaitForProgram(program);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.Read("run.txt"), kLargeParameters);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    caught = run.out.ends_with("\n" + WouldOverwrite("run.Quorvantel"));
    if (caught) {
      EXPECT_EQ(run.out.find("Analysis results written"), std::string::npos);
      EXPECT_EQ(dir.Read("run.Quorvantel"), kLargeParameters);
    }
  }
  EXPECT_TRUE(caught) << "the run was never stopped while it wrote its table";
}

// ---- Following the result name ----

// A directory shared as /tmp is holds the parameter file and the result
// link, which leads to a file of the user who runs the program.
TEST(ResultFile, LinkInASharedStickyDirectoryIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
  constexpr uid_t kRoot = 0;
  constexpr uid_t kOther = kUnprivilegedUser - 1;
  constexpr uid_t kRunner = kUnprivilegedUser;
  const std::string refused =
      ", which lies in a world-writable sticky directory and belongs to neither this user nor "
      "the directory's owner\n";
  // Where the link leads: the table, through a link to its directory on the
  // way, or the parameter file beside it.
  enum class Leads { Table, ThroughHop, ParameterFile };
  const struct {
    const char* label;
    bool unprivileged;  // run as kUnprivilegedUser, else as root
    mode_t shared_mode;
    uid_t shared_owner, link_owner;
    Leads leads;
    const char* refused_link;  // nullptr: followed
  } cases[] = {
      {"another user's link", false, 01777, kRoot, kRunner, Leads::Table, "run.Quorvantel"},
      {"another user's link on the way", false, 01777, kRoot, kRunner, Leads::ThroughHop, "hop"},
      {"another user's link to the parameter file", false, 01777, kRoot, kRunner,
       Leads::ParameterFile, "run.Quorvantel"},
      {"the runner's own link", false, 01777, kRoot, kRoot, Leads::Table, nullptr},
      {"the runner's own link to the parameter file", false, 01777, kRoot, kRoot,
       Leads::ParameterFile, nullptr},
      {"a link of the directory's owner", false, 01777, kRunner, kRunner, Leads::Table, nullptr},
      {"world-writable but not sticky", false, 0777, kRoot, kRunner, Leads::Table, nullptr},
      {"sticky but not world-writable", false, 01775, kRoot, kRunner, Leads::Table, nullptr},
      {"unprivileged runner, another user's link", true, 01777, kRoot, kOther, Leads::Table,
       "run.Quorvantel"},
      {"unprivileged runner, its own link", true, 01777, kRoot, kRunner, Leads::Table, nullptr},
  };
  if (!RunningAsRoot()) GTEST_SKIP() << "only root gives links to other users";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const fs::path shared = dir.Path() / "shared";
    const fs::path target = dir.Path() / "target";
    fs::create_directory(shared);
    fs::create_directory(target);
    dir.Write("shared/run.txt", kQuarterParameters);
    dir.Write("target/table.txt", "secret\n");
    ::chmod((target / "table.txt").c_str(), 0600);
    if (c.unprivileged) GiveToUnprivilegedUser(target);
    const bool hop = c.leads == Leads::ThroughHop;
    const fs::path link = shared / (hop ? "hop" : "run.Quorvantel");
    fs::create_symlink(hop                                ? target
                       : c.leads == Leads::ParameterFile ? fs::path("run.txt")
                                                          : target / "table.txt",
                       link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    if (hop) fs::create_symlink("hop/table.txt", shared / "run.Quorvantel");
    ASSERT_EQ(::chown(shared.c_str(), c.shared_owner, c.shared_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
    const Names shared_entries = dir.Entries("shared");

    const std::vector<std::string> arguments = {"shared/run.txt"};
    const ProcessResult run = c.unprivileged ? RunUnprivilegedIn(dir.Path(), kExact, arguments)
                                             : RunProgramIn(dir.Path(), kExact, arguments);
    if (c.refused_link != nullptr) {
      // Refused before anything is computed, whatever the link leads to.
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "ComputeQuorvantel: cannot create result file shared/run.Quorvantel: "
                         "not following the link " +
                             std::string(c.refused_link) + refused);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(dir.Read("target/table.txt"), "secret\n");
    } else if (c.leads == Leads::ParameterFile) {
      EXPECT_EQ(run.out, WouldOverwrite("shared/run.Quorvantel"));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
    } else {
      ExpectCompleted(run, "shared/run.Quorvantel");
      EXPECT_EQ(dir.Read("target/table.txt"), kQuarterTable);
    }
    EXPECT_EQ(dir.Read("shared/run.txt"), kQuarterParameters);
    EXPECT_EQ(ModeOf(target / "table.txt"), 0600u);
    EXPECT_EQ(dir.Entries("target"), (Names{"table.txt"}));
    EXPECT_EQ(dir.Entries("shared"), shared_entries);
  }
}

TEST(ResultFile, SymbolicLinkStaysALinkAndItsTargetGetsTheTable) {
  const struct {
    const char* label;
    bool chain;   // run.Quorvantel -> hop -> the target by its absolute name
    bool exists;  // the target holds an old table; otherwise it is created
  } cases[] = {
      {"link into another directory", false, true},
      {"chain of links", true, true},
      {"dangling link", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    fs::create_directory(dir.Path() / "out");
    if (c.exists) dir.Write("out/table.txt", kOldTable);
    if (c.chain) {
      fs::create_symlink(dir.Path() / "out/table.txt", dir.Path() / "hop");
      fs::create_symlink("hop", dir.Path() / "run.Quorvantel");
    } else {
      fs::create_symlink("out/table.txt", dir.Path() / "run.Quorvantel");
    }
    ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"run.txt"}), "run.Quorvantel");
    EXPECT_EQ(dir.Read("out/table.txt"), kQuarterTable);
    EXPECT_EQ(fs::read_symlink(dir.Path() / "run.Quorvantel"), c.chain ? "hop" : "out/table.txt");
    const Names entries = c.chain ? Names{"hop", "out", "run.Quorvantel", "run.txt"}
                                  : Names{"out", "run.Quorvantel", "run.txt"};
    EXPECT_EQ(dir.Entries(), entries);
    if (c.chain) {
      EXPECT_TRUE(fs::is_symlink(dir.Path() / "hop"));
    }
    EXPECT_EQ(dir.Entries("out"), (Names{"table.txt"}));
  }
}

// Directories under base whose names make base/.../t exactly length
// characters long; returns that name, of a file not yet there.
fs::path NameOfLength(const fs::path& base, std::size_t length) {
  fs::create_directory(base);
  fs::path directory = base;
  while (length - directory.string().size() > 256) {
    const std::size_t room = length - directory.string().size() - 2;
    directory /= std::string(std::min<std::size_t>(200, room - 50), 'd');
    fs::create_directory(directory);
  }
  return directory / std::string(length - directory.string().size() - 1, 't');
}

// run.Quorvantel -> l1 -> ... -> l<links - 1> -> table.txt: links links.
void ChainOfLinks(const fs::path& dir, int links) {
  for (int i = 0; i < links; ++i) {
    const std::string from = i == 0 ? "run.Quorvantel" : "l" + std::to_string(i);
    const std::string to = i == links - 1 ? "table.txt" : "l" + std::to_string(i + 1);
    fs::create_symlink(to, dir / from);
  }
}

TEST(ResultFile, NamesAndLinksResolveAsTheSystemResolvesThem) {
  const struct {
    const char* label;
    void (*make)(const fs::path& dir);
    int error;  // 0: the table lands in table.txt, or at the name in "long"
  } cases[] = {
      {"dangling link to an absolute name of 4081 characters",
       [](const fs::path& dir) {
         const fs::path name = NameOfLength(dir / "long", 4081);
         ASSERT_EQ(name.string().size(), 4081u);
         fs::create_symlink(name, dir / "run.Quorvantel");
       },
       0},
      {"chain of 20 relative links through ..",
       [](const fs::path& dir) {
         // Each text goes down into a long directory name and up again.
         const std::string down_up = std::string(250, 'd') + "/../";
         fs::create_directory(dir / std::string(250, 'd'));
         for (int i = 0; i < 20; ++i) {
           const std::string from = i == 0 ? "run.Quorvantel" : "h" + std::to_string(i);
           const std::string to = i == 19 ? "table.txt" : "h" + std::to_string(i + 1);
           fs::create_symlink(down_up + to, dir / from);
         }
       },
       0},
      {"40 links, as many as the system follows",
       [](const fs::path& dir) { ChainOfLinks(dir, 40); }, 0},
      {"41 links", [](const fs::path& dir) { ChainOfLinks(dir, 41); }, ELOOP},
      {"link to itself",
       [](const fs::path& dir) { fs::create_symlink("run.Quorvantel", dir / "run.Quorvantel"); },
       ELOOP},
      {"link to a directory, named with a slash",
       [](const fs::path& dir) {
         fs::create_directory(dir / "out");
         fs::create_symlink("out/", dir / "run.Quorvantel");
       },
       EISDIR},
      {"link to a missing name with a slash",
       [](const fs::path& dir) { fs::create_symlink("missing/", dir / "run.Quorvantel"); }, EISDIR},
      {"link through a file",
       [](const fs::path& dir) { fs::create_symlink("run.txt/table.txt", dir / "run.Quorvantel"); },
       ENOTDIR},
      {"link into a missing directory",
       [](const fs::path& dir) { fs::create_symlink("missing/table.txt", dir / "run.Quorvantel"); },
       ENOENT},
      {"link to /", [](const fs::path& dir) { fs::create_symlink("/", dir / "run.Quorvantel"); },
       EISDIR},
      {"link to //", [](const fs::path& dir) { fs::create_symlink("//", dir / "run.Quorvantel"); },
       EISDIR},
      {"link to /.", [](const fs::path& dir) { fs::create_symlink("/.", dir / "run.Quorvantel"); },
       EISDIR},
      {"link to .", [](const fs::path& dir) { fs::create_symlink(".", dir / "run.Quorvantel"); },
       EISDIR},
      {"link to ..", [](const fs::path& dir) { fs::create_symlink("..", dir / "run.Quorvantel"); },
       EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    c.make(dir.Path());
    Names entries = dir.Entries();
    if (c.error != 0) {
      // The system's own reason for the same name.
      const fs::path result = dir.Path() / "run.Quorvantel";
      EXPECT_EQ(::open(result.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666), -1);
      EXPECT_EQ(errno, c.error) << std::strerror(errno);
    }
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"});
    if (c.error != 0) {
      EXPECT_EQ(run.out, kQuarterConsole);
      EXPECT_EQ(run.err, Diagnostic("cannot create result file run.Quorvantel", c.error));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(dir.Entries(), entries);
      continue;
    }
    ExpectCompleted(run, "run.Quorvantel");
    const bool long_name = dir.Exists("long");
    const fs::path table =
        long_name ? NameOfLength(dir.Path() / "long", 4081) : dir.Path() / "table.txt";
    std::ifstream file(table, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kQuarterTable);
    if (long_name) {
      EXPECT_EQ(dir.Entries(), entries);
      const fs::directory_iterator end;
      EXPECT_EQ(std::distance(fs::directory_iterator(table.parent_path()), end), 1);
    } else {
      entries.push_back("table.txt");
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(dir.Entries(), entries);
    }
  }
}

TEST(ResultFile, LinksIntoProcAreFollowedByTheSystemAndWrittenInPlace) {
  {
    SCOPED_TRACE("/dev/stdout, a pipe");
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    fs::create_symlink("/dev/stdout", dir.Path() / "run.Quorvantel");
    Pipe out;
    RunOptions options;
    options.before_exec = [fd = out.write_end] { ::dup2(fd, 1); };
    RunningProgram program = StartProgramIn(dir.Path(), kExact, {"run.txt"}, options);
    out.CloseWriteEnd();
    const std::string piped = ReadAll(out.read_end);
    const ProcessResult run = WaitForProgram(program);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Each console row is shown as soon as it is known; the closing lines
    // follow the table.
    const std::string before_elapsed = kQuarterConsole + kQuarterTable +
                                       "Analysis results written to file run.Quorvantel\n"
                                       "Analysis completed. TimeTaken(Seconds) = ";
    EXPECT_EQ(piped.substr(0, before_elapsed.size()), before_elapsed);
    EXPECT_EQ(piped.size(), before_elapsed.size() + 10);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
  {
    SCOPED_TRACE("/dev/stderr, a deleted file");
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    fs::create_symlink("/dev/stderr", dir.Path() / "run.Quorvantel");
    const int deleted = ::open((dir.Path() / "stderr.txt").c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(deleted, 0);
    fs::remove(dir.Path() / "stderr.txt");
    RunOptions options;
    options.before_exec = [deleted] { ::dup2(deleted, 2); };
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"}, options);
    EXPECT_EQ(run.status, 0);
    ::lseek(deleted, 0, SEEK_SET);
    EXPECT_EQ(ReadAll(deleted), kQuarterTable);
    ::close(deleted);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
}

// ---- What is kept of the old result ----

TEST(ResultFile, OldResultKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
  const struct {
    mode_t old;  // 0: no old result
    mode_t umask;
    mode_t result;
    bool unprivileged;  // the run, and the old result, belong to kUnprivilegedUser
  } cases[] = {
      {0604, 022, 0604, false},
      {0660, 077, 0660, false},
      {0, 022, 0644, false},
      {0, 027, 0640, false},
      {0, 0, 0666, false},
      {06755, 022, 06755, false},
      // A write by an unprivileged user clears these bits; they are set again.
      {04755, 022, 04755, true},
      {02755, 022, 02755, true},
      {06750, 077, 06750, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "old " << c.old << ", umask " << c.umask
                                    << (c.unprivileged ? ", unprivileged" : ""));
    ScratchDir dir;
    const fs::path sub = dir.Path() / "sub";
    fs::create_directory(sub);
    dir.Write("sub/run.txt", kQuarterParameters);
    if (c.old != 0) dir.Write("sub/run.Quorvantel", kOldTable);
    if (c.unprivileged) GiveToUnprivilegedUser(sub);
    if (c.old != 0) ::chmod((sub / "run.Quorvantel").c_str(), c.old);
    RunOptions options;
    options.before_exec = [mask = c.umask] { ::umask(mask); };
    ExpectCompleted(c.unprivileged ? RunUnprivilegedIn(dir.Path(), kExact, {"sub/run.txt"}, options)
                                   : RunProgramIn(dir.Path(), kExact, {"sub/run.txt"}, options),
                    "sub/run.Quorvantel");
    EXPECT_EQ(dir.Read("sub/run.Quorvantel"), kQuarterTable);
    EXPECT_EQ(ModeOf(sub / "run.Quorvantel"), c.result);
  }
}

TEST(ResultFile, FifoAndDeviceAreWrittenInPlace) {
  {
    SCOPED_TRACE("FIFO with a reader");
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    const fs::path fifo = dir.Path() / "run.Quorvantel";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opened before the run, so that the program's open does not wait; the
    // table fits in the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ExpectCompleted(RunProgramIn(dir.Path(), kExact, {"run.txt"}), "run.Quorvantel");
    EXPECT_EQ(ReadAll(reader), kQuarterTable);
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
  {
    SCOPED_TRACE("/dev/full through a link");
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    fs::create_symlink("/dev/full", dir.Path() / "run.Quorvantel");
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"run.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Diagnostic("cannot write result file run.Quorvantel", ENOSPC));
    EXPECT_EQ(fs::read_symlink(dir.Path() / "run.Quorvantel"), "/dev/full");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
}

TEST(ResultFile, DirectoryThatTakesNoNewFileAndWriteProtectedResult) {
  const struct {
    const char* label;
    mode_t directory, result;
    bool written;
  } cases[] = {
      // No temporary file is possible: the result is written in place.
      {"read-only directory, writable result", 0555, 0644, true},
      {"writable directory, write-protected result", 0755, 0444, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const fs::path sub = dir.Path() / "sub";
    fs::create_directory(sub);
    dir.Write("sub/run.txt", kQuarterParameters);
    dir.Write("sub/run.Quorvantel", kOldTable);
    GiveToUnprivilegedUser(sub);
    ::chmod((sub / "run.Quorvantel").c_str(), c.result);
    ::chmod(sub.c_str(), c.directory);
    const ProcessResult run = RunUnprivilegedIn(dir.Path(), kExact, {"sub/run.txt"});
    ::chmod(sub.c_str(), 0755);
    if (c.written) {
      ExpectCompleted(run, "sub/run.Quorvantel");
      EXPECT_EQ(dir.Read("sub/run.Quorvantel"), kQuarterTable);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, Diagnostic("cannot create result file sub/run.Quorvantel", EACCES));
      EXPECT_EQ(dir.Read("sub/run.Quorvantel"), kOldTable);
    }
    EXPECT_EQ(ModeOf(sub / "run.Quorvantel"), c.result);
    EXPECT_EQ(dir.Entries("sub"), (Names{"run.Quorvantel", "run.txt"}));
  }
}

TEST(ResultFile, AppendOnlyOrImmutableDirectoryOrResultGetsNoStrayName) {
  const struct {
    const char* label;
    int directory_flags, result_flags;
    bool old_table;
    int error;  // 0: the table is written
  } cases[] = {
      // No entry there can be renamed or removed: a new result takes its
      // name at once, an old one is written in place.
      {"append-only directory, no result yet", FS_APPEND_FL, 0, false, 0},
      {"append-only directory, an old result", FS_APPEND_FL, 0, true, 0},
      // No entry there can be added either; a result that is there may
      // still be written, as in a read-only directory.
      {"immutable directory, no result yet", FS_IMMUTABLE_FL, 0, false, EPERM},
      {"immutable directory, an old result", FS_IMMUTABLE_FL, 0, true, 0},
      {"append-only result", 0, FS_APPEND_FL, true, EPERM},
      {"immutable result", 0, FS_IMMUTABLE_FL, true, EPERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const fs::path sub = dir.Path() / "sub";
    fs::create_directory(sub);
    dir.Write("sub/run.txt", kQuarterParameters);
    if (c.old_table) dir.Write("sub/run.Quorvantel", kOldTable);
    const Attributes result(sub / "run.Quorvantel", c.result_flags);
    const Attributes directory(sub, c.directory_flags);
    for (const Attributes* set : {&result, &directory}) {
      if (!set->Error().empty())
        GTEST_SKIP() << "cannot set file attributes in " << sub << ": " << set->Error();
    }
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {"sub/run.txt"});
    if (c.error == 0) {
      ExpectCompleted(run, "sub/run.Quorvantel");
      EXPECT_EQ(dir.Read("sub/run.Quorvantel"), kQuarterTable);
    } else {
      EXPECT_EQ(run.out, kQuarterConsole);
      EXPECT_EQ(run.err, Diagnostic("cannot create result file sub/run.Quorvantel", c.error));
      EXPECT_EQ(run.status, 1);
      if (c.old_table) {
        EXPECT_EQ(dir.Read("sub/run.Quorvantel"), kOldTable);
      }
    }
    const Names entries =
        c.old_table || c.error == 0 ? Names{"run.Quorvantel", "run.txt"} : Names{"run.txt"};
    EXPECT_EQ(dir.Entries("sub"), entries);
  }
}

// ---- ResultFile itself: each way of putting the table in place ----

const std::string kNewTable = " NLoci           2\n     1  0.25000000\n";

const char* ModeName(ResultFile::Mode mode) {
  switch (mode) {
    case ResultFile::Mode::Replace:
      return "Replace";
    case ResultFile::Mode::ReplaceNamed:
      return "ReplaceNamed";
    case ResultFile::Mode::InPlace:
      return "InPlace";
  }
  return "";
}

std::optional<FileIdentity> IdentityOfFile(const fs::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

std::string NameOf(const ScratchDir& dir, const char* name) { return (dir.Path() / name).string(); }

TEST(ResultFileModes, EachModePutsTheTableInPlaceAndOnlyTheNamedOneShowsAName) {
  const struct {
    ResultFile::Mode mode;
    Names while_written;  // the directory's entries while the table is written
  } cases[] = {
      {ResultFile::Mode::Replace, {"run.Quorvantel"}},
      {ResultFile::Mode::ReplaceNamed, {".Quorvantel-", "run.Quorvantel"}},
      {ResultFile::Mode::InPlace, {"run.Quorvantel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ModeName(c.mode));
    ScratchDir dir;
    // Where there are no unnamed files, a named one stands in.
    Names while_written = c.while_written;
    if (c.mode == ResultFile::Mode::Replace && !UnnamedFilesSupported(dir.Path()))
      while_written = {".Quorvantel-", "run.Quorvantel"};
    dir.Write("run.Quorvantel", kOldTable);
    ResultFile result(NameOf(dir, "run.Quorvantel"), std::nullopt);
    ASSERT_EQ(result.Open(c.mode), ResultFile::Status::Done);
    std::fputs(kNewTable.c_str(), result.Stream());
    std::fflush(result.Stream());
    Names entries = dir.Entries();
    for (std::string& name : entries)
      if (name.starts_with(".Quorvantel-")) name = ".Quorvantel-";
    EXPECT_EQ(entries, while_written);
    if (c.mode != ResultFile::Mode::InPlace) {
      EXPECT_EQ(dir.Read("run.Quorvantel"), kOldTable);
    }
    EXPECT_EQ(result.Commit(), ResultFile::Status::Done);
    EXPECT_EQ(dir.Read("run.Quorvantel"), kNewTable);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel"}));
  }
}

TEST(ResultFileModes, NoModeTakesThePlaceOfTheParameterFile) {
  const ResultFile::Mode modes[] = {ResultFile::Mode::Replace, ResultFile::Mode::ReplaceNamed,
                                    ResultFile::Mode::InPlace};
  for (const ResultFile::Mode mode : modes) {
    SCOPED_TRACE(ModeName(mode));
    {
      SCOPED_TRACE("the result name leads to the parameter file when it is opened");
      ScratchDir dir;
      dir.Write("run.txt", kQuarterParameters);
      fs::create_hard_link(dir.Path() / "run.txt", dir.Path() / "run.Quorvantel");
      ResultFile result(NameOf(dir, "run.Quorvantel"), IdentityOfFile(dir.Path() / "run.txt"));
      EXPECT_EQ(result.Open(mode), ResultFile::Status::ParameterFile);
      EXPECT_EQ(result.Stream(), nullptr);
      EXPECT_EQ(dir.Read("run.txt"), kQuarterParameters);
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    }
    if (mode == ResultFile::Mode::InPlace) continue;  // written as it is opened
    {
      SCOPED_TRACE("the parameter file takes the result name while the table is written");
      ScratchDir dir;
      dir.Write("run.txt", kQuarterParameters);
      dir.Write("run.Quorvantel", kOldTable);
      ResultFile result(NameOf(dir, "run.Quorvantel"), IdentityOfFile(dir.Path() / "run.txt"));
      ASSERT_EQ(result.Open(mode), ResultFile::Status::Done);
      std::fputs(kNewTable.c_str(), result.Stream());
      fs::create_hard_link(dir.Path() / "run.txt", dir.Path() / "swap");
      fs::rename(dir.Path() / "swap", dir.Path() / "run.Quorvantel");
      EXPECT_EQ(result.Commit(), ResultFile::Status::ParameterFile);
      EXPECT_EQ(dir.Read("run.txt"), kQuarterParameters);
      EXPECT_EQ(dir.Read("run.Quorvantel"), kQuarterParameters);
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    }
    {
      SCOPED_TRACE("a symbolic link to the parameter file takes the result name");
      // The rename replaces the link itself, not the file it leads to.
      ScratchDir dir;
      dir.Write("run.txt", kQuarterParameters);
      ResultFile result(NameOf(dir, "run.Quorvantel"), IdentityOfFile(dir.Path() / "run.txt"));
      ASSERT_EQ(result.Open(mode), ResultFile::Status::Done);
      std::fputs(kNewTable.c_str(), result.Stream());
      fs::create_symlink("run.txt", dir.Path() / "run.Quorvantel");
      EXPECT_EQ(result.Commit(), ResultFile::Status::Done);
      EXPECT_EQ(dir.Read("run.txt"), kQuarterParameters);
      EXPECT_FALSE(fs::is_symlink(dir.Path() / "run.Quorvantel"));
      EXPECT_EQ(dir.Read("run.Quorvantel"), kNewTable);
    }
  }
}

struct sigaction DispositionOf(int signal) {
  struct sigaction action {};
  sigaction(signal, nullptr, &action);
  return action;
}

TEST(ResultFileModes, SignalsAreDivertedOnlyWhileTheTableIsWritten) {
  const ResultFile::Mode modes[] = {ResultFile::Mode::Replace, ResultFile::Mode::ReplaceNamed,
                                    ResultFile::Mode::InPlace};
  // Every signal whose default action ends the process (SIGXFSZ aside);
  // none that stops it, continues it or is ignored by default.
  const int terminations[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,  SIGUSR2,
                              SIGPIPE, SIGALRM, SIGXCPU, SIGABRT, SIGRTMIN, SIGRTMAX};
  const int others[] = {SIGCHLD, SIGCONT, SIGTSTP, SIGWINCH, SIGURG};
  for (const ResultFile::Mode mode : modes) {
    SCOPED_TRACE(ModeName(mode));
    ScratchDir dir;
    const auto before = [](int signal) { return DispositionOf(signal).sa_handler; };
    const auto file_size = before(SIGXFSZ);
    std::vector<void (*)(int)> termination_handlers;
    for (int signal : terminations) termination_handlers.push_back(before(signal));
    {
      ResultFile result(NameOf(dir, "run.Quorvantel"), std::nullopt);
      ASSERT_EQ(result.Open(mode), ResultFile::Status::Done);
      // A file-size limit is then a failed write, not the end of the process.
      EXPECT_EQ(DispositionOf(SIGXFSZ).sa_handler, SIG_IGN);
      // Only a named temporary file needs removing by a handler; a signal
      // ignored on entry stays ignored.
      const bool named = mode == ResultFile::Mode::ReplaceNamed ||
                         (mode == ResultFile::Mode::Replace && !UnnamedFilesSupported(dir.Path()));
      for (std::size_t i = 0; i < std::size(terminations); ++i) {
        const bool diverted = named && termination_handlers[i] != SIG_IGN;
        EXPECT_EQ(DispositionOf(terminations[i]).sa_handler != termination_handlers[i], diverted)
            << strsignal(terminations[i]);
      }
      for (int signal : others) EXPECT_EQ(DispositionOf(signal).sa_handler, SIG_DFL) << strsignal(signal);
      EXPECT_EQ(result.Commit(), ResultFile::Status::Done);
    }
    EXPECT_EQ(DispositionOf(SIGXFSZ).sa_handler, file_size);
    for (std::size_t i = 0; i < std::size(terminations); ++i)
      EXPECT_EQ(DispositionOf(terminations[i]).sa_handler, termination_handlers[i])
          << strsignal(terminations[i]);
  }
}

TEST(ResultFileModes, TerminationRemovesTheNamedTemporaryFile) {
  // The file system may have no unnamed files: the named temporary file must
  // not outlive a termination either.
  const SignalCase cases[] = {
      {"SIGINT", SIGINT, false},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGQUIT", SIGQUIT, false},
      {"SIGUSR1", SIGUSR1, false},
      {"SIGALRM", SIGALRM, false},
      {"SIGRTMIN", SIGRTMIN, false},
      {"SIGTERM ignored on entry", SIGTERM, true},
      {"SIGUSR1 ignored on entry", SIGUSR1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.Quorvantel", kOldTable);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NoCoreFile();
      ::signal(c.signal, c.ignored_on_entry ? SIG_IGN : SIG_DFL);
      try {
        ResultFile result(NameOf(dir, "run.Quorvantel"), std::nullopt);
        if (result.Open(ResultFile::Mode::ReplaceNamed) != ResultFile::Status::Done) ::_exit(10);
        std::fputs(kNewTable.c_str(), result.Stream());
        std::fflush(result.Stream());
        if (dir.Entries().size() != 2) ::_exit(11);  // the temporary file is there
        ::raise(c.signal);
        ::_exit(result.Commit() == ResultFile::Status::Done ? 0 : 12);
      } catch (...) {
        ::_exit(13);
      }
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    if (c.ignored_on_entry) {
      EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << wait_status;
      EXPECT_EQ(dir.Read("run.Quorvantel"), kNewTable);
    } else {
      EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == c.signal) << wait_status;
      EXPECT_EQ(dir.Read("run.Quorvantel"), kOldTable);
    }
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel"}));
  }
}

// A temporary name that cannot be removed again, because the directory
// became append-only after the result was opened, is reported with the
// file's whole name; the old table stays and the left file holds the new one.
TEST(ResultFileModes, TemporaryNameThatCannotBeRemovedIsReported) {
  const struct {
    const char* label;
    ResultFile::Mode mode;
    bool commit;  // otherwise the write fails and the result is abandoned
  } cases[] = {
      {"unnamed file, committed", ResultFile::Mode::Replace, true},
      {"named temporary, committed", ResultFile::Mode::ReplaceNamed, true},
      {"named temporary, abandoned", ResultFile::Mode::ReplaceNamed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.Quorvantel", kOldTable);
    const std::string name = NameOf(dir, "run.Quorvantel");
    ResultFile result(name, std::nullopt);
    ASSERT_EQ(result.Open(c.mode), ResultFile::Status::Done);
    std::fputs(kNewTable.c_str(), result.Stream());
    std::string left;
    {
      const Attributes append_only(dir.Path(), FS_APPEND_FL);
      if (!append_only.Error().empty())
        GTEST_SKIP() << "cannot set file attributes in " << dir.Path() << ": " << append_only.Error();
      if (c.commit) {
        try {
          result.Commit();
          ADD_FAILURE() << "the commit left a temporary file and said nothing";
        } catch (const RunFailure& failure) {
          left = failure.what();
        }
      } else {
        std::fflush(result.Stream());
        left = result.Abandon();
      }
    }
    EXPECT_EQ(dir.Read("run.Quorvantel"), kOldTable);
    const Names entries = dir.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(dir.Read(entries[0]), kNewTable);
    EXPECT_TRUE(entries[0].starts_with(".Quorvantel-") && entries[0].size() == 28) << entries[0];
    const std::string expected =
        (c.commit ? "cannot replace result file " + name + ": Operation not permitted; " : "") +
        "the new table is left in " + fs::canonical(dir.Path()).string() + "/" + entries[0] +
        ", which cannot be removed: Operation not permitted";
    EXPECT_EQ(left, expected);
  }
}

TEST(ResultFileModes, OwnsItsNameWhenBuiltFromATemporary) {
  ScratchDir dir;
  const std::string name = NameOf(dir, "missing/run.Quorvantel");
  // Built from a temporary copy of the name, which is gone when it is used.
  ResultFile result(std::string(name), std::nullopt);
  try {
    result.Open(ResultFile::Mode::Replace);
    ADD_FAILURE() << "a missing directory took the result";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "cannot create result file " + name + ": " + std::strerror(ENOENT));
  }
  EXPECT_EQ(dir.Entries(), Names{});
}

// ---- The parameter file's existence check ----

// A parameter file that is missing stops the run as always; one the system
// cannot look for is a failure with the system's reason.
TEST(ExistenceCheck, OnlyAMissingFileIsReportedAsMissing) {
  const std::string long_name = std::string(300, 'n') + ".txt";
  const struct {
    const char* label;
    std::string argument;
    std::string out, err;
    int status;
  } cases[] = {
      {"not a directory", "run.txt/inner.txt",
       "Parameter file, run.txt/inner.txt, does not exist!\nProgram stops!\n", "", 0},
      {"loop of links", "loop.txt", "",
       Diagnostic("cannot look for parameter file loop.txt", ELOOP), 1},
      {"name too long", long_name, "", Diagnostic("cannot look for parameter file " + long_name,
                                                 ENAMETOOLONG),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", kQuarterParameters);
    fs::create_symlink("loop.txt", dir.Path() / "loop.txt");
    const ProcessResult run = RunProgramIn(dir.Path(), kExact, {c.argument});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(dir.Entries(), (Names{"loop.txt", "run.txt"}));
  }
}

TEST(ExistenceCheck, DirectoryThatMayNotBeSearchedIsAFailure) {
  ScratchDir dir;
  fs::create_directory(dir.Path() / "locked");
  dir.Write("locked/run.txt", kQuarterParameters);
  GiveToUnprivilegedUser(dir.Path() / "locked");
  ::chmod((dir.Path() / "locked").c_str(), 0600);
  const ProcessResult run = RunUnprivilegedIn(dir.Path(), kExact, {"locked/run.txt"});
  ::chmod((dir.Path() / "locked").c_str(), 0755);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Diagnostic("cannot look for parameter file locked/run.txt", EACCES));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Entries("locked"), (Names{"run.txt"}));
}

}  // namespace
