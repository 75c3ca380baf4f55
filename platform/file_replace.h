// Writing a file that replaces another, so that a failed or interrupted save
// never destroys the file it replaces. A regular file (or a name not yet in
// use) is written as a new file beside it, flushed, synced and renamed into
// place only when every write and the close succeeded: until then, and after
// any failure, the old file is untouched, and a save killed half-way leaves
// the old file or the new one, whole. An output that is a device or a FIFO (a
// printer, /dev/full, a terminal) is written in place, with every write and
// the close checked, and nothing is ever renamed over it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Starts the file that is to take path's place. False (errno set) when
  // nothing can be written there: a directory, a missing folder, no
  // permission, a FIFO without a reader (refused rather than waited for).
  // A replacement already open is abandoned first.
  bool Open(const char* path);
  bool IsOpen() const { return file_ != nullptr; }
  explicit operator bool() const { return IsOpen(); }

  // The stream to write to, for writers that format (fprintf, fputs). Its
  // errors are seen by Commit.
  std::FILE* stream() const { return file_; }
  // Writes size bytes; false when they were not all taken.
  bool Write(const void* data, size_t size);
  // Hands what the stream holds to the system (for a writer that must have
  // in the file what it has shown); false when that write failed.
  bool Flush();

  // Finishes: flush, sync, close, and (for a regular file) rename into place.
  // False when any write, the flush, the sync, the close or the rename
  // failed; the old file is then as it was (an in-place output holds what
  // reached it). Nothing is left open either way.
  bool Commit();
  // Drops what was written (the new file is removed, nothing is replaced);
  // an in-place output is closed.
  void Abandon();

  // True while writing in place (a device or FIFO).
  bool InPlace() const { return in_place_; }
  // The errno of the first failure, 0 when none.
  int Error() const { return error_; }

 private:
  bool Fail();

  std::string target_;
  std::string temporary_;  // empty when writing in place
  std::FILE* file_ = nullptr;
  bool in_place_ = false;
  int error_ = 0;
};

// Writes size bytes as the whole new content of path, through a
// FileReplacement. False (errno set) when it could not; the old file is then
// as it was.
bool ReplaceFile(const char* path, const void* data, size_t size);

}  // namespace platform
