// kxtload and quillet given a port URL that cannot work: a wrong form is
// named before anything is opened, a refused connection fails the open;
// each ends with one line and status 1. Hosts are loopback only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sim_tcp_listener.h"
#include "tests/support/run_process.h"

namespace {

std::string Program(const char* name) { return std::string(KXT_BIN_DIR) + "/" + name; }

TEST(PortUrlProcess, BadFormsAndRefusedConnectionsEndWithTheirCause) {
  uint16_t closed_port = 0;
  {
    std::string error;
    auto listener = platform::TcpListener::Listen(0, &error);
    ASSERT_NE(listener, nullptr) << error;
    closed_port = listener->port();
  }
  const std::string program =
      ::testing::TempDir() + "port_url_" + std::to_string(getpid()) + ".kxb";
  std::ofstream(program, std::ios::binary) << std::string("\x01\x00\x02\x00", 4);
  const std::string refused = "socket://127.0.0.1:" + std::to_string(closed_port);
  struct Case {
    std::string address;
    std::string printed;  // a line of the output
  } cases[] = {
      {"socket://localhost", "Bad port address \"socket://localhost\": No port number (HOST:PORT)"},
      {"rfc2217://localhost:65536",
       "Bad port address \"rfc2217://localhost:65536\": Port number above 65535"},
      {"serial://localhost:7000",
       "Bad port address \"serial://localhost:7000\": Unknown scheme (socket:// or rfc2217://)"},
      {refused, "Can't OpenSymax(" + refused + ")."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    testsupport::ProcessResult kxtload =
        testsupport::RunProcess(Program("kxtload"), {"1", program, c.address}, "", 30000);
    ASSERT_TRUE(kxtload.finished);
    EXPECT_EQ(kxtload.exit_status, 1);
    EXPECT_NE(kxtload.output.find(c.printed + "\n"), std::string::npos) << kxtload.output;
    testsupport::ProcessResult quillet =
        testsupport::RunProcess(Program("quillet"), {c.address}, "", 30000);
    ASSERT_TRUE(quillet.finished);
    EXPECT_EQ(quillet.exit_status, 1);
    EXPECT_NE(quillet.output.find(c.printed + "\n"), std::string::npos) << quillet.output;
  }
  std::remove(program.c_str());
}

}  // namespace
