// Where a KXT module tells what it is: registers 8176..8188 (port word, a
// 20-character name two characters a register, high byte first, and the
// identification marker 0x999x, whose low four bits are the Auto Start mask).
#pragma once

#include <cstdint>

namespace linklib {

constexpr uint32_t kIdentificationFirst = 8176;
constexpr uint32_t kIdentificationCount = 13;  // 8176..8188
constexpr uint32_t kIdentificationMarkerRegister = 8188;

// True for a marker register that says "KXT module", whatever its Auto Start mask.
constexpr bool IsIdentificationMarker(uint16_t word) { return (word & 0xFFF0) == 0x9990; }

}  // namespace linklib
