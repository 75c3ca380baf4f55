// Why the terminal emulator's port did not open, or went away, in the
// system's words: the error's text, the group that owns a device the user
// may not open, and the process that holds a port locked.
#pragma once

#include <string>

namespace kxtdev {

// The cause of a failed open of the device at `path` (errno `error`), for
// the line after "Can't open port: ..." (empty for no error).
std::string PortOpenCause(const char* path, int error);

// The process id that holds an advisory lock on the file at `path`, from
// /proc/locks (or `locks_text`, its contents, for tests); 0 when none tells.
long LockHolder(const char* path, const std::string* locks_text = nullptr);

}  // namespace kxtdev
