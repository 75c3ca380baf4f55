/*
 * Turns received bytes into display text and keeps a copy of the plain console output.
 * TerminalDisplay::Receive appends each byte's shown form to shown_ through the Show helpers,
 * which also move column_. A CR is held until the next byte reaches AfterCr, or until Idle finds
 * its deadline passed. PlainScreen is a 25-by-80 grid of characters with its own row and column,
 * changed only by Write, MoveTo and Clear.
 */
#include "kxtdev/terminal_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kxtdev {
namespace {

constexpr int kColumns = 80;
// At column 78 the form would need columns 78 to 81, one past the row.
constexpr int kLastHexColumn = 77;  // "<XX>" from here still fits the row
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

bool Printable(unsigned char byte) { return byte >= 32 && byte <= 126; }

}  // namespace

std::string TerminalDisplay::TakeShown() {
  std::string shown;
  std::swap(shown, shown_);
  return shown;
}

void TerminalDisplay::ShowCharacter(unsigned char byte) {
  shown_ += static_cast<char>(byte);
  // Column 81 becomes 1, matching the console's wrap.
  if (++column_ > kColumns) column_ -= kColumns;  // the console wrapped
}

void TerminalDisplay::ShowHex(unsigned char byte) {
  char form[5];
  std::snprintf(form, sizeof form, "<%02X>", byte);
  shown_ += form;
  // The column may pass 80 here; Receive brings it back to the next row.
  column_ += 4;
}

void TerminalDisplay::ShowLineBreak() {
  shown_ += "\r\n";
  column_ = 1;
}

void TerminalDisplay::Receive(unsigned char byte, std::int64_t now_ms) {
  if (waiting_after_cr_) {
    waiting_after_cr_ = false;
    AfterCr(byte);
    return;
  }
  if (Printable(byte)) {
    ShowCharacter(byte);
    return;
  }
  // Example: at column 78, byte 0x01 first breaks the line, then "<01>" fills columns 1 to 4,
  // leaving the column at 5.
  if (column_ > kLastHexColumn) ShowLineBreak();
  ShowHex(byte);
  // A form ending at column 80 (77 + 4 = 81) returns here, so a CR shown there is not held for its
  // LF.
  if (column_ > kColumns) {
    column_ -= kColumns;  // the form ran to the row's end and the console wrapped
    return;
  }
  if (byte == kCr) {
    waiting_after_cr_ = true;
    cr_deadline_ms_ = now_ms + kCrWaitMs;
  }
}

void TerminalDisplay::AfterCr(unsigned char next) {
  if (next == kLf) {
    if (column_ > kLastHexColumn) ShowLineBreak();
    ShowHex(kLf);
    ShowLineBreak();
    return;
  }
  // The byte after a CR is shown here directly, not through Receive, so a second CR shows in hex
  // without waiting.
  ShowLineBreak();
  // DEL shows in hex too: as a character it would show nothing.
  if (Printable(next))
    ShowCharacter(next);
  else
    ShowHex(next);
}

void PlainScreen::Clear() {
  std::memset(cells_, ' ', sizeof cells_);
  row_ = 0;
  column_ = 0;
}

void PlainScreen::MoveTo(int row, int column) {
  // Example: (30, -5) becomes row 24, column 0.
  row_ = std::clamp(row, 0, kRows - 1);
  column_ = std::clamp(column, 0, kColumns - 1);
}

void PlainScreen::LineFeed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  // On the last row, rows 1 to 24 move up one, the last row is blanked, and row_ stays 24.
  std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
  std::memset(cells_[kRows - 1], ' ', sizeof cells_[0]);
}

void PlainScreen::Write(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r') {
      column_ = 0;
    } else if (byte == '\n') {
      LineFeed();
    } else if (byte == '\b') {
      if (column_ > 0) --column_;
    } else if (byte >= 0x20) {
      cells_[row_][column_] = static_cast<char>(byte);
      if (++column_ == kColumns) {
        column_ = 0;
        LineFeed();
      }
    }
  }
}

std::string PlainScreen::Row(int row) const {
  // A row out of range gives an empty text.
  if (row < 0 || row >= kRows) return "";
  int length = kColumns;
  while (length > 0 && cells_[row][length - 1] == ' ') --length;
  return std::string(cells_[row], static_cast<size_t>(length));
}

void TerminalDisplay::Idle(std::int64_t now_ms) {
  // Example: a CR at 1000 ms sets the deadline to 1100; Idle(1099) does nothing, while Idle(1100)
  // ends the line.
  if (!waiting_after_cr_ || now_ms < cr_deadline_ms_) return;
  waiting_after_cr_ = false;
  ShowLineBreak();
}

}  // namespace kxtdev
