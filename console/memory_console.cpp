/*
 * Plays the part of a console backend in memory: output lands in a grid of Cell values and a log
 * of Write records, and input comes from a script of steps that ReadInput takes from the front. A
 * step carries bytes, a gap of milliseconds or a ready test, and the clock now_ms_ moves only
 * inside ReadInput and Advance. Advance runs down gaps only, while ReadInput also hands out bytes
 * and asks hold steps. KeyBytes gives the xterm bytes that TypeKeys scripts for each key code.
 */
#include "console/memory_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console/key_decoder.h"
#include "console/screen.h"

namespace console {

std::string KeyBytes(int key) {
  // kKeyF1 gives ESC O P, and each later code up to kKeyF4 takes the next letter.
  if (key >= kKeyF1 && key <= kKeyF4) return std::string("\x1bO") + char('P' + key - kKeyF1);
  if (key == kKeyF5) return "\x1b[15~";
  // kKeyF6 gives ESC [ 17 ~ and kKeyF10 gives ESC [ 21 ~; the number 16 is skipped after kKeyF5's
  // 15.
  if (key >= kKeyF6 && key <= kKeyF10) return "\x1b[" + std::to_string(17 + key - kKeyF6) + "~";
  switch (key) {
    case kKeyUp:
      return "\x1b[A";
    case kKeyDown:
      return "\x1b[B";
    case kKeyRight:
      return "\x1b[C";
    case kKeyLeft:
      return "\x1b[D";
    case kKeyHome:
      return "\x1b[H";
    case kKeyEnd:
      return "\x1b[F";
    case kKeyInsertToggle:
      return "\x1b[2~";
    case kKeyCtrlEnd:
      return "\x1b[1;5F";
    case kKeyDelete:
      return "\x1b[3~";
    case kKeyPageUp:
      return "\x1b[5~";
    case kKeyPageDown:
      return "\x1b[6~";
    case kKeyBackspace:
      return "\x7f";
    case kKeyClearField:
      return "\x19";
    case kKeyEraseToEnd:
      return "\x04";
    case kKeyEraseToStart:
      return "\x15";
    case kKeyWordRight:
      return "\x06";
    case kKeyWordLeft:
      return "\x12";
    case kKeyCtrlEnter:
      return "\n";
    case kKeyEnter:
      return "\r";
    default:
      break;
  }
  // Any other code from 1 to 0x7F goes out as that one byte; 0, negative codes and codes from 0x80
  // up give an empty string.
  if (key > 0 && key < 0x80) return std::string(1, static_cast<char>(key));
  return "";  // no terminal sends it
}

MemoryConsole::MemoryConsole() = default;

void MemoryConsole::Type(const std::string& bytes) {
  // An empty bytes step would read as a gap of zero, so none is added.
  if (!bytes.empty()) script_.push_back(ScriptStep{bytes, 0, nullptr, {}});
}

void MemoryConsole::Gap(std::int64_t milliseconds) {
  if (milliseconds > 0) script_.push_back(ScriptStep{"", milliseconds, nullptr, {}});
}

void MemoryConsole::Hold(std::function<bool()> ready) {
  ScriptStep step;
  step.ready = std::move(ready);
  script_.push_back(std::move(step));
}

void MemoryConsole::TypeKeys(std::initializer_list<int> keys) {
  for (int key : keys) {
    Type(KeyBytes(key));
    // With kEscapeTimeoutMs at 40 the pause is 80 ms, so the decoder's timer runs out and the
    // Escape comes out alone instead of starting a sequence with the next key's bytes.
    if (key == kKeyEscape) Gap(KeyDecoder::kEscapeTimeoutMs * 2);
  }
}

bool MemoryConsole::ScriptDone() const {
  for (const ScriptStep& step : script_) {
    // Steps that are only gaps do not count as pending; bytes and holds do.
    if (!step.bytes.empty() || step.ready) return false;
  }
  return true;
}

int MemoryConsole::CellsWritten() const {
  int total = 0;
  for (const Write& write : writes_) {
    // Fills are left out, so a cleared line adds nothing here.
    if (!write.fill) total += static_cast<int>(write.characters.size());
  }
  return total;
}

const MemoryConsole::Cell& MemoryConsole::CellAt(int row, int column) const {
  // Coordinates out of range read the nearest edge cell, so row -3 reads row 0.
  row = std::clamp(row, 0, kConsoleRows - 1);
  column = std::clamp(column, 0, kConsoleWidth - 1);
  return cells_[row * kConsoleWidth + column];
}

std::string MemoryConsole::RowText(int row) const {
  std::string text;
  for (int column = 0; column < kConsoleWidth; ++column) {
    text += static_cast<char>(CellAt(row, column).character);
  }
  return text;
}

bool MemoryConsole::Open(std::string& /*message*/) {
  open_ = true;
  // Every cell goes back to a blank Cell. The message is never set and opening never fails.
  for (Cell& cell : cells_) cell = Cell{};
  cursor_visible_ = false;
  return true;
}

void MemoryConsole::Close() {
  open_ = false;
  cursor_visible_ = true;
}

void MemoryConsole::WriteCells(int row, int column, const unsigned char* characters, int count,
                               unsigned char attribute) {
  if (count <= 0) return;
  // Every call with a positive count is logged, even one that lies wholly off the grid.
  writes_.push_back(Write{row, column,
                          std::string(reinterpret_cast<const char*>(characters), count), attribute,
                          false});
  if (row < 0 || row >= kConsoleRows) return;
  // Cells left of column 0 are skipped and cells past the right edge are dropped; nothing wraps to
  // the next row.
  for (int i = 0; i < count && column + i < kConsoleWidth; ++i) {
    if (column + i < 0) continue;
    cells_[row * kConsoleWidth + column + i] = Cell{characters[i], attribute};
  }
}

void MemoryConsole::FillCells(int row, int column, unsigned char character, int count,
                              unsigned char attribute) {
  if (count <= 0) return;
  writes_.push_back(
      Write{row, column, std::string(count, static_cast<char>(character)), attribute, true});
  // The fill runs along the flat cell index, so a fill longer than the rest of the row goes on at
  // column 0 of the next row. It stops at the last cell of the grid.
  int start = row * kConsoleWidth + column;
  for (int i = std::max(start, 0); i < start + count && i < kConsoleCells; ++i) {
    cells_[i] = Cell{character, attribute};
  }
}

void MemoryConsole::WritePlain(const unsigned char* bytes, int count, int& row, int& column) {
  if (count <= 0) return;
  plain_output_.append(reinterpret_cast<const char*>(bytes), count);
  // row and column are the caller's cursor, moved in place by the bytes below.
  row = std::clamp(row, 0, kConsoleRows - 1);
  column = std::clamp(column, 0, kConsoleWidth - 1);
  auto line_feed = [&] {
    if (row < kConsoleRows - 1) {
      ++row;
      return;
    }
    // On the last row a line feed scrolls the grid up one row and blanks the bottom row; row stays
    // on the last row.
    std::memmove(cells_, cells_ + kConsoleWidth, sizeof(Cell) * (kConsoleCells - kConsoleWidth));
    for (int i = kConsoleCells - kConsoleWidth; i < kConsoleCells; ++i) cells_[i] = Cell{};
  };
  for (int i = 0; i < count; ++i) {
    unsigned char byte = bytes[i];
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      line_feed();
    } else if (byte == '\b') {
      column = std::max(column - 1, 0);
    } else if (byte >= 0x20) {
      cells_[row * kConsoleWidth + column] = Cell{byte, 0x17};
      if (++column == kConsoleWidth) {
        column = 0;
        line_feed();
      }
    }
  }
}

void MemoryConsole::PlaceCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
}

void MemoryConsole::SetCursorVisible(bool visible) { cursor_visible_ = visible; }

// Only gaps at the front are run down; a bytes or hold step ends the loop, and the time left still
// moves the clock. With a gap of 30 at the front, Advance(50) adds 30, pops the gap and adds the
// other 20. With a gap of 100, Advance(30) leaves 70 of it.
void MemoryConsole::Advance(std::int64_t milliseconds) {
  while (milliseconds > 0 && !script_.empty() && script_.front().bytes.empty() &&
         !script_.front().ready) {
    ScriptStep& step = script_.front();
    if (step.gap_ms > milliseconds) {
      step.gap_ms -= milliseconds;
      now_ms_ += milliseconds;
      return;
    }
    now_ms_ += step.gap_ms;
    milliseconds -= step.gap_ms;
    script_.pop_front();
  }
  if (milliseconds > 0) now_ms_ += milliseconds;
}

int MemoryConsole::ReadInput(unsigned char* buffer, int capacity, int timeout_ms) {
  read_timeouts_.push_back(timeout_ms);
  // The time that gaps took inside this call, so a timed read never moves the clock further than
  // timeout_ms in all.
  std::int64_t waited = 0;
  while (!script_.empty()) {
    ScriptStep& step = script_.front();
    if (step.ready) {
      auto now = std::chrono::steady_clock::now();
      // The limit is counted on the real steady clock from the first time the step is asked, not
      // on now_ms_.
      if (step.give_up == std::chrono::steady_clock::time_point{}) step.give_up = now + kHoldLimit;
      if (step.ready()) {
        script_.pop_front();
        continue;
      }
      if (now >= step.give_up) {
        std::fprintf(stderr, "MemoryConsole: a held step was given up\n");
        script_.pop_front();
        continue;
      }
      // A waiting read asks again every real millisecond until ready() is true or the limit is
      // reached.
      if (timeout_ms < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a waiting read: ask again
        continue;
      }
      now_ms_ += timeout_ms - waited;
      return 0;
    }
    if (!step.bytes.empty()) {
      // A step longer than the buffer is handed out over several reads; it stays at the front
      // until it is empty.
      int count = std::min<int>(capacity, static_cast<int>(step.bytes.size()));
      std::memcpy(buffer, step.bytes.data(), count);
      step.bytes.erase(0, count);
      if (step.bytes.empty()) script_.pop_front();
      return count;
    }
    // A read without limit takes the whole gap. A timed read takes only what is left of its
    // time-out: with timeout 40 and a gap of 100, the gap keeps 60, the clock moves 40 and the
    // read returns 0.
    std::int64_t left = timeout_ms < 0 ? step.gap_ms : timeout_ms - waited;
    if (step.gap_ms > left) {
      step.gap_ms -= left;
      now_ms_ += left;
      return 0;
    }
    now_ms_ += step.gap_ms;
    waited += step.gap_ms;
    script_.pop_front();
  }
  // With nothing scripted, a timed read spends the rest of its time-out and returns 0.
  if (timeout_ms >= 0) {
    now_ms_ += timeout_ms - waited;
    return 0;
  }
  // A test that waits for a key it never scripted would hang: stop it loudly.
  std::fprintf(stderr, "MemoryConsole: a read waits for a key past the end of the script\n");
  std::abort();
}

bool MemoryConsole::TakeRepaintNotice() {
  bool notice = repaint_notice_;
  // The notice is taken once; the next call gives false until NoteResume sets it again.
  repaint_notice_ = false;
  return notice;
}

}  // namespace console
