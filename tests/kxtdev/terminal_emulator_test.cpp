// The terminal emulator on a pseudo-terminal whose far end the test plays,
// with keys scripted on the in-memory console: typed keys reach the line byte
// for byte, received bytes are shown and captured exactly as shown, and the
// link that shares the terminal's port makes way and comes back.
#include "kxtdev/terminal_emulator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/serial_ports.h"
#include "kxtdev/link_session.h"
#include "platform/pty_pair.h"
#include "platform/serial_device.h"
#include "tests/console/screen_fixture.h"
#include "tests/support/sim_process.h"

namespace kxtdev {
namespace {

using namespace console;
using std::chrono::milliseconds;

constexpr uint16_t kBaud9600 = 13;
constexpr size_t kLongName = 90;

class TerminalEmulatorTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    ASSERT_TRUE(peer.valid());
    session.setup = StandardDefaultSetup();
    session.setup.connection_type = kConnectionNone;
    session.setup.terminal_port = 0;
    session.setup.terminal_baud_rate = kBaud9600;
    session.setup.terminal_data_bits = 1;
    session.setup.trap_errors = kChoiceNo;  // no error box waits for a key
    SerialPortNames[0] = peer.slave_path().c_str();
    SerialPortNames[1] = nullptr;
    peer.CloseSlave();
  }
  void TearDown() override {
    if (session.link != nullptr) linklib::CloseLink(session.link);
    SerialPortNames[0] = nullptr;
    ScreenFixture::TearDown();
  }

  // The script goes on once the console shows text.
  void HoldUntilShown(const std::string& text) {
    terminal.Hold([this, text] { return terminal.PlainOutput().find(text) != std::string::npos; });
  }

  std::string ReadPeer(size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(peer.ReadMaster(bytes.data(), count, milliseconds(5000)));
    return bytes;
  }

  platform::PtyPair peer;
  Session session;
};

TEST_F(TerminalEmulatorTest, TypedKeysReachTheLineByteForByte) {
  terminal.Type("a\x01\x03\x1a\x7f");  // Ctrl+A, Ctrl+C, Ctrl+Z and Backspace as typed
  terminal.TypeKeys({kKeyDelete, kKeyUp, kKeyDown, kKeyRight, kKeyLeft, kKeyF1, kKeyF2, kKeyF3,
                     kKeyF4, kKeyEnter, kKeyHome, kKeyF10, kKeyPageUp});  // the last three: nothing
  terminal.TypeKeys({kKeyInsertToggle});
  terminal.Type("1B 5B  41\r");
  terminal.TypeKeys({kKeyInsertToggle});
  terminal.Type("41 4G 42\r");
  terminal.TypeKeys({kKeyCtrlEnd});
  bool hot_key_ran = false;  // F1 prints the screen elsewhere in kxtdev
  AddHotKey(kKeyF1, [&](int, std::int32_t) { return hot_key_ran = true; });
  EXPECT_EQ(TerminalEmulator(session, 0), nullptr);
  EXPECT_FALSE(hot_key_ran);

  const std::string expected = std::string("a\x01\x03\x1a\x08\x7f", 6) +
                               "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOP\x1bOQ\x1bOR\x1bOS\r" +
                               std::string("\x1b\x5b\x00\x41", 4) + "\x41";
  EXPECT_EQ(ReadPeer(expected.size()), expected);
  EXPECT_NE(terminal.PlainOutput().find("Enter hex codes to send: 41 4G 42\r\n"
                                        "Invalid character in hex sequence: 47\r\n"),
            std::string::npos);
  // Ctrl+C and Ctrl+Z went to the line: the program runs on, its keys as before.
  EXPECT_TRUE(ScreenIsOpen());
  EXPECT_TRUE(RepaintPending());
}

std::string FileText(const char* name) {
  std::ifstream file(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(TerminalEmulatorTest, CaptureHoldsExactlyWhatWasShown) {
  const char* name = "terminal_emulator_test_capture.txt";
  const std::string stream = std::string("OK\r\n\x07\xc8", 6) + std::string(100, 'x') + "\rA";
  const std::string shown = "OK<0D><0A>\r\n<07><C8>" + std::string(100, 'x') + "<0D>\r\nA";
  std::string captured;

  ASSERT_TRUE(peer.WriteMaster("before", 6));
  HoldUntilShown("before");
  terminal.TypeKeys({kKeyF8});  // nothing open yet
  terminal.TypeKeys({kKeyF7});
  terminal.Type(std::string(name) + "\r");
  HoldUntilShown("Type F8 to end capture.\r\n");
  terminal.Hold([&] { return peer.WriteMaster(stream.data(), stream.size()); });
  HoldUntilShown(shown);
  terminal.TypeKeys({kKeyF7});  // already open: capture goes on
  terminal.TypeKeys({kKeyF8});
  terminal.Hold([&] {
    captured = FileText(name);
    return peer.WriteMaster("late", 4);
  });
  HoldUntilShown("late");
  terminal.TypeKeys({kKeyF7, kKeyEnter});  // the remembered name, emptied again
  HoldUntilShown("Copying output to");
  terminal.TypeKeys({kKeyCtrlEnd});
  TerminalEmulator(session, 0);

  // Only the received text shown while capturing: no prompts, no "before" or "late".
  EXPECT_EQ(captured, shown);
  EXPECT_EQ(FileText(name), "");  // closed at the end, nothing received into it
  std::remove(name);

  const std::string& output = terminal.PlainOutput();
  EXPECT_NE(output.find("\r\nCapture file not open. Type F7 to begin capture.\r\n"),
            std::string::npos);
  EXPECT_NE(output.find(std::string("already open. Type F8 to close.\r\n")), std::string::npos);
  EXPECT_NE(output.find(std::string("Capture to file (CR=\"") + name + "\")? \r\n"),
            std::string::npos);
  EXPECT_NE(output.find(std::string("\r\nCapture file: \"") + name + "\" closed.\r\n"),
            std::string::npos);
  EXPECT_NE(output.find(shown), std::string::npos);
  // The console wrapped the long row at 80 columns: "<07><C8>" and 72 x, then 28 x.
  int first = -1;
  for (int row = 0; row < kScreenRows && first < 0; ++row)
    if (terminal.RowText(row).rfind("<07><C8>xxx", 0) == 0) first = row;
  ASSERT_GE(first, 0);
  EXPECT_EQ(terminal.RowText(first + 1).substr(0, 29), std::string(28, 'x') + "<");
}

TEST_F(TerminalEmulatorTest, F9ReopensThePortOrGoesOnWithoutOne) {
  // F9 shows the terminal's setup screen; Escape leaves it unchanged. (The
  // emulator's own key looks do not wait, so the Escape's pause must end
  // within the setup screen's wait for the rest of a sequence.)
  auto leave_setup_screen = [this] {
    terminal.Type("\x1b");
    terminal.Gap(KeyDecoder::kEscapeTimeoutMs);
  };
  terminal.TypeKeys({kKeyF9});
  leave_setup_screen();
  terminal.TypeKeys({'a'});
  terminal.Hold([&] {
    session.setup.terminal_port = 5;  // as if the port chosen were gone
    return true;
  });
  terminal.TypeKeys({kKeyF9});
  leave_setup_screen();
  terminal.TypeKeys({'b', kKeyF7, kKeyEnter, kKeyEnd});  // End leaves too
  TerminalEmulator(session, 0);
  EXPECT_EQ(ReadPeer(1), "a");
  char more = 0;  // what went out was written before the emulator returned
  EXPECT_EQ(peer.ReadMaster(&more, 1, milliseconds(50)), 0u) << "nothing once the port was gone";
  EXPECT_EQ(session.terminal_port, nullptr);
  EXPECT_NE(ImageRowText(25).find("Can't open port: \"\".  Status = 133."), std::string::npos);
  // The help again after each F9, the NOTE only at the start.
  const std::string& output = terminal.PlainOutput();
  size_t count = 0;
  for (size_t at = output.find("Type contrl-End"); at != std::string::npos;
       at = output.find("Type contrl-End", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(output.find("NOTE:", 1), std::string::npos);
}

TEST_F(TerminalEmulatorTest, EmptyCaptureNameIsReported) {
  terminal.TypeKeys({kKeyF7, kKeyEnter, kKeyCtrlEnd});
  TerminalEmulator(session, 0);
  EXPECT_NE(terminal.PlainOutput().find("\r\nCapture to file? \r\n"
                                        "Unable to open file: \"\" for write.\r\n"),
            std::string::npos);
}

// A FIFO nobody reads would hold the emulator in its open: it is refused.
TEST_F(TerminalEmulatorTest, CaptureToAFifoWithoutReaderIsRefusedAtOnce) {
  const char* fifo = "terminal_emulator_test_capture_fifo";
  std::remove(fifo);
  ASSERT_EQ(mkfifo(fifo, 0600), 0);
  terminal.TypeKeys({kKeyF7});
  terminal.Type(std::string(fifo) + "\r");
  terminal.TypeKeys({kKeyCtrlEnd});
  TerminalEmulator(session, 0);
  EXPECT_NE(
      terminal.PlainOutput().find("Unable to open file: \"" + std::string(fifo) + "\" for write."),
      std::string::npos);
  std::remove(fifo);
}

TEST_F(TerminalEmulatorTest, PortThatDoesNotOpenIsReported) {
  session.setup.terminal_port = 5;  // no such entry in the list
  TerminalEmulator(session, 0);
  EXPECT_NE(ImageRowText(25).find("Can't open port: \"\".  Status = 133."), std::string::npos);
  EXPECT_EQ(terminal.PlainOutput(), "");
}

// The link on another port stays open and the NOTE names the terminal's port;
// on the terminal's own port it makes way and is opened again afterwards.
TEST_F(TerminalEmulatorTest, LinkOnTheTerminalsPortIsReopened) {
  // Modbus ASCII: its frames do not depend on gaps a busy machine may stretch.
  auto sim = testsupport::SimProcess::Start({"--serial", "ascii", "--baud", "9600"});
  ASSERT_TRUE(sim);
  SerialPortNames[1] = sim->device_path().c_str();
  SerialPortNames[2] = nullptr;
  session.setup.connection_type = kConnectionModbusAscii;
  session.setup.com_port = 1;
  session.setup.baud_rate = kBaud9600;
  session.setup.route.drops[0] = 1;
  ASSERT_NE(ConnectLink(session), nullptr);
  linklib::LinkHandle* link = session.link;
  uint16_t marker = 0;
  ASSERT_NE(linklib::ReadRegisters(session.link, 8188, 1, &marker), 0)
      << linklib::LinkMessage(session.link);

  terminal.TypeKeys({kKeyCtrlEnd});
  EXPECT_EQ(TerminalEmulator(session, 0), link);
  EXPECT_EQ(
      terminal.PlainOutput().rfind(
          "NOTE: The terminal emulator is using " + peer.slave_path() + "\r\nType contrl-End", 0),
      0u);

  session.setup.terminal_port = 1;
  terminal.ForgetPlainOutput();
  terminal.TypeKeys({kKeyCtrlEnd});
  linklib::LinkHandle* reopened = TerminalEmulator(session, 0);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(session.link, reopened);
  EXPECT_EQ(terminal.PlainOutput().rfind("Type contrl-End to exit terminal.", 0), 0u);
  marker = 0;
  EXPECT_NE(linklib::ReadRegisters(session.link, 8188, 1, &marker), 0)
      << linklib::LinkMessage(session.link);
  EXPECT_EQ(marker & 0xFFF0, 0x9990) << sim->Output();
  SerialPortNames[1] = nullptr;
}

// Keys go out as the keyboard sent them: UTF-8 bytes, Alt+key (ESC and the
// key) and fast typing after an Escape.
TEST_F(TerminalEmulatorTest, KeysGoOutAsTheKeyboardSentThem) {
  terminal.Type("\xc3\xa9");  // é
  terminal.Type("\x1bx");     // Alt+x
  terminal.Type(
      "\x1b"
      "abc");
  terminal.Type("\xe2\x82\xac!");  // € and a character after it
  terminal.TypeKeys({kKeyUp, kKeyCtrlEnd});
  TerminalEmulator(session, 0);
  const std::string expected =
      "\xc3\xa9\x1bx\x1b"
      "abc\xe2\x82\xac!\x1b[A";
  EXPECT_EQ(ReadPeer(expected.size()), expected);
}

// A capture whose writes fail (a full device) says so and ends; F8 then
// finds no capture open.
TEST_F(TerminalEmulatorTest, FailedCaptureWriteIsReportedAndEndsTheCapture) {
  terminal.TypeKeys({kKeyF7});
  terminal.Type("/dev/full\r");
  HoldUntilShown("Copying output to: \"/dev/full\"");
  terminal.Hold([&] { return peer.WriteMaster("data", 4); });
  HoldUntilShown("Unable to write to file \"/dev/full\": No space left on device. Capture ended.");
  terminal.TypeKeys({kKeyF8, kKeyCtrlEnd});
  TerminalEmulator(session, 0);
  const std::string& output = terminal.PlainOutput();
  EXPECT_NE(output.find("data"), std::string::npos) << "what came is still shown";
  EXPECT_NE(output.find("\r\nCapture file not open. Type F7 to begin capture.\r\n"),
            std::string::npos);
  EXPECT_EQ(output.find("\"/dev/full\" closed"), std::string::npos);
}

// After a resume (or a resize) the emulator's own screen comes back, with
// what arrived meanwhile; the toolkit's screen under it does not show.
TEST_F(TerminalEmulatorTest, ResumeRepaintsTheEmulatorsOwnScreen) {
  PutText("MENU SCREEN", 10, 1, 0, ' ', kNormal);
  std::vector<std::string> rows;
  ASSERT_TRUE(peer.WriteMaster("hello\r\n", 7));
  HoldUntilShown("hello<0D><0A>");
  terminal.Hold([&] {
    terminal.NoteResume();
    return peer.WriteMaster("after", 5);
  });
  HoldUntilShown("after");
  terminal.Hold([&] {
    for (int row = 0; row < kScreenRows; ++row) rows.push_back(terminal.RowText(row));
    return true;
  });
  terminal.TypeKeys({kKeyCtrlEnd});
  TerminalEmulator(session, 0);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kScreenRows));
  std::string all;
  for (const std::string& row : rows) all += row + "|";
  EXPECT_EQ(rows[0].rfind("NOTE: The terminal emulator is using ", 0), 0u) << all;
  EXPECT_EQ(rows[1].rfind("Type contrl-End to exit terminal.", 0), 0u) << all;
  EXPECT_EQ(rows[4].rfind("hello<0D><0A>", 0), 0u) << all;
  EXPECT_EQ(rows[5].rfind("after", 0), 0u) << all;
  EXPECT_EQ(all.find("MENU SCREEN"), std::string::npos) << all;
  EXPECT_EQ(terminal.CursorRow(), 5);
  EXPECT_EQ(terminal.CursorColumn(), 5);
}

// Backspace erases on the row before when the echo wrapped; a name longer
// than the capture's buffer is refused, not cut into another name.
TEST_F(TerminalEmulatorTest, TypedLinesEraseAcrossRowsAndLongNamesAreRefused) {
  std::vector<std::string> rows;
  terminal.TypeKeys({kKeyInsertToggle});
  terminal.Type(std::string(60, '1'));  // 25 + 60 characters: 5 on the next row
  terminal.Type(std::string(6, '\x7f'));
  terminal.Hold([&] {
    for (int row = 0; row < kScreenRows; ++row) rows.push_back(terminal.RowText(row));
    return true;
  });
  terminal.Type("\r");
  const std::string long_name(kLongName, 'n');
  terminal.TypeKeys({kKeyF7});
  terminal.Type(long_name + "\r");
  terminal.TypeKeys({kKeyCtrlEnd});
  TerminalEmulator(session, 0);

  std::string prompt_row;
  int at = -1;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row)
    if (rows[row].rfind("Enter hex codes to send: ", 0) == 0) at = row;
  ASSERT_GE(at, 0);
  EXPECT_EQ(rows[at], "Enter hex codes to send: " + std::string(54, '1') + " ");
  EXPECT_EQ(rows[at + 1], std::string(80, ' '));
  EXPECT_EQ(terminal.PlainOutput().find("\xff"), std::string::npos);
  EXPECT_EQ(ReadPeer(1), "\x11");  // 54 digits: the last two count

  EXPECT_NE(terminal.PlainOutput().find("File name too long: at most 79 characters. No capture."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(long_name.substr(0, 79)));
  EXPECT_FALSE(std::filesystem::exists(long_name));
}

// A port that another program holds is refused with the cause, naming the
// process that holds the lock.
TEST_F(TerminalEmulatorTest, PortHeldByAnotherProgramIsRefusedWithTheHolder) {
  int error = 0;
  auto holder = platform::SerialDevice::Open(peer.slave_path().c_str(), platform::Access::ReadWrite,
                                             true, &error);
  ASSERT_TRUE(holder) << error;
  session.setup.trap_errors = kChoiceYes;
  std::string first_box;
  std::string second_box;
  const std::string holder_text = "Device or resource busy or locked by another program (process " +
                                  std::to_string(getpid()) + ")";
  terminal.Hold([&] {
    first_box = ImageRowText(23);
    return first_box.find("Can't open port") != std::string::npos;
  });
  terminal.TypeKeys({kKeyF10});
  terminal.Hold([&] {
    second_box = ImageRowText(23);
    return second_box.find("locked by another program") != std::string::npos;
  });
  terminal.TypeKeys({kKeyF10});
  EXPECT_EQ(TerminalEmulator(session, 0), nullptr);
  EXPECT_NE(first_box.find("Can't open port: \"" + peer.slave_path() + "\".  Status = 142."),
            std::string::npos)
      << first_box;
  EXPECT_NE(second_box.find(holder_text), std::string::npos) << second_box;
  EXPECT_EQ(terminal.PlainOutput(), "") << "the emulator did not start";
}

// The port goes away under the emulator (its far end closed) and comes back
// under the same name: said on the screen, keys meanwhile not sent and said
// so, the port opened again by itself.
TEST_F(TerminalEmulatorTest, PortThatGoesAwayIsReopenedWhenItComesBack) {
  const std::string link = std::filesystem::temp_directory_path() /
                           ("terminal_emulator_test_port_" + std::to_string(getpid()));
  std::filesystem::remove(link);
  std::filesystem::create_symlink(peer.slave_path(), link);
  SerialPortNames[0] = link.c_str();
  std::unique_ptr<platform::PtyPair> second;

  HoldUntilShown("Type contrl-End");
  terminal.Hold([&] {
    peer.CloseMaster();
    return true;
  });
  HoldUntilShown("\" is gone");
  terminal.Type("k");
  HoldUntilShown("Not sent: the port \"" + link + "\" is not open.");
  terminal.Hold([&] {
    second = std::make_unique<platform::PtyPair>();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second->slave_path(), link);
    return true;
  });
  HoldUntilShown("The port \"" + link + "\" is back.");
  terminal.Type("z");
  terminal.TypeKeys({kKeyCtrlEnd});
  TerminalEmulator(session, 0);
  std::filesystem::remove(link);
  ASSERT_TRUE(second);
  char sent = 0;
  EXPECT_EQ(second->ReadMaster(&sent, 1, milliseconds(5000)), 1u);
  EXPECT_EQ(sent, 'z') << "the key typed after the port came back";
  EXPECT_NE(terminal.PlainOutput().find("The port \"" + link + "\" is gone"), std::string::npos);
}

}  // namespace
}  // namespace kxtdev
