// What kxtreg's command line asks for: the link (shared with quillet), one
// command with its registers or values, and how the results are shown.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/link_options.h"

namespace kxtreg {

enum class Command { None, Read, Write, Info, Watch };

// How a value is shown and typed: one register, or a pair of registers as
// one 32-bit value (first register the high word unless swapped).
enum class ValueType { U16, U32, S32, F32 };

struct ValueFormat {
  ValueType type = ValueType::U16;
  bool hex = false;        // -x: 0x and four (or eight) hex digits
  bool is_signed = false;  // --signed: 16-bit values as signed
  bool swap = false;       // --swap: low word first in a pair
};

struct RunOptions : cli::LinkOptions {
  Command command = Command::None;
  uint32_t first = 0;           // REG
  uint32_t count = 1;           // COUNT: values (pairs for the 32-bit types)
  std::vector<uint16_t> words;  // write: the registers' new contents
  ValueFormat format;
  bool json = false;
  bool verify = false;
  uint32_t interval_ms = 1000;
  uint64_t rounds = 0;      // watch: 0 until interrupted
  uint32_t timeout_ms = 0;  // 0: the link's own reply time-out
};

// Registers one value takes.
inline uint32_t RegistersPerValue(const ValueFormat& format) {
  return format.type == ValueType::U16 ? 1 : 2;
}

}  // namespace kxtreg
