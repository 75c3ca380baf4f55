// Why an open failed, in the system's words, to be shown after the open's own
// message ("Can't OpenSymax(%s).", "Can't open TCP connection to %s:%u",
// "Unable to establish link.", "Can't open port: ..."). One text for every
// program: kxtload, quillet and kxtdev (its link and its terminal emulator).
//
//   ENOENT        /dev/ttyUSB0: No such file or directory
//   EACCES/EPERM  /dev/ttyUSB0: Permission denied; the user must be in group
//                 dialout, which owns the device (sudo usermod ..., then log
//                 in again); or, where the group may not use the device,
//                 "...: Permission denied; only the device's owner may open it"
//   EBUSY         /dev/ttyUSB0: Device or resource busy or locked by another
//                 program (process 1234)
//   ECONNREFUSED  localhost:5020: Connection refused
//   ECANCELED     the wait callback ended the open: "Application idle abort"
//   kNameNotFound nosuchhost:502: Name or service not known
//   any other     the C library's text for the errno
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/port_url.h"

namespace linklib {

// Error values that are not errno numbers, for failures before a connect:
// the resolver does not know the name, or could not ask; a port URL's own
// faults (no port, an unknown scheme, ...) keep their values of
// platform/port_url.h. None of them is an errno number.
inline constexpr int kNameNotFound = platform::kErrorNameNotFound;
inline constexpr int kNameLookupFailed = platform::kErrorNameServerFailed;

// The cause of a failed open of `target` (a device path, or host:port) with
// `error` (an errno value or one of the constants above): "TARGET: cause".
// For a busy device the holder of its lock is looked up, and for a refused
// permission the group that owns the device.
std::string OpenFailureCause(int error, const char* target);
// The cause alone, without "TARGET: ", for a message that names the target
// already (the terminal emulator's "Can't open port: ...").
std::string OpenFailureReason(int error, const char* target);
// The same as OpenFailureCause into a bounded buffer (always terminated, cut when too long);
// returns the length written.
size_t FormatOpenFailureCause(int error, const char* target, char* out, size_t size);

// The last open of a link that failed on this thread: what it tried to open
// and why. The opens of the link library set it; error 0 when the last
// failure left no cause (a bad port name, no memory).
struct OpenFailure {
  int error = 0;
  std::string target;
};
OpenFailure LastOpenFailure();
void RecordOpenFailure(int error, const char* target);
// The cause of the last failed open, or empty when it left none.
std::string LastOpenFailureCause();
// Prints that cause and a line break on `out`; nothing when it left none.
void PrintLastOpenFailureCause(FILE* out);

}  // namespace linklib
