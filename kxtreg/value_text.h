// Values as kxtreg shows and reads them: decimal, 0x hexadecimal, signed
// 16-bit, and register pairs as 32-bit integers or floats.
#pragma once

#include <cstdint>
#include <string>

#include "kxtreg/run_options.h"

namespace kxtreg {

// The value that starts at `words` (one register, or a pair) as text; for
// JSON a hexadecimal value is quoted and a float that is not finite is null.
std::string FormatValue(const uint16_t* words, const ValueFormat& format, bool json);

// Reads one typed value into `words` (one or two registers). False with a
// reason in `why` when the text is no number or does not fit the type: a
// 16-bit value is -32768..65535, decimal or 0x hexadecimal.
bool ParseValue(const char* text, const ValueFormat& format, uint16_t* words, std::string& why);

// A register number or count: decimal or 0x hexadecimal, 1..4294967295.
bool ParseCount(const char* text, uint64_t highest, uint64_t& value);

}  // namespace kxtreg
