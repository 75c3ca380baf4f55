// kxtload as a process against kxtsim over loopback Modbus TCP: the module
// is read back afterwards and must hold what the file and the switches say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "tests/support/run_process.h"
#include "tests/support/sim_process.h"

namespace {

using testsupport::ProcessResult;
using testsupport::SimProcess;

// Every run's output starts with this banner, so tests either compare the whole output after it or
// check that the output begins with it plus an expected prefix.
const std::string kBanner = "Veltrane KXT Downloader 23Dec98\n";
const std::string kKxtload = std::string(KXT_BIN_DIR) + "/kxtload";
// A channel's area is registers 2050..7049, which is 5000 registers. In the first channel of a
// program, register 2050 holds the length, leaving 2051..7049 (4999 registers) for words. In each
// continuation channel, all 5000 registers hold words.
constexpr uint32_t kFirstChannelWords = 4999;
constexpr uint32_t kChannelWords = 5000;

// Builds `count` words from a recurrence that depends only on `seed`, so the same count and seed
// always give the same program. Different seeds keep a program from matching words left by an
// earlier one.
std::vector<uint16_t> ProgramWords(size_t count, uint16_t seed) {
  std::vector<uint16_t> words(count);
  uint16_t value = seed;
  for (uint16_t &word : words) {
    // uint16_t arithmetic keeps the value modulo 65536. The low bit is then forced to 1, so every
    // word is odd.
    value = static_cast<uint16_t>(value * 25173u + 13849u);
    word = value | 1;  // never 0: a lost word shows
  }
  return words;
}

// Reads the module back over a link of its own.
class ModuleReader {
 public:
  // Opens a link separate from the one kxtload uses, so the test can inspect and prepare registers
  // while no download is running. A failed open leaves link_ null, which ok() reports.
  explicit ModuleReader(int port) {
    link_ = linklib::OpenModbusTCP("127.0.0.1", static_cast<uint16_t>(port), 0);
  }
  ~ModuleReader() {
    if (link_) linklib::CloseLink(link_);
  }
  bool ok() const { return link_ != nullptr; }

  uint16_t Read(uint32_t reg) {
    // The read failure is recorded with EXPECT_NE, which does not stop the test. Because 0xDEAD is
    // never overwritten on failure, a caller comparing the word also sees a mismatch instead of a
    // stale value.
    uint16_t word = 0xDEAD;
    EXPECT_NE(linklib::ReadRegisters(link_, reg, 1, &word), 0) << linklib::LinkMessage(link_);
    return word;
  }
  void Write(uint32_t reg, uint16_t word) {
    EXPECT_NE(linklib::WriteRegisters(link_, reg, 1, &word), 0) << linklib::LinkMessage(link_);
  }
  // Registers 2050..7049 of `channel`: its length register (or, in a
  // continuation channel, its first word) and its program.
  std::vector<uint16_t> ProgramArea(int channel) {
    // Writing the channel number to register 2049 chooses which channel's area appears at
    // 2050..7049. This changes module state: register 2049 keeps the value of the last channel
    // read.
    Write(2049, static_cast<uint16_t>(channel));
    std::vector<uint16_t> area(kChannelWords);
    for (uint32_t done = 0; done < kChannelWords;) {
      // Reads at most 125 registers per request, so a whole area takes 40 requests of 125.
      uint32_t count = std::min<uint32_t>(125, kChannelWords - done);
      EXPECT_NE(linklib::ReadRegisters(link_, 2050 + done, count, area.data() + done), 0)
          << linklib::LinkMessage(link_);
      done += count;
    }
    return area;
  }

 private:
  linklib::LinkHandle *link_ = nullptr;
};

// Each test gets its own temporary directory and a kxtsim module started by StartModule. The
// reader_ link shares the module with every kxtload run in the test.
class KxtloadDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kxtload_dl_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    directory_ = name;
  }
  void TearDown() override {
    // Only files made by WriteProgram are removed. rmdir works only once the directory is empty,
    // so any other file left there keeps the directory.
    for (const std::string &file : files_) unlink(file.c_str());
    rmdir(directory_.c_str());
  }

  // kxtsim is asked for TCP port 0, and the port it reports is the one used by both the reader and
  // Address(). A failed ASSERT here only returns from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test.
  void StartModule(std::vector<std::string> faults = {}) {
    std::vector<std::string> args{"--tcp", "0"};
    args.insert(args.end(), faults.begin(), faults.end());
    sim_ = SimProcess::Start(args);
    ASSERT_NE(sim_, nullptr) << "kxtsim did not start";
    reader_ = std::make_unique<ModuleReader>(sim_->tcp_port());
    ASSERT_TRUE(reader_->ok());
  }

  // The name comes from the count of files written so far (p0.KXB, p1.KXB, …), so each call in a
  // test writes a new file.
  std::string WriteProgram(const std::vector<uint16_t> &words, bool odd_byte = false) {
    std::string path = directory_ + "/p" + std::to_string(files_.size()) + ".KXB";
    FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    for (uint16_t word : words) {
      // Each word is written low byte first. A file of N words is 2N bytes.
      std::fputc(word & 0xFF, file);
      std::fputc(word >> 8, file);
    }
    // A single byte past the last whole word, which a download must leave unsent.
    if (odd_byte) std::fputc(0x5A, file);
    std::fclose(file);
    files_.push_back(path);
    return path;
  }

  // A dotted IPv4 address with a port, so kxtload takes the Modbus TCP route.
  std::string Address() const { return "127.0.0.1:" + std::to_string(sim_->tcp_port()); }

  ProcessResult Kxtload(std::vector<std::string> args, const std::string &input = "") {
    return testsupport::RunProcess(kKxtload, args, input);
  }

  // The channels from `first` on hold the program as a download lays it out:
  // the length and 4999 words in the first channel, 5000 words in each
  // further one, and zeros after the end (the erase cleared the rest).
  void ExpectProgramInModule(const std::vector<uint16_t> &words, int first, uint16_t length) {
    // Example with 10000 words from channel 1: channel 1 expects the length plus 4999 words,
    // channel 2 expects 5000 words (9999 sent), and channel 3 expects one word then 4999 zeros.
    // Channel 4 is skipped.
    size_t sent = 0;
    for (int channel = first; channel <= 4; ++channel) {
      std::vector<uint16_t> expected;
      if (channel == first) {
        expected.push_back(length);
      } else if (sent >= words.size()) {
        break;
      }
      while (expected.size() < kChannelWords && sent < words.size())
        expected.push_back(words[sent++]);
      expected.resize(kChannelWords, 0);
      std::vector<uint16_t> area = reader_->ProgramArea(channel);
      // ASSERT_EQ leaves the helper at the first wrong register, instead of reporting up to 5000
      // failures.
      for (size_t i = 0; i < kChannelWords; ++i)
        ASSERT_EQ(area[i], expected[i]) << "channel " << channel << " register " << 2050 + i;
    }
  }

  std::string directory_;
  std::vector<std::string> files_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<ModuleReader> reader_;
};

// Both forms are 11 characters after "\r", so each progress text fully overwrites the previous
// one. Sending(2051, 100) gives "\rSending 2051..2150 ".
std::string Sending(uint32_t first, uint32_t words) {
  char text[40];
  if (words == 1)
    std::snprintf(text, sizeof text, "\rSending %4u       ", first);
  else
    std::snprintf(text, sizeof text, "\rSending %4u..%4u ", first, first + words - 1);
  return text;
}

// The progress lines of a whole transfer of `total` words from `first`.
std::string SendingLines(uint32_t total, int channel_moves_to = 0) {
  std::string text;
  // The first word goes to 2051, just after the length register at 2050.
  uint32_t next = 2051;
  for (uint32_t sent = 0; sent < total;) {
    // Blocks of 100 start at 2051, 2151, …, up to 6951, which takes 4900 words. From 6951 the
    // block is 7050 − 6951 = 99, so a full first channel is 4999 words. With 4998 words, the last
    // block is 98 and next ends at 7049, the case a channel counts as full.
    uint32_t block = next <= 6950 ? 100 : 7050 - next;
    if (block > total - sent) block = total - sent;
    text += Sending(next, block);
    next += block;
    sent += block;
    // Only when a later channel number is given does the trace continue there, from register 2050,
    // since a continuation channel has no length register. For 10000 words, 5000 go to channel 2
    // and the last word goes to channel 3.
    if (next >= 7049 && channel_moves_to) {
      text += "\nContinuing on channel " + std::to_string(channel_moves_to++) + "\n";
      next = 2050;
    }
  }
  return text;
}

// The length register holds twice the word count in the cases below (1 word gives 2, 100 gives
// 200, 10000 gives 20000). In the cases where the load aborts, it is left at 0.
struct DownloadCase {
  const char *name;
  uint32_t words;
  int channel;
  std::vector<std::string> switches;
  std::string output;  // after the banner
  int status;
  uint16_t length;  // the length register of the first channel afterwards
  bool auto_start;  // Auto Start bit and run bit of the channel afterwards
};

TEST_F(KxtloadDownloadTest, ProgramLengthAutoStartAndRunBitsMatchFileAndSwitches) {
  // The default status register for channel n is 2n, with the line number register right after it:
  // channel 2 gives 4 and 5, and channel 4 gives 8 and 9.
  const std::string located_2 = "Status register is at: 2, line number register is at 3\n";
  const std::string located_4 = "Status register is at: 4, line number register is at 5\n";
  const std::string too_long = "\nProgram code too long.  Load aborted.  Use -C switch.\n";
  const DownloadCase cases[] = {
      {"empty", 0, 1, {}, located_2 + "\n0 words transmitted.\n", 0, 0, false},
      {"one word with Auto Start",
       1,
       2,
       {"-A"},
       located_4 + Sending(2051, 1) + "\n1 words transmitted.\nStarting program on channel 2\n",
       0,
       2,
       true},
      {"100 words, status register moved",
       100,
       3,
       {"-A", "-S100"},
       "Status register is at: 100, line number register is at 101\n" + Sending(2051, 100) +
           "\n100 words transmitted.\nStarting program on channel 3\n",
       0,
       200,
       true},
      {"4997 words fill one channel",
       4997,
       1,
       {},
       located_2 + SendingLines(4997) + "\n4997 words transmitted.\n",
       0,
       9994,
       false},
      // 4998 words reach register 7049: the channel counts as full.
      {"4998 words without -C",
       4998,
       1,
       {},
       located_2 + SendingLines(4998) + too_long,
       1,
       0,
       false},
      {"4998 words with -C2",
       4998,
       1,
       {"-C2", "-a"},
       located_2 + SendingLines(4998) +
           "\nContinuing on channel 1\n\n4998 words transmitted.\nStarting "
           "program on channel 1\n",
       0,
       9996,
       true},
      {"10000 words over three channels",
       10000,
       1,
       {"-C3", "-A"},
       located_2 + SendingLines(10000, 2) +
           "\n10000 words transmitted.\nStarting program on channel 1\n",
       0,
       20000,
       true},
      {"4999 words from channel 4",
       4999,
       4,
       {"-C2"},
       "Status register is at: 8, line number register is at 9\n" + SendingLines(4999) + too_long,
       1,
       0,
       false},
  };
  for (const DownloadCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartModule());
    // The word count doubles as the seed, so cases of different sizes get different words.
    std::vector<uint16_t> words = ProgramWords(c.words, static_cast<uint16_t>(c.words));
    std::vector<std::string> args{std::to_string(c.channel), WriteProgram(words), Address()};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessResult result = Kxtload(args);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output, kBanner + c.output);
    EXPECT_EQ(result.exit_status, c.status);

    std::vector<uint16_t> expected = words;
    // When a load aborts, only words that fit in the first channel are checked. Channel 1 then
    // holds all 4998 words even though its length reads 0.
    if (c.status != 0) expected.resize(std::min<size_t>(words.size(), kFirstChannelWords));
    ExpectProgramInModule(expected, c.channel, c.length);
    // One bit per channel in the Auto Start mask at 8188 and in the run bits at register 1. For
    // example, channel 3 gives 0x0004.
    const uint16_t bit = static_cast<uint16_t>(1u << (c.channel - 1));
    EXPECT_EQ(reader_->Read(8188) & bit, c.auto_start ? bit : 0) << "Auto Start bit";
    EXPECT_EQ(reader_->Read(1) & bit, c.auto_start ? bit : 0) << "run bit";
    // Drops this case's module before the next case starts a fresh one, so no case sees another's
    // registers.
    sim_.reset();
  }
}

}  // namespace

namespace {

// The default status location for channel 1, the channel most cases below use.
const std::string kLocated1 = "Status register is at: 2, line number register is at 3\n";

TEST_F(KxtloadDownloadTest, ModuleShortcomingsGiveWarningsAndTheDownloadGoesOn) {
  struct Case {
    const char *name;
    std::vector<std::string> faults;
    int channel;
    std::vector<std::string> switches;
    std::string output;
    bool runs;
  } cases[] = {
      // A module whose status registers stay put reads back the default
      // location: the download moves there without a warning.
      {"status register stays put",
       {"--no-flexible-status"},
       1,
       {"-S100"},
       kLocated1 + Sending(2051, 10) + "\n10 words transmitted.\n",
       false},
      // Asking for the default location gives no warning.
      {"default location asked for",
       {"--no-flexible-status"},
       3,
       {"-S6", "-A"},
       "Status register is at: 6, line number register is at 7\n" + Sending(2051, 10) +
           "\n10 words transmitted.\nStarting program on channel 3\n",
       true},
      {"no Auto Start",
       {"--no-auto-start"},
       1,
       {"-A"},
       kLocated1 + Sending(2051, 10) +
           "\n10 words transmitted.\nWARNING: Module not equipped for Auto "
           "Start.\n",
       false},
      {"slow replies",
       {"--delay", "20"},
       1,
       {"-A"},
       kLocated1 + Sending(2051, 10) + "\n10 words transmitted.\nStarting program on channel 1\n",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartModule(c.faults));
    // Ten words always give a length of 20, which the ExpectProgramInModule calls below rely on.
    std::vector<uint16_t> words = ProgramWords(10, 77);
    std::vector<std::string> args{std::to_string(c.channel), WriteProgram(words), Address()};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    ProcessResult result = Kxtload(args);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output, kBanner + c.output);
    EXPECT_EQ(result.exit_status, 0);
    ExpectProgramInModule(words, c.channel, 20);
    const uint16_t bit = static_cast<uint16_t>(1u << (c.channel - 1));
    // The run bit is checked for every case. It is set only where the output says the program was
    // started.
    EXPECT_EQ(reader_->Read(1) & bit, c.runs ? bit : 0) << "run bit";
    sim_.reset();
  }
}

TEST_F(KxtloadDownloadTest, FailuresStopWithTheLinkMessageAndStatusOne) {
  struct Case {
    const char *name;
    std::vector<std::string> faults;
    int channel;
    std::string before;  // the output up to the link's message
  } cases[] = {
      {"channel never halts", {"--never-halt", "2"}, 2, "Can't halt channel 2. "},
      // Requests: identification, erase, status location write and read-back,
      // halt read.
      {"halt read refused", {"--exception", "4/5"}, 1, "Can't halt channel 1. "},
      // A block that fails ends the progress line before its message.
      {"first block refused", {"--exception", "4/6"}, 1, kLocated1 + Sending(2051, 100) + "\n"},
      {"third block refused",
       {"--exception", "4/8"},
       1,
       kLocated1 + Sending(2051, 100) + Sending(2151, 100) + Sending(2251, 100) + "\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartModule(c.faults));
    // 450 words need five blocks of 100 or fewer, so refusing the third block still happens
    // mid-transfer.
    ProcessResult result =
        Kxtload({std::to_string(c.channel), WriteProgram(ProgramWords(450, 5)), Address(), "-A"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_status, 1);
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // the banner and the expected text.
    ASSERT_EQ(result.output.rfind(kBanner + c.before, 0), 0u) << result.output;
    std::string message = result.output.substr(kBanner.size() + c.before.size());
    // The link's message must be exactly one line: its only newline is the last character.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    sim_.reset();
  }
}

// Every register a download could touch, as the module holds them now.
std::vector<uint16_t> DownloadRegisters(ModuleReader &reader) {
  // 4 × 5000 program registers, then 2049 general registers, then 16 from 8176..8192. Reading
  // channel 4 last leaves 2049 holding 4 on every call, so the reader's own channel selection
  // never makes two snapshots differ.
  std::vector<uint16_t> words;
  for (int channel = 1; channel <= 4; ++channel) {
    std::vector<uint16_t> area = reader.ProgramArea(channel);
    words.insert(words.end(), area.begin(), area.end());
  }
  // General registers, run control and the channel select (written last by
  // ProgramArea), then identification and status locations (8187, the CTS
  // inputs, changes on its own).
  for (uint32_t reg = 1; reg <= 2049; ++reg) words.push_back(reader.Read(reg));
  for (uint32_t reg = 8176; reg <= 8192; ++reg)
    if (reg != 8187) words.push_back(reader.Read(reg));
  return words;
}

// Each case runs a device that fails identification in a different way, then checks that kxtload
// changed no register it could have written.
TEST_F(KxtloadDownloadTest, DeviceThatIsNotAKxtModuleIsRefusedBeforeAnyWrite) {
  struct Case {
    const char *name;
    std::vector<std::string> device;
  } cases[] = {
      {"no identification marker", {"--no-ident"}},
      {"another device's model number", {"--model", "4660"}},
      {"another module's name", {"--name", "QX12 Controller"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartModule(c.device));
    // A program in channel 1 that the refused download would have erased.
    reader_->Write(2049, 1);
    std::vector<uint16_t> old_words = ProgramWords(40, 12);
    // The length 80 for 40 words follows the same rule as a download, so the old program looks
    // like a real one.
    reader_->Write(2050, 80);
    for (uint32_t i = 0; i < old_words.size(); ++i) reader_->Write(2051 + i, old_words[i]);
    std::vector<uint16_t> before = DownloadRegisters(*reader_);

    ProcessResult result = Kxtload({"1", WriteProgram(ProgramWords(120, 3)), Address(), "-A"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output, kBanner + "Connected module is not an KXT\n");
    EXPECT_EQ(result.exit_status, 1);
    // The snapshot is taken after the setup writes and compared with one taken after kxtload ends.
    // Any erase, status move or block write would show up as a difference.
    EXPECT_EQ(DownloadRegisters(*reader_), before) << "nothing written";
    sim_.reset();
  }
  // A KXT module with a channel set to start on its own keeps the mask in
  // the marker's low four bits and is still identified.
  ASSERT_NO_FATAL_FAILURE(StartModule());
  // Sets the mask bits for channels 2 and 4 (0x000A). Identification must still pass with these
  // low bits set.
  reader_->Write(8188, 0x000A);
  ProcessResult result = Kxtload({"2", WriteProgram(ProgramWords(5, 1)), Address()});
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

TEST_F(KxtloadDownloadTest, WithoutEraseOldWordsBeyondTheNewProgramStay) {
  ASSERT_NO_FATAL_FAILURE(StartModule());
  std::vector<uint16_t> old_words = ProgramWords(300, 1);
  // 300 old words give channel 1 a length of 600.
  ASSERT_EQ(Kxtload({"1", WriteProgram(old_words), Address()}).exit_status, 0);
  // The last download selected channel 2: the next one still lands in 1.
  std::vector<uint16_t> other_words = ProgramWords(50, 6);
  ASSERT_EQ(Kxtload({"2", WriteProgram(other_words), Address()}).exit_status, 0);
  std::vector<uint16_t> new_words = ProgramWords(100, 2);
  ProcessResult result = Kxtload({"1", WriteProgram(new_words), Address(), "-N"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  std::vector<uint16_t> expected = new_words;
  // With -N, the first 100 registers take the new words and registers after them keep old words
  // 100..299. The expected length is 200, from the 100 new words.
  expected.insert(expected.end(), old_words.begin() + 100, old_words.end());
  ExpectProgramInModule(expected, 1, 200);
  // Loading channel 1 leaves channel 2's earlier program untouched.
  ExpectProgramInModule(other_words, 2, 100);

  // A running channel halts only through the erase: without it the halt wait
  // gives up.
  ASSERT_EQ(Kxtload({"1", WriteProgram(new_words), Address(), "-A"}).exit_status, 0);
  // The previous -A load left channel 1 running. Without the erase, this run stops at the halt and
  // exits with status 1.
  result = Kxtload({"1", WriteProgram(new_words), Address(), "-N"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output.rfind(kBanner + "Can't halt channel 1. ", 0), 0u) << result.output;
}

TEST_F(KxtloadDownloadTest, ChannelCountErasesTheFollowingChannels) {
  ASSERT_NO_FATAL_FAILURE(StartModule());
  std::vector<uint16_t> words = ProgramWords(10, 3);
  for (const char *channel : {"3", "4"})
    ASSERT_EQ(Kxtload({channel, WriteProgram(ProgramWords(20, 8)), Address()}).exit_status, 0);
  // Ten words fit in channel 3, but a count of 3 still clears the following channel 4.
  ProcessResult result = Kxtload({"3", WriteProgram(words), Address(), "-C3"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  ExpectProgramInModule(words, 3, 20);
  EXPECT_EQ(reader_->ProgramArea(4), std::vector<uint16_t>(kChannelWords, 0)) << "erased";

  // "-C" alone is a count of 0: nothing is erased.
  for (const char *channel : {"3", "4"})
    ASSERT_EQ(Kxtload({channel, WriteProgram(ProgramWords(20, 8)), Address()}).exit_status, 0);
  // With "-C" and no number, channel 4 keeps its length of 40 from the 20-word load, and channel 3
  // gets 20 for its 10 new words.
  result = Kxtload({"3", WriteProgram(words), Address(), "-C"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(reader_->ProgramArea(4)[0], 40) << "channel 4 kept its program";
  EXPECT_EQ(reader_->ProgramArea(3)[0], 20);
}

TEST_F(KxtloadDownloadTest, TrailingOddByteIsNeverSent) {
  ASSERT_NO_FATAL_FAILURE(StartModule());
  std::vector<uint16_t> words = ProgramWords(100, 9);
  // 201 bytes in the file give 100 words, a single progress block, and a length of 200.
  ProcessResult result = Kxtload({"2", WriteProgram(words, true), Address()});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, kBanner + "Status register is at: 4, line number register is at 5\n" +
                               Sending(2051, 100) + "\n100 words transmitted.\n");
  ExpectProgramInModule(words, 2, 200);
}

TEST_F(KxtloadDownloadTest, PromptsRouteAndLateStatusRegisterCheck) {
  ASSERT_NO_FATAL_FAILURE(StartModule());
  std::vector<uint16_t> words = ProgramWords(3, 4);
  const std::string program = WriteProgram(words);
  // Everything asked for; the status register answer replaces -S.
  ProcessResult result = Kxtload({"-S50", "-A"}, "3\n100\n" + program + "\n" + Address() + "\n");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.output, kBanner +
                               "Channel (1..4)? Status register (2..2047)? File? Port, IP "
                               "address, or host name? "
                               "Status register is at: 100, line number register is at 101\n" +
                               Sending(2051, 3) +
                               "\n3 words transmitted.\nStarting program on channel 3\n");
  ExpectProgramInModule(words, 3, 6);
  // The module reports the status register location chosen by the answer.
  EXPECT_EQ(reader_->Read(8191), 100);
  // The high bit of the moved status register (100) is set once channel 3 runs.
  EXPECT_EQ(reader_->Read(100) & 0x8000, 0x8000) << "channel 3 runs";

  // One drop on a Modbus TCP route is the unit.
  result = Kxtload({"4", program, Address(), "7"});
  // Exit status 0 shows a route of one drop is accepted on Modbus TCP.
  EXPECT_EQ(result.exit_status, 0) << result.output;

  // The location is checked only once the link is open.
  result = Kxtload({"1", program, Address(), "-S3000"});
  // An out-of-range -S value gives status 1 and its own message, and the check happens only after
  // the module link is open.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, kBanner + "Invalid status register 3000. Must be 2..2047\n");
}

}  // namespace
