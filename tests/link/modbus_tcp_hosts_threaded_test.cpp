// Modbus TCP to a host named every way a user may name it: a dotted address,
// localhost (a name without dots, for the resolver), an IPv6 address with
// and without brackets. Only loopback is ever reached or looked up. And the
// resolver's answers as the causes they become.
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "platform/descriptor_poll.h"
#include "platform/network_address.h"
#include "platform/port_url.h"
#include "platform/sim_tcp_listener.h"

namespace {

// Answers one read of one holding register with 0x1234.
void AnswerOneRead(platform::TcpListener& listener) {
  int client = -1;
  for (int tries = 0; tries < 100 && client < 0; ++tries) {
    platform::WaitReadable(listener.fd(), 100);
    client = listener.Accept();
  }
  if (client < 0) return;
  std::vector<uint8_t> request;
  for (int tries = 0; tries < 100 && request.size() < 12; ++tries) {
    uint8_t buffer[64];
    long n = platform::ReceiveFromSocket(client, buffer, sizeof buffer);
    if (n > 0)
      request.insert(request.end(), buffer, buffer + n);
    else if (n == 0 || n == platform::kTransferFailed)
      break;
    else
      platform::WaitReadable(client, 100);
  }
  if (request.size() >= 12) {
    const uint8_t reply[] = {request[0], request[1], 0, 0, 0, 5, request[6], 3, 2, 0x12, 0x34};
    platform::SendToSocket(client, reply, sizeof reply);
  }
  // Held open until the client is done with it.
  platform::WaitReadable(client, 10000);
  platform::CloseSocket(client);
}

TEST(ModbusTcpHosts, EveryFormOfLoopback) {
  struct Case {
    const char* host;
    bool ipv6;
  } cases[] = {
      {"127.0.0.1", false}, {"localhost", false}, {"LOCALHOST", false},
      {"[::1]", true},      {"::1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::string error;
    auto listener = platform::TcpListener::Listen(0, &error, c.ipv6);
    ASSERT_NE(listener, nullptr) << error;
    std::thread server([&] { AnswerOneRead(*listener); });
    linklib::LinkHandle* link = linklib::OpenModbusTCP(c.host, listener->port(), 1);
    EXPECT_NE(link, nullptr);
    if (link) {
      uint16_t word = 0;
      EXPECT_EQ(linklib::ReadRegisters(link, 1, 1, &word), 1) << linklib::LinkMessage(link);
      EXPECT_EQ(word, 0x1234);
      linklib::CloseLink(link);
    }
    server.join();
  }
}

// Where the resolver's answer is handed over: "not found" in each of its
// forms becomes one cause, a failure of the system keeps its errno.
TEST(ModbusTcpHosts, ResolverAnswersBecomeCauses) {
  struct Case {
    int code;
    int system_error;
    int error;
  } cases[] = {
      {0, 0, 0},
      {EAI_NONAME, 0, platform::kErrorNameNotFound},
      {EAI_NODATA, 0, platform::kErrorNameNotFound},
      {EAI_FAIL, 0, platform::kErrorNameNotFound},
      {EAI_AGAIN, 0, platform::kErrorNameServerFailed},
      {EAI_MEMORY, 0, ENOMEM},
      {EAI_SYSTEM, EMFILE, EMFILE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::ErrorFromResolver(c.code, c.system_error), c.error);
  EXPECT_STREQ(platform::DescribeError(platform::kErrorNameNotFound), "Name not found");
  EXPECT_STREQ(platform::DescribeError(ECONNREFUSED), "Connection refused");

  // Literal addresses never reach a name server; a bracketed IPv6 address
  // without its closing bracket is no host at all.
  platform::NetworkAddresses addresses;
  EXPECT_EQ(platform::ResolveHost("[::1]", 502, &addresses), 0);
  ASSERT_EQ(addresses.count, 1);
  char text[64];
  platform::FormatAddress(addresses.entries[0], text, sizeof text);
  EXPECT_STREQ(text, "[::1]:502");
  EXPECT_EQ(platform::ResolveHost("127.0.0.1", 7, &addresses), 0);
  platform::FormatAddress(addresses.entries[0], text, sizeof text);
  EXPECT_STREQ(text, "127.0.0.1:7");
  EXPECT_EQ(platform::ResolveHost("[::1", 502, &addresses), platform::kErrorNoHost);
  EXPECT_EQ(platform::ResolveHost("", 502, &addresses), platform::kErrorNoHost);
}

// A failed open leaves its cause in errno, for the program's message: the
// connection refused, the resolver's answer, the fault of a port URL.
TEST(ModbusTcpHosts, FailedOpensLeaveTheirCauseInErrno) {
  uint16_t closed_port = 0;
  {
    std::string error;
    auto listener = platform::TcpListener::Listen(0, &error);
    ASSERT_NE(listener, nullptr) << error;
    closed_port = listener->port();
  }
  errno = 0;
  EXPECT_EQ(linklib::OpenModbusTCP("127.0.0.1", closed_port, 1), nullptr);
  EXPECT_EQ(errno, ECONNREFUSED);
  errno = 0;
  EXPECT_EQ(linklib::OpenModbusTCP("[::1", 502, 1), nullptr);
  EXPECT_EQ(errno, platform::kErrorNoHost);

  linklib::Route route{};
  struct Case {
    std::string port;
    int error;
  } cases[] = {
      {"socket://127.0.0.1:" + std::to_string(closed_port), ECONNREFUSED},
      {"rfc2217://localhost:" + std::to_string(closed_port), ECONNREFUSED},
      {"socket://localhost", platform::kErrorNoPort},
      {"socket://localhost:99999", platform::kErrorPortTooLarge},
      {"tcp://localhost:502", platform::kErrorUnknownScheme},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(linklib::OpenSymax(c.port.c_str(), 0, &route), nullptr) << c.port;
    EXPECT_EQ(errno, c.error) << c.port;
  }
}

}  // namespace
