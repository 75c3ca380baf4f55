// Ports reached through a serial device server, named as URLs:
// "socket://HOST:PORT" (raw TCP: the line's bytes as they are) and
// "rfc2217://HOST:PORT" (Telnet with the COM Port Control option). HOST is a
// name, a dotted IPv4 address or an IPv6 address in brackets. Plain text
// handling, no lookups.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Failures beyond errno's values (kept above every errno, so that no errno
// is mistaken for one); DescribeError gives their texts.
enum AddressError : int {
  kErrorUnknownScheme = 0x10001,  // "xyz://...": neither socket:// nor rfc2217://
  kErrorNoHost,                   // "socket://:7000"
  kErrorNoPort,                   // "socket://localhost"
  kErrorBadPort,                  // "socket://localhost:70x1", port 0
  kErrorPortTooLarge,             // "socket://localhost:70000"
  kErrorNameNotFound,             // the resolver knows no such name
  kErrorNameServerFailed,         // the resolver could not ask (temporary)
};

// The cause of a failure: the texts above, else the system's text for errno.
const char* DescribeError(int error);

enum class PortScheme { Raw, Rfc2217 };

constexpr size_t kHostCapacity = 256;  // the longest host name and its terminator

struct PortUrl {
  PortScheme scheme = PortScheme::Raw;
  char host[kHostCapacity] = {};  // without the brackets of an IPv6 address
  uint16_t port = 0;
};

// True for a text that begins with a scheme and "://" (any scheme: an
// unknown one is the URL's failure, not another kind of name).
bool IsPortUrl(const char* text);

// Reads a whole URL; 0 or an AddressError.
int ParsePortUrl(const char* text, PortUrl* url);

// Length of the URL at the start of a list of ports separated by ":": it
// runs to the next ":" that follows its port number (the colons between
// host and port, and inside brackets, belong to it). 0 when `text` does not
// begin with a URL.
size_t PortUrlLength(const char* text);

}  // namespace platform
