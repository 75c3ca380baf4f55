// The address splitter that kxtload and quillet share: the form of the
// address, the COM port settings after the colon, and host and TCP port.
#include "cli/address_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(AddressTextTest, FormsAndUpperCase) {
  struct Case {
    const char* typed;
    cli::AddressForm form;
    const char* after;  // the address afterwards
  } cases[] = {
      {"com1:", cli::AddressForm::ComPort, "COM1:"},
      {"Com9:19200,n,8,1", cli::AddressForm::ComPort, "COM9:19200,N,8,1"},
      {"COM10:", cli::AddressForm::Other, "COM10:"},  // the colon is not fifth
      {"COM:", cli::AddressForm::Other, "COM:"},
      {"COM", cli::AddressForm::Other, "COM"},
      {"/dev/ttyUSB0", cli::AddressForm::DevicePath, "/dev/ttyUSB0"},  // as typed
      {"/dev/pts/7", cli::AddressForm::DevicePath, "/dev/pts/7"},
      // Any "/" makes a device path: relative paths and port URLs, as typed.
      {"ds/sy.tty", cli::AddressForm::DevicePath, "ds/sy.tty"},
      {"./relative/path", cli::AddressForm::DevicePath, "./relative/path"},
      {"socket://localhost:7001", cli::AddressForm::DevicePath, "socket://localhost:7001"},
      {"rfc2217://[::1]:7002", cli::AddressForm::DevicePath, "rfc2217://[::1]:7002"},
      {"localhost:5020", cli::AddressForm::Other, "LOCALHOST:5020"},
      {"[::1]:5020", cli::AddressForm::Other, "[::1]:5020"},
      {"host.example:502", cli::AddressForm::Other, "HOST.EXAMPLE:502"},
      {"", cli::AddressForm::Other, ""},
  };
  for (const Case& c : cases) {
    char address[84];
    std::snprintf(address, sizeof address, "%s", c.typed);
    EXPECT_EQ(cli::ClassifyAddress(address), c.form) << c.typed;
    EXPECT_STREQ(address, c.after) << c.typed;
  }
}

TEST(AddressTextTest, ComPortSettingsAfterTheColon) {
  struct Case {
    const char* address;
    bool settings_given;  // -M was used
    const char* settings_before;
    const char* settings_after;
    const char* notices;
  } cases[] = {
      {"COM2:", false, "", "", ""},
      {"COM2:", true, "9600,E,8,1", "9600,E,8,1", ""},
      {"COM2:19200,N,8,1", false, "", "19200,N,8,1", ""},
      {"COM2:19200,N,8,1", true, "9600,E,8,1", "19200,N,8,1",
       "\nWhen using -M, don't provide setup information after COM2:\n"
       "  Using settings: 19200,N,8,1\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    char address[84];
    char settings[41];
    std::snprintf(address, sizeof address, "%s", c.address);
    std::snprintf(settings, sizeof settings, "%s", c.settings_before);
    char* printed = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&printed, &size);
    cli::TakeComPortSettings(address, c.settings_given, settings, sizeof settings, out);
    std::fclose(out);
    EXPECT_STREQ(address, "COM2:");
    EXPECT_STREQ(settings, c.settings_after);
    EXPECT_EQ(std::string(printed, size), c.notices);
    std::free(printed);
  }
  // Settings longer than their text are cut, never overrun.
  char address[84] = "COM1:";
  std::snprintf(address + 5, sizeof address - 5, "%s", std::string(70, '9').c_str());
  char settings[41];
  FILE* out = std::fopen("/dev/null", "w");
  cli::TakeComPortSettings(address, false, settings, sizeof settings, out);
  std::fclose(out);
  EXPECT_EQ(std::string(settings), std::string(40, '9'));
}

// A port that does not fit in 16 bits is refused: it never wraps onto
// another port (70000 would be 4464).
TEST(AddressTextTest, HostAndPort) {
  struct Case {
    const char* address;
    const char* host;
    uint32_t port;
    bool fits;
  } cases[] = {
      {"10.0.0.5", "10.0.0.5", 502, true},  // no colon: the default stays
      {"10.0.0.5:5020", "10.0.0.5", 5020, true},
      {"10.0.0.5:65535", "10.0.0.5", 65535, true},
      {"10.0.0.5:0", "10.0.0.5", 0, true},
      {"10.0.0.5:", "10.0.0.5", 0, true},       // no digits give 0
      {"10.0.0.5:80X1", "10.0.0.5", 80, true},  // leading digits
      {"HOST.DOM:1502", "HOST.DOM", 1502, true},
      {"10.0.0.5:65536", "10.0.0.5", 65536, false},
      {"127.0.0.1:70000", "127.0.0.1", 70000, false},
      {"10.0.0.5:4294967296", "10.0.0.5", 0xFFFFFFFF, false},
      {"10.0.0.5:99999999999999999999", "10.0.0.5", 0xFFFFFFFF, false},
      {"A.B:1:2", "A.B", 1, true},  // cut at the first colon
      {"LOCALHOST:5020", "LOCALHOST", 5020, true},
      {"PLC7", "PLC7", 502, true},
      {"[::1]:5020", "[::1]", 5020, true},  // the brackets stay with the host
      {"[::1]", "[::1]", 502, true},
      {"[FE80::1]:70000", "[FE80::1]", 70000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    char address[84];
    std::snprintf(address, sizeof address, "%s", c.address);
    uint32_t port = 502;
    EXPECT_EQ(cli::SplitHostAndPort(address, port), c.fits);
    EXPECT_STREQ(address, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// Which addresses go to Modbus TCP, by their form alone (no name is looked
// up here): today's dotted forms, and now names without dots and IPv6 in
// brackets, each with an optional port of digits.
TEST(AddressTextTest, NetworkAddressForms) {
  struct Case {
    const char* address;  // as ClassifyAddress leaves it
    bool network;
  } cases[] = {
      {"10.0.0.5", true},
      {"10.0.0.5:5020", true},
      {"HOST.EXAMPLE:502", true},
      {"A.B", true},
      {"LOCALHOST", true},
      {"LOCALHOST:5020", true},
      {"PLC7", true},  // a name without dots, for the resolver
      {"PLC-7:1502", true},
      {"[::1]", true},
      {"[::1]:5020", true},
      {"[FE80::1:2]:502", true},
      {"[::1", false},       // never closed
      {"[::G]:502", false},  // not hexadecimal
      {"[]", false},
      {"NO_DOTS", false},  // "_" is no host name character
      {"COM10:", false},   // a colon without a port
      {"LOCALHOST:", false},
      {"LOCALHOST:50X", false},
      {"-PLC", false},
      {"1234", false},  // no letter: a number, not a name
      {"NOWHERE AT ALL", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::IsNetworkAddress(c.address), c.network) << c.address;
  EXPECT_FALSE(cli::IsNetworkAddress(std::string(254, 'Q').c_str()));
  EXPECT_TRUE(cli::IsNetworkAddress(std::string(253, 'Q').c_str()));
}

// A port URL in the wrong form gets one line naming the cause; any other
// device path passes untouched.
TEST(AddressTextTest, PortUrlFormsAreCheckedBeforeAnyOpen) {
  struct Case {
    const char* address;
    const char* printed;
  } cases[] = {
      {"/dev/ttyUSB0", ""},
      {"ds/sy.tty", ""},
      {"socket://localhost:7001", ""},
      {"RFC2217://[::1]:7002", ""},
      {"socket://localhost",
       "Bad port address \"socket://localhost\": No port number (HOST:PORT)\n"},
      {"socket://localhost:",
       "Bad port address \"socket://localhost:\": No port number (HOST:PORT)\n"},
      {"socket://localhost:70000",
       "Bad port address \"socket://localhost:70000\": Port number above 65535\n"},
      {"socket://localhost:0",
       "Bad port address \"socket://localhost:0\": Port number not valid\n"},
      {"socket://localhost:70x1",
       "Bad port address \"socket://localhost:70x1\": Port number not valid\n"},
      {"tcp://localhost:502",
       "Bad port address \"tcp://localhost:502\": Unknown scheme (socket:// or rfc2217://)\n"},
      {"socket://:7001", "Bad port address \"socket://:7001\": No host name\n"},
      {"rfc2217://[::1:7001", "Bad port address \"rfc2217://[::1:7001\": No host name\n"},
  };
  for (const Case& c : cases) {
    char* printed = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&printed, &size);
    bool passed = cli::CheckPortUrl(c.address, out);
    std::fclose(out);
    EXPECT_EQ(passed, c.printed[0] == '\0') << c.address;
    EXPECT_EQ(std::string(printed, size), c.printed);
    std::free(printed);
  }
}

}  // namespace
