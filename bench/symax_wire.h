// What a Sy/Max block write moves on the wire, for the download benchmarks'
// wire time: the request frame, kxtsim's reply frame and the acknowledgement
// of each (DLE ACK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Bytes of a Sy/Max frame with an empty route and the block check: DLE SOH,
// sequence, DLE STX, the data with every DLE doubled, DLE ETX, check byte.
inline size_t SymaxFrameBytes(const std::vector<uint8_t>& data) {
  size_t n = 3 + 2 + 2 + 1;
  for (uint8_t b : data) n += (b == 0x10) ? 2 : 1;
  return n;
}

inline void PutWord(std::vector<uint8_t>& data, uint16_t word) {
  data.push_back(static_cast<uint8_t>(word >> 8));
  data.push_back(static_cast<uint8_t>(word & 0xFF));
}

// Characters on the wire for writing `count` words from register `first` as
// transaction `transnum`; kxtsim answers a write with 0x80, the transaction
// and the byte address.
inline size_t SymaxBlockWriteCharacters(uint32_t first, const uint16_t* words, int count,
                                        uint8_t transnum) {
  std::vector<uint8_t> request = {0x02, transnum};
  PutWord(request, static_cast<uint16_t>(2 * (first - 1)));
  for (int i = 0; i < count; ++i) PutWord(request, words[i]);
  PutWord(request, 0xFFFF);
  std::vector<uint8_t> reply = {0x80, transnum};
  PutWord(reply, static_cast<uint16_t>(2 * (first - 1)));
  return SymaxFrameBytes(request) + 2 + SymaxFrameBytes(reply) + 2;
}

}  // namespace bench
