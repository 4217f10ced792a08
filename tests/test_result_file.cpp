// Process-level tests of the result file: an old table is replaced only by a
// complete new one, links and permission bits are kept, the parameter file is
// never overwritten through a link; and the parameter file's existence check
// tells "missing" from "cannot look".

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "process_runner.h"

namespace fs = std::filesystem;

namespace {

const std::string Exact = EXACT_BINARY;

const std::string QuarterParameters = "4\n0.25 0.25 0.25 0.25\n1 2\n1 2\n";

const std::string QuarterTable =
    " NLoci           1           2\n"
    "     1  0.14062500  0.07031250\n"
    "     2  0.26147461  0.14556885\n";

const std::string OldTable = " NLoci           1\n     1  0.50000000\n";

using Names = std::vector<std::string>;

std::string Diagnostic(const std::string& what, int error) {
  return "ComputeQuorvantel: " + what + ": " + std::strerror(error) + "\n";
}

void ExpectCompleted(const ProcessResult& run, const std::string& outputName) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\nAnalysis results written to file " + outputName + "\n"),
            std::string::npos)
      << run.out;
}

mode_t ModeOf(const fs::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

TEST(ResultFile, WriteThatFailsPartWayKeepsTheOldTableAndLeavesNoTemporary) {
  // 21 records of 367 characters; the file-size limit stops the table after
  // 4096 bytes. The console, which the limit would stop first, is discarded.
  RunOptions options;
  options.stdoutPath = "/dev/null";
  options.beforeExec = [] {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);  // write() then fails with EFBIG
  };
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "an old table" : "no old table");
    ScratchDir dir;
    dir.Write("run.txt", "2\n0.5 0.5\n1 20\n1 30\n");
    if (old) dir.Write("run.Quorvantel", OldTable);
    const ProcessResult run = RunProgramIn(dir.path(), Exact, {"run.txt"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Diagnostic("cannot write result file run.Quorvantel", EFBIG));
    if (old) {
      EXPECT_EQ(dir.Read("run.Quorvantel"), OldTable);
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
    } else {
      EXPECT_EQ(dir.Entries(), (Names{"run.txt"}));
    }
  }
}

// 400000 aunts: a table of 9.6 MB, long enough to be interrupted while it is
// written.
const std::string LargeParameters = "2\n0.5 0.5\n1 1\n1 400000\n";
constexpr std::size_t LargeTableSize = 2 * (6 + 12 * 400000 + 1);

bool Finished(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Events of one directory while a program runs in it.
class DirectoryWatch {
 public:
  DirectoryWatch(const fs::path& dir, uint32_t mask) : fd_(::inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, dir.c_str(), mask), 0);
  }
  ~DirectoryWatch() { ::close(fd_); }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // The name of the entry of the first event; empty when the program
  // finished first.
  std::string Next(pid_t program) {
    pollfd ready{fd_, POLLIN, 0};
    for (;;) {
      if (::poll(&ready, 1, 50) > 0) {
        alignas(inotify_event) char events[4096];
        if (::read(fd_, events, sizeof events) > 0)
          return reinterpret_cast<const inotify_event*>(events)->name;
      } else if (Finished(program)) {
        return "";
      }
    }
  }

 private:
  int fd_;
};

struct InterruptedRun {
  ProcessResult run;
  bool temporaryOutlivedSignal = false;  // the file was still there after the signal was sent
};

// Runs the calculator on run.txt in dir and sends signal as soon as a file
// appears there: the temporary file the table is written to.
InterruptedRun InterruptWhileWriting(const ScratchDir& dir, int signal, const RunOptions& options) {
  DirectoryWatch watch(dir.path(), IN_CREATE);
  RunningProgram program = StartProgramIn(dir.path(), Exact, {"run.txt"}, options);
  InterruptedRun result;
  const std::string created = watch.Next(program.pid);
  if (!created.empty()) {
    ::kill(program.pid, signal);
    result.temporaryOutlivedSignal = fs::exists(dir.path() / created);
  }
  result.run = WaitForProgram(program);
  return result;
}

TEST(ResultFile, TerminationDuringTheWriteRemovesTheTemporaryAndKeepsTheOldTable) {
  const struct {
    const char* label;
    int signal;
    bool ignoredOnEntry;
  } cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGINT", SIGINT, false},
      {"SIGINT ignored on entry, as in a background job", SIGINT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.stdoutPath = "/dev/null";
    if (c.ignoredOnEntry) options.beforeExec = [] { ::signal(SIGINT, SIG_IGN); };
    // The run may finish before the signal comes, or the signal may come
    // after the rename: then the case was not tried, and it is tried again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      ScratchDir dir;
      dir.Write("run.txt", LargeParameters);
      dir.Write("run.Quorvantel", OldTable);
      const InterruptedRun interrupted = InterruptWhileWriting(dir, c.signal, options);
      const ProcessResult& run = interrupted.run;
      const std::string result = dir.Read("run.Quorvantel");
      EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
      if (c.ignoredOnEntry) {
        caught = interrupted.temporaryOutlivedSignal;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(result.size(), LargeTableSize);
      } else {
        caught = run.signal == c.signal && result == OldTable;
        if (!caught) {
          EXPECT_EQ(result.size(), LargeTableSize) << "neither the old table nor the new one";
        }
      }
    }
    EXPECT_TRUE(caught) << "the signal never came while the table was written";
  }
}

TEST(ResultFile, RecordLargerThanTheMemoryLeftIsStillWritten) {
  if (UnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
  // 1000000 aunts: the working arrays take 8 MB and each record 12 MB. Under
  // 32 MB of address space the table fits only when no record is held whole.
  constexpr int aunts = 1000000;
  ScratchDir dir;
  dir.Write("run.txt", "2\n0.5 0.5\n1 1\n1 " + std::to_string(aunts) + "\n");
  dir.Write("run.Quorvantel", OldTable);
  RunOptions options;
  options.stdoutPath = "/dev/null";
  options.beforeExec = [] { LimitMemory(32); };
  const ProcessResult run = RunProgramIn(dir.path(), Exact, {"run.txt"}, options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::string header = " NLoci";
  char field[16];
  for (int A = 1; A <= aunts; ++A) {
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
    dir.Write(c.parameters, QuarterParameters);
    c.link(dir.path() / "run.txt", dir.path() / "run.Quorvantel");
    const ProcessResult run = RunProgramIn(dir.path(), Exact, {c.argument});
    EXPECT_EQ(run.out,
              "Output file, run.Quorvantel, would overwrite the parameter file!\nProgram stops!\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("run.txt"), QuarterParameters);
    EXPECT_EQ(dir.Read("run.Quorvantel"), QuarterParameters);
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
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
    dir.Write("run.txt", QuarterParameters);
    fs::create_directory(dir.path() / "out");
    if (c.exists) dir.Write("out/table.txt", OldTable);
    if (c.chain) {
      fs::create_symlink(dir.path() / "out/table.txt", dir.path() / "hop");
      fs::create_symlink("hop", dir.path() / "run.Quorvantel");
    } else {
      fs::create_symlink("out/table.txt", dir.path() / "run.Quorvantel");
    }
    ExpectCompleted(RunProgramIn(dir.path(), Exact, {"run.txt"}), "run.Quorvantel");
    EXPECT_EQ(dir.Read("out/table.txt"), QuarterTable);
    EXPECT_EQ(fs::read_symlink(dir.path() / "run.Quorvantel"), c.chain ? "hop" : "out/table.txt");
    const Names entries = c.chain ? Names{"hop", "out", "run.Quorvantel", "run.txt"}
                                  : Names{"out", "run.Quorvantel", "run.txt"};
    EXPECT_EQ(dir.Entries(), entries);
    if (c.chain) {
      EXPECT_TRUE(fs::is_symlink(dir.path() / "hop"));
    }
    EXPECT_EQ(dir.Entries("out"), (Names{"table.txt"}));
  }
}

TEST(ResultFile, OldResultKeepsItsPermissionBitsAndANewOneFollowsTheUmask) {
  const struct {
    mode_t old;  // 0: no old result
    mode_t umask;
    mode_t result;
  } cases[] = {
      {0604, 022, 0604},
      {0660, 077, 0660},
      {0, 022, 0644},
      {0, 027, 0640},
      {0, 0, 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "old " << c.old << ", umask " << c.umask);
    ScratchDir dir;
    dir.Write("run.txt", QuarterParameters);
    if (c.old != 0) {
      dir.Write("run.Quorvantel", OldTable);
      ::chmod((dir.path() / "run.Quorvantel").c_str(), c.old);
    }
    RunOptions options;
    options.beforeExec = [mask = c.umask] { ::umask(mask); };
    ExpectCompleted(RunProgramIn(dir.path(), Exact, {"run.txt"}, options), "run.Quorvantel");
    EXPECT_EQ(dir.Read("run.Quorvantel"), QuarterTable);
    EXPECT_EQ(ModeOf(dir.path() / "run.Quorvantel"), c.result);
  }
}

TEST(ResultFile, FifoAndDeviceAreWrittenInPlace) {
  {
    SCOPED_TRACE("FIFO with a reader");
    ScratchDir dir;
    dir.Write("run.txt", QuarterParameters);
    const fs::path fifo = dir.path() / "run.Quorvantel";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opened before the run, so that the program's open does not wait; the
    // table fits in the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ExpectCompleted(RunProgramIn(dir.path(), Exact, {"run.txt"}), "run.Quorvantel");
    EXPECT_EQ(ReadAll(reader), QuarterTable);
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.txt"}));
  }
  {
    SCOPED_TRACE("/dev/full through a link");
    ScratchDir dir;
    dir.Write("run.txt", QuarterParameters);
    fs::create_symlink("/dev/full", dir.path() / "run.Quorvantel");
    const ProcessResult run = RunProgramIn(dir.path(), Exact, {"run.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Diagnostic("cannot write result file run.Quorvantel", ENOSPC));
    EXPECT_EQ(fs::read_symlink(dir.path() / "run.Quorvantel"), "/dev/full");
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
    const fs::path sub = dir.path() / "sub";
    fs::create_directory(sub);
    dir.Write("sub/run.txt", QuarterParameters);
    dir.Write("sub/run.Quorvantel", OldTable);
    GiveToUnprivilegedUser(sub);
    ::chmod((sub / "run.Quorvantel").c_str(), c.result);
    ::chmod(sub.c_str(), c.directory);
    const ProcessResult run = RunUnprivilegedIn(dir.path(), Exact, {"sub/run.txt"});
    ::chmod(sub.c_str(), 0755);
    if (c.written) {
      ExpectCompleted(run, "sub/run.Quorvantel");
      EXPECT_EQ(dir.Read("sub/run.Quorvantel"), QuarterTable);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, Diagnostic("cannot create result file sub/run.Quorvantel", EACCES));
      EXPECT_EQ(dir.Read("sub/run.Quorvantel"), OldTable);
    }
    EXPECT_EQ(ModeOf(sub / "run.Quorvantel"), c.result);
    EXPECT_EQ(dir.Entries("sub"), (Names{"run.Quorvantel", "run.txt"}));
  }
}

TEST(ResultFile, TwoRunsWritingOneResultLeaveTheTableOfTheLastToFinish) {
  // run.txt and run.dat both give run.Quorvantel: tables of 240 KB whose
  // headers differ. The first run is stopped once it has written a part of
  // its table; the second runs whole; then the first goes on.
  const std::string parameters[] = {"2\n0.5 0.5\n1 1\n1 20000\n", "2\n0.5 0.5\n1 1\n2 20001\n"};
  const char* names[] = {"run.txt", "run.dat"};
  RunOptions options;
  options.stdoutPath = "/dev/null";
  std::string tables[2];
  for (int i = 0; i < 2; ++i) {
    ScratchDir alone;
    alone.Write(names[i], parameters[i]);
    ASSERT_EQ(RunProgramIn(alone.path(), Exact, {names[i]}, options).status, 0);
    tables[i] = alone.Read("run.Quorvantel");
  }

  ScratchDir dir;
  for (int i = 0; i < 2; ++i) dir.Write(names[i], parameters[i]);
  DirectoryWatch watch(dir.path(), IN_MODIFY);
  RunningProgram first = StartProgramIn(dir.path(), Exact, {names[0]}, options);
  bool stopped = false;
  if (!watch.Next(first.pid).empty()) {
    ::kill(first.pid, SIGSTOP);
    siginfo_t info{};
    stopped = ::waitid(P_PID, static_cast<id_t>(first.pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
              info.si_code == CLD_STOPPED;
  }
  EXPECT_EQ(RunProgramIn(dir.path(), Exact, {names[1]}, options).status, 0);
  ::kill(first.pid, SIGCONT);
  EXPECT_EQ(WaitForProgram(first).status, 0);
  // The first run, when it was caught writing, finished last.
  EXPECT_TRUE(dir.Read("run.Quorvantel") == tables[stopped ? 0 : 1]);
  EXPECT_EQ(dir.Entries(), (Names{"run.Quorvantel", "run.dat", "run.txt"}));
}

// A parameter file that is missing stops the run as always; one the system
// cannot look for is a failure with the system's reason.
TEST(ExistenceCheck, OnlyAMissingFileIsReportedAsMissing) {
  const std::string longName = std::string(300, 'n') + ".txt";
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
      {"name too long", longName, "", Diagnostic("cannot look for parameter file " + longName,
                                                 ENAMETOOLONG),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("run.txt", QuarterParameters);
    fs::create_symlink("loop.txt", dir.path() / "loop.txt");
    const ProcessResult run = RunProgramIn(dir.path(), Exact, {c.argument});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(dir.Entries(), (Names{"loop.txt", "run.txt"}));
  }
}

TEST(ExistenceCheck, DirectoryThatMayNotBeSearchedIsAFailure) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "locked");
  dir.Write("locked/run.txt", QuarterParameters);
  GiveToUnprivilegedUser(dir.path() / "locked");
  ::chmod((dir.path() / "locked").c_str(), 0600);
  const ProcessResult run = RunUnprivilegedIn(dir.path(), Exact, {"locked/run.txt"});
  ::chmod((dir.path() / "locked").c_str(), 0755);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Diagnostic("cannot look for parameter file locked/run.txt", EACCES));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.Entries("locked"), (Names{"run.txt"}));
}

}  // namespace
