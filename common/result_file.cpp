#include "result_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "run_failure.h"

namespace {

// A descriptor that is closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// ---- Following the result name ----

// As many links as the system follows in one name.
constexpr int kMaxLinks = 40;

// Pushes the components of a path text onto pending, last first, so that
// the next one to follow is at the back. A text that ends in a slash gets
// an empty component after its last: that one must be a directory.
void PushComponents(std::string_view text, std::vector<std::string>& pending) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) components.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (!text.empty() && text.back() == '/') components.emplace_back();
  for (auto component = components.rbegin(); component != components.rend(); ++component)
    pending.emplace_back(*component);
}

// Where a path text starts: the root for an absolute one, else the working
// directory.
int OpenStart(std::string_view text) {
  return ::open(!text.empty() && text[0] == '/' ? "/" : ".",
                O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The system's rule against links planted in shared directories: a link in
// a world-writable sticky directory is followed only when it belongs to the
// user who follows it or to the directory's owner.
bool MayFollow(const struct stat& link, const struct stat& holder) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if (link.st_uid == ::geteuid()) return true;
  if ((holder.st_mode & kShared) != kShared) return true;
  return link.st_uid == holder.st_uid;
}

// The links in /proc (/proc/self/fd/1, to a pipe or a deleted file) are no
// path texts: only the system itself can follow them.
bool OnProcfs(int directory) {
  struct statfs system;
  return ::fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The text of the link open as fd; false with errno set when it cannot be
// read.
bool ReadLink(int fd, std::string& text) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlinkat(fd, "", buffer, sizeof buffer);
  if (length < 0) return false;
  if (length == static_cast<ssize_t>(sizeof buffer)) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(buffer, static_cast<std::size_t>(length));
  if (text.empty()) errno = ENOENT;
  return !text.empty();
}

// ---- The named temporary file and the signals ----

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// ".Quorvantel-" and 16 hexadecimal digits.
using TemporaryName = std::array<char, 32>;

class TemporaryNames {
 public:
  TemporaryNames() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state_ = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
             (static_cast<uint64_t>(now.tv_sec) << 20);
  }
  void Next(TemporaryName& name) {
    std::snprintf(name.data(), name.size(), ".Quorvantel-%016llx",
                  static_cast<unsigned long long>(SplitMix64(state_)));
  }

 private:
  uint64_t state_;
};

constexpr int kAttempts = 100;

// The named temporary file, for the signal handler: a termination must not
// leave it behind.
int temporary_directory = -1;
TemporaryName temporary_name{};
volatile std::sig_atomic_t temporary_armed = 0;

// The signals whose default action ends the process, but for SIGKILL, which
// cannot be caught, and SIGXFSZ, which is ignored while the table is written.
bool EndsTheProcess(int signal) {
  switch (signal) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
    case SIGSYS:
      return true;
    default:
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}

void RemoveTemporaryAndDie(int signal) {
  if (temporary_armed) ::unlinkat(temporary_directory, temporary_name.data(), 0);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Holds back every signal that can be held back while a temporary file gets
// or loses its name, so that none ends the run between the two and what the
// handler knows always matches what is on disk.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// ---- Putting the table in place ----

// The new table keeps the old one's owner and group where the system allows,
// then its mode: a change of owner clears the set-user-ID and set-group-ID
// bits, as a write by an unprivileged user does, so the mode comes last.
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

// The directory takes no new file, or refuses to let the old result be
// replaced (another user's file in a sticky directory, a read-only file
// system, a result that is a mount point).
bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }
bool RenameRefused(int error) { return Refused(error) || error == EBUSY || error == EXDEV; }

// The directory's entries cannot be removed or renamed (an append-only or an
// immutable directory): a temporary name given there would stay for good.
bool EntriesFixed(int directory) {
  struct statx status;
  if (::statx(directory, "", AT_EMPTY_PATH, 0, &status) != 0) return false;
  return (status.stx_attributes & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
}

// The file system has no unnamed files.
bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file open as fd the name temporary in directory. Through
// /proc, which any user may do; without /proc, directly, which only a
// privileged user may. ENOENT when neither is possible.
int LinkUnnamed(int fd, int directory, const char* temporary) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, path, directory, temporary, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", directory, temporary, AT_EMPTY_PATH);
}

[[noreturn]] void FailToCreate(const std::string& OUTPUTFILE) {
  ThrowFileFailure("cannot create result file", OUTPUTFILE);
}

}  // namespace

// Where the result name leads: a name in a directory (a file to replace or
// write in place, or one to create), or a file the system opened itself
// through a link in /proc.
struct ResultFile::Found {
  UniqueFd directory;
  std::string name;
  std::optional<struct stat> status;  // what name holds; never a link
  UniqueFd opened;
  std::string refused_link;  // a link that is not to be followed, which ended the walk
};

// Follows the result name as the system would, one component at a time
// relative to the directory reached so far, so that no text longer than
// the name or a single link's text is ever handed to the system. Returns 0,
// or the reason the system's own open(O_WRONLY | O_CREAT) would give for the
// same name; a link that is not to be followed ends the walk with EPERM and
// is named in refused_link.
int ResultFile::Walk(const std::string& OUTPUTFILE, Found& found, Purpose purpose) {
  found.directory = UniqueFd(OpenStart(OUTPUTFILE));
  if (!found.directory) return errno;
  std::vector<std::string> pending;
  PushComponents(OUTPUTFILE, pending);
  int links = 0;
  while (!pending.empty()) {
    found.name = std::move(pending.back());
    pending.pop_back();
    const bool slash = pending.size() == 1 && pending.back().empty();
    const bool last = pending.empty() || slash;
    const bool dots = found.name == "." || found.name == "..";
    if (found.name.empty() || (found.name == "." && !last)) continue;
    // A file to be written, named as a directory: the system says so before
    // it looks the name up.
    if (slash && !dots) return EISDIR;
    const int directory = found.directory.Get();
    const char* name = found.name.c_str();
    UniqueFd entry(::openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) return errno == ENOENT && last ? 0 : errno;  // to be created
    struct stat status;
    if (::fstat(entry.Get(), &status) != 0) return errno;
    if (!S_ISLNK(status.st_mode)) {
      if (last) {
        found.status = status;
        return 0;
      }
      if (!S_ISDIR(status.st_mode)) return ENOTDIR;
      found.directory = std::move(entry);
      continue;
    }
    if (++links > kMaxLinks) return ELOOP;
    struct stat holder;
    if (::fstat(directory, &holder) != 0) return errno;
    if (!MayFollow(status, holder)) {
      found.refused_link = found.name;
      return EPERM;
    }
    if (OnProcfs(directory)) {
      if (last) {
        // As fopen would: created if need be, but not yet truncated. Looking
        // only follows the link.
        found.opened = UniqueFd(
            purpose == Purpose::Write
                ? ::openat(directory, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666)
                : ::openat(directory, name, O_PATH | O_CLOEXEC));
        return found.opened ? 0 : errno;
      }
      found.directory = UniqueFd(::openat(directory, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!found.directory) return errno;
      continue;
    }
    std::string text;
    if (!ReadLink(entry.Get(), text)) return errno;
    if (text[0] == '/') {
      found.directory = UniqueFd(OpenStart(text));
      if (!found.directory) return errno;
    }
    PushComponents(text, pending);
  }
  // Nothing left to look up ("/", a link to "//"): the name is the directory
  // reached.
  found.name = ".";
  struct stat status;
  if (::fstat(found.directory.Get(), &status) != 0) return errno;
  found.status = status;
  return 0;
}

int ResultFile::Follow(const std::string& OUTPUTFILE, Found& found, Purpose purpose) {
  const int error = Walk(OUTPUTFILE, found, purpose);
  if (!found.refused_link.empty()) {
    throw RunFailure("cannot create result file " + OUTPUTFILE + ": not following the link " +
                     found.refused_link +
                     ", which lies in a world-writable sticky directory and belongs to neither "
                     "this user nor the directory's owner");
  }
  if (error != 0 && purpose == Purpose::Write) {
    errno = error;
    FailToCreate(OUTPUTFILE);
  }
  return error;
}

std::optional<struct stat> ResultFile::Look(const std::string& OUTPUTFILE) {
  Found found;
  if (Follow(OUTPUTFILE, found, Purpose::Look) != 0) return std::nullopt;
  if (!found.opened) return found.status;
  struct stat status;
  if (::fstat(found.opened.Get(), &status) != 0) return std::nullopt;
  return status;
}

ResultFile::ResultFile(std::string OUTPUTFILE, std::optional<FileIdentity> parameter_file)
    : OUTPUTFILE_(std::move(OUTPUTFILE)), parameter_file_(parameter_file) {}

ResultFile::~ResultFile() { Abandon(); }

void ResultFile::Fail(const char* what) const { ThrowFileFailure(what, OUTPUTFILE_); }

bool ResultFile::IsParameterFile(const struct stat& status) const {
  return parameter_file_ && parameter_file_->Is(status);
}

ResultFile::Status ResultFile::Open(Mode mode) {
  Found found;
  Follow(OUTPUTFILE_, found, Purpose::Write);
  // A file-size limit is a failure to write like any other, not the end of
  // the run with the temporary file left behind.
  Divert(SIGXFSZ, SIG_IGN);
  if (found.opened || mode == Mode::InPlace || (found.status && !S_ISREG(found.status->st_mode)))
    return OpenInPlace(found);
  return OpenReplacement(found, mode);
}

ResultFile::Status ResultFile::OpenInPlace(Found& found) {
  UniqueFd fd = std::move(found.opened);
  // As fopen would, so that the system's rules for files in shared
  // directories apply; truncated only once it is known not to be the
  // parameter file.
  if (!fd)
    fd = UniqueFd(::openat(found.directory.Get(), found.name.c_str(),
                           O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) Fail("cannot create result file");
  struct stat status;
  if (::fstat(fd.Get(), &status) != 0) Fail("cannot create result file");
  if (IsParameterFile(status)) return Status::ParameterFile;
  if (S_ISREG(status.st_mode) && ::ftruncate(fd.Get(), 0) != 0) Fail("cannot create result file");
  mode_ = Mode::InPlace;
  StartStream(fd.Release());
  return Status::Done;
}

ResultFile::Status ResultFile::OpenReplacement(Found& found, Mode mode) {
  if (found.status) {
    if (IsParameterFile(*found.status)) return Status::ParameterFile;
    // A result the user may not write stays as it is.
    UniqueFd probe(::openat(found.directory.Get(), found.name.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!probe) Fail("cannot create result file");
  }
  // In a directory whose entries stay, an existing result cannot be
  // replaced, and no temporary name may be given: only an unnamed file,
  // linked straight to the name of a result not there yet, goes.
  const bool entries_fixed = EntriesFixed(found.directory.Get());
  if (entries_fixed && found.status) return OpenInPlace(found);
  int fd = -1;
  if (mode == Mode::Replace) {
    // 0666 under the umask, as a result created in place would get.
    fd = ::openat(found.directory.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && UnnamedUnsupported(errno)) mode = Mode::ReplaceNamed;
  }
  if (mode == Mode::ReplaceNamed) {
    if (entries_fixed) return OpenInPlace(found);
    fd = CreateNamed(found.directory.Get());
  }
  if (fd < 0) {
    // A directory that takes no new file: an existing result the user may
    // write is written in place, as it always was.
    if (found.status && Refused(errno)) return OpenInPlace(found);
    Fail("cannot create result file");
  }
  mode_ = mode;
  entries_fixed_ = entries_fixed;
  directory_ = found.directory.Release();
  name_ = std::move(found.name);
  old_ = found.status;
  StartStream(fd);
  return Status::Done;
}

int ResultFile::CreateNamed(int directory) {
  for (int signal = 1; signal < NSIG; ++signal)
    if (EndsTheProcess(signal)) Divert(signal, RemoveTemporaryAndDie);
  TemporaryNames names;
  TemporaryName name;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    names.Next(name);
    SignalsHeld held;
    const int fd = ::openat(directory, name.data(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporary_directory = directory;
      temporary_name = name;
      temporary_armed = 1;
      named_temporary_ = true;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  RestoreSignals(SIGXFSZ);
  errno = error;
  return -1;
}

void ResultFile::StartStream(int fd) {
  fd_ = fd;
  const int duplicate = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) Fail("cannot create result file");
  file_ = ::fdopen(duplicate, "w");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(duplicate);
    errno = error;
    Fail("cannot create result file");
  }
}

ResultFile::Status ResultFile::Commit() {
  // A full disk often shows only when the buffered records are flushed.
  if (std::fclose(std::exchange(file_, nullptr)) != 0) Fail("cannot write result file");
  if (mode_ == Mode::InPlace) {
    if (::close(std::exchange(fd_, -1)) != 0) Fail("cannot write result file");
    RestoreSignals();
    return Status::Done;
  }
  if (old_ && !KeepOwnerAndMode(fd_, *old_)) Fail("cannot replace result file");
  // Only a table that has reached the disk takes the old one's place. A file
  // system that cannot sync at all says EINVAL.
  if (::fsync(fd_) != 0 && errno != EINVAL) Fail("cannot sync result file");
  const Status status = mode_ == Mode::Replace ? NameAndReplace() : Replace(temporary_name.data());
  if (status == Status::Done) {
    SyncDirectory();
    Abandon();
  }
  return status;
}

// The new name reaches the disk with the directory that holds it: only then
// does the table survive a power cut. A directory that may not be read
// cannot be synced, and is not.
void ResultFile::SyncDirectory() const {
  UniqueFd directory(::openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory && ::fsync(directory.Get()) != 0 && errno != EINVAL)
    Fail("cannot sync the directory of result file");
}

ResultFile::Status ResultFile::NameAndReplace() {
  SignalsHeld held;
  if (!old_) {
    // No result yet: the table takes the result's name at once.
    if (LinkUnnamed(fd_, directory_, name_.c_str()) == 0) return Status::Done;
    if (errno == ENOENT) return Status::WriteAgainNamed;
    if (errno != EEXIST) Fail("cannot create result file");
    // The name has appeared meanwhile: it is replaced, or written in place
    // where no temporary name may be given.
    if (entries_fixed_) return Status::WriteAgainInPlace;
  }
  TemporaryNames names;
  TemporaryName name;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    names.Next(name);
    if (LinkUnnamed(fd_, directory_, name.data()) == 0) return Replace(name.data());
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return Status::WriteAgainNamed;
    if (old_ && Refused(errno)) return Status::WriteAgainInPlace;
    break;
  }
  Fail("cannot replace result file");
}

// Renames temporary, the complete table, over the result. The terminations
// are held back: the temporary file goes whatever happens.
ResultFile::Status ResultFile::Replace(const char* temporary) {
  SignalsHeld held;
  // The parameter file may have been linked to the result name while the
  // table was computed or written.
  struct stat there;
  const bool parameter_file =
      ::fstatat(directory_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      IsParameterFile(there);
  int error = 0;
  if (!parameter_file && ::renameat(directory_, temporary, directory_, name_.c_str()) != 0)
    error = errno;
  std::string left;
  if (parameter_file || error != 0) left = RemoveTemporary(temporary);
  temporary_armed = 0;
  named_temporary_ = false;
  if (!left.empty()) {
    throw RunFailure("cannot replace result file " + OUTPUTFILE_ + ": " +
                     (parameter_file ? "it now leads to the parameter file" : std::strerror(error)) +
                     "; " + left);
  }
  if (parameter_file) return Status::ParameterFile;
  if (error == 0) return Status::Done;
  if (RenameRefused(error)) return Status::WriteAgainInPlace;
  errno = error;
  Fail("cannot replace result file");
}

std::string ResultFile::Abandon() {
  if (file_ != nullptr) std::fclose(std::exchange(file_, nullptr));
  // An unnamed file goes with its last descriptor.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  std::string left;
  if (named_temporary_) {
    SignalsHeld held;
    left = RemoveTemporary(temporary_name.data());
    temporary_armed = 0;
    named_temporary_ = false;
  }
  RestoreSignals();
  if (directory_ >= 0) ::close(std::exchange(directory_, -1));
  return left;
}

std::string ResultFile::RemoveTemporary(const char* temporary) const {
  if (::unlinkat(directory_, temporary, 0) == 0 || errno == ENOENT) return "";
  const std::string reason = std::strerror(errno);
  // The directory's name as the system knows it, for the user to find the
  // file by; only for the message.
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", directory_);
  char directory[PATH_MAX];
  const ssize_t length = ::readlink(link, directory, sizeof directory);
  std::string where;
  if (length > 0 && length < static_cast<ssize_t>(sizeof directory)) {
    where.assign(directory, static_cast<std::size_t>(length));
    if (where.back() != '/') where += '/';
    where += temporary;
  } else {
    where = std::string(temporary) + " beside the result";
  }
  return "the new table is left in " + where + ", which cannot be removed: " + reason;
}

void ResultFile::Divert(int signal, void (*handler)(int)) {
  struct sigaction previous;
  sigaction(signal, nullptr, &previous);
  // A signal ignored on entry (SIGINT in a background job) stays ignored.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, &previous_[static_cast<std::size_t>(signal)]);
  diverted_[static_cast<std::size_t>(signal)] = true;
}

void ResultFile::RestoreSignals(int keep) {
  for (int signal = 1; signal < NSIG; ++signal) {
    const auto slot = static_cast<std::size_t>(signal);
    if (!diverted_[slot] || signal == keep) continue;
    sigaction(signal, &previous_[slot], nullptr);
    diverted_[slot] = false;
  }
}
