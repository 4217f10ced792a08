/*
 * Opens the parameter file read-only and closed on exec, keeps its fstat identity, and serves its
 * bytes to an istream through a buffer refilled in blocks.
 */
#include "parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "run_failure.h"

namespace {

int OpenForReading(const std::string& PARAFILE) {
  const int fd = ::open(PARAFILE.c_str(), O_RDONLY | O_CLOEXEC);
  // Gone since the existence check: read as an empty file, so the first
  // record reports the missing values.
  if (fd < 0 && errno != ENOENT) ThrowFileFailure("cannot open parameter file", PARAFILE);
  return fd;
}

}  // namespace

ParameterFile::ParameterFile(const std::string& PARAFILE)
    : fd_(OpenForReading(PARAFILE)), buffer_(fd_), stream_(&buffer_) {
  if (fd_ < 0) return;
  struct stat status;
  // Should ThrowFileFailure throw, the destructor never runs, so the descriptor is closed here;
  // errno is restored after close so it again holds the fstat error.
  if (::fstat(fd_, &status) != 0) {
    const int error = errno;
    ::close(fd_);
    errno = error;
    ThrowFileFailure("cannot open parameter file", PARAFILE);
  }
  identity_ = IdentityOf(status);
}

ParameterFile::~ParameterFile() {
  if (fd_ >= 0) ::close(fd_);
}

ParameterFile::Buffer::int_type ParameterFile::Buffer::underflow() {
  if (fd_ < 0) return traits_type::eof();
  ssize_t count;
  do {
    count = ::read(fd_, block_.data(), block_.size());
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return traits_type::eof();
  setg(block_.data(), block_.data(), block_.data() + count);
  return traits_type::to_int_type(block_[0]);
}
