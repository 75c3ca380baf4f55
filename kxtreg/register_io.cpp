#include "kxtreg/register_io.h"

#include <algorithm>

namespace kxtreg {
namespace {

constexpr uint32_t kLinkLimit = 128;
constexpr uint32_t kModbusReadLimit = 125;
constexpr uint32_t kModbusWriteLimit = 123;
// A file-record request carries a sub-request header in its 253-byte data
// unit: 120 records fit both the read and the write.
constexpr uint32_t kFileRecordLimit = 120;

int ReadOnce(const RegisterSpace& space, uint32_t first, uint32_t count, uint16_t* words) {
  if (space.input_3x) return linklib::Read3XRegisters(space.link, space.file, first, count, words);
  if (space.file_6x) return linklib::ReadFileRecords(space.link, space.file, first, count, words);
  return linklib::ReadRegisters(space.link, first, count, words);
}

int WriteOnce(const RegisterSpace& space, uint32_t first, uint32_t count, const uint16_t* words) {
  if (space.file_6x) return linklib::WriteFileRecords(space.link, space.file, first, count, words);
  return linklib::WriteRegisters(space.link, first, count, words);
}

}  // namespace

RegisterSpace SpaceOf(const RunOptions& options) {
  RegisterSpace space;
  space.link = options.link;
  // The link opening gives Modbus links (and only them) 65535 registers.
  space.modbus = options.highest_register > 8192;
  space.input_3x = options.mode_3x && !options.mode_6x;
  space.file_6x = options.mode_6x;
  space.file = static_cast<uint16_t>(options.file_number_6x);
  return space;
}

uint32_t ReadLimit(const RegisterSpace& space) {
  if (space.file_6x) return kFileRecordLimit;
  return space.modbus ? kModbusReadLimit : kLinkLimit;
}

uint32_t WriteLimit(const RegisterSpace& space) {
  if (space.file_6x) return kFileRecordLimit;
  return space.modbus ? kModbusWriteLimit : kLinkLimit;
}

uint32_t HighestRegister(const RegisterSpace& space) {
  // Sy/Max and Gateway devices address registers 1..16384; a Modbus register
  // r travels as the 16-bit address r - 1.
  return space.modbus ? 65536 : 16384;
}

bool ReadRun(const RegisterSpace& space, uint32_t first, uint32_t count, uint16_t* words) {
  uint32_t limit = ReadLimit(space);
  for (uint32_t done = 0; done < count;) {
    uint32_t step = std::min(limit, count - done);
    if (!ReadOnce(space, first + done, step, words + done)) return false;
    done += step;
  }
  return true;
}

bool WriteRun(const RegisterSpace& space, uint32_t first, uint32_t count, const uint16_t* words) {
  uint32_t limit = WriteLimit(space);
  for (uint32_t done = 0; done < count;) {
    uint32_t step = std::min(limit, count - done);
    if (!WriteOnce(space, first + done, step, words + done)) return false;
    done += step;
  }
  return true;
}

}  // namespace kxtreg
