// The Telnet side of an rfc2217:// port as plain code over bytes: data and
// commands told apart, IAC doubled and undone, sequences split anywhere,
// negotiation that always ends, and the COM Port Control answers read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/telnet_com_port.h"
#include "platform/telnet_reader.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;

constexpr uint8_t kComPort = kOptionComPort;

// What the reader reported, in order.
struct Recorder : TelnetReader::Handler {
  std::vector<std::string> events;
  void OnNegotiation(uint8_t command, uint8_t option) override {
    events.push_back("neg " + std::to_string(command) + " " + std::to_string(option));
  }
  void OnSubnegotiation(uint8_t option, const uint8_t* body, size_t size) override {
    std::string text = "sb " + std::to_string(option) + ":";
    for (size_t i = 0; i < size; ++i) text += " " + std::to_string(body[i]);
    events.push_back(text);
  }
};

// Feeds `input` cut into reads of `piece` bytes; returns the data.
Bytes FeedInPieces(TelnetReader& reader, const Bytes& input, size_t piece, Recorder& recorder) {
  Bytes data;
  for (size_t at = 0; at < input.size(); at += piece) {
    size_t size = std::min(piece, input.size() - at);
    uint8_t out[64];
    size_t got = reader.Feed(input.data() + at, size, out, recorder);
    EXPECT_LE(got, size);
    data.insert(data.end(), out, out + got);
  }
  return data;
}

TEST(TelnetReader, DataAndCommandsWhereverTheReadsSplitThem) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes data;
    std::vector<std::string> events;
  } cases[] = {
      {"plain data", {1, 2, 3, 0x10, 0}, {1, 2, 3, 0x10, 0}, {}},
      {"IAC IAC in data is one 255", {7, kIac, kIac, 8, kIac, kIac}, {7, 255, 8, 255}, {}},
      {"negotiation between data bytes", {1, kIac, kDo, kComPort, 2}, {1, 2}, {"neg 253 44"}},
      {"COM Port answer (baud 19200)",
       {kIac, kSb, kComPort, 101, 0, 0, 0x4B, 0x00, kIac, kSe, 9},
       {9},
       {"sb 44: 101 0 0 75 0"}},
      {"doubled IAC inside a subnegotiation",
       {kIac, kSb, kComPort, 101, 0, 0, kIac, kIac, 0, kIac, kSe},
       {},
       {"sb 44: 101 0 0 255 0"}},
      {"one-byte commands (NOP, GA) are dropped", {kIac, 241, 5, kIac, 249, 6}, {5, 6}, {}},
      {"a command breaks an unfinished subnegotiation",
       {kIac, kSb, kComPort, 101, 0, kIac, kWill, 3, 4},
       {4},
       {"neg 251 3"}},
      {"IAC IAC inside a subnegotiation stays in its body",
       {kIac, kSb, 1, kIac, kIac, kIac, kSe, 5},
       {5},
       {"sb 1: 255"}},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{64}}) {
      SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(piece));
      TelnetReader reader;
      Recorder recorder;
      EXPECT_EQ(FeedInPieces(reader, c.input, piece, recorder), c.data);
      EXPECT_EQ(recorder.events, c.events);
    }
  }
}

TEST(TelnetReader, AnOverlongSubnegotiationIsDroppedAndDataGoesOn) {
  TelnetReader reader;
  Recorder recorder;
  Bytes input = {kIac, kSb, kComPort};
  input.insert(input.end(), 200, 7);
  input.insert(input.end(), {kIac, kSe, 1, 2});
  EXPECT_EQ(FeedInPieces(reader, input, 5, recorder), (Bytes{1, 2}));
  EXPECT_TRUE(recorder.events.empty());
}

// The session's answers, byte by byte, for each thing a server may send.
TEST(TelnetComPortSession, NegotiationEndsAndSettingsReadBack) {
  const Bytes offers = {kIac, kWill, kComPort, kIac, kWill, 0,   kIac, kDo,
                        0,    kIac,  kWill,    3,    kIac,  kDo, 3};
  struct Case {
    const char* what;
    Bytes server;
    Bytes answer;  // what the client sends back
  } cases[] = {
      {"the server agrees to what was offered",
       {kIac, kDo, kComPort, kIac, kDo, 0, kIac, kWill, 0, kIac, kDo, 3, kIac, kWill, 3},
       {}},
      {"an option the client does not know is refused once",
       {kIac, kDo, 24, kIac, kDo, 24, kIac, kWill, 1, kIac, kWill, 1},
       {kIac, kWont, 24, kIac, kDont, 1}},
      {"an offer the client wants and did not ask for is accepted",
       {kIac, kWill, kComPort},
       {kIac, kDo, kComPort}},
      {"refusals are taken without an answer", {kIac, kDont, kComPort, kIac, kWont, 0}, {}},
      {"an option switched off after it was on is acknowledged",
       {kIac, kDo, 0, kIac, kDont, 0},
       {kIac, kWont, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetComPortSession session;
    session.Start();
    EXPECT_EQ(session.output(), offers);
    session.output().clear();
    uint8_t data[64];
    EXPECT_EQ(session.Receive(c.server.data(), c.server.size(), data), 0u);
    EXPECT_EQ(session.output(), c.answer);
  }
}

TEST(TelnetComPortSession, SettingsGoOutOnceAgreedAndAnswersAreTheReadBack) {
  TelnetComPortSession session;
  session.Start();
  session.output().clear();
  LineSettings wanted;
  wanted.baud = 19200;
  wanted.parity = Parity::Odd;
  wanted.stop_bits = 2;
  wanted.cts_flow = true;
  session.RequestSettings(wanted);
  // Not agreed yet: nothing is sent, and there is something to wait for.
  EXPECT_TRUE(session.output().empty());
  EXPECT_FALSE(session.settings_settled());
  uint8_t data[64];
  Bytes agree = {kIac, kDo, kComPort};
  session.Receive(agree.data(), agree.size(), data);
  const Bytes commands = {kIac, kSb, kComPort, 1, 0, 0,    0x4B, 0x00, kIac, kSe,  // baud
                          kIac, kSb, kComPort, 2, 8, kIac, kSe,                    // data bits
                          kIac, kSb, kComPort, 3, 2, kIac, kSe,                    // odd
                          kIac, kSb, kComPort, 4, 2, kIac, kSe,                    // two stop bits
                          kIac, kSb, kComPort, 5, 3, kIac, kSe};                   // RTS/CTS
  EXPECT_EQ(session.output(), commands);
  // The server keeps its own parity (even) and answers the rest; the control
  // line answer is not waited for.
  Bytes answers = {kIac, kSb,  kComPort, 101,  0,   0,        0x4B, 0x00, kIac, kSe,      42,
                   kIac, kSb,  kComPort, 102,  8,   kIac,     kSe,  kIac, kSb,  kComPort, 103,
                   3,    kIac, kSe,      kIac, kSb, kComPort, 104,  2,    kIac, kSe};
  EXPECT_EQ(session.Receive(answers.data(), answers.size(), data), 1u);
  EXPECT_EQ(data[0], 42);
  EXPECT_TRUE(session.settings_settled());
  LineSettings back = session.SettingsReadBack(wanted);
  EXPECT_EQ(back.baud, 19200u);
  EXPECT_EQ(back.parity, Parity::Even);
  EXPECT_EQ(back.stop_bits, 2);
  EXPECT_TRUE(back.cts_flow);
}

// A server that switches COM Port Control off and on again gets the
// settings once per request, not once per switch: what it can make the
// client send stays bounded by what it sends.
TEST(TelnetComPortSession, SettingsGoOutOncePerRequest) {
  TelnetComPortSession session;
  session.Start();
  session.RequestSettings(LineSettings{});
  session.output().clear();
  uint8_t data[8];
  Bytes on = {kIac, kDo, kComPort};
  Bytes off = {kIac, kDont, kComPort};
  session.Receive(on.data(), on.size(), data);
  size_t first = session.output().size();
  EXPECT_GT(first, 30u);  // the five settings
  session.output().clear();
  for (int i = 0; i < 3; ++i) {
    session.Receive(off.data(), off.size(), data);
    session.Receive(on.data(), on.size(), data);
  }
  // Only WONT and WILL each time.
  EXPECT_EQ(session.output().size(), 3u * 6u);
  session.output().clear();
  session.RequestSettings(LineSettings{});
  EXPECT_EQ(session.output().size(), first);
}

TEST(TelnetComPortSession, ARefusedComPortOptionSettlesAtOnce) {
  TelnetComPortSession session;
  session.Start();
  session.output().clear();
  LineSettings wanted;
  wanted.baud = 4800;
  session.RequestSettings(wanted);
  uint8_t data[8];
  Bytes refuse = {kIac, kDont, kComPort};
  session.Receive(refuse.data(), refuse.size(), data);
  EXPECT_TRUE(session.settings_settled());
  EXPECT_TRUE(session.output().empty());
  EXPECT_EQ(session.SettingsReadBack(wanted).baud, 4800u);
}

// Outside binary mode (the server refused it) a CR travels as CR NUL; while
// binary is agreed or still being negotiated, bytes are taken as they are.
TEST(TelnetComPortSession, CrNulOnlyWhereBinaryWasRefused) {
  const Bytes line = {0x41, '\r', 0, 0x42, '\r'};
  struct Case {
    const char* what;
    Bytes server;    // the server's answer to the offers
    Bytes received;  // `line` as data
    Bytes sent;      // {'\r', 0} sent as
  } cases[] = {
      {"binary agreed", {kIac, kDo, 0, kIac, kWill, 0}, line, {'\r', 0}},
      {"not answered yet", {}, line, {'\r', 0}},
      {"binary refused both ways",
       {kIac, kDont, 0, kIac, kWont, 0},
       {0x41, '\r', 0x42, '\r'},
       {'\r', 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetComPortSession session;
    session.Start();
    uint8_t data[16];
    session.Receive(c.server.data(), c.server.size(), data);
    // The line split after its CR: the NUL comes in the next read.
    size_t first = session.Receive(line.data(), 2, data);
    size_t rest = session.Receive(line.data() + 2, line.size() - 2, data + first);
    EXPECT_EQ(Bytes(data, data + first + rest), c.received);
    Bytes out;
    const uint8_t cr_nul[] = {'\r', 0};
    session.EncodeOutgoing(cr_nul, sizeof cr_nul, out);
    EXPECT_EQ(out, c.sent);
  }
}

TEST(TelnetComPortSession, DataByte255IsDoubledOnTheWayOut) {
  Bytes out;
  const uint8_t data[] = {1, 255, 255, 0, 254};
  TelnetComPortSession::EncodeData(data, sizeof data, out);
  EXPECT_EQ(out, (Bytes{1, 255, 255, 255, 255, 0, 254}));
}

}  // namespace
}  // namespace platform
