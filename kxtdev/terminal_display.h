// How the terminal emulator shows received bytes: printable bytes as
// themselves, every other byte as "<XX>" in upper-case hex, a line break
// before a hex form that would not fit in the 80 columns, and a CR followed
// by a line break (after its LF, or after 100 ms with nothing). Plain code
// over bytes and a clock: what is shown collects in a text that the caller
// writes to the console and to the capture file alike.
#pragma once

#include <cstdint>
#include <string>

namespace kxtdev {

class TerminalDisplay {
 public:
  static constexpr std::int64_t kCrWaitMs = 100;  // how long a CR waits for its LF

  // A byte received at now_ms.
  void Receive(unsigned char byte, std::int64_t now_ms);
  // Nothing came by now_ms: a CR whose wait is over ends its line.
  void Idle(std::int64_t now_ms);
  // A CR is waiting for the next byte, until CrDeadline().
  bool WaitingAfterCr() const { return waiting_after_cr_; }
  std::int64_t CrDeadline() const { return cr_deadline_ms_; }

  // The console column (1..80) where the next shown character lands.
  int column() const { return column_; }
  void set_column(int column) { column_ = column; }

  // What was shown since the last TakeShown.
  const std::string& Shown() const { return shown_; }
  std::string TakeShown();
  void ClearShown() { shown_.clear(); }  // keeps the text's storage for the next piece

 private:
  void ShowCharacter(unsigned char byte);
  void ShowHex(unsigned char byte);
  void ShowLineBreak();
  void AfterCr(unsigned char next);

  std::string shown_;
  int column_ = 1;
  bool waiting_after_cr_ = false;
  std::int64_t cr_deadline_ms_ = 0;
};

// What the console shows of the emulator's plain output, kept so that the
// emulator's own screen can be drawn again after a resize or a resume: the
// rules of plain output (CR to column 1, LF to the next row, BS one column
// back within the row, a wrap after column 80, a new row past row 25
// scrolling the rows up; other control bytes show nothing).
class PlainScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  PlainScreen() { Clear(); }
  void Clear();
  void Write(const char* bytes, int count);
  void MoveTo(int row, int column);  // 0-based, clamped
  int row() const { return row_; }   // 0-based, where the next byte goes
  int column() const { return column_; }
  // One row (0-based) without its trailing blanks.
  std::string Row(int row) const;

 private:
  void LineFeed();

  char cells_[kRows][kColumns];
  int row_ = 0;
  int column_ = 0;
};

}  // namespace kxtdev
