/*
 * Opens the link that the address names. A device path or COM port gets a serial link, either a
 * gateway or a Symax link as the route's G flag decides. A network address gets a Modbus TCP link.
 * Anything else is refused. Each failure prints a message and returns null; a success returns an
 * open link that the caller must close.
 */
#include "kxtload/link_opening.h"

#include <cstring>

#include "cli/address_text.h"
#include "link/open_failure.h"

namespace kxtload {
namespace {

using linklib::LinkHandle;

LinkHandle* OpenSerial(RunOptions& options, const char* port_name, FILE* out) {
  // The default applies only when neither -M nor the COM name supplied settings, so
  // ParsePortSettings always has text to read.
  if (!options.port_settings[0])
    std::snprintf(options.port_settings, kPortSettingsLimit, "%s", kDefaultPortSettings);
  LinkHandle* link = nullptr;
  if (options.gateway) {
    link = linklib::OpenGateway(port_name, &options.route);
    if (!link) std::fprintf(out, "Can't OpenGateway(%s).\n", port_name);
  } else {
    // The route's N flag selects net-to-net mode.
    link = linklib::OpenSymax(port_name, options.net_to_net ? 1 : 0, &options.route);
    if (!link) std::fprintf(out, "Can't OpenSymax(%s).\n", port_name);
  }
  if (!link) {
    linklib::PrintLastOpenFailureCause(out);  // why, after the open's own text
    return nullptr;
  }
  // ParsePortSettings prints its own message when it refuses the settings.
  std::fflush(out);
  if (!linklib::ParsePortSettings(options.port_settings, link)) {
    // The link is closed here when its settings are refused, so the caller gets null and has
    // nothing to close.
    linklib::CloseLink(link);
    return nullptr;
  }
  return link;
}

LinkHandle* OpenComPort(RunOptions& options, FILE* out) {
  cli::TakeComPortSettings(options.address, options.port_settings[0] != '\0', options.port_settings,
                           kPortSettingsLimit, out);
  return OpenSerial(options, options.address, out);
}

LinkHandle* OpenTcp(RunOptions& options, FILE* out) {
  // When the port does not fit, no connection is tried. The failure line is still printed, but
  // with no open-failure cause, since no open was attempted.
  bool port_fits = cli::SplitHostAndPort(options.address, options.tcp_port);
  if (options.route.count > 1) {
    std::fprintf(out, "Modbus TCP route can only have one drop.\n");
    return nullptr;
  }
  // A single drop becomes the Modbus unit; with no drop the unit is 0.
  uint16_t unit = options.route.count == 1 ? options.route.drops[0] : 0;
  LinkHandle* link = port_fits ? linklib::OpenModbusTCP(
                                     options.address, static_cast<uint16_t>(options.tcp_port), unit)
                               : nullptr;
  if (!link) {
    std::fprintf(out, "Can't open TCP connection to %s:%u\n", options.address, options.tcp_port);
    if (port_fits) linklib::PrintLastOpenFailureCause(out);
  }
  return link;
}

}  // namespace

LinkHandle* OpenLinkFromOptions(RunOptions& options, FILE* out) {
  switch (cli::ClassifyAddress(options.address)) {
    case cli::AddressForm::DevicePath:  // its settings come from -M
      // A refused device path ends with null and no open is tried.
      if (!cli::CheckPortUrl(options.address, out)) return nullptr;
      return OpenSerial(options, options.address, out);
    case cli::AddressForm::ComPort:
      return OpenComPort(options, out);
    case cli::AddressForm::Other:
      break;
  }
  if (cli::IsNetworkAddress(options.address)) return OpenTcp(options, out);
  std::fprintf(out, "Illegal Port or Base Address \"%s\"\n", options.address);
  return nullptr;
}

}  // namespace kxtload
