/*
 * Applies command-line link switches to a LinkOptions, and turns its route text into a list of
 * drops. TakeLinkSwitch sets a flag, a mode or a number for each switch letter. ParseRouteText
 * reads options.route_text, appends each number it finds to options.route, and prints a message on
 * out for bad input.
 */
#include "cli/link_options.h"

#include <cctype>

#include "cli/argument_text.h"

namespace cli {

// Returns true only for a letter it handles. Both '3' and '6' store their number in
// file_number_6x, so the later of the two switches decides it.
bool TakeLinkSwitch(int letter, const char* value, LinkOptions& options) {
  switch (letter) {
    case 'G':
      options.gateway = true;
      return true;
    case 'N':
      options.net_to_net = true;
      return true;
    case 'P':
      options.priority = true;
      return true;
    case 'C':
      options.crc = true;
      return true;
    case 'A':
      options.modbus_mode = ModbusMode::Ascii;
      return true;
    case 'B':
      options.modbus_mode = ModbusMode::Rtu;
      return true;
    case '3':
      options.mode_3x = true;
      options.file_number_6x = LeadingDecimal(value);
      return true;
    case '6':
      options.mode_6x = true;
      options.file_number_6x = LeadingDecimal(value);
      return true;
    case 'M':
      // The -M text is kept whole (up to the limit) for the port settings, and its leading number
      // is also taken as synet_speed.
      CopyBounded(options.port_settings, kLinkSettingsLimit, value);
      options.port_settings_given = true;
      options.synet_speed = LeadingDecimal(value);
      return true;
    case 'D':
      options.synet_size = LeadingDecimal(value);
      return true;
    default:
      return false;
  }
}

// Empty route text succeeds with no drops added. Drops are appended after any already in
// options.route.
bool ParseRouteText(FILE* out, LinkOptions& options) {
  const char* text = options.route_text;
  for (const char* p = text; *p;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isdigit(c)) {
      uint32_t drop = 0;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Saturates instead of overflowing: while drop is at most 0x0FFFFFFF, drop * 10 + 9 is at
        // most 2684354559, which fits in 32 bits. Once drop passes that bound it becomes
        // 0xFFFFFFFF and stays there.
        drop = drop > 0x0FFFFFFF ? 0xFFFFFFFF : drop * 10 + (*p - '0');
        ++p;
      }
      // The count is checked only when a ninth number arrives, so eight drops are accepted and the
      // ninth fails.
      if (options.route.count == 8) {
        std::fprintf(out, "Too many drops in route \"%s\"\n", text);
        return false;
      }
      options.route.drops[options.route.count++] = static_cast<uint16_t>(drop);
    } else if (c == ' ' || c == ',') {
      ++p;
    } else {
      std::fprintf(out, "Illegal character '%c' in route field \"%s\"\n", c, text);
      return false;
    }
  }
  return true;
}

}  // namespace cli
