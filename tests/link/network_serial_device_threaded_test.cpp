// socket:// and rfc2217:// ports as serial devices, against servers played
// by the test on loopback: bytes both ways as they are (raw) or with IAC
// doubled (Telnet), the peer's close and reset as hang-ups, a new connection
// at the next write, refused and never-answering servers bounded, the line's
// settings sent to the server and its answers read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/descriptor_poll.h"
#include "platform/port_url.h"
#include "platform/serial_device.h"
#include "platform/sim_tcp_listener.h"
#include "platform/tcp_socket.h"
#include "platform/telnet_reader.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace telnet;

constexpr int kBoundMs = 10000;  // failure bound only

// The server side, played by the test: one listener, clients taken in turn.
class Server {
 public:
  explicit Server(bool ipv6 = false) {
    std::string error;
    listener_ = TcpListener::Listen(0, &error, ipv6);
  }
  ~Server() { CloseClient(); }
  bool valid() const { return listener_ != nullptr; }
  uint16_t port() const { return listener_->port(); }
  std::string Url(const char* scheme, const char* host = "127.0.0.1") const {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port());
  }

  // Takes the next client (bounded); false when none came.
  bool Accept() {
    CloseClient();
    Clock::time_point end = Clock::now() + milliseconds(kBoundMs);
    while (Clock::now() < end) {
      client_ = listener_->Accept();
      if (client_ >= 0) return true;
      WaitReadable(listener_->fd(), 100);
    }
    return false;
  }
  // Receives until `count` bytes came (bounded).
  Bytes Receive(size_t count) {
    Bytes got;
    Clock::time_point end = Clock::now() + milliseconds(kBoundMs);
    while (got.size() < count && Clock::now() < end) {
      uint8_t buffer[256];
      long n = ReceiveFromSocket(client_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n > 0)
        got.insert(got.end(), buffer, buffer + n);
      else if (n == 0 || n == kTransferFailed)
        break;
      else
        WaitReadable(client_, 100);
    }
    return got;
  }
  bool Send(const Bytes& bytes) {
    return SendToSocket(client_, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  }
  void CloseClient() {
    CloseSocket(client_);
    client_ = -1;
  }
  // Drops the connection with a reset instead of an orderly close.
  void ResetClient() {
    TcpConnection(client_).Abort();
    client_ = -1;
  }

 private:
  std::unique_ptr<TcpListener> listener_;
  int client_ = -1;
};

std::unique_ptr<SerialDevice> OpenUrl(const std::string& url, int* error) {
  return SerialDevice::Open(url.c_str(), Access::ReadWrite, true, error);
}

// Reads until `count` data bytes came or the device hung up (bounded).
Bytes ReadData(SerialDevice& device, size_t count, bool* hung_up = nullptr) {
  Bytes got;
  Clock::time_point end = Clock::now() + milliseconds(kBoundMs);
  while (got.size() < count && Clock::now() < end) {
    uint8_t buffer[256];
    IoResult result = device.Read(buffer, sizeof buffer);
    got.insert(got.end(), buffer, buffer + result.count);
    if (result.count == 0 && (result.end_of_file || result.error != EAGAIN)) {
      if (hung_up) *hung_up = true;
      break;
    }
    if (result.count == 0) device.Wait(nullptr, true, false, Clock::now() + milliseconds(100));
  }
  return got;
}

// Writes every byte (bounded, waiting while the device connects).
bool WriteData(SerialDevice& device, const Bytes& bytes) {
  size_t put = 0;
  Clock::time_point end = Clock::now() + milliseconds(kBoundMs);
  while (put < bytes.size() && Clock::now() < end) {
    IoResult result = device.Write(bytes.data() + put, bytes.size() - put);
    put += result.count;
    if (result.count == 0) device.Wait(nullptr, false, true, Clock::now() + milliseconds(100));
  }
  return put == bytes.size();
}

TEST(NetworkSerialDevice, RawBytesBothWaysByAddressNameAndIpv6) {
  struct Case {
    bool ipv6;
    const char* host;
  } cases[] = {{false, "127.0.0.1"}, {false, "localhost"}, {true, "[::1]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Server server(c.ipv6);
    ASSERT_TRUE(server.valid());
    int error = -1;
    auto device = OpenUrl(server.Url("socket", c.host), &error);
    ASSERT_NE(device, nullptr) << DescribeError(error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(device->is_network());
    EXPECT_FALSE(device->is_pseudo_terminal());
    ASSERT_TRUE(server.Accept());
    const Bytes line = {0x10, 0x02, 255, 0, 255, 0x03, 0xFF};
    ASSERT_TRUE(WriteData(*device, line));
    EXPECT_EQ(server.Receive(line.size()), line);  // as they are: no Telnet here
    ASSERT_TRUE(server.Send(line));
    EXPECT_EQ(ReadData(*device, line.size()), line);
    // The settings pace this side only; the server's line is its own.
    LineSettings wanted, actual;
    wanted.baud = 19200;
    EXPECT_EQ(device->Configure(wanted, &actual), 0);
    EXPECT_EQ(actual.baud, 19200u);
    // Control lines are the server's: RTS is not there to set.
    EXPECT_EQ(device->SetRts(true), ENOTTY);
    EXPECT_NE(device->EnableRtsOnSend(), 0);
  }
}

// The peer's close and its reset each read as a hang-up; the next write
// connects again and its bytes arrive on the new connection.
TEST(NetworkSerialDevice, HangUpThenTheNextWriteConnectsAgain) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    Server server;
    ASSERT_TRUE(server.valid());
    int error = 0;
    auto device = OpenUrl(server.Url("socket"), &error);
    ASSERT_NE(device, nullptr) << DescribeError(error);
    ASSERT_TRUE(server.Accept());
    if (reset)
      server.ResetClient();
    else
      server.CloseClient();
    bool hung_up = false;
    EXPECT_TRUE(ReadData(*device, 1, &hung_up).empty());
    EXPECT_TRUE(hung_up);
    // Nothing more is reported until something is written: no spinning.
    uint8_t byte;
    IoResult idle = device->Read(&byte, 1);
    EXPECT_EQ(idle.count, 0u);
    EXPECT_EQ(idle.error, EAGAIN);
    EXPECT_FALSE(idle.end_of_file);
    WaitResult waited = device->Wait(nullptr, true, false, Clock::now() + milliseconds(20));
    EXPECT_FALSE(waited.readable || waited.hangup);

    auto writer = std::async(std::launch::async, [&] { return WriteData(*device, {1, 2, 3}); });
    ASSERT_TRUE(server.Accept());
    EXPECT_EQ(server.Receive(3), (Bytes{1, 2, 3}));
    EXPECT_TRUE(writer.get());
  }
}

TEST(NetworkSerialDevice, RefusedUnansweredAndMalformedOpensNameTheirCause) {
  // A port nobody listens on.
  uint16_t closed_port;
  {
    Server server;
    ASSERT_TRUE(server.valid());
    closed_port = server.port();
  }
  int error = 0;
  EXPECT_EQ(OpenUrl("socket://127.0.0.1:" + std::to_string(closed_port), &error), nullptr);
  EXPECT_EQ(error, ECONNREFUSED);
  EXPECT_EQ(OpenUrl("rfc2217://localhost:" + std::to_string(closed_port), &error), nullptr);
  EXPECT_EQ(error, ECONNREFUSED);

  struct Case {
    const char* url;
    int error;
  } cases[] = {
      {"socket://localhost", kErrorNoPort},
      {"socket://localhost:70000", kErrorPortTooLarge},
      {"telnet://localhost:23", kErrorUnknownScheme},
      {"rfc2217://:7000", kErrorNoHost},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialDevice::Open(c.url, Access::ReadWrite, true, &error), nullptr) << c.url;
    EXPECT_EQ(error, c.error) << c.url;
    // A text of its own, not the system's "Unknown error".
    EXPECT_EQ(std::string(DescribeError(error)).find("Unknown error"), std::string::npos) << c.url;
  }

  // A server whose handshake never completes: the open ends at its deadline,
  // or when its callback gives up.
  auto stalled = StalledTcpListener::Create();
  ASSERT_NE(stalled, nullptr);
  std::string url = "socket://127.0.0.1:" + std::to_string(stalled->port());
  OpenWait wait;
  wait.deadline = Clock::now() + milliseconds(200);
  EXPECT_EQ(SerialDevice::Open(url.c_str(), Access::ReadWrite, true, &error, wait), nullptr);
  EXPECT_EQ(error, ETIMEDOUT);
  static int calls;
  calls = 0;
  wait.deadline = Clock::now() + milliseconds(kBoundMs);
  wait.callback = [](uint32_t) -> uint32_t { return ++calls < 3; };
  EXPECT_EQ(SerialDevice::Open(url.c_str(), Access::ReadWrite, true, &error, wait), nullptr);
  EXPECT_EQ(error, ECANCELED);
  EXPECT_EQ(calls, 3);
}

// What a COM Port Control server answers: agreement, then each setting as
// it set it (this one keeps 8 data bits and even parity whatever is asked).
Bytes ServerAnswers(const Bytes& commands) {
  Bytes answers;
  for (size_t i = 0; i + 3 < commands.size(); ++i) {
    if (commands[i] != kIac || commands[i + 1] != kSb || commands[i + 2] != kOptionComPort)
      continue;
    uint8_t code = commands[i + 3];
    answers.insert(answers.end(), {kIac, kSb, kOptionComPort, static_cast<uint8_t>(code + 100)});
    if (code == 1)
      answers.insert(answers.end(), commands.begin() + i + 4, commands.begin() + i + 8);
    else if (code == 2)
      answers.push_back(8);
    else if (code == 3)
      answers.push_back(3);
    else
      answers.push_back(commands[i + 4]);
    answers.insert(answers.end(), {kIac, kSe});
  }
  return answers;
}

TEST(NetworkSerialDevice, Rfc2217SettingsGoToTheServerAndComeBackAsItsAnswers) {
  Server server;
  ASSERT_TRUE(server.valid());
  int error = 0;
  auto device = OpenUrl(server.Url("rfc2217"), &error);
  ASSERT_NE(device, nullptr) << DescribeError(error);
  ASSERT_TRUE(server.Accept());
  // The client's offers come first.
  EXPECT_EQ(server.Receive(15), (Bytes{kIac, kWill, kOptionComPort, kIac, kWill, 0, kIac, kDo, 0,
                                       kIac, kWill, 3, kIac, kDo, 3}));
  // The server agrees, asks for an option nobody knows, and sends data with
  // a byte 255 and a negotiation in the middle of it.
  ASSERT_TRUE(server.Send(
      {kIac, kDo, kOptionComPort, kIac, kDo, 24, 0x41, kIac, kIac, kIac, kWill, 0, 0x42}));
  EXPECT_EQ(ReadData(*device, 3), (Bytes{0x41, 255, 0x42}));
  EXPECT_EQ(server.Receive(3), (Bytes{kIac, kWont, 24}));

  LineSettings wanted;
  wanted.baud = 4800;
  wanted.parity = Parity::Odd;
  wanted.data_bits = 7;
  wanted.stop_bits = 2;
  auto configured = std::async(std::launch::async, [&] {
    LineSettings actual;
    int result = device->Configure(wanted, &actual);
    return std::make_pair(result, actual);
  });
  Bytes commands = server.Receive(5 * 7 + 3);  // baud takes 3 more bytes
  ASSERT_EQ(commands.size(), 38u);
  EXPECT_EQ(Bytes(commands.begin(), commands.begin() + 10),
            (Bytes{kIac, kSb, kOptionComPort, 1, 0, 0, 0x12, 0xC0, kIac, kSe}));
  ASSERT_TRUE(server.Send(ServerAnswers(commands)));
  auto [result, actual] = configured.get();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(actual.baud, 4800u);
  EXPECT_EQ(actual.data_bits, 8);
  EXPECT_EQ(actual.parity, Parity::Even);
  EXPECT_EQ(actual.stop_bits, 2);
  LineSettings read;
  ASSERT_EQ(device->ReadSettings(&read), 0);
  EXPECT_EQ(read.parity, Parity::Even);

  // A data byte 255 goes out doubled.
  ASSERT_TRUE(WriteData(*device, {1, 255, 2}));
  EXPECT_EQ(server.Receive(4), (Bytes{1, 255, 255, 2}));
}

// A server that accepts and never says a word: setting the line waits a
// bounded time and goes on with the settings as asked.
TEST(NetworkSerialDevice, Rfc2217ServerThatNeverAnswersDoesNotStall) {
  Server server;
  ASSERT_TRUE(server.valid());
  int error = 0;
  auto device = OpenUrl(server.Url("rfc2217"), &error);
  ASSERT_NE(device, nullptr) << DescribeError(error);
  ASSERT_TRUE(server.Accept());
  LineSettings wanted, actual;
  wanted.baud = 2400;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(device->Configure(wanted, &actual), 0);
  EXPECT_LT(Clock::now() - start, milliseconds(kBoundMs));
  EXPECT_EQ(actual.baud, 2400u);
  ASSERT_TRUE(WriteData(*device, {7}));
}

}  // namespace
}  // namespace platform
