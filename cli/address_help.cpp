/*
 * Prints the help text that follows a program's usage, with the caller's description of a serial
 * device's settings without -M put into the one %s slot, so a single text serves every program.
 */
#include "cli/address_help.h"

namespace cli {

void PrintAddressHelp(FILE* out, const char* unset_settings) {
  // The format has only one conversion, so unset_settings is its only argument; a literal percent
  // sign added to this text would need doubling.
  std::fprintf(out,
               "\n"
               "Addresses:\n"
               "  COMn:         the serial port /dev/ttyS(n-1): COM1: is /dev/ttyS0.\n"
               "  /dev/ttyUSB0  a serial device by path (/dev/ttyUSB0, /dev/ttyACM0, or the\n"
               "                pseudo-terminal kxtsim prints); its settings come from -M\n"
               "                (%s).\n"
               "  socket://HOST:PORT   a serial line through a serial device server, raw\n"
               "                TCP; the line's settings are the server's.\n"
               "  rfc2217://HOST:PORT  the same with Telnet COM Port Control: -M sets the\n"
               "                server's port.\n"
               "  host[:port]   Modbus TCP to an IPv4 address (192.168.1.20), a host name\n"
               "                (localhost, plc.example.com) or an IPv6 address in brackets\n"
               "                ([::1]:502); the TCP port is 502 unless given.\n",
               unset_settings);
}

}  // namespace cli
