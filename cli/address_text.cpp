/*
 * Sorts a command-line address into a device path, a COM port or other text, and takes apart the
 * forms that carry extra parts. ClassifyAddress upper-cases non-path text in place, so the later
 * checks see upper-case letters. TakeComPortSettings and SplitHostAndPort cut the caller's buffer
 * with a written null, leaving only the device or host part.
 */
#include "cli/address_text.h"

#include <cctype>
#include <cstring>

#include "platform/port_url.h"

namespace cli {
namespace {

// 253 characters is the longest a DNS name may be in text form; a longer dotless name is refused.
constexpr size_t kHostNameLimit = 253;

// Letters, digits and "-", not beginning with "-", at least one letter.
bool IsDotlessHostName(const char* name, size_t length) {
  if (length == 0 || length > kHostNameLimit || name[0] == '-') return false;
  bool letter = false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isalpha(c))
      letter = true;
    else if (!std::isdigit(c) && c != '-')
      return false;
  }
  return letter;
}

// Hexadecimal digits, ":" and "." between brackets.
bool IsBracketedIpv6(const char* text, size_t length) {
  if (length < 4 || text[0] != '[' || text[length - 1] != ']') return false;
  for (size_t i = 1; i + 1 < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c) && c != ':' && c != '.') return false;
  }
  return true;
}

}  // namespace

AddressForm ClassifyAddress(char* address) {
  if (std::strchr(address, '/')) return AddressForm::DevicePath;
  for (char* p = address; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  // With address[3] not null, address[4] is still inside the string: COM1: passes, while COM10:
  // fails because its fifth character is '0'.
  if (std::strncmp(address, "COM", 3) == 0 && address[3] != '\0' && address[4] == ':')
    return AddressForm::ComPort;
  return AddressForm::Other;
}

void TakeComPortSettings(char* address, bool settings_given, char* settings, size_t size,
                         FILE* out) {
  // Assumes the ComPort form, so the five characters of "COMn:" are present; anything past them is
  // the settings text.
  char* text = address + 5;
  if (!*text) return;
  if (settings_given) {
    // %5.5s prints just "COMn:" from an address that still holds its settings.
    std::fprintf(out, "\nWhen using -M, don't provide setup information after %5.5s\n", address);
    std::fprintf(out, "  Using settings: %s\n\n", text);
  }
  std::snprintf(settings, size, "%s", text);
  *text = '\0';
}

bool CheckPortUrl(const char* address, FILE* out) {
  if (!platform::IsPortUrl(address)) return true;
  int error = platform::ParsePortUrl(address, nullptr);
  if (error == 0) return true;
  std::fprintf(out, "Bad port address \"%s\": %s\n", address, platform::DescribeError(error));
  return false;
}

bool IsNetworkAddress(const char* address) {
  // Any dot makes the text a network address without checking the rest, so no dotted text is ever
  // refused here.
  if (std::strchr(address, '.')) return true;  // as always
  const char* host_end = address;
  if (address[0] == '[') {
    const char* close = std::strchr(address, ']');
    if (!close) return false;
    host_end = close + 1;
    if (!IsBracketedIpv6(address, static_cast<size_t>(host_end - address))) return false;
  } else {
    host_end = address + std::strcspn(address, ":");
    if (!IsDotlessHostName(address, static_cast<size_t>(host_end - address))) return false;
  }
  if (*host_end == '\0') return true;
  // A colon with nothing after it, or any character other than a colon right after a bracketed
  // host, is refused.
  if (*host_end != ':' || host_end[1] == '\0') return false;
  for (const char* p = host_end + 1; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

bool SplitHostAndPort(char* address, uint32_t& port) {
  char* host_end = address;
  if (address[0] == '[') {
    char* close = std::strchr(address, ']');
    if (close) host_end = close + 1;
  }
  char* colon = std::strchr(host_end, ':');
  if (!colon) return port <= 0xFFFF;
  uint64_t value = 0;
  for (const char* p = colon + 1; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (value <= 0xFFFFFFFF) value = value * 10 + static_cast<uint64_t>(*p - '0');
  port = value > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(value);
  *colon = '\0';
  return port <= 0xFFFF;
}

}  // namespace cli
