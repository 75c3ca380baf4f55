/*
 * Opens the link that the address in RunOptions names and sets the highest register number allowed
 * for it. OpenByAddress first lets the address classifier pick a device path or a COM port, and
 * then tries the card forms and network addresses. Each opener stores the link in options.link and
 * prints why on failure. OpenLinkFromOptions then checks the start register against the highest
 * register the chosen link set, because that limit is only known once the link type is chosen.
 */
#include "quillet/link_opening.h"

#include <cstring>

#include "cli/address_text.h"
#include "cli/argument_text.h"

namespace quillet {
namespace {

// The whole address is a leading part of `name` ("S" and "SFI" of "SFI610").
bool IsLeadingPartOf(const char* address, const char* name) {
  // A longer address can never be a leading part, so "SA85:10" matches neither "SA85:0" nor
  // "SA85:1".
  size_t length = std::strlen(address);
  return length <= std::strlen(name) && std::strncmp(address, name, length) == 0;
}

// A leading "0X" is skipped, so "0XCA00" and "CA00" both give CA00. Values from CA00 to D300
// inclusive count as a segment.
bool IsSylinkSegment(const char* address) {
  const char* digits = address;
  if (digits[0] == '0' && digits[1] == 'X') digits += 2;
  uint32_t segment = cli::LeadingHex(digits);
  return segment >= 0xCA00 && segment <= 0xD300;
}

// A gateway takes precedence over any Modbus mode. Modbus serial links allow registers up to
// 65535, and every other serial link allows up to 8192.
Outcome OpenSerial(RunOptions& options, const char* port_name, FILE* out) {
  using linklib::Route;
  bool modbus = !options.gateway && options.modbus_mode != ModbusMode::None;
  options.highest_register = modbus ? 65535 : 8192;
  if (options.gateway) {
    options.link = linklib::OpenGateway(port_name, &options.route);
    if (!options.link) {
      std::fprintf(out, "Can't OpenGateway(%s).\n", port_name);
      return Outcome::Exit;
    }
  } else if (modbus) {
    // The one drop of the route is used as the slave number, so a route of none or of two drops is
    // refused.
    if (options.route.count != 1) {
      std::fprintf(out, "Modbus route must have exactly one drop.\n");
      return Outcome::Exit;
    }
    bool rtu = options.modbus_mode == ModbusMode::Rtu;
    uint16_t slave = options.route.drops[0];
    options.link =
        rtu ? linklib::OpenModbusRTU(port_name, slave) : linklib::OpenModbusAscii(port_name, slave);
    if (!options.link) {
      std::fprintf(out, rtu ? "Can't OpenModbusRTU(%s).\n" : "Can't OpenModbusAscii(%s).\n",
                   port_name);
      return Outcome::Exit;
    }
  } else {
    options.link = linklib::OpenSymax(port_name, options.net_to_net, &options.route);
    if (!options.link) {
      std::fprintf(out, "Can't OpenSymax(%s).\n", port_name);
      return Outcome::Exit;
    }
  }
  // Port settings from -M or the COM address are applied only after the link is open, because they
  // are set on the link itself.
  if (options.port_settings[0] && !linklib::ParsePortSettings(options.port_settings, options.link))
    return Outcome::Exit;
  return Outcome::Continue;
}

// TakeComPortSettings may fill port_settings from the address; when nothing is left there, the
// user is told to set the port beforehand.
Outcome OpenComPort(RunOptions& options, FILE* out) {
  cli::TakeComPortSettings(options.address, options.port_settings_given, options.port_settings,
                           kPortSettingsLimit, out);
  if (!options.port_settings[0])
    std::fprintf(out, "Use MODE to set port parameters before running QUILLET.\n");
  return OpenSerial(options, options.address, out);
}

// The host and port are split first, but the route is checked before their result is used. When
// there is no drop, unit 0 is used.
Outcome OpenTcp(RunOptions& options, FILE* out) {
  bool port_fits = cli::SplitHostAndPort(options.address, options.tcp_port);
  if (options.route.count > 1) {
    std::fprintf(out, "Modbus TCP route can only have one drop.\n");
    return Outcome::Exit;
  }
  uint16_t unit = options.route.count == 1 ? options.route.drops[0] : 0;
  options.highest_register = 65535;
  // A port that didn't fit gives no link, so that case prints the same message as a failed
  // connection.
  options.link = port_fits ? linklib::OpenModbusTCP(options.address,
                                                    static_cast<uint16_t>(options.tcp_port), unit)
                           : nullptr;
  if (!options.link) {
    std::fprintf(out, "Can't open TCP connection to %s:%u\n", options.address, options.tcp_port);
    return Outcome::Exit;
  }
  return Outcome::Continue;
}

Outcome OpenCard(RunOptions& options, FILE* out) {
  const char* address = options.address;
  // The segment form is tried first, so "CA00" opens that path even though it would not match any
  // card name.
  if (IsSylinkSegment(address)) {
    const char* digits = address[0] == '0' && address[1] == 'X' ? address + 2 : address;
    options.link = linklib::OpenSylink(cli::LeadingHex(digits), options.net_to_net, &options.route);
    if (!options.link) {
      std::fprintf(out, "Can't OpenSylink(%s).\n", address);
      return Outcome::Exit;
    }
    if (!linklib::SetSylinkSpeed(options.link, options.synet_speed, options.synet_size)) {
      std::fprintf(out, "%s\n", linklib::LinkMessage(options.link));
      return Outcome::Exit;
    }
    return Outcome::Continue;
  }
  // Because any leading part matches, "S" or "SF" selects this card.
  if (IsLeadingPartOf(address, "SFI610")) {
    options.link = linklib::OpenSFI610(&options.route);
    if (!options.link) std::fprintf(out, "Can't access SFI610.\n");
  } else {
    // An address that is a leading part of "SA85:0", such as "SA" or "SA85", selects card 0;
    // "SA85:1" selects card 1. Only this branch raises highest_register to 65535; the segment and
    // SFI610 branches leave it as it stood.
    options.link = linklib::OpenSA85(IsLeadingPartOf(address, "SA85:0") ? 0 : 1, &options.route);
    options.highest_register = 65535;
    if (!options.link) std::fprintf(out, "Can't access SA85.\n");
  }
  return options.link ? Outcome::Continue : Outcome::Exit;
}

bool IsCardForm(const char* address) {
  return IsSylinkSegment(address) || IsLeadingPartOf(address, "SFI610") ||
         IsLeadingPartOf(address, "SA85:0") || IsLeadingPartOf(address, "SA85:1");
}

// The classifier's forms come first. Only an address it calls Other is tried as a card, then as a
// network address, and then refused.
Outcome OpenByAddress(RunOptions& options, FILE* out) {
  switch (cli::ClassifyAddress(options.address)) {
    case cli::AddressForm::DevicePath:  // its settings come from -M
      if (!cli::CheckPortUrl(options.address, out)) return Outcome::Exit;
      if (!options.port_settings[0])
        std::fprintf(out, "Use MODE to set port parameters before running QUILLET.\n");
      return OpenSerial(options, options.address, out);
    case cli::AddressForm::ComPort:
      return OpenComPort(options, out);
    case cli::AddressForm::Other:
      break;
  }
  if (IsCardForm(options.address)) return OpenCard(options, out);
  if (cli::IsNetworkAddress(options.address)) return OpenTcp(options, out);
  std::fprintf(out, "Illegal Port or Base Address \"%s\"\n", options.address);
  return Outcome::Exit;
}

}  // namespace

// Example: a start register of 9000 is refused on a plain serial link, where the limit is 8192,
// but accepted on a Modbus link, where it is 65535. On refusal the opened link is closed and
// options.link is cleared, so the caller never gets a half-checked link.
Outcome OpenLinkFromOptions(RunOptions& options, FILE* out) {
  if (OpenByAddress(options, out) == Outcome::Exit) return Outcome::Exit;
  if (options.start_register < 1 || options.start_register > options.highest_register) {
    std::fprintf(out, "Illegal start register %u\n", options.start_register);
    linklib::CloseLink(options.link);
    options.link = nullptr;
    return Outcome::Exit;
  }
  return Outcome::Continue;
}

}  // namespace quillet
