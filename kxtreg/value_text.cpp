/*
 * Converts between register words and the text kxtreg prints and accepts. FormatValue turns one
 * register, or a pair joined by PairToWord32, into decimal, hexadecimal or float text, quoting hex
 * for JSON. ParseValue goes the other way, through ParseInteger or strtof, and splits 32-bit
 * results with Word32ToPair. Both pair helpers read the same swap flag, so words written under one
 * ValueFormat come back in the same order. ParseCount reuses ParseInteger for register numbers and
 * counts.
 */
#include "kxtreg/value_text.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxtreg {
namespace {

// Without swap words[0] is the high half: {0x1234, 0x5678} gives 0x12345678, and with swap
// 0x56781234.
uint32_t PairToWord32(const uint16_t* words, bool swap) {
  uint32_t high = swap ? words[1] : words[0];
  uint32_t low = swap ? words[0] : words[1];
  return high << 16 | low;
}

// The inverse of PairToWord32 under the same flag: 0x12345678 becomes {0x1234, 0x5678}, or
// {0x5678, 0x1234} when swapped.
void Word32ToPair(uint32_t value, bool swap, uint16_t* words) {
  uint16_t high = static_cast<uint16_t>(value >> 16);
  uint16_t low = static_cast<uint16_t>(value & 0xFFFF);
  words[0] = swap ? low : high;
  words[1] = swap ? high : low;
}

// A whole text as an integer: optional sign, then decimal digits or 0x and
// hexadecimal digits. False for anything else or beyond 64 bits.
bool ParseInteger(const char* text, int64_t& value) {
  const char* p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  // Checking the first character here rejects what strtoull would let through, such as leading
  // space or a second sign, and a bare 0x with nothing after it.
  if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
  // Hex letters pass the first test, so decimal text needs this second one: "12" passes, "a2" does
  // not.
  if (base == 10 && !std::isdigit(static_cast<unsigned char>(*p))) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long magnitude = std::strtoull(p, &end, base);
  // The 2^62 cap keeps the negation below within int64_t; trailing characters or overflow in
  // strtoull also fail.
  if (errno != 0 || *end != '\0' || magnitude > (1ULL << 62)) return false;
  // Example: "-0x10" gives magnitude 16 and value -16.
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace

// Fills a 64-byte buffer, ample for every format here; words must hold two entries for the 32-bit
// types.
std::string FormatValue(const uint16_t* words, const ValueFormat& format, bool json) {
  char text[64];
  const char* quote = json ? "\"" : "";
  switch (format.type) {
    case ValueType::U16:
      // JSON has no hexadecimal numbers, so hex text is quoted there; decimal text never is.
      if (format.hex)
        std::snprintf(text, sizeof text, "%s0x%04X%s", quote, words[0], quote);
      else if (format.is_signed)
        std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(words[0]));
      else
        std::snprintf(text, sizeof text, "%u", words[0]);
      break;
    case ValueType::U32:
    case ValueType::S32: {
      uint32_t value = PairToWord32(words, format.swap);
      if (format.hex)
        std::snprintf(text, sizeof text, "%s0x%08" PRIX32 "%s", quote, value, quote);
      else if (format.type == ValueType::S32)
        std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(value));
      else
        std::snprintf(text, sizeof text, "%" PRIu32, value);
      break;
    }
    case ValueType::F32: {
      uint32_t bits = PairToWord32(words, format.swap);
      if (format.hex) {
        std::snprintf(text, sizeof text, "%s0x%08" PRIX32 "%s", quote, bits, quote);
        break;
      }
      float value = 0;
      // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
      std::memcpy(&value, &bits, sizeof value);
      // JSON cannot spell infinity or NaN, so they become null; otherwise %.9g prints enough
      // digits to give back the same float.
      if (json && !std::isfinite(value))
        std::snprintf(text, sizeof text, "null");
      else
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
      break;
    }
  }
  return text;
}

bool ParseValue(const char* text, const ValueFormat& format, uint16_t* words, std::string& why) {
  if (format.type == ValueType::F32) {
    errno = 0;
    char* end = nullptr;
    float value = std::strtof(text, &end);
    // Rejects empty text, trailing characters, out-of-range values and inf or nan, so only a
    // finite float reaches the registers.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
      why = "is not a 32-bit float";
      return false;
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Word32ToPair(bits, format.swap, words);
    return true;
  }
  int64_t value = 0;
  if (!ParseInteger(text, value)) {
    why = "is not a number";
    return false;
  }
  if (format.type == ValueType::U16) {
    // Negatives are stored as two's complement: -1 becomes 0xFFFF, the same word as 65535.
    if (value < -32768 || value > 65535) {
      why = "does not fit in 16 bits";
      return false;
    }
    words[0] = static_cast<uint16_t>(value);
    return true;
  }
  if (value < -2147483648LL || value > 4294967295LL) {
    why = "does not fit in 32 bits";
    return false;
  }
  // The conversion wraps negatives modulo 2^32, so -1 fills both registers with 0xFFFF.
  Word32ToPair(static_cast<uint32_t>(value), format.swap, words);
  return true;
}

bool ParseCount(const char* text, uint64_t highest, uint64_t& value) {
  // ParseInteger accepts a sign, so one is refused here first; after that 0 up to highest passes.
  if (*text == '-' || *text == '+') return false;
  int64_t parsed = 0;
  if (!ParseInteger(text, parsed) || parsed < 0 || static_cast<uint64_t>(parsed) > highest)
    return false;
  value = static_cast<uint64_t>(parsed);
  return true;
}

}  // namespace kxtreg
