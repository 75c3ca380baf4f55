/*
 * Shows a page of registers on the terminal screen and lets the user edit them. RegisterPage::Run
 * repeats a fixed cycle: RefreshCycle redraws values, and status words where they apply, until a
 * key arrives; then HandleKey lets the user edit the selected cell, writes the value when the
 * rules call for it, and moves the cursor or the page. Reads and writes go through the link in
 * RunOptions. The page's position and limits come from the start register, register count and
 * highest register. The read-only notice for 3X registers is file-wide state: it shows once per
 * run until ResetReadOnlyNotice clears it.
 */
#include "quillet/register_screen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "console/line_editor.h"
#include "console/screen.h"
#include "console/windows.h"
#include "link/module_identity.h"
#include "register_page/key_watch.h"
#include "register_page/number_forms.h"
#include "register_page/paced_refresh.h"
#include "register_page/page_position.h"

namespace quillet {
namespace {

using namespace console;
using registerpage::kFirstDataRow;

// The status word of register r is read from r + 8192; a page starting at 100 reads its status
// words from 8292 onward.
constexpr uint32_t kStatusOffset = 8192;
constexpr int kStatusColumn = 31;

struct HelpLine {
  int row;
  const char* text;
};
const HelpLine kHelpLines[] = {
    {6, "   Sy/Max Register Viewer"},
    {8, "Up and Down arrows to select register,"},
    {9, "Page Up and Page Down to change by 10,"},
    {10, "Left and Right arrows to select mode,"},
    {11, "0..9, A..F to enter new value,"},
    {12, "Enter to update without moving,"},
    {13, "F10 to acknowledge error,"},
    {15, "Escape to exit."},
};

// Keys that end the line editor; the '\0' at the end marks the end of the list.
const char kExitKeys[] = {kKeyEnter,
                          kKeyEscape,
                          static_cast<char>(kKeyDown),
                          static_cast<char>(kKeyUp),
                          static_cast<char>(kKeyLeft),
                          static_cast<char>(kKeyRight),
                          static_cast<char>(kKeyPageDown),
                          static_cast<char>(kKeyPageUp),
                          static_cast<char>(kKeyHome),
                          '\0'};

// Set by the first refused 3X write, so the message appears once, not on every write.
bool read_only_shown = false;  // kept for the whole run

void ShowExiting() { PutText("Exiting...", 10, 20, 40, ' ', kInverseRed); }

// What an edit of the selected cell gave.
struct EditResult {
  int key;           // the key that ended it
  bool typed_value;  // its first key was a hexadecimal digit
  uint16_t edited;   // the value typed (value cells)
};

// Holds the values and status words of the rows on screen, indexed by page_.Index(row). selected_
// is the column being edited, from the register number cell to the signed value cell.
class RegisterPage {
 public:
  explicit RegisterPage(const RunOptions& options) : o_(options) {
    page_.count = static_cast<int>(options.register_count);
    page_.first = static_cast<int32_t>(options.start_register);
    rules_.highest = static_cast<int32_t>(options.highest_register);
    rules_.scroll_by_three_from = 4;
  }

  void Run();

 private:
  // Only the selected cell on the cursor row is drawn bright, which is how the user sees which
  // cell is being edited.
  int CellAttribute(int row, int column) const {
    return row == page_.cursor_row && column == selected_ ? kBright : kNormal;
  }

  void DrawFrame();
  void RefreshCycle();
  void DrawValues(int row);
  void DrawErrorRows();
  void ReadStatusWords();
  bool ReadPage(uint16_t* words);
  void WriteRegister(int32_t reg, uint16_t value);
  EditResult EditSelectedCell();
  void Navigate(const EditResult& edit);
  int HandleKey();

  const RunOptions& o_;
  registerpage::PagePosition page_;
  registerpage::PageRules rules_;
  int selected_ = registerpage::kHexCell;
  uint16_t values_[registerpage::kMaximumRegisterCount] = {};
  uint16_t status_[registerpage::kMaximumRegisterCount] = {};
};

void RegisterPage::DrawFrame() {
  ClearToEos(4, 1);
  // The STAT heading is left off when status polling is suppressed, since that column is never
  // filled then.
  PutText(o_.status_polling_suppressed ? "REGSTR  HEX   UNSIGN  SIGNED      "
                                       : "REGSTR  HEX   UNSIGN  SIGNED  STAT",
          4, 1, 0, ' ', kInverse);
  for (const HelpLine& line : kHelpLines) PutText(line.text, line.row, 40, 0, ' ', kNormal);
}

void RegisterPage::DrawValues(int row) {
  uint16_t value = values_[page_.Index(row)];
  registerpage::DrawRegisterNumber(page_.RegisterOnRow(row), o_.hex_register_numbers, row,
                                   CellAttribute(row, registerpage::kRegisterCell));
  for (int cell = registerpage::kHexCell; cell <= registerpage::kSignedCell; ++cell)
    registerpage::DrawValueCell(static_cast<registerpage::Cell>(cell), value, row,
                                CellAttribute(row, cell));
}

void RegisterPage::DrawErrorRows() {
  for (int row = kFirstDataRow; row <= page_.LastRow(); ++row) {
    registerpage::DrawRegisterNumber(page_.RegisterOnRow(row), o_.hex_register_numbers, row,
                                     CellAttribute(row, registerpage::kRegisterCell));
    PutText("ERROR", row, 9, 20, ' ', row == page_.cursor_row ? kBright : kNormal);
  }
}

bool RegisterPage::ReadPage(uint16_t* words) {
  if (o_.mode_3x)
    return linklib::Read3XRegisters(o_.link, static_cast<uint16_t>(o_.file_number_6x), page_.first,
                                    page_.count, words);
  if (o_.mode_6x)
    return linklib::ReadFileRecords(o_.link, static_cast<uint16_t>(o_.file_number_6x), page_.first,
                                    page_.count, words);
  return linklib::ReadRegisters(o_.link, page_.first, page_.count, words);
}

void RegisterPage::WriteRegister(int32_t reg, uint16_t value) {
  if (o_.mode_3x) {
    if (!read_only_shown) {
      read_only_shown = true;
      ShowError("3X input registers are read-only.");
    }
    return;
  }
  // A failed write is not reported: the next read shows what the register holds.
  if (o_.mode_6x)
    linklib::WriteFileRecords(o_.link, static_cast<uint16_t>(o_.file_number_6x), reg, 1, &value);
  else
    linklib::WriteRegisters(o_.link, reg, 1, &value);
}

// On success each row shows its status word as four hex digits. On failure each row shows dashes
// instead, the error is shown if -T asked for it, and the module identification is shown again.
void RegisterPage::ReadStatusWords() {
  if (linklib::ReadRegisters(o_.link, page_.first + kStatusOffset, page_.count, status_)) {
    for (int row = kFirstDataRow; row <= page_.LastRow(); ++row)
      PrintAt("%04X", row, kStatusColumn, 4, ' ', kNormal, status_[page_.Index(row)]);
    return;
  }
  for (int row = kFirstDataRow; row <= page_.LastRow(); ++row)
    PutText("----", row, kStatusColumn, 4, ' ', row == page_.cursor_row ? kBright : kNormal);
  if (o_.trap_on_error) ShowError(linklib::LinkMessage(o_.link));
  ShowModuleIdentification(o_);
}

// Drawing stops at the first pending key, so a key press is handled without waiting for the rest
// of the page. On a failed read, errors are drawn only when no key is waiting.
void RegisterPage::RefreshCycle() {
  if (ReadPage(values_)) {
    for (int row = kFirstDataRow; row <= page_.LastRow(); ++row) {
      if (registerpage::KeyPending()) break;
      DrawValues(row);
    }
    // An empty text clears the message area at row 24, removing a link message left by an earlier
    // failed read.
    PutText("", 24, 40, 40, ' ', kNormal);
  } else if (registerpage::KeyClass() == registerpage::kNoKeyWaiting) {
    DrawErrorRows();
    if (o_.trap_on_error)
      ShowError(linklib::LinkMessage(o_.link));
    else
      PutText(linklib::LinkMessage(o_.link), 24, 40, 40, ' ', kNormal);
    ShowModuleIdentification(o_);
  }
  bool key_waiting = registerpage::KeyClass() != registerpage::kNoKeyWaiting;
  // Status words are polled only when no key is waiting, in the default register mode, and when -S
  // (or a Modbus mode) has not turned polling off.
  if (!key_waiting && !o_.status_polling_suppressed && !o_.mode_3x && !o_.mode_6x)
    ReadStatusWords();
}

// The key that woke the page is put back as the line editor's first key;
// whether it was a hexadecimal digit decides what is written later.
EditResult RegisterPage::EditSelectedCell() {
  // The key is taken here only to look at it, and StuffKeys puts it back so the editor still gets
  // it as the first key of the edit.
  int key = GetKey();
  char first_key[2] = {static_cast<char>(key), '\0'};
  StuffKeys(first_key);
  EditResult result{};
  // The < 128 test keeps isxdigit away from key codes above the char range, such as arrow keys.
  result.typed_value = key < 128 && std::isxdigit(key);

  int32_t reg = page_.CursorRegister();
  registerpage::CellEdit edit =
      selected_ == registerpage::kRegisterCell
          ? registerpage::RegisterNumberEdit(reg, o_.hex_register_numbers)
          : registerpage::ValueEdit(static_cast<registerpage::Cell>(selected_),
                                    values_[page_.Index(page_.cursor_row)]);
  result.key = registerpage::RunCellEdit(edit, page_.cursor_row, kExitKeys);

  // An edited register number moves the page so that register is on the cursor row, and it is
  // never written to the device.
  if (selected_ == registerpage::kRegisterCell) {
    registerpage::ShowRegisterOnCursorRow(
        page_, rules_, registerpage::ParseRegisterNumber(edit.text, o_.hex_register_numbers));
    result.typed_value = false;  // a register number is never written anywhere
  } else {
    result.edited = registerpage::ParseValue(static_cast<registerpage::Cell>(selected_), edit.text);
  }
  return result;
}

void RegisterPage::Navigate(const EditResult& edit) {
  registerpage::MoveByKey(page_, rules_, edit.key, selected_, registerpage::kSignedCell, 1);
  registerpage::HoldPageInRange(page_, rules_);
}

// Returns the key that ended the edit of the selected cell.
int RegisterPage::HandleKey() {
  // The register is taken before the edit and the write happens before Navigate, so the value goes
  // to the register the edit was on. For example, typing 1F in the hex cell and pressing Down
  // writes 0x1F there, and only then moves the cursor down.
  int32_t reg = page_.CursorRegister();
  EditResult edit = EditSelectedCell();
  // A typed value is written whatever key ended the edit; Enter writes the
  // value shown even when nothing was typed.
  if (selected_ != registerpage::kRegisterCell && (edit.typed_value || edit.key == kKeyEnter))
    WriteRegister(reg, edit.edited);
  // HoldPageInRange runs after every move, so a move by key cannot take the page past
  // rules_.highest.
  Navigate(edit);
  return edit.key;
}

// ClearKeyClass runs before each refresh, so the key check in RefreshCycle only sees keys that
// came after it. Escape ends the loop, and the area from row 4 down is cleared on the way out.
void RegisterPage::Run() {
  DrawFrame();
  while (true) {
    registerpage::ClearKeyClass();
    registerpage::RefreshUntilKey([this] { RefreshCycle(); });
    if (HandleKey() == kKeyEscape) break;
  }
  ClearToEos(4, 1);
}

}  // namespace

// The spinner turns while the program waits without turning on key presses, and Escape during a
// wait shows "Exiting...".
void UseQuilletKeyWatch() {
  registerpage::KeyWatchStyle style;
  style.spinner = "-\\|/";
  style.turn_with_key = false;
  style.on_escape = ShowExiting;
  registerpage::SetKeyWatchStyle(style);
}

void RunRegisterScreen(const RunOptions& options) {
  UseQuilletKeyWatch();
  RegisterPage page(options);
  page.Run();
}

uint32_t ScreenWaitCallback(uint32_t user) { return registerpage::WatchKeysWhileWaiting(user); }

// Skipped in Modbus modes. A failed read or a zero marker clears the 20-column field at row 3; a
// nonzero value that is not a marker is shown as a model number.
void ShowModuleIdentification(const RunOptions& options) {
  if (options.modbus_mode != ModbusMode::None) return;
  uint16_t marker = 0;
  if (!linklib::ReadRegisters(options.link, linklib::kIdentificationMarkerRegister, 1, &marker) ||
      marker == 0) {
    PutText("", 3, 60, 20, ' ', kNormal);
    return;
  }
  if (!linklib::IsIdentificationMarker(marker)) {
    PrintAt("Model %d", 3, 60, 20, ' ', kBright, marker);
    return;
  }
  uint16_t words[11];
  if (!linklib::ReadRegisters(options.link, 8177, 11, words)) {
    PutText("", 3, 60, 20, ' ', kNormal);
    return;
  }
  char name[21] = {};
  // Each of the first 10 words gives two characters, high byte first, so 0x4142 gives "AB".
  // name[20] stays zero and ends the text.
  for (int i = 0, n = 0; i < 10; ++i) {
    name[n++] = static_cast<char>(words[i] >> 8);
    name[n++] = static_cast<char>(words[i] & 0xFF);
  }
  PutText(name, 3, 60, 20, ' ', kBright);  // a zero byte ends the text
}

void ResetReadOnlyNotice() { read_only_shown = false; }

}  // namespace quillet
