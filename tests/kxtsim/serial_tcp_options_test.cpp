// kxtsim's --serial-tcp: the serial side on a loopback TCP port instead of
// a line, read from the command line; refused beside --device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kxtsim/options.h"

namespace kxtsim {
namespace {

std::optional<SimOptions> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "kxtsim");
  FILE* quiet = std::fopen("/dev/null", "w");
  std::optional<SimOptions> options =
      ParseOptions(static_cast<int>(args.size()), args.data(), quiet);
  std::fclose(quiet);
  return options;
}

TEST(SerialTcpOption, PortReadAndConflictsRefused) {
  auto options = Parse({"--serial", "rtu", "--serial-tcp", "4001", "--baud", "19200"});
  ASSERT_TRUE(options);
  ASSERT_TRUE(options->serial);
  ASSERT_TRUE(options->serial->tcp_port);
  EXPECT_EQ(*options->serial->tcp_port, 4001);
  EXPECT_EQ(options->serial->protocol, SerialProtocol::ModbusRtu);
  EXPECT_FALSE(options->tcp_port);  // Modbus TCP is another option

  options = Parse({"--serial", "symax", "--serial-tcp", "0"});
  ASSERT_TRUE(options);
  EXPECT_EQ(*options->serial->tcp_port, 0);  // a free port, printed

  options = Parse({"--serial-tcp", "7001"});  // Sy/Max, the first protocol
  ASSERT_TRUE(options);
  ASSERT_TRUE(options->serial);
  EXPECT_EQ(options->serial->protocol, SerialProtocol::Symax);

  EXPECT_FALSE(Parse({"--serial", "symax", "--serial-tcp", "65536"}));
  EXPECT_FALSE(Parse({"--serial", "symax", "--serial-tcp"}));
  EXPECT_FALSE(Parse({"--serial", "symax", "--serial-tcp", "4001", "--device", "/dev/ttyUSB0"}));
}

}  // namespace
}  // namespace kxtsim
