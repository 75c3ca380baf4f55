/*
 * Answers one Modbus request PDU against the module model and returns the reply PDU.
 * ServeModbusPdu picks a handler by function code: holding or input register reads, single and
 * multiple register writes, and file-record reads and writes. Each handler checks the request's
 * length and counts, calls the model, and maps a refused Access to an exception PDU through
 * ExceptionFor. An optional description receives a one-line summary for the request log; an empty
 * reply means the request was empty.
 */
#include "kxtsim/modbus_pdu.h"

#include <cstdio>

namespace kxtsim {
namespace {

constexpr uint8_t kReadHolding = 0x03;
constexpr uint8_t kReadInput = 0x04;
constexpr uint8_t kWriteSingle = 0x06;
constexpr uint8_t kWriteMultiple = 0x10;
constexpr uint8_t kReadFileRecord = 0x14;
constexpr uint8_t kWriteFileRecord = 0x15;
// The reference type a file-record request must carry to reach the model's file records.
constexpr uint8_t kReferenceType = 6;
// Reference type 3 reads the input registers as file records; the record
// number is the register number.
constexpr uint8_t kInputReferenceType = 3;
// Each sub-request header: reference type, then file number, record number and record count as
// big-endian words.
constexpr size_t kSubRequestBytes = 7;

// Big-endian, as Modbus sends words: bytes 0x01 0x02 read as 0x0102.
uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// The format takes three unsigned values; callers with two leave c at 0. A null description skips
// formatting.
void Describe(std::string* description, const char* format, unsigned a, unsigned b,
              unsigned c = 0) {
  if (description == nullptr) return;
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c);
  *description = text;
}

// Only IllegalValue maps to the data-value exception; every other refusal is reported as an
// illegal address.
uint8_t ExceptionFor(Access access) {
  return access == Access::IllegalValue ? kExceptionIllegalDataValue : kExceptionIllegalDataAddress;
}

std::vector<uint8_t> ReadRegisters(ModuleModel& model, const uint8_t* request, size_t length,
                                   std::string* description) {
  uint8_t function = request[0];
  // Function byte, start address and count make exactly 5 bytes.
  if (length != 5) return ModbusException(function, kExceptionIllegalDataValue);
  // The wire carries 0-based addresses and the model counts registers from 1, so address 0 is
  // register 1.
  uint32_t first = Word(request + 1) + 1u;
  uint32_t count = Word(request + 3);
  Describe(description, function == kReadHolding ? "read holding %u x%u" : "read input %u x%u",
           first, count);
  // Checked before the stack buffer below, which holds kMaxModbusRegisters words, is filled.
  if (count == 0 || count > kMaxModbusRegisters) {
    return ModbusException(function, kExceptionIllegalDataValue);
  }
  uint16_t words[kMaxModbusRegisters];
  Access access = model.ReadRegisters(first, count, words);
  if (access != Access::Ok) return ModbusException(function, ExceptionFor(access));
  // The byte count keeps its low byte only; for 3 registers the reply is the function, 6, then six
  // data bytes.
  std::vector<uint8_t> reply{function, static_cast<uint8_t>((2 * count) & 0xFF)};
  for (uint32_t i = 0; i < count; ++i) PutWord(reply, words[i]);
  return reply;
}

std::vector<uint8_t> WriteRegisters(ModuleModel& model, const uint8_t* request, size_t length,
                                    std::string* description) {
  // Six bytes reach the byte-count field; the full length is checked once the count is known.
  if (length < 6) return ModbusException(kWriteMultiple, kExceptionIllegalDataValue);
  uint32_t first = Word(request + 1) + 1u;
  uint32_t count = Word(request + 3);
  Describe(description, "write %u x%u", first, count);
  // The byte count must be twice the count and the PDU must end right after that data: 2 registers
  // need byte count 4 and length 10.
  if (count == 0 || count > kMaxModbusRegisters || request[5] != ((2 * count) & 0xFF) ||
      length != 6 + 2 * count) {
    return ModbusException(kWriteMultiple, kExceptionIllegalDataValue);
  }
  uint16_t words[kMaxModbusRegisters];
  for (uint32_t i = 0; i < count; ++i) words[i] = Word(request + 6 + 2 * i);
  Access access = model.WriteRegisters(first, count, words);
  if (access != Access::Ok) return ModbusException(kWriteMultiple, ExceptionFor(access));
  // The reply echoes the function, address and count.
  return std::vector<uint8_t>(request, request + 5);
}

// Function 6: one register, the value in the request; the reply echoes it.
std::vector<uint8_t> WriteSingleRegister(ModuleModel& model, const uint8_t* request, size_t length,
                                         std::string* description) {
  // Function, address and value: exactly 5 bytes.
  if (length != 5) return ModbusException(kWriteSingle, kExceptionIllegalDataValue);
  uint32_t reg = Word(request + 1) + 1u;
  uint16_t value = Word(request + 3);
  Describe(description, "write single %u = %u", reg, value);
  Access access = model.WriteRegisters(reg, 1, &value);
  if (access != Access::Ok) return ModbusException(kWriteSingle, ExceptionFor(access));
  return std::vector<uint8_t>(request, request + 5);
}

// One sub-request of a file-record read: reference type, file, record, count.
Access ReadRecords(ModuleModel& model, const uint8_t* sub, uint16_t* words, uint32_t& count) {
  uint8_t type = sub[0];
  uint16_t file = Word(sub + 1);
  uint32_t record = Word(sub + 3);
  count = Word(sub + 5);
  // Zero or too many records is a value error before the reference type is looked at.
  if (count == 0 || count > kMaxModbusRegisters) return Access::IllegalValue;
  if (type == kReferenceType) return model.ReadFileRecords(file, record, count, words);
  // The record number passes unchanged as the register number.
  if (type == kInputReferenceType) return model.ReadRegisters(record, count, words);
  // Any other reference type is an address error.
  return Access::IllegalAddress;
}

std::vector<uint8_t> ReadFileRecord(ModuleModel& model, const uint8_t* request, size_t length,
                                    std::string* description) {
  if (length < 2) return ModbusException(kReadFileRecord, kExceptionIllegalDataValue);
  size_t data_length = request[1];
  // The data must be whole 7-byte sub-requests filling the PDU exactly: two sub-requests give data
  // length 14 and PDU length 16.
  if (data_length == 0 || data_length % kSubRequestBytes != 0 || length != 2 + data_length) {
    return ModbusException(kReadFileRecord, kExceptionIllegalDataValue);
  }
  // Only the first sub-request is described.
  Describe(description, "read file records type %u file %u record %u", request[2],
           Word(request + 3), Word(request + 5));
  // Byte 1 is a placeholder, filled once every sub-response is in.
  std::vector<uint8_t> reply{kReadFileRecord, 0};
  for (size_t at = 2; at < length; at += kSubRequestBytes) {
    uint16_t words[kMaxModbusRegisters];
    uint32_t count = 0;
    Access access = ReadRecords(model, request + at, words, count);
    // One failing sub-request discards the sub-responses already built and answers with a single
    // exception.
    if (access != Access::Ok) return ModbusException(kReadFileRecord, ExceptionFor(access));
    // A reply longer than a length byte can say carries the low byte, as
    // the module has always done for the largest requests.
    reply.push_back(static_cast<uint8_t>((2 * count + 1) & 0xFF));
    // Each sub-response is a length byte counting itself plus the data, the echoed reference type,
    // then the words.
    reply.push_back(request[at]);
    for (uint32_t i = 0; i < count; ++i) PutWord(reply, words[i]);
  }
  // Example: one sub-request for 3 records gives sub-response length 7 and a 10-byte reply, so
  // byte 1 becomes 8.
  reply[1] = static_cast<uint8_t>((reply.size() - 2) & 0xFF);
  return reply;
}

std::vector<uint8_t> WriteFileRecord(ModuleModel& model, const uint8_t* request, size_t length,
                                     std::string* description) {
  // At least the function, the length byte and one sub-request header.
  if (length < 2 + kSubRequestBytes) {
    return ModbusException(kWriteFileRecord, kExceptionIllegalDataValue);
  }
  Describe(description, "write file records type %u file %u record %u", request[2],
           Word(request + 3), Word(request + 5));
  // Walk the sub-requests first: nothing is stored unless all are sound.
  struct Sub {
    uint16_t file;
    uint32_t record;
    uint32_t count;
    const uint8_t* words;
  };
  std::vector<Sub> subs;
  size_t at = 2;
  while (at < length) {
    if (length - at < kSubRequestBytes) {
      return ModbusException(kWriteFileRecord, kExceptionIllegalDataValue);
    }
    const uint8_t* sub = request + at;
    uint32_t count = Word(sub + 5);
    // The data must fit in what remains: count 2 needs 4 bytes after its 7-byte header.
    if (count == 0 || count > kMaxModbusRegisters || length - at - kSubRequestBytes < 2 * count) {
      return ModbusException(kWriteFileRecord, kExceptionIllegalDataValue);
    }
    // Only reference type 6 can be written; input registers cannot.
    if (sub[0] != kReferenceType) {
      return ModbusException(kWriteFileRecord, kExceptionIllegalDataAddress);
    }
    subs.push_back({Word(sub + 1), Word(sub + 3), count, sub + kSubRequestBytes});
    // Steps over header and data to the next sub-request; the walk ends exactly at length or fails
    // a check above.
    at += kSubRequestBytes + 2 * count;
  }
  // The length byte holds the low byte of the data length (it may exceed 255
  // for the largest requests).
  if (request[1] != ((length - 2) & 0xFF)) {
    return ModbusException(kWriteFileRecord, kExceptionIllegalDataValue);
  }
  for (const Sub& sub : subs) {
    // Every range must end within kFileRecordsPerBank records, checked for all before any write so
    // a bad sub-request stores nothing.
    if (sub.record + sub.count > kFileRecordsPerBank) {
      return ModbusException(kWriteFileRecord, kExceptionIllegalDataAddress);
    }
  }
  for (const Sub& sub : subs) {
    uint16_t words[kMaxModbusRegisters];
    // Data words are decoded from the request just before each sub-request is written.
    for (uint32_t i = 0; i < sub.count; ++i) words[i] = Word(sub.words + 2 * i);
    model.WriteFileRecords(sub.file, sub.record, sub.count, words);
  }
  // A successful write is answered by echoing the whole request.
  return std::vector<uint8_t>(request, request + length);
}

}  // namespace

std::vector<uint8_t> ModbusException(uint8_t function, uint8_t code) {
  // The top bit of the function code marks an exception: function 3 with code 2 gives 0x83 0x02.
  return {static_cast<uint8_t>(function | 0x80), code};
}

std::vector<uint8_t> ServeModbusPdu(ModuleModel& model, const uint8_t* request, size_t length,
                                    std::string* description) {
  // An empty PDU gets an empty reply.
  if (length == 0) return {};
  uint8_t function = request[0];
  switch (function) {
    case kReadHolding:
    case kReadInput:
      return ReadRegisters(model, request, length, description);
    case kWriteSingle:
      return WriteSingleRegister(model, request, length, description);
    case kWriteMultiple:
      return WriteRegisters(model, request, length, description);
    case kReadFileRecord:
      return ReadFileRecord(model, request, length, description);
    case kWriteFileRecord:
      return WriteFileRecord(model, request, length, description);
    default:
      Describe(description, "function %u (not served)", function, 0);
      // Any other function gets the illegal-function exception and a description naming its code.
      return ModbusException(function, kExceptionIllegalFunction);
  }
}

}  // namespace kxtsim
