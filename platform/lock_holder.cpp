/*
 * Finds the process that keeps a device locked. LockHolder looks first in the kernel's lock table
 * for a lock on the device's inode, then in UUCP-style lock files named after the device, and
 * returns the first holder found or 0. OwningGroupOf reports the group owning the device file and
 * whether that group may both read and write it.
 */
#include "platform/lock_holder.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Signal 0 only checks that the process exists; EPERM means it exists but belongs to another user.
bool ProcessRuns(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// A line of the kernel's table: "1: FLOCK  ADVISORY  WRITE 1234 00:19:3 0 EOF".
// Waiters ("1: -> FLOCK ...") hold nothing; open file description locks
// show the id -1.
int HolderInKernelTable(const char* table, const struct stat& device) {
  FILE* file = std::fopen(table, "re");
  if (!file) return 0;
  int holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, file)) {
    if (std::strstr(line, "->")) continue;
    char kind[16], mode[16], access[16];
    int pid = 0;
    unsigned major_number = 0, minor_number = 0;
    unsigned long inode = 0;
    // The device numbers are read as hexadecimal and must match both the major and the minor of
    // the stat'ed device; a line without all seven fields is skipped.
    if (std::sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%lu", kind, mode, access, &pid,
                    &major_number, &minor_number, &inode) != 7)
      continue;
    if (pid > 0 && inode == device.st_ino && major_number == major(device.st_dev) &&
        minor_number == minor(device.st_dev))
      holder = pid;
  }
  std::fclose(file);
  return holder;
}

// The id in a lock file: ten characters of text (the usual form) or a
// 4-byte binary number (the old one).
int HolderInLockFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[32] = {};
  // At most 31 bytes are read, so text stays null-terminated for sscanf.
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  int pid = 0;
  // Four bytes with a control character at either end are taken as the binary form, in host byte
  // order: pid 1234 written little-endian is D2 04 00 00, and its last byte is below a space.
  if (got == 4 && (text[0] < ' ' || text[3] < ' ')) {
    std::memcpy(&pid, text, sizeof pid);
  } else if (std::sscanf(text, "%d", &pid) != 1) {
    return 0;
  }
  return ProcessRuns(pid) ? pid : 0;
}

// The names a lock file may be made from: "ttyUSB0" for /dev/ttyUSB0,
// "pts_3" and "3" for /dev/pts/3.
std::vector<std::string> LockFileNames(const char* path) {
  std::vector<std::string> names;
  std::string whole = path;
  if (whole.rfind("/dev/", 0) == 0) {
    std::string under_dev = whole.substr(5);
    for (char& c : under_dev)
      if (c == '/') c = '_';
    names.push_back(under_dev);
  }
  size_t slash = whole.rfind('/');
  std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
  // For /dev/ttyUSB0 both forms are "ttyUSB0" and it is kept once; for /dev/pts/3 they differ, so
  // two lock files are tried.
  if (!last.empty() && (names.empty() || names[0] != last)) names.push_back(last);
  return names;
}

}  // namespace

int LockHolder(const char* path, const LockPlaces& places) {
  if (!path || !path[0]) return 0;
  struct stat device {};
  // A path that cannot be stat'ed skips the kernel table but still gets the lock-file search.
  if (stat(path, &device) == 0) {
    int holder = HolderInKernelTable(places.kernel_locks, device);
    if (holder > 0) return holder;
  }
  for (const std::string& name : LockFileNames(path)) {
    int holder = HolderInLockFile(std::string(places.lock_folder) + "/LCK.." + name);
    if (holder > 0) return holder;
  }
  return 0;
}

OwningGroup OwningGroupOf(const char* path) {
  OwningGroup owner;
  struct stat info {};
  if (!path || stat(path, &info) != 0) return owner;
  owner.may_read_write = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // A failed lookup, or a group without a name, falls back to the numeric group id.
  if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->gr_name)
    owner.name = found->gr_name;
  else
    owner.name = std::to_string(info.st_gid);
  return owner;
}

}  // namespace platform
