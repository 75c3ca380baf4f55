// Every serial protocol through a serial device server: ser2net's raw and
// RFC 2217 accepters in front of kxtsim's pseudo-terminals, and kxtsim's own
// raw TCP serial side. Registers written and read back through each, kxtload
// downloads read back, the server stopped during a request and started
// again, and a listener that accepts and never answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "link/com_port.h"
#include "link/link.h"
#include "link/link_handle.h"
#include "platform/serial_device.h"
#include "platform/sim_tcp_listener.h"
#include "tests/interop/ser2net_process.h"
#include "tests/support/run_process.h"
#include "tests/support/sim_process.h"

namespace {

using linklib::LinkHandle;
using linklib::Route;
using testsupport::SimProcess;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBaud = 19200;
constexpr auto kFailureBound = std::chrono::seconds(60);

struct Protocol {
  const char* name;
  const char* sim;  // kxtsim's --serial
  uint8_t net_to_net;
  Route route;
};

const Protocol kProtocols[] = {
    {"Sy/Max point to point", "symax", 0, Route{}},
    {"Sy/Max Net-to-Net", "symax", 1, Route{2, {1, 12}}},
    {"Gateway", "gateway", 0, Route{2, {3, 14}}},
    {"Modbus RTU", "rtu", 0, Route{}},
    {"Modbus ASCII", "ascii", 0, Route{}},
};

using LinkOwner = std::unique_ptr<LinkHandle, int (*)(LinkHandle*)>;

LinkOwner OpenLink(const Protocol& protocol, const std::string& port) {
  LinkHandle* link = nullptr;
  std::string sim = protocol.sim;
  if (sim == "symax")
    link = linklib::OpenSymax(port.c_str(), protocol.net_to_net, &protocol.route);
  else if (sim == "gateway")
    link = linklib::OpenGateway(port.c_str(), &protocol.route);
  else if (sim == "rtu")
    link = linklib::OpenModbusRTU(port.c_str(), 1);
  else
    link = linklib::OpenModbusAscii(port.c_str(), 1);
  if (link) linklib::SetPortMode8(link, kBaud, 0, 1, 500);
  return LinkOwner(link, linklib::CloseLink);
}

std::vector<uint16_t> Pattern(size_t n, uint16_t seed) {
  std::vector<uint16_t> words(n);
  // DLE (0x10) and 255 bytes come up often: the Telnet and Sy/Max escapes.
  for (size_t i = 0; i < n; ++i) words[i] = static_cast<uint16_t>(seed + i * 0x10FF);
  return words;
}

// The server passes the bytes on as its own scheduling allows: on a busy
// machine a pause inside a Modbus RTU request can end the frame early at the
// device, which then drops it, as a real line would. A request is therefore
// tried up to three times, as a master would; what is checked is that every
// byte gets through both accepters unchanged.
template <typename Request>
int WithRetries(Request request) {
  int result = 0;
  for (int attempt = 0; attempt < 3 && result == 0; ++attempt) result = request();
  return result;
}

void WriteAndReadBack(LinkHandle* link, uint16_t seed) {
  std::vector<uint16_t> written = Pattern(20, seed);
  ASSERT_EQ(WithRetries([&] { return linklib::WriteRegisters(link, 1001, 20, written.data()); }),
            20)
      << linklib::LinkMessage(link);
  std::vector<uint16_t> read(20);
  ASSERT_EQ(WithRetries([&] { return linklib::ReadRegisters(link, 1001, 20, read.data()); }), 20)
      << linklib::LinkMessage(link);
  EXPECT_EQ(read, written);
}

std::unique_ptr<SimProcess> StartSim(const Protocol& protocol, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--serial", protocol.sim, "--baud", std::to_string(kBaud)};
  args.insert(args.end(), more.begin(), more.end());
  return SimProcess::Start(args);
}

// One kxtsim per protocol and accepter (a device serves one connection at a
// time), one ser2net in front of them all.
class ThroughSer2net : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!interop::Ser2net::Installed()) return;
    std::vector<interop::Ser2net::Accepter> accepters;
    for (const Protocol& protocol : kProtocols) {
      for (bool rfc2217 : {false, true}) {
        sims_.push_back(StartSim(protocol));
        if (!sims_.back()) return;
        accepters.push_back({sims_.back()->device_path(), rfc2217, 0});
      }
    }
    server_ = interop::Ser2net::Start(accepters, ::testing::TempDir(), kBaud);
  }
  static void TearDownTestSuite() {
    server_.reset();
    sims_.clear();
  }
  void SetUp() override {
    if (!interop::Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed";
    ASSERT_NE(server_, nullptr) << "ser2net did not start";
  }
  // The URL of the accepter of protocol `p`, raw or RFC 2217.
  static std::string Url(size_t p, bool rfc2217, const char* host = "127.0.0.1") {
    return server_->Url(2 * p + (rfc2217 ? 1 : 0), host);
  }

  static std::vector<std::unique_ptr<SimProcess>> sims_;
  static std::unique_ptr<interop::Ser2net> server_;
};

std::vector<std::unique_ptr<SimProcess>> ThroughSer2net::sims_;
std::unique_ptr<interop::Ser2net> ThroughSer2net::server_;

TEST_F(ThroughSer2net, EveryProtocolThroughRawAndRfc2217Accepters) {
  for (size_t p = 0; p < std::size(kProtocols); ++p) {
    for (bool rfc2217 : {false, true}) {
      // The host by name once: localhost is 127.0.0.1 here.
      std::string url = Url(p, rfc2217, rfc2217 ? "localhost" : "127.0.0.1");
      SCOPED_TRACE(std::string(kProtocols[p].name) + " " + url);
      LinkOwner link = OpenLink(kProtocols[p], url);
      ASSERT_NE(link, nullptr);
      WriteAndReadBack(link.get(), static_cast<uint16_t>(0x0F00 + p));
    }
  }
}

// kxtload over a port URL; the program area read back through the same
// accepter equals the file.
TEST_F(ThroughSer2net, KxtloadDownloadsReadBack) {
  const std::vector<uint16_t> program = Pattern(300, 0x01FF);
  const std::string file =
      ::testing::TempDir() + "net_download_" + std::to_string(getpid()) + ".kxb";
  {
    std::ofstream out(file, std::ios::binary);
    for (uint16_t w : program) {
      out.put(static_cast<char>(w & 0xFF));
      out.put(static_cast<char>(w >> 8));
    }
  }
  struct Case {
    size_t protocol;
    bool rfc2217;
    std::vector<std::string> args;  // after the address
  } cases[] = {
      {0, false, {}},
      {0, true, {}},
      {1, true, {"N", "1", "12"}},
      {2, false, {"3", "14", "G"}},
      {2, true, {"3", "14", "G"}},
  };
  for (const Case& c : cases) {
    std::string url = Url(c.protocol, c.rfc2217);
    SCOPED_TRACE(std::string(kProtocols[c.protocol].name) + " " + url);
    std::vector<std::string> args = {"2", file, url};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("-M19200,N,8,1");
    testsupport::ProcessResult run =
        testsupport::RunProcess(std::string(KXT_BIN_DIR) + "/kxtload", args, "", 60000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("300 words transmitted."), std::string::npos) << run.output;

    LinkOwner link = OpenLink(kProtocols[c.protocol], url);
    ASSERT_NE(link, nullptr);
    const uint16_t channel = 2;
    ASSERT_EQ(linklib::WriteRegisters(link.get(), 2049, 1, &channel), 1)
        << linklib::LinkMessage(link.get());
    std::vector<uint16_t> loaded(program.size());
    // A Gateway reply line holds 263 characters: 30 values fit.
    for (size_t at = 0; at < loaded.size(); at += 30) {
      ASSERT_EQ(linklib::ReadRegisters(link.get(), static_cast<uint32_t>(2051 + at), 30,
                                       loaded.data() + at),
                30)
          << linklib::LinkMessage(link.get());
    }
    EXPECT_EQ(loaded, program);
  }
  std::remove(file.c_str());
}

// The server goes away while a request waits for its reply: the request
// fails with the link's text, and a later request, with the server back on
// the same port, connects again and gets through.
TEST(Ser2netStopped, RequestFailsThenALaterOneReconnects) {
  if (!interop::Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed";
  for (bool rfc2217 : {false, true}) {
    SCOPED_TRACE(rfc2217 ? "rfc2217" : "raw");
    const Protocol& rtu = kProtocols[3];
    // Replies held back long enough for the server to stop meanwhile.
    auto sim = StartSim(rtu, {"--delay", "1000", "-v"});
    ASSERT_NE(sim, nullptr);
    auto server =
        interop::Ser2net::Start({{sim->device_path(), rfc2217, 0}}, ::testing::TempDir(), kBaud);
    ASSERT_NE(server, nullptr);
    LinkOwner link = OpenLink(rtu, server->Url(0));
    ASSERT_NE(link, nullptr);
    linklib::SetPortMode8(link.get(), kBaud, 0, 1, 300);
    uint16_t words[20];
    auto request = std::async(std::launch::async,
                              [&] { return linklib::ReadRegisters(link.get(), 1001, 20, words); });
    ASSERT_TRUE(sim->WaitForOutput("read holding 1001", 30000));  // the request reached the module
    server->Stop();
    ASSERT_EQ(request.wait_for(kFailureBound), std::future_status::ready);
    EXPECT_EQ(request.get(), 0);
    EXPECT_STRNE(linklib::LinkMessage(link.get()), "");

    ASSERT_TRUE(server->Run());
    int result = 0;
    for (int attempt = 0; attempt < 3 && result == 0; ++attempt)
      result = linklib::ReadRegisters(link.get(), 1001, 20, words);
    EXPECT_EQ(result, 20) << linklib::LinkMessage(link.get());
  }
}

// The plain COM port operations (kxtdev's terminal emulator, its F9) on an
// rfc2217:// port: the mode set reaches the pseudo-terminal behind the
// server (read there: its speed and stop bits; a pseudo-terminal keeps no
// parity), and the register editor's RTS toggling stays with local devices.
TEST(Ser2netComPort, ModeReachesThePseudoTerminalBehindTheServer) {
  if (!interop::Ser2net::Installed()) GTEST_SKIP() << "ser2net is not installed";
  auto sim = StartSim(kProtocols[3]);
  ASSERT_NE(sim, nullptr);
  auto server =
      interop::Ser2net::Start({{sim->device_path(), true, 0}}, ::testing::TempDir(), kBaud);
  ASSERT_NE(server, nullptr);
  linklib::ComPort* port = nullptr;
  ASSERT_EQ(linklib::ComOpen(server->Url(0, "localhost").c_str(), 3, 0, &port), 0u);
  struct Mode {
    uint32_t baud;
    uint32_t stop_bits;
  } modes[] = {{4800, 2}, {19200, 1}, {57600, 2}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.baud);
    EXPECT_EQ(linklib::ComSetMode(port, mode.baud, 8, mode.stop_bits, 2, 0), 0u);
    int error = 0;
    auto behind = platform::SerialDevice::Open(sim->device_path().c_str(), platform::Access::Read,
                                               false, &error);
    ASSERT_NE(behind, nullptr) << error;
    platform::LineSettings line;
    ASSERT_EQ(behind->ReadSettings(&line), 0);
    EXPECT_EQ(line.baud, mode.baud);
    EXPECT_EQ(line.stop_bits, static_cast<int>(mode.stop_bits));
  }
  // Bytes both ways through the plain operations: a Modbus RTU read.
  const uint8_t request[] = {1, 3, 0x03, 0xE8, 0, 1, 0x04, 0x7A};
  uint32_t moved = 0;
  EXPECT_EQ(linklib::ComWrite(port, 0, 0, 100, request, sizeof request, &moved), 0u);
  uint8_t reply[7];
  EXPECT_EQ(linklib::ComRead(port, 0, 0, 500, reply, sizeof reply, &moved), 0u);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 3);
  EXPECT_EQ(linklib::ComClose(port), 0u);

  linklib::SetProgramStyle(linklib::ProgramStyle::RegisterEditor);
  LinkOwner link = OpenLink(kProtocols[3], server->Url(0));
  linklib::SetProgramStyle(linklib::ProgramStyle::Downloader);
  ASSERT_NE(link, nullptr);
  EXPECT_FALSE(link->rts_toggle);
}

// kxtsim's own TCP serial side, raw: every protocol, and a second client
// served once the first has gone.
TEST(KxtsimSerialTcp, EveryProtocolAndClientsOneAfterAnother) {
  for (const Protocol& protocol : kProtocols) {
    SCOPED_TRACE(protocol.name);
    auto sim = StartSim(protocol, {"--serial-tcp", "0"});
    ASSERT_NE(sim, nullptr);
    std::string output = sim->Output();
    const std::string mark = "kxtsim: serial tcp port ";
    size_t at = output.find(mark);
    ASSERT_NE(at, std::string::npos) << output;
    std::string url =
        "socket://localhost:" + std::to_string(std::atoi(output.c_str() + at + mark.size()));
    for (uint16_t client = 0; client < 2; ++client) {
      LinkOwner link = OpenLink(protocol, url);
      ASSERT_NE(link, nullptr);
      WriteAndReadBack(link.get(), static_cast<uint16_t>(0x1200 + client));
    }
  }
}

// A listener that accepts and never answers: the request ends within its
// reply time-out, with the link's own text.
TEST(SilentServer, RequestIsBounded) {
  std::string error;
  auto listener = platform::TcpListener::Listen(0, &error);
  ASSERT_NE(listener, nullptr) << error;
  std::string url = "socket://127.0.0.1:" + std::to_string(listener->port());
  for (const Protocol& protocol : kProtocols) {
    SCOPED_TRACE(protocol.name);
    LinkOwner link = OpenLink(protocol, url);
    ASSERT_NE(link, nullptr);
    linklib::SetPortMode8(link.get(), kBaud, 0, 1, 30);
    uint16_t word = 0;
    auto request = std::async(std::launch::async,
                              [&] { return linklib::ReadRegisters(link.get(), 1, 1, &word); });
    ASSERT_EQ(request.wait_for(kFailureBound), std::future_status::ready);
    EXPECT_EQ(request.get(), 0);
    EXPECT_STRNE(linklib::LinkMessage(link.get()), "");
  }
}

}  // namespace
