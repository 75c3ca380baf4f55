/*
 * Turns the errno from a failed device open into one sentence. Permission errors name the group
 * that owns the device, with "dialout" when no group name is found. Busy or would-block errors
 * name the process holding a lock on it. Any other error gives the system's error text. LockHolder
 * matches a key built from the device's stat data against the file field of each /proc/locks line.
 */
#include "kxtdev/terminal_emulator_port.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kxtdev {
namespace {

// "MAJOR:MINOR:INODE" as /proc/locks names a file (numbers of the device
// holding the inode, the first two in hex).
std::string LockFileKey(const struct stat& info) {
  // 64 bytes fit two hex fields, a decimal inode of up to 20 digits and two colons; for example,
  // device 0x00:0x19 with inode 4 gives "00:19:4".
  char key[64];
  std::snprintf(key, sizeof key, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  return key;
}

std::string GroupOf(const char* path) {
  struct stat info;
  // An empty result, from a failed stat or a nameless group id, makes PortOpenCause fall back to
  // its default group.
  if (stat(path, &info) != 0) return "";
  const group* owner = getgrgid(info.st_gid);
  return owner != nullptr && owner->gr_name != nullptr ? owner->gr_name : "";
}

}  // namespace

long LockHolder(const char* path, const std::string* locks_text) {
  struct stat info;
  // With no stat data there is no key to match, so the answer is "no holder".
  if (path == nullptr || stat(path, &info) != 0) return 0;
  std::string key = LockFileKey(info);
  std::string text;
  if (locks_text != nullptr) {
    text = *locks_text;
  } else {
    std::ifstream locks("/proc/locks");
    std::ostringstream all;
    all << locks.rdbuf();
    text = all.str();
  }
  // "1: FLOCK  ADVISORY  WRITE 1234 00:19:4 0 EOF"; a waiter's line has "->".
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    // A blocked waiter's line has "->" after the number, which shifts its fields; skipping it
    // keeps waiters from being reported as holders.
    if (kind == "->") continue;
    if (!(fields >> mode >> access >> pid >> file)) continue;
    // The first matching line with a positive pid wins.
    if (file == key && pid > 0) return pid;
  }
  return 0;
}

std::string PortOpenCause(const char* path, int error) {
  if (error == 0) return "";
  switch (error) {
    case EACCES:
    case EPERM: {
      std::string group = GroupOf(path);
      if (group.empty()) group = "dialout";
      return std::string(std::strerror(error)) + ": the user must be in group " + group + ".";
    }
    case EBUSY:
    case EWOULDBLOCK: {
      long holder = LockHolder(path);
      // A holder of 0 means no lock line matched this device.
      if (holder <= 0) return "Device or resource busy or locked by another program.";
      char text[96];
      std::snprintf(text, sizeof text, "Locked by another program (process %ld).", holder);
      return text;
    }
    default:
      return std::string(std::strerror(error)) + ".";
  }
}

}  // namespace kxtdev
