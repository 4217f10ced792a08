#pragma once
// The parameter file, open for reading: its text as a stream for the record
// reader, and the identity of the file that was opened, which the result
// table must never take the place of.

#include <array>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>

#include "file_identity.h"

class ParameterFile {
 public:
  // Opens PARAFILE by its name. Throws RunFailure if the system refuses. A
  // file gone since the existence check reads as empty and has no identity:
  // nothing is created in its place.
  explicit ParameterFile(const std::string& PARAFILE);
  ~ParameterFile();
  ParameterFile(const ParameterFile&) = delete;
  ParameterFile& operator=(const ParameterFile&) = delete;

  std::istream& Stream() { return stream_; }
  const std::optional<FileIdentity>& Identity() const { return identity_; }

 private:
  // Reads the descriptor in blocks. A read error ends the text, as the end
  // of the file does.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd) : fd_(fd) {}

   protected:
    int_type underflow() override;

   private:
    int fd_;
    std::array<char, 65536> block_;
  };

  int fd_ = -1;
  std::optional<FileIdentity> identity_;
  Buffer buffer_;
  std::istream stream_;
};
