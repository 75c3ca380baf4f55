// The controlling terminal of a full-screen program: raw mode and what the
// program sends on taking and on giving back the terminal, restored on every
// way out (normal end, exit, SIGINT, SIGTERM, SIGHUP, SIGQUIT and the fatal
// signals). SIGTSTP gives the terminal back before the program stops. The
// terminal is taken again, with a repaint notice, whenever the program finds
// itself in the foreground with the terminal not in its modes: on SIGCONT,
// and at the reads and waits after a shell's fg (which sends no SIGCONT to a
// job running in the background). While in the background the program
// neither reads nor writes the terminal. One terminal per process (signals
// are process-wide).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { Close(); }

  // Opens /dev/tty, enters raw mode and sends enter_bytes; leave_bytes are
  // sent whenever the terminal is given back. A terminal smaller than
  // min_columns x min_rows is asked to take that size (the window-size
  // control sequence of xterm and VTE) and given a moment to do so; one that
  // stays smaller is refused. On failure returns false with the reason in
  // message, leaving the terminal's modes untouched.
  bool Open(int min_columns, int min_rows, const std::string& enter_bytes,
            const std::string& leave_bytes, std::string& message);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  void Write(const char* data, std::size_t size);
  // Waits up to timeout_ms (< 0: without limit) for input; returns the
  // number of bytes read, 0 on time-out or when a repaint notice arrived.
  // Checks first that the terminal is still ours (see above); in the
  // background it reads nothing and returns 0 after a short wait, so that a
  // caller waiting for a key checks again. A terminal that hung up ends the
  // process as SIGHUP does.
  int Read(unsigned char* buffer, int capacity, int timeout_ms);
  // True once after SIGCONT or SIGWINCH.
  bool TakeRepaintNotice();
  // Ctrl+Z: stops the process as SIGTSTP does (terminal given back first).
  void Suspend();
  // Gives the terminal back for another program's run in the foreground;
  // Retake takes it again (a continue signal meanwhile does not).
  void Release();
  void Retake();

  static std::int64_t NowMilliseconds();
  // The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) is
  // UTF-8. The process's own locale is left as it is.
  static bool LocaleUsesUtf8();

  // How long a terminal is given to take the size asked for.
  static constexpr int kResizeWaitMs = 1000;
  // While in the background a waiting read checks this often whether the
  // program is back in the foreground.
  static constexpr int kBackgroundCheckMs = 200;
  // In the foreground the terminal's owner and modes are checked at most this
  // often (and at once after a job-control signal).
  static constexpr int kOwnerCheckMs = 50;

  // For a wait on the keyboard together with other descriptors: the terminal
  // and the descriptor that a repaint notice makes readable (-1 when closed).
  int descriptor() const { return fd_; }
  int notice_descriptor() const;

 private:
  int fd_ = -1;
  std::int64_t last_check_ms_ = 0;
};

}  // namespace platform
