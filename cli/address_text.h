// Splits the address that kxtload and quillet take on their command lines
// into its parts: a serial device path or a serial device server's URL, a
// COM port with its settings, or a network host with its TCP port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace cli {

enum class AddressForm { DevicePath, ComPort, Other };

// A text containing "/" is a serial device path (/dev/ttyUSB0, a
// pseudo-terminal, ds/sy.tty) or a port URL (socket://HOST:PORT,
// rfc2217://HOST:PORT), taken whole and as typed, Linux paths being
// case-sensitive. Any other address is upper-cased in place; "COM", one
// character and ":" in the fifth place is a COM port (COM1: to COM9:;
// COM10: is not one). Everything else is left to the program.
AddressForm ClassifyAddress(char* address);

// For a device path: a port URL whose form is wrong (no port, a port above
// 65535, an unknown scheme, no host) gets one line naming the cause and
// false. Any other text gives true and prints nothing.
bool CheckPortUrl(const char* address, FILE* out);

// An address for Modbus TCP, each form with an optional ":port" of digits:
// any text with a "." (four dotted numbers, a name with dots), a host name
// without dots (letters, digits and "-", at least one letter: LOCALHOST,
// PLC7), or an IPv6 address in brackets ([::1]). Decided by its form alone:
// whether the resolver knows a name is the open's business.
bool IsNetworkAddress(const char* address);

// For a COM port address: the text after "COMn:" is port settings and wins
// over those given with -M. When `settings_given` says -M was used, prints
// the two notices. Moves the text into `settings` (bounded) and cuts the
// address after the colon; without such text nothing changes.
void TakeComPortSettings(char* address, bool settings_given, char* settings, size_t size,
                         FILE* out);

// For a network address "host[:port]": cuts the address at its first ":"
// (after the "]" of an IPv6 address in brackets, which stay with the host)
// and reads the leading decimal digits after it as the port (no digits give
// 0; values beyond 32 bits saturate). Without a colon `port` keeps its value.
// False when the port is above 65535: it would wrap onto another port.
bool SplitHostAndPort(char* address, uint32_t& port);

}  // namespace cli
