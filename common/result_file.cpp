#include "result_file.h"

#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include "run_failure.h"

namespace {

// The temporary file, for the handler of SIGINT and SIGTERM: a signal must
// not leave it behind.
char temporaryPath[PATH_MAX + 32];
volatile std::sig_atomic_t temporaryArmed = 0;

void RemoveTemporaryAndDie(int signal) {
  if (temporaryArmed) ::unlink(temporaryPath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

constexpr int TerminationSignals[] = {SIGINT, SIGTERM};

// Holds SIGINT and SIGTERM back while the temporary file appears or goes,
// so that the handler's path always matches what is on disk.
class TerminationsHeld {
 public:
  TerminationsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : TerminationSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~TerminationsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationsHeld(const TerminationsHeld&) = delete;
  TerminationsHeld& operator=(const TerminationsHeld&) = delete;

 private:
  sigset_t previous_;
};

constexpr int MaxLinks = 40;

// Follows path through its symbolic links to the file they end at. 1 when
// that file exists (status filled), 0 when it does not (a dangling link
// names the file to create), -1 with errno set when the links cannot be read.
int FollowLinks(std::string& path, struct stat& status) {
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISLNK(status.st_mode)) return 1;
    if (links == MaxLinks) {
      errno = ELOOP;
      return -1;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
    if (length < 0) return -1;
    if (length == static_cast<ssize_t>(sizeof link)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::string next(link, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
    path = std::move(next);
  }
}

// The directory part of path with its final slash; empty for a bare name.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The new table keeps the old one's permission bits, and its owner and
// group where the system allows.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat mine;
  if (::fstat(fd, &mine) != 0) return false;
  if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Only root gives a file away, and only to a group it is in.
    }
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool ReplacementRefused(int error) { return error == EACCES || error == EPERM; }

}  // namespace

ResultFile::ResultFile(const std::string& OUTPUTFILE, Mode mode)
    : OUTPUTFILE_(OUTPUTFILE), target_(OUTPUTFILE) {
  try {
    Open(mode);
  } catch (...) {
    Discard();
    throw;
  }
}

ResultFile::~ResultFile() { Discard(); }

void ResultFile::Open(Mode mode) {
  if (mode == Mode::InPlace) return OpenInPlace();
  struct stat status;
  const int found = FollowLinks(target_, status);
  if (found < 0) ThrowFileFailure("cannot create result file", OUTPUTFILE_);
  if (found == 0) return OpenTemporary(nullptr);
  // A device or a FIFO takes the table as it comes.
  if (!S_ISREG(status.st_mode)) return OpenInPlace();
  // A result the user may not write stays as it is.
  const int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (probe < 0) ThrowFileFailure("cannot create result file", OUTPUTFILE_);
  ::close(probe);
  OpenTemporary(&status);
}

void ResultFile::OpenInPlace() {
  file_ = std::fopen(OUTPUTFILE_.c_str(), "w");
  if (file_ == nullptr) ThrowFileFailure("cannot create result file", OUTPUTFILE_);
}

void ResultFile::OpenTemporary(const struct stat* old) {
  CatchTerminations();
  const std::string directory = DirectoryOf(target_);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                   (static_cast<uint64_t>(now.tv_sec) << 20);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(SplitMix64(state)));
    const std::string name = directory + ".Quorvantel-" + suffix;
    if (name.size() >= sizeof temporaryPath) {
      errno = ENAMETOOLONG;
      break;
    }
    TerminationsHeld held;
    // 0666 under the umask, as a result created in place would get.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::memcpy(temporaryPath, name.c_str(), name.size() + 1);
      temporaryArmed = 1;
      temporary_ = true;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    // A directory that takes no new file: an existing result the user may
    // write is written in place, as it always was.
    if (old != nullptr && (ReplacementRefused(errno) || errno == EROFS || errno == ENAMETOOLONG)) {
      RestoreHandlers();
      return OpenInPlace();
    }
    ThrowFileFailure("cannot create result file", OUTPUTFILE_);
  }
  if (old != nullptr && !KeepOwnerAndMode(fd, *old)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    ThrowFileFailure("cannot create result file", OUTPUTFILE_);
  }
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    ThrowFileFailure("cannot create result file", OUTPUTFILE_);
  }
}

bool ResultFile::Commit() {
  if (!temporary_) {
    // A full disk often shows only when the buffered records are flushed.
    if (std::fclose(std::exchange(file_, nullptr)) != 0)
      ThrowFileFailure("cannot write result file", OUTPUTFILE_);
    return true;
  }
  if (std::fflush(file_) != 0) ThrowFileFailure("cannot write result file", OUTPUTFILE_);
  // Only a table that has reached the disk takes the old one's place. A file
  // system that cannot sync at all says EINVAL.
  if (::fsync(fileno(file_)) != 0 && errno != EINVAL)
    ThrowFileFailure("cannot sync result file", OUTPUTFILE_);
  if (std::fclose(std::exchange(file_, nullptr)) != 0)
    ThrowFileFailure("cannot write result file", OUTPUTFILE_);
  int error = 0;
  {
    TerminationsHeld held;
    if (::rename(temporaryPath, target_.c_str()) == 0) {
      temporaryArmed = 0;
      temporary_ = false;
    } else {
      error = errno;
    }
  }
  if (temporary_) {
    // A sticky directory lets the user write another's result but not
    // replace it.
    if (ReplacementRefused(error)) {
      Discard();
      return false;
    }
    errno = error;
    ThrowFileFailure("cannot replace result file", OUTPUTFILE_);
  }
  RestoreHandlers();
  return true;
}

void ResultFile::Discard() {
  if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
  if (temporary_) {
    TerminationsHeld held;
    ::unlink(temporaryPath);
    temporaryArmed = 0;
    temporary_ = false;
  }
  RestoreHandlers();
}

void ResultFile::CatchTerminations() {
  for (std::size_t i = 0; i < handled_.size(); ++i) {
    const int signal = TerminationSignals[i];
    struct sigaction previous;
    sigaction(signal, nullptr, &previous);
    // A signal ignored on entry (SIGINT in a background job) stays ignored.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int other : TerminationSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, &previous_[i]);
    handled_[i] = signal;
  }
}

void ResultFile::RestoreHandlers() {
  for (std::size_t i = 0; i < handled_.size(); ++i) {
    if (handled_[i] == 0) continue;
    sigaction(handled_[i], &previous_[i], nullptr);
    handled_[i] = 0;
  }
}
