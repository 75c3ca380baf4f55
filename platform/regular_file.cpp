/*
 * Identifies files by device and inode, and opens them through open with O_NONBLOCK so that a FIFO
 * cannot hold the caller. O_NONBLOCK is cleared before fdopen hands the descriptor to stdio. Each
 * failure returns nullptr with errno set.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

FileIdentity IdentityFrom(const struct stat& status) {
  // found marks a successful stat; a default FileIdentity has found false.
  return FileIdentity{status.st_dev, status.st_ino, true};
}

// errno for a file that is there but is not a regular file.
int RefusalError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

FileIdentity IdentityOf(const char* path) {
  struct stat status {};
  if (path == nullptr || stat(path, &status) != 0) return {};
  return IdentityFrom(status);
}

FileIdentity IdentityOf(std::FILE* file) {
  struct stat status {};
  if (file == nullptr || fstat(fileno(file), &status) != 0) return {};
  return IdentityFrom(status);
}

bool SameFile(const char* first, const char* second) {
  const FileIdentity a = IdentityOf(first);
  // Without the found check, two missing paths would both be {} and compare equal.
  return a.found && a == IdentityOf(second);
}

bool PathExists(const char* path) {
  struct stat status {};
  return path != nullptr && stat(path, &status) == 0;
}

bool IsRegularFile(const char* path) {
  struct stat status {};
  return path != nullptr && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

std::FILE* OpenRegularFile(const char* path) {
  struct stat status {};
  if (path == nullptr || stat(path, &status) != 0) return nullptr;
  if (!S_ISREG(status.st_mode)) {
    // stat succeeded, so errno is set here to report the refusal.
    errno = RefusalError(status.st_mode);
    return nullptr;
  }
  // The name may have been replaced by a FIFO since: the open does not wait
  // for a writer, and what was opened is checked again.
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    // When fstat failed, status still holds the earlier regular result, so fstat's errno is kept;
    // otherwise the new file type picks the error.
    const int error = S_ISREG(status.st_mode) ? errno : RefusalError(status.st_mode);
    close(descriptor);
    errno = error;
    return nullptr;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  // Clearing O_NONBLOCK lets later reads and writes block as ordinary file I/O does; if F_GETFL
  // fails the flag stays set.
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    // errno is saved because close may change it, and the descriptor is closed here since fdopen
    // did not take it.
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return file;
}

std::FILE* OpenOutputFile(const char* path) {
  if (path == nullptr) return nullptr;
  const int descriptor =
      open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    const int error = errno;
    close(descriptor);
    errno = error;
  }
  return file;
}

}  // namespace platform
