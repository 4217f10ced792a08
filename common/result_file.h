#pragma once
// The result file while a table is written to it.
//
// The result name is followed component by component, relative to
// descriptors of the directories on the way, as the system itself follows
// it; a symbolic link in a world-writable sticky directory (such as /tmp) is
// followed only when it belongs to this user or to the directory's owner,
// whether or not the machine enforces that rule itself. What the name leads
// to decides how the table gets there:
//  - a regular file, or none yet: the table is written into a file beside it
//    that has no name until the table is complete (where the file system
//    has no such files, into a named temporary file), synced, and linked to
//    the result's name or renamed over the old result; the directory is
//    then synced. The old table stays until then.
//  - anything else (a FIFO, a device, a file reached through a link in
//    /proc), or a result whose directory takes no new file, refuses the
//    replacement or keeps every name it is given (append-only, immutable):
//    the table is written in place.
// The table never takes the place of the parameter file.

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "file_identity.h"

class ResultFile {
 public:
  enum class Mode {
    Replace,       // through an unnamed file, or a named one where there are none
    ReplaceNamed,  // through a named temporary file
    InPlace,
  };

  // What Open and Commit leave to the caller.
  enum class Status {
    Done,               // Open: Stream() takes the table; Commit: the table is in place
    ParameterFile,      // the result leads to the parameter file: nothing has changed
    WriteAgainNamed,    // Commit: the unnamed file could not be named; nothing has changed
    WriteAgainInPlace,  // Commit: the directory refused the replacement; nothing has changed
  };

  // parameter_file: the file the table must never replace, if known.
  ResultFile(std::string OUTPUTFILE, std::optional<FileIdentity> parameter_file);
  // Without a successful Commit, removes the temporary file: the old result
  // stays as it was.
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Follows the result name and opens the stream the table is written to.
  // Throws RunFailure when the file cannot be created or the name leads
  // through a link that is not to be followed; nothing has changed then.
  Status Open(Mode mode);

  std::FILE* Stream() const { return file_; }

  // What the result name leads to, followed by the same rules as when the
  // table is written, but creating nothing; none when it leads nowhere yet
  // or cannot be followed. Throws RunFailure, in the words Open uses, for a
  // link that is not to be followed.
  static std::optional<struct stat> Look(const std::string& OUTPUTFILE);

  // Flushes and closes the stream. For a replacement, then gives the new
  // table the old one's owner and mode, syncs it and renames it over the
  // result. Throws RunFailure when any of these fails.
  Status Commit();

  // After a failure: closes and removes what the table was being written
  // to, as the destructor does. Returns what the failure leaves behind that
  // cannot be removed, in words for the user ("the new table is left in
  // ..."), or nothing.
  std::string Abandon();

 private:
  struct Found;
  // A result name is looked at before the run computes, and followed to be
  // written once the table is complete. Only writing creates anything.
  enum class Purpose { Look, Write };

  static int Walk(const std::string& OUTPUTFILE, Found& found, Purpose purpose);
  // Walk, and the failures it ends in: a refused link always throws, any
  // other failure only when the name is followed to be written.
  static int Follow(const std::string& OUTPUTFILE, Found& found, Purpose purpose);
  Status OpenInPlace(Found& found);
  Status OpenReplacement(Found& found, Mode mode);
  int CreateNamed(int directory);
  void StartStream(int fd);
  Status NameAndReplace();
  Status Replace(const char* temporary);
  void SyncDirectory() const;
  std::string RemoveTemporary(const char* temporary) const;
  void Divert(int signal, void (*handler)(int));
  // Every diverted signal back to its disposition on entry, but keep.
  void RestoreSignals(int keep = 0);
  bool IsParameterFile(const struct stat& status) const;
  [[noreturn]] void Fail(const char* what) const;

  const std::string OUTPUTFILE_;
  const std::optional<FileIdentity> parameter_file_;
  Mode mode_ = Mode::InPlace;
  int directory_ = -1;  // holds the result, when it is replaced
  std::string name_;    // the result's name in directory_
  bool entries_fixed_ = false;  // directory_ is append-only or immutable
  std::optional<struct stat> old_;  // the result that is replaced, if there is one
  int fd_ = -1;                 // the file the table is written to
  std::FILE* file_ = nullptr;   // the stream, on a duplicate of fd_
  bool named_temporary_ = false;  // fd_ has the name the signal handler removes
  // By signal number: SIGXFSZ while the table is written, and every signal
  // that ends the process while a named temporary file exists.
  std::array<bool, NSIG> diverted_{};
  std::array<struct sigaction, NSIG> previous_{};
};
