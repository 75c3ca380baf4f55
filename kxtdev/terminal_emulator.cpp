#include "kxtdev/terminal_emulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/serial_ports.h"
#include "kxtdev/configuration_screens.h"
#include "kxtdev/hex_line.h"
#include "kxtdev/link_session.h"
#include "kxtdev/terminal_display.h"
#include "link/open_failure.h"
#include "platform/descriptor_poll.h"
#include "platform/regular_file.h"

namespace kxtdev {
namespace {

using namespace console;

constexpr int kCaptureNameLimit = 79;
constexpr int kHexLineLimit = 255;
constexpr int kReadChunk = 4096;  // a stream is read and shown in large pieces
constexpr uint32_t kReadAndWrite = 3;
constexpr int kSayLimit = 400;  // the longest message, with a port path in it
// A typed key goes out at once; a line that takes nothing for a second
// (a peer that stopped reading) does not hold the keyboard.
constexpr uint32_t kKeyWriteTimeout = 100;       // units of 10 ms
constexpr std::int64_t kReopenIntervalMs = 500;  // a port that went away is tried again
constexpr int kKeyPollMs = 10;  // a console without descriptors is asked this often
// After a piece of a stream, what comes within this time is read as one piece:
// fewer wake-ups, one screen write for more bytes, nothing a person can see.
constexpr std::int64_t kPieceGatherMs = 8;

const char kHelpLines[] =
    "Type contrl-End to exit terminal.  Type F7 to begin capture to a file.\n"
    "Type F9 to change terminal communication setup.\n"
    "To send hex sequence, type INSERT key, enter hex codes, type ENTER.\n";

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Keys go to the line as they are: the program's hot keys (F1's screen
// print) do not run inside the terminal.
int WaitForKey() { return ReadQueuedKey(-1); }

// The bytes a key sends, or none (an extended key without a use).
std::string KeyBytes(int key) {
  switch (key) {
    case kKeyUp:
      return "\x1b[A";
    case kKeyDown:
      return "\x1b[B";
    case kKeyRight:
      return "\x1b[C";
    case kKeyLeft:
      return "\x1b[D";
    case kKeyF1:
      return "\x1bOP";
    case kKeyF2:
      return "\x1bOQ";
    case kKeyF3:
      return "\x1bOR";
    case kKeyF4:
      return "\x1bOS";
    case kKeyDelete:
      return "\x7f";
    case kKeyBackspace:
      return "\x08";
    default:
      break;
  }
  if (key > 0 && key < 0x80) return std::string(1, static_cast<char>(key));
  // Bytes of 0x80 and above (UTF-8 characters) go out as they came.
  if (key >= kKeyRawByte && key < kKeyRawByte + 0x100)
    return std::string(1, static_cast<char>(key - kKeyRawByte));
  return "";
}

bool LinkUsesSerialPort(const SetupRecord& setup) {
  return setup.connection_type >= kConnectionSymax &&
         setup.connection_type <= kConnectionModbusAscii;
}

// The terminal takes the link's own port: the link must make way.
bool SharesLinkPort(const SetupRecord& setup) {
  return LinkUsesSerialPort(setup) && setup.com_port == setup.terminal_port;
}

// The listed name of the terminal's port ("" when the index has none) and
// its device path.
bool TerminalPortName(const SetupRecord& setup, const char** shown, char (&path)[256]) {
  path[0] = '\0';
  *shown = "";
  for (int i = 0; i <= setup.terminal_port; ++i)
    if (i >= kSerialPortSlots - 1 || SerialPortNames[i] == nullptr) return false;
  *shown = SerialPortNames[setup.terminal_port];
  return SerialPortPath(*shown, path, sizeof path);
}

// A line typed with echo, at most `limit` characters kept. Backspace erases
// what it removes also where the echo wrapped to the row before.
enum class LineResult { kEntered, kAbandoned, kTooLong };

class Terminal {
 public:
  explicit Terminal(Session& session) : session_(session) {}
  ~Terminal() {
    if (capture_ != nullptr) std::fclose(capture_);
    ClosePort();
    SetRepaintHandler(nullptr);
    SetJobControlKeys(true);
    SetPassThroughKeys(false);
  }

  linklib::LinkHandle* Run() {
    if (SharesLinkPort(session_.setup) && session_.link != nullptr) {
      linklib::CloseLink(session_.link);
      session_.link = nullptr;
      closed_link_ = true;
    }
    if (OpenPort(true)) {
      SetRepaintHandler([this] { Repaint(); });
      ClearConsole();
      if (!SharesLinkPort(session_.setup))
        SayF("NOTE: The terminal emulator is using %s\n", PortShown());
      Say(kHelpLines);
      // Ctrl+C, Ctrl+Z and every control key go to the port.
      SetJobControlKeys(false);
      SetPassThroughKeys(true);
      Loop();
      if (capture_ != nullptr) EndCapture();
      ClosePort();
      SetRepaintHandler(nullptr);
      SetJobControlKeys(true);
      SetPassThroughKeys(false);
      HideCursor();
      RequestRepaint();
    }
    // A failed start hands the port back as well: the link it closed returns.
    if (closed_link_) ConnectLink(session_);
    return session_.link;
  }

 private:
  const char* PortShown() const { return port_shown_; }

  // Opens the terminal's port exclusively and sets its line. At start (and
  // after F9) a failure is reported as the menu commands report one; when a
  // port that went away is tried again, a failure says nothing.
  bool OpenPort(bool report) {
    const char* shown = "";
    int error = ENOENT;
    uint32_t status = linklib::kComNoSuchPort;
    if (TerminalPortName(session_.setup, &shown, port_path_))
      status = linklib::ComOpen(port_path_, kReadAndWrite, 0, &port_, &error);
    else
      port_path_[0] = '\0';
    std::snprintf(port_shown_, sizeof port_shown_, "%s", shown);
    if (status != linklib::kComSuccess) {
      port_ = nullptr;
      if (report) ReportOpenFailure(shown, status, error);
      return false;
    }
    const SetupRecord& setup = session_.setup;
    uint32_t data_bits = setup.terminal_data_bits == 0 ? 7 : 8;
    uint32_t stop_bits = setup.terminal_stop_bits == 1 ? 2 : 1;
    uint32_t parity = setup.terminal_parity <= 2 ? setup.terminal_parity : 0;
    linklib::ComSetMode(port_, BaudRateAt(setup.terminal_baud_rate), data_bits, stop_bits, parity,
                        0);
    session_.terminal_port = port_;
    return true;
  }

  // The Part's text, then why (when a device was named): in a box of its own
  // after the first, or after it on the message line.
  void ReportOpenFailure(const char* shown, uint32_t status, int error) {
    char text[kSayLimit + 1];
    std::snprintf(text, sizeof text, "Can't open port: \"%s\".  Status = %ld.", shown,
                  static_cast<long>(status));
    std::string cause = port_path_[0] != '\0' ? linklib::OpenFailureReason(error, port_path_) : "";
    if (cause.empty()) {
      ReportError(session_, text);
    } else if (session_.setup.trap_errors == kChoiceNo) {
      ReportError(session_, (std::string(text) + " " + cause).c_str());
    } else {
      ReportError(session_, text);
      ReportError(session_, cause.c_str());
    }
  }

  void ClosePort() {
    if (port_ == nullptr) return;
    linklib::ComClose(port_);
    port_ = nullptr;
    session_.terminal_port = nullptr;
  }

  // The device went away (a pseudo-terminal's far end closed, an adapter
  // pulled): say so, and try it again from time to time.
  void PortGone(uint32_t status) {
    ClosePort();
    SayF(
        "\nThe port \"%s\" is gone (status %ld). It is opened again when it comes back; keys "
        "typed meanwhile are not sent.\n",
        PortShown(), static_cast<long>(status));
    display_.set_column(1);
    port_gone_ = true;
    key_loss_said_ = false;
    retry_at_ms_ = NowMs() + kReopenIntervalMs;
  }

  void TryReopen() {
    retry_at_ms_ = NowMs() + kReopenIntervalMs;
    if (!OpenPort(false)) return;
    port_gone_ = false;
    SayF("\nThe port \"%s\" is back.\n", PortShown());
    display_.set_column(1);
  }

  // Ends the capture after a failed write or close, and says so.
  void CaptureFailed(int error) {
    if (capture_ != nullptr) {
      std::fclose(capture_);
      capture_ = nullptr;
    }
    SayF("\nUnable to write to file \"%s\": %s. Capture ended.\n", capture_name_,
         std::strerror(error));
    display_.set_column(1);
  }

  // Every byte the emulator shows goes through here: the console, and the
  // copy of the screen that a repaint draws again.
  void Put(const char* bytes, int count) {
    screen_.Write(bytes, count);
    WritePlain(bytes, count);
  }

  // The emulator's own messages and prompts: shown, never captured. "\n" is
  // a line break on the console.
  void Say(const char* text) {
    std::string shown;
    for (; *text != '\0'; ++text) {
      if (*text == '\n') shown += '\r';
      shown += *text;
    }
    Put(shown.data(), static_cast<int>(shown.size()));
  }

  __attribute__((format(printf, 2, 3))) void SayF(const char* format, ...) {
    char text[kSayLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Say(text);
  }

  void MoveTo(int row, int column) {
    screen_.MoveTo(row, column);
    SetCursor(screen_.row(), screen_.column());
  }

  void ClearConsole() {
    screen_.Clear();
    SetCursor(0, 0);
    ShowCursor();
    ClearConsoleFromCursor();
    SetCursor(0, 0);
  }

  // After a resize or a resume: the emulator's screen as it was, cursor included.
  void Repaint() {
    SetCursor(0, 0);
    ClearConsoleFromCursor();
    for (int row = 0; row < PlainScreen::kRows; ++row) {
      std::string text = screen_.Row(row);
      // The last row never runs to its end: that would scroll the screen.
      if (row == PlainScreen::kRows - 1 && text.size() >= PlainScreen::kColumns)
        text.resize(PlainScreen::kColumns - 1);
      if (text.empty()) continue;
      SetCursor(row, 0);
      WritePlain(text.data(), static_cast<int>(text.size()));
    }
    SetCursor(screen_.row(), screen_.column());
  }

  // What the display has shown goes to the capture file first and then to
  // the console, so that the file holds whatever the screen shows, whatever
  // ends the program. A failed write ends the capture and says so.
  void ShowReceived() {
    const std::string& shown = display_.Shown();
    if (shown.empty()) return;
    errno = 0;
    if (capture_ != nullptr &&
        std::fwrite(shown.data(), 1, shown.size(), capture_) != shown.size()) {
      int error = errno != 0 ? errno : EIO;
      Put(shown.data(), static_cast<int>(shown.size()));
      display_.ClearShown();
      CaptureFailed(error);
      return;
    }
    Put(shown.data(), static_cast<int>(shown.size()));
    display_.ClearShown();
    key_loss_said_ = false;
  }

  void Send(const std::string& bytes) {
    if (bytes.empty()) return;
    if (port_ == nullptr) {
      // No port: the port went away, or F9 could not open the one chosen.
      if (!key_loss_said_) {
        SayF("\nNot sent: the port \"%s\" is not open.\n", PortShown());
        display_.set_column(1);
        key_loss_said_ = true;
      }
      return;
    }
    uint32_t moved = 0;
    uint32_t status = linklib::ComWrite(port_, 0, 0, kKeyWriteTimeout, bytes.data(),
                                        static_cast<uint32_t>(bytes.size()), &moved);
    if (status == linklib::kComEndOfFile || status == linklib::kComInvalidHandle) PortGone(status);
  }

  // Reads what the port holds, in one piece, and shows it in one write. A
  // port that reports a hang-up and has nothing to read is gone.
  void ReceiveFromPort(bool hung_up) {
    unsigned char bytes[kReadChunk];
    uint32_t moved = 0;
    uint32_t status = linklib::ComReadNow(port_, bytes, sizeof bytes, &moved);
    std::int64_t now = NowMs();
    for (uint32_t i = 0; i < moved; ++i) display_.Receive(bytes[i], now);
    ShowReceived();
    port_rest_until_ms_ = moved > 0 ? now + kPieceGatherMs : 0;
    if (status == linklib::kComSuccess && hung_up && moved == 0) status = linklib::kComEndOfFile;
    if (status != linklib::kComSuccess) PortGone(status);
  }

  // Waits until a key, a byte on the port, a repaint notice or the next
  // deadline (a CR's 100 ms, an Escape sequence's rest, the next try of a
  // port that went away), whichever comes first. Without deadlines it waits
  // without limit: an idle emulator makes no system call. While a CR waits
  // for its next byte, only the port counts, as the CR rule reads the port
  // alone. After a piece of a stream the port rests a few milliseconds (keys
  // are still answered at once), so that a stream is read in large pieces.
  // True when keys may be waiting: the keyboard or a repaint notice is
  // readable, an Escape sequence's time ran out, or the console has no
  // descriptors to tell.
  bool Wait() {
    std::vector<platform::PollItem>& items = poll_items_;
    items.clear();
    int keyboard = KeyboardDescriptor();
    int notice = RepaintNoticeDescriptor();
    bool after_cr = display_.WaitingAfterCr();
    std::int64_t now = NowMs();
    bool resting = port_ != nullptr && now < port_rest_until_ms_;
    int port = port_ != nullptr && !resting ? linklib::ComDescriptor(port_) : -1;
    if (port >= 0) items.push_back({port, true, false});
    if (!after_cr && keyboard >= 0) items.push_back({keyboard, true, false});
    if (!after_cr && notice >= 0) items.push_back({notice, true, false});
    std::int64_t limit = -1;
    auto until = [&](std::int64_t deadline) {
      std::int64_t left = std::max<std::int64_t>(0, deadline - now);
      if (limit < 0 || left < limit) limit = left;
    };
    if (after_cr) until(display_.CrDeadline());
    if (port_gone_) until(retry_at_ms_);
    if (resting) until(port_rest_until_ms_);
    bool key_timer = false;
    if (!after_cr) {
      int key_limit = KeyWaitLimit();
      key_timer = key_limit >= 0;
      if (key_timer) until(now + key_limit);
      // A console without descriptors (the in-memory one) is asked in turn.
      if (keyboard < 0) until(now + kKeyPollMs);
    }
    FlushConsole();  // what was shown goes out before the wait
    int ready = platform::PollDescriptors(items, static_cast<int>(limit));
    bool keys = keyboard < 0 || key_timer || ready < 0;
    for (size_t i = port >= 0 ? 1 : 0; i < items.size(); ++i)
      keys = keys || items[i].readable || items[i].hung_up;
    if (port >= 0 && port_ != nullptr && (items[0].readable || items[0].hung_up)) {
      ReceiveFromPort(items[0].hung_up);
    } else if (resting && port_ != nullptr && NowMs() >= port_rest_until_ms_) {
      ReceiveFromPort(false);  // what came meanwhile, without a wait
    }
    return keys;
  }

  void Loop() {
    bool keys_waiting = true;
    for (;;) {
      if (keys_waiting && !display_.WaitingAfterCr()) {
        int key = ReadQueuedKey(0);
        // The Linux console's default keymap sends End for Ctrl+End, and End
        // has no use of its own here: both leave.
        if (key == kKeyCtrlEnd || key == kKeyEnd) return;
        if (key != 0) {
          HandleKey(key);
          continue;
        }
      }
      keys_waiting = Wait();
      std::int64_t now = NowMs();
      if (display_.WaitingAfterCr() && now >= display_.CrDeadline()) {
        display_.Idle(now);
        ShowReceived();
      }
      if (port_gone_ && now >= retry_at_ms_) TryReopen();
    }
  }

  void HandleKey(int key) {
    switch (key) {
      case kKeyF7:
        BeginCapture();
        return;
      case kKeyF8:
        EndCapture();
        return;
      case kKeyF9:
        ChangeSetup();
        return;
      case kKeyInsertToggle:
        SendHexLine();
        return;
      default:
        Send(KeyBytes(key));
        return;
    }
  }

  LineResult ReadPlainLine(char* line, int limit) {
    int typed = 0;  // characters echoed; only the first `limit` are kept
    line[0] = '\0';
    for (;;) {
      int key = WaitForKey();
      if (key == kKeyEnter || key == kKeyCtrlEnter) {
        Say("\n");
        return typed > limit ? LineResult::kTooLong : LineResult::kEntered;
      }
      if (key == kKeyEscape) {
        Say("\n");
        return LineResult::kAbandoned;
      }
      if (key == kKeyBackspace) {
        if (typed == 0) continue;
        if (--typed < limit) line[typed] = '\0';
        EraseBack();
      } else if (key >= 32 && key < 127) {
        char character = static_cast<char>(key);
        if (typed < limit) {
          line[typed] = character;
          line[typed + 1] = '\0';
        }
        ++typed;
        Put(&character, 1);
      }
    }
  }

  // Erases the character before the cursor, on the row before when the echo
  // wrapped.
  void EraseBack() {
    if (screen_.column() > 0) {
      Put("\b \b", 3);
      return;
    }
    if (screen_.row() == 0) return;
    int row = screen_.row() - 1;
    MoveTo(row, PlainScreen::kColumns - 1);
    // The blank in the last column would wrap: the cursor is set back after it.
    Put(" ", 1);
    MoveTo(row, PlainScreen::kColumns - 1);
  }

  void BeginCapture() {
    if (capture_ != nullptr) {
      SayF("\nCapture file: \"%s\" already open. Type F8 to close.\n", capture_name_);
    } else {
      if (capture_name_[0] != '\0')
        SayF("\nCapture to file (CR=\"%s\")? ", capture_name_);
      else
        Say("\nCapture to file? ");
      char line[kCaptureNameLimit + 1];
      LineResult result = ReadPlainLine(line, kCaptureNameLimit);
      if (result == LineResult::kTooLong) {
        SayF("File name too long: at most %d characters. No capture.\n", kCaptureNameLimit);
      } else if (result == LineResult::kEntered) {
        if (line[0] != '\0') std::snprintf(capture_name_, sizeof capture_name_, "%s", line);
        capture_ = platform::OpenOutputFile(capture_name_);
        if (capture_ == nullptr) {
          SayF("Unable to open file: \"%s\" for write.\n", capture_name_);
        } else {
          // Written through: what the screen shows is in the file at once.
          std::setvbuf(capture_, nullptr, _IONBF, 0);
          SayF("Copying output to: \"%s\". Type F8 to end capture.\n", capture_name_);
        }
      }
    }
    display_.set_column(1);
  }

  void EndCapture() {
    if (capture_ == nullptr) {
      Say("\nCapture file not open. Type F7 to begin capture.\n");
    } else {
      std::FILE* capture = capture_;
      capture_ = nullptr;
      errno = 0;
      if (std::fclose(capture) == 0)
        SayF("\nCapture file: \"%s\" closed.\n", capture_name_);
      else
        CaptureFailed(errno != 0 ? errno : EIO);
    }
    display_.set_column(1);
  }

  void ChangeSetup() {
    ClosePort();
    port_gone_ = false;
    SetRepaintHandler(nullptr);
    RequestRepaint();  // the setup form is drawn over the toolkit's screen
    ConfigureTerminal(session_);
    // Settings that now put the terminal on the open link's port take it over.
    if (SharesLinkPort(session_.setup) && session_.link != nullptr) {
      linklib::CloseLink(session_.link);
      session_.link = nullptr;
      closed_link_ = true;
    }
    OpenPort(true);
    if (RepaintPending()) RepaintScreen();  // not later, over the terminal's text
    SetRepaintHandler([this] { Repaint(); });
    ClearConsole();
    Say(kHelpLines);
  }

  void SendHexLine() {
    Say("Enter hex codes to send: ");
    char line[kHexLineLimit + 1];
    LineResult result = ReadPlainLine(line, kHexLineLimit);
    if (result == LineResult::kTooLong) {
      SayF("Hex line too long: at most %d characters. Nothing sent.\n", kHexLineLimit);
    } else if (result == LineResult::kEntered) {
      HexLine hex = ParseHexLine(line);
      Send(hex.bytes);
      if (hex.invalid_character >= 0)
        SayF("Invalid character in hex sequence: %02X\n", hex.invalid_character);
    }
    display_.set_column(1);  // the typed line ended with a line break
  }

  Session& session_;
  linklib::ComPort* port_ = nullptr;
  char port_shown_[256] = "";
  char port_path_[256] = "";
  TerminalDisplay display_;
  PlainScreen screen_;
  std::FILE* capture_ = nullptr;
  char capture_name_[kCaptureNameLimit + 1] = "";
  bool closed_link_ = false;
  bool port_gone_ = false;
  bool key_loss_said_ = false;
  std::int64_t retry_at_ms_ = 0;
  std::vector<platform::PollItem> poll_items_;  // kept: no allocation per wait
  std::int64_t port_rest_until_ms_ = 0;
};

}  // namespace

linklib::LinkHandle* TerminalEmulator(Session& session, int) {
  Terminal terminal(session);
  return terminal.Run();
}

}  // namespace kxtdev
