// Runs of registers of any length, split into the requests that the link's
// protocol allows: at most 128 registers a request, and on Modbus links at
// most 125 a read and 123 a write (the limits every Modbus device enforces).
#pragma once

#include <cstdint>

#include "kxtreg/run_options.h"
#include "link/link.h"

namespace kxtreg {

// Which registers a run addresses: holding registers, 3X input registers
// (-3; read only) or the 6X file records of one file (-6).
struct RegisterSpace {
  linklib::LinkHandle* link = nullptr;
  bool modbus = false;
  bool input_3x = false;
  bool file_6x = false;
  uint16_t file = 0;
};

RegisterSpace SpaceOf(const RunOptions& options);

// The most registers one read and one write request may carry.
uint32_t ReadLimit(const RegisterSpace& space);
uint32_t WriteLimit(const RegisterSpace& space);

// The highest register number a run may reach on this link.
uint32_t HighestRegister(const RegisterSpace& space);

// Reads `count` registers from `first` into `words`, request after request;
// false at the first failed request (the link's message stands).
bool ReadRun(const RegisterSpace& space, uint32_t first, uint32_t count, uint16_t* words);
bool WriteRun(const RegisterSpace& space, uint32_t first, uint32_t count, const uint16_t* words);

}  // namespace kxtreg
