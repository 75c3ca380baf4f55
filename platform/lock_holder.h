// Who keeps a device from us: the process that holds a lock on it, and the
// group that owns it. Used to say why a serial device did not open.
#pragma once

#include <string>

namespace platform {

// Where the locks are listed: the kernel's table of file locks, and the
// folder of UUCP-style lock files. Parameters so that a test can give its own.
struct LockPlaces {
  const char* kernel_locks = "/proc/locks";
  const char* lock_folder = "/var/lock";
};

// The process id of the holder of a lock on the device at `path`: a flock or
// record lock on the device's inode in the kernel's table, else a lock file
// LCK..NAME (NAME the device's name under /dev, "/" written as "_", or its
// last component) holding the id of a running process in text or binary
// form. 0 when no holder is known.
int LockHolder(const char* path, const LockPlaces& places = LockPlaces());

// The group that owns the file at `path`: its name (its number when the
// group has no name; empty when the file cannot be looked at), and whether
// the file lets that group read and write it.
struct OwningGroup {
  std::string name;
  bool may_read_write = false;
};
OwningGroup OwningGroupOf(const char* path);

}  // namespace platform
