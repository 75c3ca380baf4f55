// Files a user names: read only when they are regular files, opened in a way
// that never blocks (a FIFO or a device is refused before it is read), and
// compared by identity (device and inode) rather than by name.
#pragma once

#include <sys/types.h>

#include <cstdio>

namespace platform {

// The identity of a file: the same file whatever name reaches it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool found = false;  // false: nothing exists at the name
  bool operator==(const FileIdentity&) const = default;
};

// The file that path names (links followed); found is false when none does.
FileIdentity IdentityOf(const char* path);
// The file behind an open stream.
FileIdentity IdentityOf(std::FILE* file);
// True when both names reach one existing file.
bool SameFile(const char* first, const char* second);

// True when something exists at path (a file of any kind); nothing is opened.
bool PathExists(const char* path);
// True when path names a regular file (links followed); nothing is opened.
bool IsRegularFile(const char* path);

// Opens path for reading as raw bytes when it is a regular file. A directory,
// FIFO, device or socket is refused without blocking (errno EISDIR for a
// directory, EINVAL for the others); nullptr also when the open fails.
std::FILE* OpenRegularFile(const char* path);

// Opens path for writing from its start (created or emptied) without ever
// waiting: a FIFO without a reader is refused (ENXIO) instead of holding the
// program until somebody opens it. For outputs written as they go (a capture).
std::FILE* OpenOutputFile(const char* path);

}  // namespace platform
