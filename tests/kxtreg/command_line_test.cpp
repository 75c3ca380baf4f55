// kxtreg's command line and value texts: what each form asks for, the
// refusals (exit status 2) and the values as they are shown and typed.
#include "kxtreg/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kxtreg/register_io.h"
#include "kxtreg/value_text.h"

namespace kxtreg {
namespace {

// One parse's outcome: the verdict, everything the parser wrote to its error stream, and the
// options it filled in.
struct Parse {
  Parsed parsed;
  std::string err;
  RunOptions options;
};

// Puts "kxtreg" in front as argv[0] and hands ParseCommandLine an in-memory stream from
// open_memstream, so the test can compare the exact refusal text; the result starts as Run with
// default options, which the parser overwrites.
Parse ParseWords(std::vector<const char*> args) {
  args.insert(args.begin(), "kxtreg");
  char* buffer = nullptr;
  size_t size = 0;
  FILE* err = open_memstream(&buffer, &size);
  Parse result{Parsed::Run, "", RunOptions()};
  result.parsed = ParseCommandLine(static_cast<int>(args.size()), args.data(), err, result.options);
  // The stream is closed before buffer and size are read, because open_memstream only brings them
  // up to date on fflush or fclose.
  std::fclose(err);
  result.err.assign(buffer, size);
  std::free(buffer);
  return result;
}

TEST(KxtregCommandLine, AddressRouteCommandAndValues) {
  Parse p = ParseWords({"-P", "com2:", "1,5", "3", "write", "10", "-5", "0x10", "65535", "-C"});
  ASSERT_EQ(p.parsed, Parsed::Run) << p.err;
  EXPECT_STREQ(p.options.address, "com2:");  // upper-cased when the link opens
  // The route words "1,5" and "3" before the command give three drops, 5 the second of them.
  EXPECT_EQ(p.options.route.count, 3);
  EXPECT_EQ(p.options.route.drops[1], 5);
  EXPECT_TRUE(p.options.priority);
  EXPECT_TRUE(p.options.crc);
  EXPECT_EQ(p.options.command, Command::Write);
  EXPECT_EQ(p.options.first, 10u);
  // A negative value is kept as its 16-bit two's complement, 65536 - 5 = 65531, and "0x10" is read
  // as hex, 16; the "-C" after the values is still taken as a switch.
  EXPECT_EQ(p.options.words, (std::vector<uint16_t>{65531, 16, 65535}));

  // -3 before the command is the 3X switch, after "write REG" a value.
  p = ParseWords({"-3", "/dev/pts/9", "7", "-B", "-M9600,N,8,1", "read", "100", "4"});
  ASSERT_EQ(p.parsed, Parsed::Run) << p.err;
  EXPECT_TRUE(p.options.mode_3x);
  EXPECT_EQ(p.options.modbus_mode, cli::ModbusMode::Rtu);
  EXPECT_STREQ(p.options.port_settings, "9600,N,8,1");
  EXPECT_EQ(p.options.count, 4u);
  // The same "-3" after "write 1" is the value 65536 - 3 = 65533, and the 3X switch stays off.
  p = ParseWords({"h.x", "write", "1", "-3"});
  ASSERT_EQ(p.parsed, Parsed::Run) << p.err;
  EXPECT_FALSE(p.options.mode_3x);
  EXPECT_EQ(p.options.words, (std::vector<uint16_t>{65533}));
}

TEST(KxtregCommandLine, OptionsAndPairs) {
  Parse p = ParseWords({"h.x", "--type", "u32", "--swap", "write", "10", "70000", "-1"});
  ASSERT_EQ(p.parsed, Parsed::Run) << p.err;
  // With u32, 70000 = 0x00011170 splits into 0x1170 = 4464 and 1; --swap puts the low word first,
  // -1 becomes two 0xFFFF words, and count is the number of values, 2.
  EXPECT_EQ(p.options.words, (std::vector<uint16_t>{4464, 1, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(p.options.count, 2u);
  p = ParseWords({"h.x", "--type=f32", "write", "1", "-1.5"});
  ASSERT_EQ(p.parsed, Parsed::Run) << p.err;
  // -1.5 as a 32-bit float is 0xBFC00000; without --swap the high word 0xBFC0 comes first.
  EXPECT_EQ(p.options.words, (std::vector<uint16_t>{0xBFC0, 0}));
  p = ParseWords({"h.x", "watch", "5", "2", "--interval=50", "--count", "3", "--json", "--timeout",
                  "250", "-x", "--signed"});
  ASSERT_EQ(p.parsed, Parsed::Run) << p.err;
  EXPECT_EQ(p.options.command, Command::Watch);
  EXPECT_EQ(p.options.interval_ms, 50u);
  EXPECT_EQ(p.options.rounds, 3u);
  EXPECT_EQ(p.options.timeout_ms, 250u);
  EXPECT_TRUE(p.options.json && p.options.format.hex && p.options.format.is_signed);
  // --help ends the parse with Help even when an unknown switch follows it.
  EXPECT_EQ(ParseWords({"h.x", "read", "1", "--help", "--bogus"}).parsed, Parsed::Help);
  EXPECT_EQ(ParseWords({"--version"}).parsed, Parsed::Version);
}

// Every refusal returns Usage and exactly one line prefixed with the program name; 4294967296 is
// 2^32, one past the largest 32-bit value, and registers outside 1..65536 are refused before any
// count is read.
TEST(KxtregCommandLine, RefusalsSayWhyWithTheProgramName) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"h.x", "write", "1", "70000"}, "kxtreg: value 70000 does not fit in 16 bits\n"},
      {{"h.x", "write", "1", "1x"}, "kxtreg: value 1x is not a number\n"},
      {{"h.x", "--type", "s32", "write", "1", "4294967296"},
       "kxtreg: value 4294967296 does not fit in 32 bits\n"},
      {{"h.x", "--type", "f32", "write", "1", "1e99"},
       "kxtreg: value 1e99 is not a 32-bit float\n"},
      {{"h.x", "read", "0"}, "kxtreg: register \"0\" is not 1..65536: registers count from 1\n"},
      {{"h.x", "read", "65537"},
       "kxtreg: register \"65537\" is not 1..65536: registers count from 1\n"},
      {{"h.x", "read", "1", "0"}, "kxtreg: count \"0\" is not 1..65536\n"},
      {{"h.x", "read", "1", "2", "3"}, "kxtreg: one register and a count: \"3\"\n"},
      {{"h.x", "info", "5"}, "kxtreg: info takes no arguments: \"5\"\n"},
      {{"h.x", "dump"}, "kxtreg: unknown command \"dump\"\n"},
      {{"read", "1"}, "kxtreg: no address given before \"read\" (kxtreg --help shows the usage)\n"},
      {{"h.x", "read", "1", "--interval"}, "kxtreg: --interval needs a value\n"},
      {{"h.x", "watch", "1", "--count", "0"}, "kxtreg: --count: \"0\" is out of range\n"},
      {{"h.x", "-X5", "read", "1"}, "kxtreg: Unrecognized switch: \"-X5\"\n"},
      {{"h.x", "1;2", "read", "1"}, "kxtreg: Illegal character ';' in route field \"1;2\"\n"},
      {{"h.x", "1 2 3 4 5 6 7 8 9", "read", "1"},
       "kxtreg: Too many drops in route \"1 2 3 4 5 6 7 8 9\"\n"},
  };
  for (const Case& c : cases) {
    Parse p = ParseWords(c.args);
    EXPECT_EQ(p.parsed, Parsed::Usage) << c.message;
    EXPECT_EQ(p.err, c.message);
  }
}

// FormatValue(words, format, json): the second flag shows hex, the third signed, the fourth takes
// words[1] as the high word, so {1, 2} is 0x00010002 = 65538 by default and 0x00020001 = 131073
// with it; hex is quoted in JSON, NaN becomes null, and a float in hex shows its raw bits.
TEST(KxtregValues, ShownAsAsked) {
  struct Case {
    uint16_t words[2];
    ValueFormat format;
    const char* plain;
    const char* json;
  } cases[] = {
      {{65535, 0}, {}, "65535", "65535"},
      {{65535, 0}, {ValueType::U16, false, true, false}, "-1", "-1"},
      {{0x00AB, 0}, {ValueType::U16, true, false, false}, "0x00AB", "\"0x00AB\""},
      {{0x0001, 0x0002}, {ValueType::U32, false, false, false}, "65538", "65538"},
      {{0x0001, 0x0002}, {ValueType::U32, false, false, true}, "131073", "131073"},
      {{0xFFFF, 0xFFFE}, {ValueType::S32, false, false, false}, "-2", "-2"},
      {{0x3FC0, 0x0000}, {ValueType::F32, false, false, false}, "1.5", "1.5"},
      {{0x7FC0, 0x0000}, {ValueType::F32, false, false, false}, "nan", "null"},
      {{0x1234, 0x5678}, {ValueType::F32, true, false, true}, "0x56781234", "\"0x56781234\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatValue(c.words, c.format, false), c.plain);
    EXPECT_EQ(FormatValue(c.words, c.format, true), c.json);
  }
}

// Sy/Max moves 128 registers either way, Modbus reads 125 and writes 123, and 6X records stay at
// or below 124 and 122; the highest register is 16384 for Sy/Max and 65536 for Modbus.
TEST(KxtregRequests, SplitWithinTheProtocolLimits) {
  RegisterSpace symax;
  RegisterSpace modbus;
  modbus.modbus = true;
  RegisterSpace records = modbus;
  records.file_6x = true;
  EXPECT_EQ(ReadLimit(symax), 128u);
  EXPECT_EQ(WriteLimit(symax), 128u);
  EXPECT_EQ(ReadLimit(modbus), 125u);
  EXPECT_EQ(WriteLimit(modbus), 123u);
  EXPECT_LE(ReadLimit(records), 124u);
  EXPECT_LE(WriteLimit(records), 122u);
  EXPECT_EQ(HighestRegister(symax), 16384u);
  EXPECT_EQ(HighestRegister(modbus), 65536u);
}

}  // namespace
}  // namespace kxtreg
