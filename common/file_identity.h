#pragma once
// Which file a name led to when it was opened: its device and inode, the
// same however many names and links lead to it.

#include <sys/stat.h>
#include <sys/types.h>

struct FileIdentity {
  dev_t device;
  ino_t inode;

  bool Is(const struct stat& status) const {
    return status.st_dev == device && status.st_ino == inode;
  }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

inline FileIdentity IdentityOf(const struct stat& status) {
  return FileIdentity{status.st_dev, status.st_ino};
}
