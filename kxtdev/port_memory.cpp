#include "kxtdev/port_memory.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/choice_field.h"
#include "console/serial_ports.h"
#include "kxtdev/link_session.h"
#include "platform/file_replace.h"
#include "platform/regular_file.h"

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
// With the name known: "Saved link port NAME is missing; ...", within the
// error box's 74 characters (a long name keeps its end after the cut mark).
constexpr char kMissingAfterName[] = " is missing; choose a port in Setup.";
constexpr int kErrorBoxTextLimit = 74;

// The names file: one line per remembered port, "link PATH" and
// "terminal PATH", each ended by a newline; other lines are ignored. It is
// read only up to kNamesFileLimit bytes, and a name longer than kNameLimit
// or holding a control character is not taken.
constexpr char kNamesSuffix[] = ".ports";
constexpr char kNamesHeader[] = "# kxtdev: serial ports of the setup file of the same name\n";
constexpr std::string_view kLinkKey = "link ";
constexpr std::string_view kTerminalKey = "terminal ";
constexpr size_t kNamesFileLimit = 2048;
constexpr size_t kNameLimit = 255;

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

// A name fit to keep in the names file and to show: not empty, bounded,
// without control characters (a newline would end its line).
bool Showable(std::string_view name) {
  if (name.empty() || name.size() > kNameLimit) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

struct PortNames {
  std::string link;
  std::string terminal;
};

void TakeName(std::string_view line, std::string_view key, std::string& name) {
  if (line.substr(0, key.size()) != key) return;
  const std::string_view value = line.substr(key.size());
  if (Showable(value)) name.assign(value);
}

// The names file beside setup_path, when it is a regular file; names it
// does not hold (or holds unfit) are empty.
PortNames ReadPortNames(const char* setup_path) {
  PortNames names;
  if (setup_path == nullptr || setup_path[0] == '\0') return names;
  std::FILE* file = platform::OpenRegularFile(PortNamesPath(setup_path).c_str());
  if (file == nullptr) return names;
  char text[kNamesFileLimit];
  const size_t size = std::fread(text, 1, sizeof text, file);
  std::fclose(file);
  size_t start = 0;
  while (start < size) {
    const void* newline = std::memchr(text + start, '\n', size - start);
    if (newline == nullptr) break;  // a line cut short does not count
    const size_t end = static_cast<size_t>(static_cast<const char*>(newline) - text);
    const std::string_view line(text + start, end - start);
    start = end + 1;
    TakeName(line, kLinkKey, names.link);
    TakeName(line, kTerminalKey, names.terminal);
  }
  return names;
}

// The name to keep for a remembered port: the device path listed at its
// index when that has its check, else the old file's name when that has it.
std::string NameFor(uint32_t check, uint16_t index, const std::string& old_name) {
  if (check == 0) return {};
  const char* listed = ListedPort(index);
  char path[kNameLimit + 1];
  if (listed != nullptr && PortNameCheck(listed) == check &&
      console::SerialPortPath(listed, path, sizeof path) && Showable(path))
    return path;
  if (!old_name.empty() && PortNameCheck(old_name.c_str()) == check) return old_name;
  return {};
}

// The report of a gone port: named when the names file knows it by the
// record's check (a stale or foreign file never names another port).
void ReportMissing(const Session& session, const char* which, const char* unnamed_text,
                   uint32_t check, const std::string& name) {
  if (name.empty() || PortNameCheck(name.c_str()) != check) {
    ReportError(session, unnamed_text);
    return;
  }
  const std::string before = std::string("Saved ") + which + " port ";
  const int room = kErrorBoxTextLimit - static_cast<int>(before.size()) -
                   static_cast<int>(sizeof kMissingAfterName - 1);
  const std::string text = before + console::FitText(name.c_str(), room) + kMissingAfterName;
  ReportError(session, text.c_str());
}

}  // namespace

std::string PortNamesPath(const char* setup_path) { return std::string(setup_path) + kNamesSuffix; }

bool SavePortNames(const SetupRecord& setup, const char* setup_path) {
  if (setup_path == nullptr || setup_path[0] == '\0' || !Sealed(setup.unused)) return true;
  // A setup written to a device or FIFO has no place beside it for names.
  if (!platform::IsRegularFile(setup_path)) return true;
  const PortNames old_names = ReadPortNames(setup_path);
  const std::string link =
      NameFor(LoadWord(setup.unused + kLinkAt), setup.com_port, old_names.link);
  const std::string terminal =
      NameFor(LoadWord(setup.unused + kTerminalAt), setup.terminal_port, old_names.terminal);
  if (link.empty() && terminal.empty()) return true;
  platform::FileReplacement file;
  if (!file.Open(PortNamesPath(setup_path).c_str())) return false;
  std::string text = kNamesHeader;
  if (!link.empty()) text.append(kLinkKey).append(link).append("\n");
  if (!terminal.empty()) text.append(kTerminalKey).append(terminal).append("\n");
  // A failed write or commit leaves the old names file as it was.
  return file.Write(text.data(), text.size()) && file.Commit();
}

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

void FindRememberedPorts(Session& session, const char* setup_path) {
  SetupRecord& setup = session.setup;
  if (!Sealed(setup.unused)) return;
  const uint32_t link = LoadWord(setup.unused + kLinkAt);
  const uint32_t terminal = LoadWord(setup.unused + kTerminalAt);
  const bool link_gone = !Relocate(link, setup.com_port) && UsesSerialPort(setup);
  const bool terminal_gone = !Relocate(terminal, setup.terminal_port);
  if (!link_gone && !terminal_gone) return;
  const PortNames names = ReadPortNames(setup_path);
  if (link_gone) ReportMissing(session, "link", kLinkPortMissing, link, names.link);
  if (terminal_gone)
    ReportMissing(session, "terminal", kTerminalPortMissing, terminal, names.terminal);
}

}  // namespace kxtdev
