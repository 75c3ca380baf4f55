// Traffic traces: how the bytes of a serial line are cut into frames (table
// of byte streams), and the trace that a Sy/Max and a Modbus TCP link write
// while their worker thread and the caller run (built under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/trace.h"
#include "tests/support/sim_process.h"

namespace linklib {
namespace {

// The trace file is named before anything in the process asks for it.
std::string TracePath() {
  // The lambda runs once: it removes a file left by an earlier run with the same process id, then
  // sets KXT_TRACE to the new name.
  static const std::string path = [] {
    std::string name = testing::TempDir() + "kxt_trace_test_" + std::to_string(getpid());
    std::remove(name.c_str());
    setenv("KXT_TRACE", name.c_str(), 1);
    return name;
  }();
  return path;
}
// Initialising this global calls TracePath during static initialisation, so KXT_TRACE is in the
// environment before any test body runs.
const std::string kNamedAtStart = TracePath();

// "direction kind bytes" of every line written since the last call.
std::vector<std::string> NewLines() {
  // Lines already handed out, across all calls; each call rereads the file from the start and
  // skips them, so a call also throws away whatever came before the traffic a test checks.
  static size_t seen = 0;
  std::ifstream file(TracePath());
  std::vector<std::string> lines;
  std::string line;
  for (size_t index = 0; std::getline(file, line); ++index) {
    if (index < seen) continue;
    // The time stamp is everything up to the first space; a line with no space gives npos, and
    // npos + 1 wraps to 0, keeping the whole line.
    lines.push_back(line.substr(line.find(' ') + 1));  // without the time
  }
  seen += lines.size();
  return lines;
}

// One action on a SerialTraceStream; bytes only matters for Bytes.
struct Step {
  enum Kind { Bytes, Idle, Complete, Starts, NoFrame, Refused, Close } kind;
  std::vector<uint8_t> bytes = {};
};

// received picks "rx" or "tx" in the expected lines, and crc goes with every byte fed.
struct StreamCase {
  const char* name;
  uint32_t kind;
  bool received;
  bool crc;
  std::vector<Step> steps;
  std::vector<std::string> lines;
};

// Replays the steps in order, so the cut points a case expects depend on where Idle, Complete,
// NoFrame, Refused and Close fall between the bytes.
void Feed(SerialTraceStream& stream, const StreamCase& c) {
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::Bytes:
        for (uint8_t byte : step.bytes) stream.Byte(byte, c.crc);
        break;
      case Step::Idle:
        stream.Idle();
        break;
      case Step::Complete:
        stream.FrameComplete();
        break;
      case Step::Starts:
        stream.FrameStartsWithLastByte();
        break;
      case Step::NoFrame:
        stream.NoFrame();
        break;
      case Step::Refused:
        stream.FrameRefused();
        break;
      case Step::Close:
        stream.Close();
        break;
    }
  }
}

// TraceOn holds because KXT_TRACE was set at static initialisation.
TEST(TraceStream, SerialBytesAreCutIntoFrames) {
  ASSERT_TRUE(TraceOn());
  using S = Step;
  // Bytes outside a frame are written as rx-unframed or tx lines of their own; a new frame start
  // cuts the partial one off as unframed, Close flushes what is left, and an Idle with nothing
  // pending writes nothing, so the RTU case's two Idles give one line.
  const StreamCase cases[] = {
      {"Sy/Max reply between fillers, its acknowledgement a frame of its own",
       kKindSymax,
       true,
       false,
       {{S::Bytes,
         {0xFE, 0xFE, 0x10, 0x11, 0x10, 0x01, 0x11, 0x30, 0x31, 0x10, 0x02, 0xAA, 0x10, 0x10, 0x10,
          0x03, 0x55, 0xFE}},
        {S::Close}},
       {"rx-unframed symax FE FE", "rx symax 10 11",
        "rx symax 10 01 11 30 31 10 02 AA 10 10 10 03 55", "rx-unframed symax FE"}},
      {"Sy/Max with CRC: two check bytes, the first of them a DLE",
       kKindSymax,
       true,
       true,
       {{S::Bytes, {0x10, 0x01, 0x12, 0x10, 0x02, 0x01, 0x10, 0x03, 0x10, 0x10}}},
       {"rx symax 10 01 12 10 02 01 10 03 10 10"}},
      {"Sy/Max frame cut by a new one, and a refused frame",
       kKindSymax,
       true,
       false,
       {{S::Bytes, {0x10, 0x01, 0x11, 0x30, 0x10, 0x01, 0x12, 0x10, 0x02, 0x10, 0x03, 0x07}},
        {S::Bytes, {0x10, 0x01, 0x11}},
        {S::Refused},
        {S::Bytes, {0x10, 0x02, 0x10, 0x03, 0x09}}},
       {"rx-unframed symax 10 01 11 30", "rx symax 10 01 12 10 02 10 03 07",
        "rx-unframed symax 10 01 11 10 02 10 03 09"}},
      {"Sy/Max sent: a frame, fillers, an enquiry",
       kKindSymax,
       false,
       false,
       {{S::Bytes, {0x10, 0x01, 0x11, 0x10, 0x02, 0x03, 0x10, 0x03, 0xFD, 0xFE, 0xFE, 0x10, 0x05}},
        {S::Idle}},
       {"tx symax 10 01 11 10 02 03 10 03 FD", "tx symax FE FE", "tx symax 10 05"}},
      {"Gateway lines end at a control character",
       kKindGateway,
       true,
       false,
       {{S::Bytes, {'1', ' ', '2', '\r', '\r', '3'}}, {S::Close}},
       {"rx gateway 31 20 32 0D", "rx gateway 0D", "rx-unframed gateway 33"}},
      {"Modbus RTU: the receiver's verdicts at the quiet line",
       kKindModbusRtu,
       true,
       false,
       {{S::Bytes, {7, 3, 2, 0, 5}}, {S::Complete}, {S::Bytes, {0xFF, 0x00}}, {S::NoFrame}},
       {"rx modbus-rtu 07 03 02 00 05", "rx-unframed modbus-rtu FF 00"}},
      {"Modbus RTU sent: a frame ends when the transmitter has nothing more",
       kKindModbusRtu,
       false,
       false,
       {{S::Bytes, {7, 3, 0, 9}}, {S::Bytes, {0, 4}}, {S::Idle}, {S::Idle}},
       {"tx modbus-rtu 07 03 00 09 00 04"}},
      {"Modbus ASCII: noise before the colon, the LF joins its frame",
       kKindModbusAscii,
       true,
       false,
       {{S::Bytes, {'x', ':'}},
        {S::Starts},
        {S::Bytes, {'0', '1', '\r'}},
        {S::Complete},
        {S::Bytes, {'\n', '\n'}},
        {S::Close}},
       {"rx-unframed modbus-ascii 78", "rx modbus-ascii 3A 30 31 0D 0A",
        "rx-unframed modbus-ascii 0A"}},
  };
  // Drops any trace lines written before the table.
  NewLines();
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stream per case, so no partial frame carries over, and NewLines then returns only
    // that case's lines.
    SerialTraceStream stream(c.kind, c.received);
    Feed(stream, c);
    EXPECT_EQ(NewLines(), c.lines);
  }
}

// rfind with position 0 matches only at the start, a prefix test.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

TEST(TraceStream, SymaxLinkAgainstKxtsimTracesRequestReplyAndAcknowledgements) {
  auto sim = testsupport::SimProcess::Start({"--serial", "symax", "--baud", "19200"});
  ASSERT_TRUE(sim);
  Route route;
  route.count = 1;
  route.drops[0] = 1;
  LinkHandle* link = OpenSymax(sim->device_path().c_str(), 0, &route);
  ASSERT_NE(link, nullptr);
  SetPortMode8(link, 19200, 1, 1, 500);
  // Discards the lines written while the link opened.
  NewLines();
  uint16_t words[3] = {};
  // Three reads, so at least one request goes out after the first one and carries the next
  // sequence character checked below.
  for (int round = 0; round < 3; ++round)
    EXPECT_NE(ReadRegisters(link, 8189, 3, words), 0) << LinkMessage(link);
  CloseLink(link);
  std::vector<std::string> lines = NewLines();
  // Both a request and a reply start with the same header bytes, and acknowledgements 10 11 go
  // both ways.
  EXPECT_TRUE(HasLineStarting(lines, "tx symax 10 01 11 30 31 10 02 "));
  EXPECT_TRUE(HasLineStarting(lines, "rx symax 10 01 11 30 31 10 02 "));
  EXPECT_TRUE(HasLineStarting(lines, "tx symax 10 01 12 "));  // the next sequence character
  EXPECT_TRUE(HasLineStarting(lines, "rx symax 10 11"));
  EXPECT_TRUE(HasLineStarting(lines, "tx symax 10 11"));
}

TEST(TraceStream, ModbusTcpTracesWholeAdus) {
  auto sim = testsupport::SimProcess::Start({"--tcp", "0"});
  ASSERT_TRUE(sim);
  LinkHandle* link = OpenModbusTCP("127.0.0.1", static_cast<uint16_t>(sim->tcp_port()), 1);
  ASSERT_NE(link, nullptr);
  NewLines();
  uint16_t words[2] = {0x1234, 0xABCD};
  ASSERT_NE(WriteRegisters(link, 500, 2, words), 0) << LinkMessage(link);
  ASSERT_NE(ReadRegisters(link, 500, 2, words), 0) << LinkMessage(link);
  CloseLink(link);
  std::vector<std::string> lines = NewLines();
  ASSERT_EQ(lines.size(), 4u);
  // "tx modbus-tcp " is 14 characters; substr(20) also skips the first two header bytes, "XX XX ",
  // six characters, which this check leaves out.
  EXPECT_EQ(lines[0].substr(0, 14), "tx modbus-tcp ");
  // Register 500 goes out as 01 F3 = 499, counted from 0; length 0x0B = 11 bytes: unit 1, function
  // 1, address 2, count 2, byte count 1, data 4.
  EXPECT_EQ(lines[0].substr(20), "00 00 00 0B 01 10 01 F3 00 02 04 12 34 AB CD");
  EXPECT_EQ(lines[1].substr(20), "00 00 00 06 01 10 01 F3 00 02");
  EXPECT_EQ(lines[2].substr(20), "00 00 00 06 01 03 01 F3 00 02");
  // The read reply gives the byte count 04 and then the two words just written, high byte first.
  EXPECT_EQ(lines[3].substr(20), "00 00 00 07 01 03 04 12 34 AB CD");
}

}  // namespace
}  // namespace linklib
