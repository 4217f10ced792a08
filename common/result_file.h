#pragma once
// The result file while a table is written to it. An existing table is
// replaced only by a complete new one: the records go to a temporary file
// beside the file the result name finally resolves to, which is synced and
// then renamed over it. A result that is not a regular file (a device, a
// FIFO), or one whose directory takes no new file, is written in place.

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>

class ResultFile {
 public:
  enum class Mode { Replace, InPlace };

  // Opens the stream the table is written to. Throws RunFailure when the
  // file cannot be created.
  explicit ResultFile(const std::string& OUTPUTFILE, Mode mode = Mode::Replace);
  // Without a successful Commit, removes the temporary file: the old result
  // stays as it was.
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  std::FILE* stream() const { return file_; }

  // Flushes, syncs and closes the stream, then puts the table in place.
  // Throws RunFailure when any of these fails. False when the directory
  // allows no replacement of the old result: nothing has changed, and the
  // table is to be written again in place.
  bool Commit();

 private:
  void Open(Mode mode);
  void OpenInPlace();
  void OpenTemporary(const struct stat* old);
  void Discard();
  void CatchTerminations();
  void RestoreHandlers();

  const std::string& OUTPUTFILE_;
  std::string target_;  // the file the name resolves to through its links
  std::FILE* file_ = nullptr;
  bool temporary_ = false;  // file_ is the temporary file the signal handler knows
  std::array<int, 2> handled_{};
  std::array<struct sigaction, 2> previous_{};
};
