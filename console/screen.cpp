// The screen image and what writes it: PutText and its diff against the
// image, clearing, repaint, the save slot, and taking and giving back the
// console.
#include "console/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/screen_state.h"
#include "console/terminal_backend.h"
#include "console/windows.h"

namespace console {
namespace {

// Cells of unchanged text worth rewriting rather than moving the cursor over.
constexpr int kLongestRewrittenGap = 5;

// Brings any value into the 1-based range; callers subtract 1 for the image index, so row 0 and
// row 1 both become image row 0.
int ClampRow(int row) { return std::clamp(row, 1, kScreenRows); }
int ClampColumn(int column) { return std::clamp(column, 1, kImageColumns); }

// A cell counts as blank only with a space and code 0; a space with another code is still drawn.
bool IsBlank(int cell) {
  ScreenState& s = Screen();
  return s.characters[cell] == ' ' && s.codes[cell] == 0;
}

// The save slot is blanked with the image, so RestoreScreen before any SaveScreen restores blanks.
void ResetImage() {
  ScreenState& s = Screen();
  std::memset(s.characters, ' ', sizeof s.characters);
  std::memset(s.codes, 0, sizeof s.codes);
  std::memset(s.saved_characters, ' ', sizeof s.saved_characters);
  std::memset(s.saved_codes, 0, sizeof s.saved_codes);
}

}  // namespace

// A function-local static: one state, made on first call and shared by every caller.
ScreenState& Screen() {
  static ScreenState state;
  return state;
}

// Only the bits in kAttributeMask count. Odd codes take a fixed byte: 5, 7 and 3 each have their
// own and any other odd code takes 0x71. For even codes, bit 4 picks 0x1C over 0x17 and bit 2
// clears bit 0 and sets 0x08: code 2 gives (0x17 & ~1) | 0x08 = 0x1E, and code 6 stays 0x1C.
unsigned char ConsoleAttribute(int code) {
  code &= kAttributeMask;
  if (code & 1) {
    switch (code) {
      case 5:
        return 0x7C;
      case 7:
        return 0x6C;
      case 3:
        return 0x7E;
      default:
        return 0x71;
    }
  }
  unsigned char attribute = (code & 4) ? 0x1C : 0x17;
  if (code & 2) attribute = static_cast<unsigned char>((attribute & ~1) | 0x08);
  return attribute;
}

// Only the tracked cursor moves; the backend's cursor is placed later, as in ReadRawKey or
// FlushConsole, or at once by SetCursor.
void MoveCursor(int row, int column) {
  ScreenState& s = Screen();
  s.cursor_row = row;
  s.cursor_column = column;
}

void SetAttributeCode(int code) { Screen().current_attribute = ConsoleAttribute(code); }

void ResetAttribute() { Screen().current_attribute = kNormalConsoleAttribute; }

// Writes at the tracked cursor with the current attribute and moves the cursor past the run. When
// that reaches the console's width it goes to column 0 of the next row, held on the last row.
// Without a backend only the cursor moves.
void WriteRun(const unsigned char* characters, int count) {
  ScreenState& s = Screen();
  if (count <= 0) return;
  if (s.backend != nullptr) {
    s.backend->WriteCells(s.cursor_row, s.cursor_column, characters, count, s.current_attribute);
  }
  s.cursor_column += count;
  if (s.cursor_column >= kConsoleColumns) {
    s.cursor_column = 0;
    s.cursor_row = std::min(s.cursor_row + 1, kScreenRows - 1);
  }
}

// The terminal was taken back and what it showed is lost: the next output or
// key read redraws the whole screen (through the repaint handler, if set).
bool TakeRetakeNotice() {
  ScreenState& s = Screen();
  // The backend's notice is consumed here, so a true result is given for each notice just once.
  if (s.backend == nullptr || !s.backend->TakeRepaintNotice()) return false;
  s.repaint_needed = true;
  return true;
}

void RepaintIfNeeded() {
  ScreenState& s = Screen();
  if (s.backend == nullptr) return;
  // A notice from the backend is taken first, so a resume is redrawn before the caller's own
  // output.
  TakeRetakeNotice();
  if (s.repaint_needed) RepaintScreen();
}

bool InitScreen() {
  ScreenState& s = Screen();
  if (s.open) return true;
  // The backend is kept only if opening on it succeeds.
  s.owned_backend = std::make_unique<TerminalBackend>();
  if (!InitScreenOn(*s.owned_backend)) {
    s.owned_backend.reset();
    return false;
  }
  return true;
}

bool InitScreenOn(ConsoleBackend& backend) {
  ScreenState& s = Screen();
  // Opening again closes the open screen first, so windows, hot keys, type-ahead, held key bytes
  // and both handlers of the earlier session are dropped even if the new open then fails.
  if (s.open) CloseScreen();
  s.message.clear();
  if (!backend.Open(s.message)) return false;
  s.backend = &backend;
  s.open = true;
  s.cursor_row = 0;
  s.cursor_column = 0;
  s.current_attribute = kNormalConsoleAttribute;
  s.cursor_visible = false;
  s.repaint_needed = false;
  ResetImage();
  s.window_head = s.window_tail = nullptr;
  s.hot_keys.clear();
  s.type_ahead_count = s.type_ahead_read = s.type_ahead_write = 0;
  // Held bytes of an earlier session would otherwise be decoded as keys of this one.
  s.decoder.Reset();
  s.decoder.SetRawControls(false);
  s.insert_mode = 1;
  s.job_control_keys = true;
  s.interrupt_handler = nullptr;
  s.repaint_handler = nullptr;
  s.last_keyboard_check = std::chrono::steady_clock::now();
  return true;
}

void CloseScreen() {
  ScreenState& s = Screen();
  if (!s.open) return;
  // The backend is closed before the windows are freed and before the pointers are cleared.
  s.backend->Close();
  FreeAllWindows();
  // Nodes whose handler is still running are left to it (this close runs
  // inside that handler); they go with the list the next time round.
  s.hot_keys.remove_if([](const HotKeyNode& node) { return !node.busy; });
  // From here the functions that test open or backend do nothing until the next InitScreenOn.
  s.open = false;
  s.backend = nullptr;
  s.owned_backend.reset();
}

const char* ScreenMessage() { return Screen().message.c_str(); }

bool ScreenIsOpen() { return Screen().open; }

// Clamps the 1-based position, takes at most kImageColumns bytes of text, lays them out in width,
// then compares them with the image and sends the backend only the runs that changed, updating the
// image as it goes.
void PutText(const char* text, int row, int column, int width, char fill, int flags) {
  ScreenState& s = Screen();
  RepaintIfNeeded();
  if (text == nullptr) text = "";
  row = ClampRow(row) - 1;
  column = ClampColumn(column) - 1;

  unsigned char work[kImageColumns];
  // Only the first kImageColumns bytes of text are used.
  int length = static_cast<int>(strnlen(text, kImageColumns));
  std::memcpy(work, text, length);
  if (flags & kBeepFirst) Beep();
  if (flags & kCapitals) {
    for (int i = 0; i < length; ++i) {
      if (work[i] >= 'a' && work[i] <= 'z') work[i] = static_cast<unsigned char>(work[i] - 32);
    }
  }

  // Lay the text out in the width: cut, or padded around it.
  int total_length = static_cast<int>(strnlen(text, kImageColumns + 1));
  // A width of zero or less takes the text's own length, which is capped by the next line.
  if (width <= 0) width = total_length;
  width = std::min(width, kImageColumns);
  unsigned char cells[kImageColumns];
  // Text as long as the width or longer is cut on the right, and alignment and fill are not used.
  if (length >= width) {
    std::memcpy(cells, work, width);
  } else {
    int offset = 0;
    if (flags & kCentre) {
      // An odd cell of fill goes to the right: width 10 and length 3 give offset 3, so 3 fill
      // cells on the left and 4 on the right.
      offset = (width - length) / 2;
    } else if (flags & kRightAlign) {
      offset = width - length;
    }
    std::memset(cells, static_cast<unsigned char>(fill), width);
    std::memcpy(cells + offset, work, length);
  }
  // The laid-out cells are cut at the image's right edge after alignment, so right-aligned or
  // centred text near the edge can lose its right part.
  width = std::min(width, kImageColumns - column);

  // Only the attribute bits are stored with each cell; kCentre, kCapitals and the other flags
  // never enter the image.
  int code = flags & kAttributeMask;
  int base = row * kImageColumns + column;
  auto differs = [&](int i) {
    return s.characters[base + i] != cells[i] || s.codes[base + i] != code;
  };
  bool wrote = false;
  int i = 0;
  while (i < width) {
    while (i < width && !differs(i)) ++i;  // leading equal cells cost nothing
    if (i == width) break;
    int run_start = i;
    int run_end = i;
    // Extend over differing cells, and over gaps of equal cells short enough
    // that rewriting them is cheaper than moving the cursor past them.
    while (true) {
      // The image takes each new cell as the run grows, so the gap search starts past cells
      // already updated.
      while (run_end < width && differs(run_end)) {
        s.characters[base + run_end] = cells[run_end];
        s.codes[base + run_end] = static_cast<unsigned char>(code);
        ++run_end;
      }
      int gap_end = run_end;
      while (gap_end < width && !differs(gap_end)) ++gap_end;
      // With kLongestRewrittenGap at 5, differing cells at 0..2 and 7 with equal cells 3..6 make
      // one run of 0..7, while an equal gap of 6 cells splits it into two runs. A gap that reaches
      // the end of width is never written.
      if (gap_end == width || gap_end - run_end > kLongestRewrittenGap) break;
      run_end = gap_end;
    }
    // All runs share one code, so the attribute is set once per call and reset only if something
    // was written.
    if (!wrote) SetAttributeCode(code);
    wrote = true;
    MoveCursor(row, column + run_start);
    WriteRun(cells + run_start, run_end - run_start);
    i = run_end;
  }
  if (wrote) ResetAttribute();
}

void PrintAt(const char* format, int row, int column, int width, char fill, int flags, ...) {
  char text[kPrintAtLimit + 1];
  va_list arguments;
  va_start(arguments, flags);
  // Output longer than kPrintAtLimit is cut by vsnprintf, and a null format prints an empty text.
  std::vsnprintf(text, sizeof text, format == nullptr ? "" : format, arguments);
  va_end(arguments);
  PutText(text, row, column, width, fill, flags);
}

void ClearToEol(int row, int column) {
  ScreenState& s = Screen();
  RepaintIfNeeded();
  row = ClampRow(row) - 1;
  column = ClampColumn(column) - 1;
  MoveCursor(row, column);
  // The console is cleared only within its width, while the image is cleared to its own right
  // edge, so columns past the console's width change in the image only.
  if (s.backend != nullptr && column < kConsoleColumns) {
    s.backend->FillCells(row, column, ' ', kConsoleColumns - column, kNormalConsoleAttribute);
  }
  int base = row * kImageColumns;
  std::memset(s.characters + base + column, ' ', kImageColumns - column);
  std::memset(s.codes + base + column, 0, kImageColumns - column);
}

void ClearToEos(int row, int column) {
  ScreenState& s = Screen();
  RepaintIfNeeded();
  row = ClampRow(row) - 1;
  column = ClampColumn(column) - 1;
  MoveCursor(row, column);
  if (s.backend != nullptr) {
    // Columns past the console's width start on its next row.
    int console_cell =
        column < kConsoleColumns ? row * kConsoleColumns + column : (row + 1) * kConsoleColumns;
    if (console_cell < kConsoleCells) {
      s.backend->FillCells(console_cell / kConsoleColumns, console_cell % kConsoleColumns, ' ',
                           kConsoleCells - console_cell, kNormalConsoleAttribute);
    }
  }
  int cell = row * kImageColumns + column;
  // The image is cleared from the cell to its end, across all later rows.
  std::memset(s.characters + cell, ' ', kImageCells - cell);
  std::memset(s.codes + cell, 0, kImageCells - cell);
}

void RequestRepaint() { Screen().repaint_needed = true; }

bool RepaintPending() { return Screen().repaint_needed; }

void ReleaseTerminal() {
  ScreenState& s = Screen();
  if (s.backend == nullptr) return;
  s.backend->Release();
}

void RetakeTerminal() {
  ScreenState& s = Screen();
  if (s.backend == nullptr) return;
  s.backend->Retake();
  // What the terminal showed is taken as lost, so the next output or key read draws the whole
  // screen.
  s.repaint_needed = true;
}

void RepaintScreen() {
  ScreenState& s = Screen();
  // The flag is cleared before drawing, so a handler that draws with PutText, which calls
  // RepaintIfNeeded, does not start a second repaint.
  s.repaint_needed = false;
  if (s.backend == nullptr) return;
  if (s.repaint_handler) {
    std::function<void()> handler = s.repaint_handler;  // it may set another
    handler();
    return;
  }
  MoveCursor(0, 0);
  // The whole console is blanked first, so only non-blank cells are written, in runs that end at a
  // blank cell or a change of code.
  s.backend->FillCells(0, 0, ' ', kConsoleCells, kNormalConsoleAttribute);
  // Columns past 80 are never shown, so the walk stops at the console's edge.
  for (int row = 0; row < kScreenRows; ++row) {
    int column = 0;
    while (column < kConsoleColumns) {
      int cell = row * kImageColumns + column;
      if (IsBlank(cell)) {
        ++column;
        continue;
      }
      int code = s.codes[cell];
      int end = column + 1;
      while (end < kConsoleColumns && !IsBlank(row * kImageColumns + end) &&
             s.codes[row * kImageColumns + end] == code) {
        ++end;
      }
      MoveCursor(row, column);
      SetAttributeCode(code);
      WriteRun(s.characters + cell, end - column);
      ResetAttribute();
      column = end;
    }
  }
}

// There is one save slot; a second save overwrites the first.
void SaveScreen() {
  ScreenState& s = Screen();
  std::memcpy(s.saved_characters, s.characters, sizeof s.characters);
  std::memcpy(s.saved_codes, s.codes, sizeof s.codes);
}

void RestoreScreen() {
  ScreenState& s = Screen();
  TakeRetakeNotice();
  // With a repaint pending the console content is unknown, so the saved image is copied back whole
  // and redrawn instead of comparing cells.
  if (s.repaint_needed) {
    std::memcpy(s.characters, s.saved_characters, sizeof s.characters);
    std::memcpy(s.codes, s.saved_codes, sizeof s.codes);
    RepaintScreen();
    return;
  }
  auto equal = [&](int cell) {
    return s.characters[cell] == s.saved_characters[cell] && s.codes[cell] == s.saved_codes[cell];
  };
  for (int row = 0; row < kScreenRows; ++row) {
    int column = 0;
    while (column < kImageColumns) {
      int cell = row * kImageColumns + column;
      if (equal(cell)) {
        ++column;
        continue;
      }
      // A stretch of differing cells, written in runs of one code each.
      MoveCursor(row, column);
      while (column < kImageColumns && !equal(row * kImageColumns + column)) {
        int start = column;
        // Each run takes the saved code of its first cell and ends where the code changes or the
        // cells are equal again.
        int code = s.saved_codes[row * kImageColumns + start];
        while (column < kImageColumns && !equal(row * kImageColumns + column) &&
               s.saved_codes[row * kImageColumns + column] == code) {
          int here = row * kImageColumns + column;
          s.characters[here] = s.saved_characters[here];
          s.codes[here] = s.saved_codes[here];
          ++column;
        }
        MoveCursor(row, start);
        SetAttributeCode(code);
        WriteRun(s.characters + row * kImageColumns + start, column - start);
      }
      ResetAttribute();
    }
  }
}

void Beep() {
  ScreenState& s = Screen();
  if (s.backend != nullptr) s.backend->Bell();
}

void SetCursor(int row, int column) {
  ScreenState& s = Screen();
  // Unlike PutText this takes 0-based values, and the column may go past the console's width up to
  // the image's last column.
  row = std::clamp(row, 0, kScreenRows - 1);
  column = std::clamp(column, 0, kImageColumns - 1);
  MoveCursor(row, column);
  if (s.backend != nullptr) s.backend->PlaceCursor(row, column);
}

int CursorRow() { return Screen().cursor_row; }
int CursorColumn() { return Screen().cursor_column; }

void ShowCursor() {
  ScreenState& s = Screen();
  s.cursor_visible = true;
  if (s.backend != nullptr) {
    s.backend->PlaceCursor(s.cursor_row, s.cursor_column);
    s.backend->SetCursorVisible(true);
  }
}

void HideCursor() {
  ScreenState& s = Screen();
  s.cursor_visible = false;
  if (s.backend != nullptr) s.backend->SetCursorVisible(false);
}

void ClearConsoleFromCursor() {
  ScreenState& s = Screen();
  if (s.backend == nullptr) return;
  int column = std::min(s.cursor_column, kConsoleColumns - 1);
  // The count is the whole console's cell count, more than is left from any start cell.
  s.backend->FillCells(s.cursor_row, column, ' ', kConsoleCells, kNormalConsoleAttribute);
}

void WritePlain(const char* bytes, int count) {
  ScreenState& s = Screen();
  if (s.backend == nullptr || bytes == nullptr || count <= 0) return;
  // The backend moves the tracked cursor through these references as the bytes are written, and
  // the line below places the console's cursor there.
  s.backend->WritePlain(reinterpret_cast<const unsigned char*>(bytes), count, s.cursor_row,
                        s.cursor_column);
  s.backend->PlaceCursor(s.cursor_row, s.cursor_column);
}

void SetPassThroughKeys(bool enabled) { Screen().decoder.SetRawControls(enabled); }

void SetRepaintHandler(std::function<void()> handler) {
  Screen().repaint_handler = std::move(handler);
}

int KeyboardDescriptor() {
  ScreenState& s = Screen();
  return s.open && s.backend != nullptr ? s.backend->InputDescriptor() : -1;
}

int RepaintNoticeDescriptor() {
  ScreenState& s = Screen();
  return s.open && s.backend != nullptr ? s.backend->NoticeDescriptor() : -1;
}

void FlushConsole() {
  ScreenState& s = Screen();
  if (!s.open || s.backend == nullptr) return;
  if (s.cursor_visible) s.backend->PlaceCursor(s.cursor_row, s.cursor_column);
  s.backend->Flush();
}

int KeyWaitLimit() {
  ScreenState& s = Screen();
  // -1 when the decoder holds no bytes. Otherwise the milliseconds left until its deadline, 0 once
  // passed: the last byte at 1000 with a time-out of 40 gives 15 at 1025.
  if (!s.open || s.backend == nullptr || !s.decoder.Waiting()) return -1;
  std::int64_t left = s.decoder.Deadline() - s.backend->NowMilliseconds();
  return left > 0 ? static_cast<int>(left) : 0;
}

unsigned char ImageCharacter(int row, int column) {
  // Takes 1-based values and clamps them, like PutText.
  return Screen().characters[(ClampRow(row) - 1) * kImageColumns + ClampColumn(column) - 1];
}

int ImageCode(int row, int column) {
  return Screen().codes[(ClampRow(row) - 1) * kImageColumns + ClampColumn(column) - 1];
}

std::string ImageRowText(int row) {
  const unsigned char* start = Screen().characters + (ClampRow(row) - 1) * kImageColumns;
  // Only the console's width of the row is returned, not the image's columns past it.
  return std::string(reinterpret_cast<const char*>(start), kConsoleColumns);
}

}  // namespace console
