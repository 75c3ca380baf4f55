#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

constexpr int kNameAttempts = 100;
std::atomic<unsigned> g_sequence{0};

// The file a link names is the one replaced, not the link.
std::string ResolvedTarget(const char* path) {
  struct stat status {};
  if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr) return resolved;
  }
  return path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, hidden file in the target's folder (so the rename stays on one file
// system); created exclusively, so it never takes over another file.
int CreateBeside(const std::string& target, std::string& name) {
  const std::string folder = FolderOf(target);
  const std::string prefix =
      (folder == "." && target.find('/') == std::string::npos ? "" : folder + "/") + "." +
      BaseOf(target) + "." + std::to_string(getpid()) + ".";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = prefix + std::to_string(g_sequence.fetch_add(1)) + ".new";
    const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  errno = EEXIST;
  return -1;
}

// Best effort: the rename itself is on disk once its folder is synced.
void SyncFolder(const std::string& target) {
  const int descriptor = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

}  // namespace

bool FileReplacement::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  return false;
}

bool FileReplacement::Open(const char* path) {
  Abandon();
  error_ = 0;
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  target_ = ResolvedTarget(path);
  struct stat status {};
  const bool exists = stat(target_.c_str(), &status) == 0;
  int descriptor = -1;
  if (exists && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or FIFO: written in place. A FIFO nobody reads is refused
    // (ENXIO) instead of waited for; the writes themselves then block.
    descriptor = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    in_place_ = true;
  } else {
    // A file its owner made read-only is not replaced behind its back: it is
    // refused as opening it for writing would be.
    if (exists && access(target_.c_str(), W_OK) != 0) return false;
    descriptor = CreateBeside(target_, temporary_);
    if (descriptor < 0) return false;
    // The new file keeps the permissions of the one it replaces.
    if (exists) fchmod(descriptor, status.st_mode & 07777);
  }
  file_ = fdopen(descriptor, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(descriptor);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    in_place_ = false;
    errno = error;
    return false;
  }
  return true;
}

bool FileReplacement::Write(const void* data, size_t size) {
  if (file_ == nullptr) return false;
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) != size) return Fail();
  return true;
}

bool FileReplacement::Flush() {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Fail();
  return true;
}

bool FileReplacement::Commit() {
  if (file_ == nullptr) return false;
  bool written = Flush();
  // A device has nothing to sync; a regular file must be on disk before its
  // name takes the old file's place.
  if (written && !in_place_ && fsync(fileno(file_)) != 0) written = Fail();
  if (std::fclose(file_) != 0 && written) written = Fail();
  file_ = nullptr;
  if (!in_place_) {
    if (written && std::rename(temporary_.c_str(), target_.c_str()) != 0) written = Fail();
    if (written)
      SyncFolder(target_);
    else
      unlink(temporary_.c_str());
  }
  temporary_.clear();
  in_place_ = false;
  if (!written) errno = error_;
  return written;
}

void FileReplacement::Abandon() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  in_place_ = false;
}

bool ReplaceFile(const char* path, const void* data, size_t size) {
  FileReplacement replacement;
  if (!replacement.Open(path)) return false;
  if (!replacement.Write(data, size)) {
    const int error = replacement.Error();
    replacement.Abandon();
    errno = error;
    return false;
  }
  return replacement.Commit();
}

}  // namespace platform
