// The link part of a register program's command line (quillet and kxtreg):
// the address, the route, the link switches and the register kind, and the
// opening of the link that they name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "link/link.h"

namespace cli {

// The address holds a Linux path (a serial device) or a host name of up to
// 4095 characters; a longer one is refused, never cut into another name.
constexpr size_t kLinkAddressLimit = 4096;
constexpr size_t kRouteTextLimit = 84;     // 83 characters and the terminator
constexpr size_t kLinkSettingsLimit = 41;  // 40 characters and the terminator

enum class ModbusMode { None, Ascii, Rtu };

struct LinkOptions {
  char address[kLinkAddressLimit] = {};
  char route_text[kRouteTextLimit] = {};
  linklib::Route route;
  char port_settings[kLinkSettingsLimit] = {};
  bool port_settings_given = false;  // -M seen
  bool gateway = false;
  bool net_to_net = false;
  bool priority = false;
  bool crc = false;
  ModbusMode modbus_mode = ModbusMode::None;
  bool mode_3x = false;
  bool mode_6x = false;
  int32_t file_number_6x = 0;
  uint32_t tcp_port = 502;
  int32_t synet_speed = 62;
  int32_t synet_size = 100;
  uint32_t highest_register = 8192;
  linklib::LinkHandle* link = nullptr;
};

// Takes one link switch: `letter` is the upper-cased character after "-" or
// "/", `value` the rest of the argument. G, N, P, C, A, B, 3, 6, M and D;
// false (nothing changed) for any other letter.
bool TakeLinkSwitch(int letter, const char* value, LinkOptions& options);

// Parses the route text into the route: runs of digits are drops, blanks and
// commas separate them. False after "Illegal character ..." or "Too many
// drops ..." was printed on `out`.
bool ParseRouteText(FILE* out, LinkOptions& options);

// Chooses the link kind from the address (upper-cased unless it is a device
// path), opens the link and applies the port settings; sets `link` and
// `highest_register`. `program` is the name the "Use MODE" notice gives
// (QUILLET). False after a message was printed on `out` (a link already open
// stays open).
bool OpenLinkFromAddress(LinkOptions& options, const char* program, FILE* out);

}  // namespace cli
