// info: what a KXT module says about itself. Registers 8176..8192 in one
// request: the port word, the name (two characters a register, high byte
// first), 8188 the identification marker 0x999x with the Auto Start mask in
// its low four bits, and the status register location of each channel;
// register 1 has bit c-1 set while channel c runs; a channel's status
// register S holds its status word and S+1 its line number.
#include <string>
#include <vector>

#include "kxtreg/commands.h"
#include "link/module_identity.h"

namespace kxtreg {
namespace {

constexpr uint32_t kIdentFirst = linklib::kIdentificationFirst;
// Seventeen registers cover 8176..8192 in one request; at() can only index these.
constexpr uint32_t kIdentCount = 17;  // 8176..8192
constexpr uint32_t kPortWord = 8176;
constexpr uint32_t kNameFirst = 8177;
constexpr uint32_t kNameRegisters = 10;
constexpr uint32_t kMarker = linklib::kIdentificationMarkerRegister;
constexpr uint32_t kStatusLocations = 8189;
constexpr int kChannels = 4;

struct Channel {
  uint32_t status_register = 0;  // 0: none that can be read
  bool running = false;
  uint16_t status = 0;
  uint16_t line = 0;
};

// Holds the raw registers as read and the fields RunInfo decodes from them; both printers work
// from it.
struct ModuleInfo {
  uint16_t ident[kIdentCount] = {};
  uint16_t run_control = 0;
  std::string name;
  bool port_known = false;
  unsigned port = 0;
  unsigned auto_start = 0;
  Channel channels[kChannels];

  uint16_t at(uint32_t reg) const { return ident[reg - kIdentFirst]; }
};

// Each register gives two characters, high byte first, so 0x4142 gives "AB". Trailing blanks and
// NULs of the 20-character field are dropped.
std::string NameOf(const ModuleInfo& info) {
  std::string name;
  for (uint32_t i = 0; i < kNameRegisters; ++i) {
    uint16_t word = info.at(kNameFirst + i);
    name += static_cast<char>(word >> 8);
    name += static_cast<char>(word & 0xFF);
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

std::string Printable(const std::string& text) {
  std::string shown;
  // Plain output replaces every byte outside printable ASCII with '?'; JSON output escapes the
  // name through JsonString instead.
  for (unsigned char c : text) shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return shown;
}

void PrintPlain(const ModuleInfo& info, FILE* out) {
  std::fprintf(out, "module: %s\n", Printable(info.name).c_str());
  if (info.port_known)
    std::fprintf(out, "port: %u\n", info.port);
  else
    std::fprintf(out, "port: not reported\n");
  std::string mask;
  for (int c = 1; c <= kChannels; ++c)
    if (info.auto_start & (1u << (c - 1))) mask += (mask.empty() ? "" : " ") + std::to_string(c);
  std::fprintf(out, "auto start: %s\n", mask.empty() ? "none" : mask.c_str());
  for (int c = 1; c <= kChannels; ++c) {
    const Channel& channel = info.channels[c - 1];
    std::fprintf(out, "channel %d: %s", c, channel.running ? "running" : "halted");
    if (channel.status_register)
      std::fprintf(out, ", status register %u = 0x%04X, line %u\n", channel.status_register,
                   channel.status, channel.line);
    else
      std::fprintf(out, ", status register %u not readable\n", info.at(kStatusLocations + c - 1));
  }
}

void PrintJson(const ModuleInfo& info, FILE* out) {
  std::fprintf(out,
               "{\"identified\": true, \"name\": %s, \"port\": ", JsonString(info.name).c_str());
  if (info.port_known)
    std::fprintf(out, "%u", info.port);
  else
    std::fprintf(out, "null");
  std::fprintf(out, ", \"auto_start\": [");
  bool first = true;
  for (int c = 1; c <= kChannels; ++c) {
    if (!(info.auto_start & (1u << (c - 1)))) continue;
    std::fprintf(out, "%s%d", first ? "" : ", ", c);
    first = false;
  }
  std::fprintf(out, "], \"channels\": [");
  for (int c = 1; c <= kChannels; ++c) {
    const Channel& channel = info.channels[c - 1];
    std::fprintf(out,
                 "%s{\"channel\": %d, \"running\": %s, \"status_register\": ", c > 1 ? ", " : "", c,
                 channel.running ? "true" : "false");
    if (channel.status_register)
      std::fprintf(out, "%u, \"status\": %u, \"line\": %u}", channel.status_register,
                   channel.status, channel.line);
    else
      std::fprintf(out, "null}");
  }
  // The raw registers follow the decoded fields: register 1, the 17 identification registers, then
  // the status and line registers of each channel that was read.
  std::fprintf(out, "], \"registers\": [{\"register\": 1, \"value\": %u}", info.run_control);
  for (uint32_t i = 0; i < kIdentCount; ++i)
    std::fprintf(out, ", {\"register\": %u, \"value\": %u}", kIdentFirst + i, info.ident[i]);
  for (const Channel& channel : info.channels)
    if (channel.status_register)
      std::fprintf(out, ", {\"register\": %u, \"value\": %u}, {\"register\": %u, \"value\": %u}",
                   channel.status_register, channel.status, channel.status_register + 1,
                   channel.line);
  std::fprintf(out, "]}\n");
}

}  // namespace

int RunInfo(const RunOptions& options, const RegisterSpace& space, FILE* out, FILE* err) {
  ModuleInfo info;
  if (!ReadRun(space, kIdentFirst, kIdentCount, info.ident))
    return ReportLinkFailure(options, out, err);
  uint16_t marker = info.at(kMarker);
  // A device without the marker is reported as not identified, with status 0: the read worked,
  // only the answer is negative.
  if (!linklib::IsIdentificationMarker(marker)) {
    if (options.json)
      std::fprintf(out,
                   "{\"identified\": false, \"registers\": [{\"register\": %u, \"value\": %u}]}\n",
                   kMarker, marker);
    else
      std::fprintf(out, "device did not identify itself (register %u reads 0x%04X)\n", kMarker,
                   marker);
    return kExitDone;
  }
  info.name = NameOf(info);
  uint16_t port_word = info.at(kPortWord);
  // Bit 15 of the port word says whether a port number is present; the port is its low byte.
  info.port_known = (port_word & 0x8000) != 0;
  info.port = port_word & 0xFF;
  info.auto_start = marker & 0x000F;
  // Register 1 needs its own request because it lies outside the identification block.
  if (!ReadRun(space, 1, 1, &info.run_control)) return ReportLinkFailure(options, out, err);
  uint32_t highest = HighestRegister(space);
  for (int c = 1; c <= kChannels; ++c) {
    Channel& channel = info.channels[c - 1];
    channel.running = (info.run_control & (1u << (c - 1))) != 0;
    uint32_t location = info.at(kStatusLocations + c - 1);
    // A location of 0, or one whose line register S+1 lies beyond the link's last register, is not
    // read and leaves status_register at 0.
    if (location < 1 || location + 1 > highest) continue;
    uint16_t words[2] = {};
    // Any failed channel read ends the whole info with status 1, and none of the decoded output is
    // printed.
    if (!ReadRun(space, location, 2, words)) return ReportLinkFailure(options, out, err);
    channel.status_register = location;
    channel.status = words[0];
    channel.line = words[1];
  }
  if (options.json)
    PrintJson(info, out);
  else
    PrintPlain(info, out);
  return kExitDone;
}

}  // namespace kxtreg
