#include "kxtdev/port_memory.h"

#include "console/serial_ports.h"
#include "kxtdev/link_session.h"

namespace kxtdev {
namespace {

using console::kSerialPortSlots;
using console::SerialPortNames;

// The layout in SetupRecord::unused: a mark, the link port's check and the
// terminal port's check (little-endian), and a check of those nine bytes,
// so that bytes another program left there are not taken for checks.
constexpr unsigned char kMark = 'P';
constexpr int kLinkAt = 1;
constexpr int kTerminalAt = 5;
constexpr int kSealAt = 9;
constexpr int kSealed = 9;  // bytes the seal covers

constexpr char kLinkPortMissing[] = "Saved link port is missing; choose a port in Setup.";
constexpr char kTerminalPortMissing[] = "Saved terminal port is missing; choose a port in Setup.";

uint32_t Fnv1a(const unsigned char* bytes, int count) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

uint32_t LoadWord(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void StoreWord(unsigned char* at, uint32_t word) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(word >> (8 * i));
}

uint16_t Seal(const unsigned char* unused) {
  const uint32_t hash = Fnv1a(unused, kSealed);
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

bool Sealed(const unsigned char* unused) {
  return unused[0] == kMark && (unused[kSealAt] | unused[kSealAt + 1] << 8) == Seal(unused);
}

// The listed name at index, or null when the index has no entry.
const char* ListedPort(uint16_t index) {
  for (int i = 0; i <= index; ++i)
    if (i >= kSerialPortSlots - 1 || SerialPortNames[i] == nullptr) return nullptr;
  return SerialPortNames[index];
}

// The check of the port at index; 0 when it has no entry.
uint32_t CheckAt(uint16_t index) {
  const char* name = ListedPort(index);
  return name != nullptr ? PortNameCheck(name) : 0;
}

// Where the port with this check stands now; -1 when it is gone.
int FindPort(uint32_t check) {
  for (int i = 0; i < kSerialPortSlots - 1 && SerialPortNames[i] != nullptr; ++i)
    if (PortNameCheck(SerialPortNames[i]) == check) return i;
  return -1;
}

bool UsesSerialPort(const SetupRecord& setup) {
  return setup.connection_type >= kConnectionSymax &&
         setup.connection_type <= kConnectionModbusAscii;
}

// One remembered port: true when it was found or not remembered; false (and
// the index set to no port) when it is gone.
bool Relocate(uint32_t check, uint16_t& index) {
  if (check == 0) return true;
  const int found = FindPort(check);
  if (found < 0) {
    index = kNoPortIndex;
    return false;
  }
  index = static_cast<uint16_t>(found);
  return true;
}

}  // namespace

uint32_t PortNameCheck(const char* name) {
  // The device path, so that "ttyUSB0" and "/dev/ttyUSB0" are one port.
  char path[256];
  const char* text = console::SerialPortPath(name, path, sizeof path) ? path : name;
  int length = 0;
  while (text[length] != '\0') ++length;
  const uint32_t check = Fnv1a(reinterpret_cast<const unsigned char*>(text), length);
  return check != 0 ? check : 1;
}

void RememberPorts(SetupRecord& setup) {
  unsigned char* unused = setup.unused;
  const bool sealed = Sealed(unused);
  uint32_t link = CheckAt(setup.com_port);
  uint32_t terminal = CheckAt(setup.terminal_port);
  if (link == 0 && sealed) link = LoadWord(unused + kLinkAt);
  if (terminal == 0 && sealed) terminal = LoadWord(unused + kTerminalAt);
  if (link == 0 && terminal == 0 && !sealed) return;  // nothing to remember
  unused[0] = kMark;
  StoreWord(unused + kLinkAt, link);
  StoreWord(unused + kTerminalAt, terminal);
  const uint16_t seal = Seal(unused);
  unused[kSealAt] = static_cast<unsigned char>(seal & 0xFF);
  unused[kSealAt + 1] = static_cast<unsigned char>(seal >> 8);
}

void FindRememberedPorts(Session& session) {
  SetupRecord& setup = session.setup;
  if (!Sealed(setup.unused)) return;
  if (!Relocate(LoadWord(setup.unused + kLinkAt), setup.com_port) && UsesSerialPort(setup))
    ReportError(session, kLinkPortMissing);
  if (!Relocate(LoadWord(setup.unused + kTerminalAt), setup.terminal_port))
    ReportError(session, kTerminalPortMissing);
}

}  // namespace kxtdev
