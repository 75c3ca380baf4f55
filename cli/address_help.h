// The lines that follow each program's usage: how an address names a serial
// port, a serial device server or a Modbus TCP host on Linux.
#pragma once

#include <cstdio>

namespace cli {

// `unset_settings` says what a serial device's settings are without -M
// (kxtload: "default 9600,E,8,1").
void PrintAddressHelp(FILE* out, const char* unset_settings);

}  // namespace cli
