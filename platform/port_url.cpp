#include "platform/port_url.h"

#include <cctype>
#include <cstring>

namespace platform {
namespace {

// Length of "scheme://" at the start of `text` (letters, then letters,
// digits, "+", "-" or "."), or 0.
size_t SchemeLength(const char* text) {
  if (!text || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  size_t length = 1;
  while (std::isalnum(static_cast<unsigned char>(text[length])) || text[length] == '+' ||
         text[length] == '-' || text[length] == '.')
    ++length;
  // strncmp stops at a terminator, so "abc:/" or "abc" returns 0 rather than reading past the
  // text.
  return std::strncmp(text + length, "://", 3) == 0 ? length + 3 : 0;
}

bool SchemeIs(const char* text, size_t length, const char* name) {
  // Only the text side is lowercased, so `name` must be given in lowercase; "SOCKET" then matches
  // "socket".
  if (std::strlen(name) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
  return true;
}

// Where the host of the authority `text` ends: after the "]" of an IPv6
// address, else at the first ":" (or the end).
const char* HostEnd(const char* text) {
  if (text[0] == '[') {
    const char* close = std::strchr(text, ']');
    // An unclosed bracket runs to the end, so ParsePortUrl sees no "]" before host_end and refuses
    // the host.
    return close ? close + 1 : text + std::strlen(text);
  }
  const char* colon = std::strchr(text, ':');
  return colon ? colon : text + std::strlen(text);
}

}  // namespace

const char* DescribeError(int error) {
  switch (error) {
    case kErrorUnknownScheme:
      return "Unknown scheme (socket:// or rfc2217://)";
    case kErrorNoHost:
      return "No host name";
    case kErrorNoPort:
      return "No port number (HOST:PORT)";
    case kErrorBadPort:
      return "Port number not valid";
    case kErrorPortTooLarge:
      return "Port number above 65535";
    case kErrorNameNotFound:
      return "Name not found";
    case kErrorNameServerFailed:
      return "Name server not reached";
    default:
      return std::strerror(error);
  }
}

bool IsPortUrl(const char* text) { return SchemeLength(text) > 0; }

int ParsePortUrl(const char* text, PortUrl* url) {
  size_t scheme_length = SchemeLength(text);
  if (scheme_length == 0) return kErrorUnknownScheme;
  PortUrl parsed;
  if (SchemeIs(text, scheme_length - 3, "socket"))
    parsed.scheme = PortScheme::Raw;
  else if (SchemeIs(text, scheme_length - 3, "rfc2217"))
    parsed.scheme = PortScheme::Rfc2217;
  else
    return kErrorUnknownScheme;
  const char* host = text + scheme_length;
  const char* host_end = HostEnd(host);
  const char* name = host;
  const char* name_end = host_end;
  if (host[0] == '[') {
    if (host_end[-1] != ']') return kErrorNoHost;  // an IPv6 address never closed
    ++name;
    --name_end;
  }
  size_t name_length = static_cast<size_t>(name_end - name);
  if (name_length == 0) return kErrorNoHost;
  // A name that does not fit is refused, never cut into another name.
  if (name_length >= sizeof parsed.host) return kErrorNoHost;
  std::memcpy(parsed.host, name, name_length);
  parsed.host[name_length] = '\0';
  if (*host_end != ':' || host_end[1] == '\0') return kErrorNoPort;
  const char* digits = host_end + 1;
  uint32_t port = 0;
  size_t count = 0;
  // Accumulation stops once the value passes 65535, so it cannot overflow while the remaining
  // digits are still counted: "700000" stops at 70000 and gives kErrorPortTooLarge.
  for (; std::isdigit(static_cast<unsigned char>(digits[count])); ++count)
    if (port <= 65535) port = port * 10 + static_cast<uint32_t>(digits[count] - '0');
  // Trailing text after the digits, as in "70x1", makes the port bad.
  if (count == 0 || digits[count] != '\0') return kErrorBadPort;
  if (port > 65535) return kErrorPortTooLarge;
  if (port == 0) return kErrorBadPort;
  parsed.port = static_cast<uint16_t>(port);
  // A null `url` only validates the text.
  if (url) *url = parsed;
  return 0;
}

size_t PortUrlLength(const char* text) {
  size_t scheme_length = SchemeLength(text);
  if (scheme_length == 0) return 0;
  const char* end = HostEnd(text + scheme_length);
  if (*end == ':') {
    ++end;
    while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
  }
  const char* next = std::strchr(end, ':');
  return next ? static_cast<size_t>(next - text) : std::strlen(text);
}

}  // namespace platform
