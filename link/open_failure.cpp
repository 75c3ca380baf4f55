#include "link/open_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/lock_holder.h"
#include "platform/port_url.h"

namespace linklib {
namespace {

thread_local OpenFailure last_failure;

// The C library's text for an errno, without its thread-unsafe buffer.
std::string ErrorText(int error) {
  char buffer[128] = {};
  // The GNU form may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? text : "Unknown error";
}

// Access to a serial device comes through the group that owns it (dialout
// on Debian); a device whose group may not use it, or whose group is root,
// is for its owner only.
std::string PermissionCause(const char* target) {
  platform::OwningGroup group = platform::OwningGroupOf(target);
  if (group.name.empty())
    return "Permission denied; the user must be in the group that owns the device (dialout on "
           "Debian)";
  if (!group.may_read_write) return "Permission denied; only the device's owner may open it";
  if (group.name == "root") return "Permission denied; the device belongs to group root";
  return "Permission denied; the user must be in group " + group.name +
         ", which owns the device (sudo usermod -aG " + group.name + " $USER, then log in again)";
}

std::string BusyCause(const char* target) {
  std::string cause = "Device or resource busy or locked by another program";
  int holder = platform::LockHolder(target);
  if (holder > 0) cause += " (process " + std::to_string(holder) + ")";
  return cause;
}

std::string Cause(int error, const char* target) {
  switch (error) {
    case kNameNotFound:
      return "Name or service not known";
    case kNameLookupFailed:
      return "Temporary failure in name resolution";
    case EACCES:
    case EPERM:
      return PermissionCause(target);
    case EBUSY:
      return BusyCause(target);
    case ENOTTY:
      return "Not a serial device";
    case ECANCELED:  // the wait callback ended the open (Escape)
      return "Application idle abort";
    default:
      return error > 0xFFFF ? platform::DescribeError(error) : ErrorText(error);
  }
}

}  // namespace

std::string OpenFailureCause(int error, const char* target) {
  if (!target) target = "";
  std::string cause = Cause(error, target);
  return target[0] ? std::string(target) + ": " + cause : cause;
}

std::string OpenFailureReason(int error, const char* target) {
  return Cause(error, target ? target : "");
}

size_t FormatOpenFailureCause(int error, const char* target, char* out, size_t size) {
  if (!out || size == 0) return 0;
  int written = std::snprintf(out, size, "%s", OpenFailureCause(error, target).c_str());
  if (written < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
}

OpenFailure LastOpenFailure() { return last_failure; }

void RecordOpenFailure(int error, const char* target) {
  last_failure.error = error;
  last_failure.target = target ? target : "";
}

std::string LastOpenFailureCause() {
  if (last_failure.error == 0) return "";
  return OpenFailureCause(last_failure.error, last_failure.target.c_str());
}

void PrintLastOpenFailureCause(FILE* out) {
  std::string cause = LastOpenFailureCause();
  if (!cause.empty()) std::fprintf(out, "%s\n", cause.c_str());
}

}  // namespace linklib
