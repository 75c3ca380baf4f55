#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_signals.h"

namespace platform {
namespace {

int g_wake_pipe[2] = {-1, -1};  // a repaint notice wakes a waiting Read

void CloseWakePipe() {
  for (int& fd : g_wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void DrainWakePipe() {
  char bytes[32];
  while (g_wake_pipe[0] >= 0 && read(g_wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void OnResizeWhileAsking(int) {
  int saved_errno = errno;
  char byte = 1;
  ssize_t ignored = write(g_wake_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

bool LargeEnough(const winsize& size, int columns, int rows) {
  return size.ws_col >= columns && size.ws_row >= rows;
}

// Asks the terminal to become at least columns x rows (CSI 8;rows;columns t,
// which xterm and VTE honour) and waits a bounded moment for its SIGWINCH.
// size is updated; true when it came large enough.
bool AskForSize(int fd, int columns, int rows, winsize& size) {
  char request[32];
  int length = std::snprintf(request, sizeof request, "\x1b[8;%d;%dt",
                             std::max<int>(size.ws_row, rows), std::max<int>(size.ws_col, columns));
  struct sigaction action;
  struct sigaction previous;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnResizeWhileAsking;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, &previous);
  if (write(fd, request, static_cast<std::size_t>(length)) == length) {
    std::int64_t deadline = Terminal::NowMilliseconds() + Terminal::kResizeWaitMs;
    while (true) {
      if (ioctl(fd, TIOCGWINSZ, &size) != 0 || LargeEnough(size, columns, rows)) break;
      std::int64_t left = deadline - Terminal::NowMilliseconds();
      if (left <= 0) break;
      // The size is also looked at between signals: a terminal may resize in steps.
      pollfd wake{g_wake_pipe[0], POLLIN, 0};
      if (poll(&wake, 1, static_cast<int>(std::min<std::int64_t>(left, 50))) > 0) DrainWakePipe();
    }
  }
  sigaction(SIGWINCH, &previous, nullptr);
  return LargeEnough(size, columns, rows);
}

}  // namespace

bool Terminal::LocaleUsesUtf8() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user != static_cast<locale_t>(nullptr)) {
    std::string codeset = nl_langinfo_l(CODESET, user);
    freelocale(user);
    return codeset == "UTF-8";
  }
  // A locale that is not installed: its name still tells the character set.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && name[0] != '\0') break;
  }
  if (name == nullptr) return false;
  std::string lower;
  for (const char* c = name; *c != '\0'; ++c)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::int64_t Terminal::NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Terminal::Open(int min_columns, int min_rows, const std::string& enter_bytes,
                    const std::string& leave_bytes, std::string& message) {
  if (IsOpen()) return true;
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    message = std::string("No terminal to draw on: /dev/tty: ") + std::strerror(errno);
    return false;
  }
  winsize size;
  std::memset(&size, 0, sizeof size);
  termios saved;
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || tcgetattr(fd, &saved) != 0) {
    message = std::string("No terminal to draw on: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    message = std::string("Cannot take the terminal: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  if (!LargeEnough(size, min_columns, min_rows) && !AskForSize(fd, min_columns, min_rows, size)) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "The terminal has %d columns and %d rows; at least %d columns and %d rows are "
                  "needed.\nIt did not take that size when asked: make the window at least %d x "
                  "%d (drag its edge, or in tmux: resize-window -x %d -y %d) and start again.",
                  size.ws_col, size.ws_row, min_columns, min_rows, min_columns, min_rows,
                  min_columns, min_rows);
    message = text;
    CloseWakePipe();
    close(fd);
    return false;
  }
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    message = std::string("Cannot set the terminal's raw mode: ") + std::strerror(errno);
    CloseWakePipe();
    close(fd);
    return false;
  }
  fd_ = fd;
  last_check_ms_ = NowMilliseconds();
  ArmTerminalSignals(fd, saved, raw, enter_bytes, leave_bytes, g_wake_pipe[1]);
  Write(enter_bytes.data(), enter_bytes.size());
  return true;
}

void Terminal::Close() {
  if (!IsOpen()) return;
  DisarmTerminalSignals();
  CloseWakePipe();
  close(fd_);
  fd_ = -1;
}

void Terminal::Write(const char* data, std::size_t size) {
  // Output while the terminal is given back would land on the shell's
  // screen; the repaint on taking it again shows it instead.
  if (!TerminalTaken()) return;
  // SIGTTOU (moved to the background, the terminal set to stop background
  // output) marks the terminal as not taken and ends the loop.
  while (IsOpen() && size > 0 && TerminalTaken()) {
    ssize_t written = write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd ready{fd_, POLLOUT, 0};
        poll(&ready, 1, 100);
        continue;
      }
      return;  // a terminal that is gone shows up on the next read
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

int Terminal::Read(unsigned char* buffer, int capacity, int timeout_ms) {
  if (!IsOpen() || capacity <= 0) return 0;
  std::int64_t now = NowMilliseconds();
  bool taken = TerminalTaken();
  if (!taken || TerminalCheckDue() || now - last_check_ms_ >= kOwnerCheckMs) {
    last_check_ms_ = now;
    taken = CheckTerminal();
  }
  if (!taken) {
    // Not ours: the input belongs to the job in the foreground, and a read
    // would only be refused. Wait for a signal or look again shortly.
    int wait = timeout_ms < 0 ? kBackgroundCheckMs : std::min(timeout_ms, kBackgroundCheckMs);
    pollfd wake{g_wake_pipe[0], POLLIN, 0};
    if (poll(&wake, 1, wait) > 0) DrainWakePipe();
    return 0;
  }
  pollfd sources[2] = {{fd_, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
  int ready = poll(sources, 2, timeout_ms < 0 ? -1 : timeout_ms);
  if (ready <= 0) return 0;  // time-out, or a signal (its notice is pending)
  if (sources[1].revents != 0) DrainWakePipe();
  if (sources[0].revents == 0) return 0;
  ssize_t count = read(fd_, buffer, static_cast<std::size_t>(capacity));
  if (count > 0) return static_cast<int>(count);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  // EIO from the background (SIGTTIN ignored by someone): not a hang-up.
  if (count < 0 && errno == EIO && !CheckTerminal()) return 0;
  EndOnHangup();
}

int Terminal::notice_descriptor() const { return IsOpen() ? g_wake_pipe[0] : -1; }

bool Terminal::TakeRepaintNotice() { return IsOpen() && TakeTerminalNotice(); }

void Terminal::Suspend() {
  if (IsOpen()) SuspendTerminal();
}

void Terminal::Release() {
  if (IsOpen()) ReleaseTerminal();
}

void Terminal::Retake() {
  if (IsOpen()) RetakeTerminal();
}

}  // namespace platform
