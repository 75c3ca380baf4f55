// The link opening of the register programs: the first form of the address
// that fits decides the link kind.
#include <cstring>

#include "cli/address_text.h"
#include "cli/argument_text.h"
#include "cli/link_options.h"
#include "link/open_failure.h"
#include "platform/port_url.h"

namespace cli {
namespace {

// The whole address is a leading part of `name` ("S" and "SFI" of "SFI610").
bool IsLeadingPartOf(const char* address, const char* name) {
  size_t length = std::strlen(address);
  return length <= std::strlen(name) && std::strncmp(address, name, length) == 0;
}

bool IsSylinkSegment(const char* address) {
  const char* digits = address;
  // The address was upper-cased before card forms are tried, so only "0X" needs checking as the
  // hex prefix.
  if (digits[0] == '0' && digits[1] == 'X') digits += 2;
  uint32_t segment = LeadingHex(digits);
  // Only segment values from 0xCA00 through 0xD300 inclusive count as a Sylink card: "D000" and
  // "0XD000" do, "C000" does not.
  return segment >= 0xCA00 && segment <= 0xD300;
}

void PrintModeNotice(const char* program, FILE* out) {
  std::fprintf(out, "Use MODE to set port parameters before running %s.\n", program);
}

bool OpenSerial(LinkOptions& options, const char* port_name, FILE* out) {
  // A gateway is never treated as Modbus, whatever the mode. The register limit is set before the
  // open, so it stands even when the open fails.
  bool modbus = !options.gateway && options.modbus_mode != ModbusMode::None;
  options.highest_register = modbus ? 65535 : 8192;
  if (options.gateway) {
    options.link = linklib::OpenGateway(port_name, &options.route);
    if (!options.link) {
      std::fprintf(out, "Can't OpenGateway(%s).\n", port_name);
      linklib::PrintLastOpenFailureCause(out);  // why, after the open's own text
      return false;
    }
  } else if (modbus) {
    // A Modbus serial link addresses a single slave, taken from the route's only drop.
    if (options.route.count != 1) {
      std::fprintf(out, "Modbus route must have exactly one drop.\n");
      return false;
    }
    bool rtu = options.modbus_mode == ModbusMode::Rtu;
    uint16_t slave = options.route.drops[0];
    options.link =
        rtu ? linklib::OpenModbusRTU(port_name, slave) : linklib::OpenModbusAscii(port_name, slave);
    if (!options.link) {
      std::fprintf(out, rtu ? "Can't OpenModbusRTU(%s).\n" : "Can't OpenModbusAscii(%s).\n",
                   port_name);
      linklib::PrintLastOpenFailureCause(out);  // why, after the open's own text
      return false;
    }
  } else {
    options.link = linklib::OpenSymax(port_name, options.net_to_net, &options.route);
    if (!options.link) {
      std::fprintf(out, "Can't OpenSymax(%s).\n", port_name);
      linklib::PrintLastOpenFailureCause(out);  // why, after the open's own text
      return false;
    }
  }
  // Settings from -M or from the COM text are applied only once a link is open; a parse failure
  // returns false without printing anything here.
  if (options.port_settings[0] && !linklib::ParsePortSettings(options.port_settings, options.link))
    return false;
  return true;
}

bool OpenComPort(LinkOptions& options, const char* program, FILE* out) {
  // Settings written after COMn: replace any given with -M, and the address is cut to "COMn:"
  // before the open; with no settings from either, the MODE notice is printed.
  TakeComPortSettings(options.address, options.port_settings_given, options.port_settings,
                      kLinkSettingsLimit, out);
  if (!options.port_settings[0]) PrintModeNotice(program, out);
  return OpenSerial(options, options.address, out);
}

bool OpenTcp(LinkOptions& options, FILE* out) {
  // The port is split off first so OpenModbusTCP gets the host alone; without a colon tcp_port
  // keeps its earlier value. A port above 65535 skips the open, and no open-failure cause is
  // printed since no open was tried.
  bool port_fits = SplitHostAndPort(options.address, options.tcp_port);
  if (options.route.count > 1) {
    std::fprintf(out, "Modbus TCP route can only have one drop.\n");
    return false;
  }
  // With no drop in the route, unit 0 is used.
  uint16_t unit = options.route.count == 1 ? options.route.drops[0] : 0;
  options.highest_register = 65535;
  options.link = port_fits ? linklib::OpenModbusTCP(options.address,
                                                    static_cast<uint16_t>(options.tcp_port), unit)
                           : nullptr;
  if (!options.link) {
    std::fprintf(out, "Can't open TCP connection to %s:%u\n", options.address, options.tcp_port);
    if (port_fits) linklib::PrintLastOpenFailureCause(out);
    return false;
  }
  return true;
}

bool OpenCard(LinkOptions& options, FILE* out) {
  const char* address = options.address;
  if (IsSylinkSegment(address)) {
    const char* digits = address[0] == '0' && address[1] == 'X' ? address + 2 : address;
    options.link = linklib::OpenSylink(LeadingHex(digits), options.net_to_net, &options.route);
    if (!options.link) {
      std::fprintf(out, "Can't OpenSylink(%s).\n", address);
      return false;
    }
    // The Sylink speed and size are set right after the open; a failure prints the link's own
    // message.
    if (!linklib::SetSylinkSpeed(options.link, options.synet_speed, options.synet_size)) {
      std::fprintf(out, "%s\n", linklib::LinkMessage(options.link));
      return false;
    }
    return true;
  }
  // Prefix matching lets "S", "SF" and "SFI610" all pick the SFI610. Anything else reaching here
  // passed IsCardForm, so it is a prefix of "SA85:0" or "SA85:1".
  if (IsLeadingPartOf(address, "SFI610")) {
    options.link = linklib::OpenSFI610(&options.route);
    if (!options.link) std::fprintf(out, "Can't access SFI610.\n");
  } else {
    // Card 0 for any prefix of "SA85:0", such as "SA" or "SA85:", and card 1 only for "SA85:1".
    options.link = linklib::OpenSA85(IsLeadingPartOf(address, "SA85:0") ? 0 : 1, &options.route);
    options.highest_register = 65535;
    if (!options.link) std::fprintf(out, "Can't access SA85.\n");
  }
  return options.link != nullptr;
}

bool IsCardForm(const char* address) {
  return IsSylinkSegment(address) || IsLeadingPartOf(address, "SFI610") ||
         IsLeadingPartOf(address, "SA85:0") || IsLeadingPartOf(address, "SA85:1");
}

}  // namespace

bool OpenLinkFromAddress(LinkOptions& options, const char* program, FILE* out) {
  // Order decides the link kind: paths and COM ports come before cards, and cards before hosts,
  // because "SA85" or "D000" would also pass as dotless host names.
  switch (ClassifyAddress(options.address)) {
    case AddressForm::DevicePath:  // its settings come from -M
      if (!CheckPortUrl(options.address, out)) return false;
      // A raw network port keeps its server's settings, whatever -M says.
      if (!options.port_settings[0] && !platform::IsPortUrl(options.address))
        PrintModeNotice(program, out);
      return OpenSerial(options, options.address, out);
    case AddressForm::ComPort:
      return OpenComPort(options, program, out);
    case AddressForm::Other:
      break;
  }
  if (IsCardForm(options.address)) return OpenCard(options, out);
  if (IsNetworkAddress(options.address)) return OpenTcp(options, out);
  // Text that fits no form, such as one holding characters a host name may not have, ends here.
  std::fprintf(out, "Illegal Port or Base Address \"%s\"\n", options.address);
  return false;
}

}  // namespace cli
