// The console on the program's terminal: ANSI output through AnsiWriter,
// bytes in from platform::Terminal.
#pragma once

#include "console/ansi_writer.h"
#include "console/console_backend.h"
#include "platform/terminal.h"

namespace console {

// Console on the program's terminal: output is collected as bytes in writer_ and sent in one write
// by Flush, which also runs before each ReadInput, Suspend, Release and Close, and whenever the
// collected output reaches 16384 bytes.
class TerminalBackend : public ConsoleBackend {
 public:
  TerminalBackend() = default;
  // Close returns at once when the terminal is not open, so destroying a backend that never opened
  // does nothing to the terminal.
  ~TerminalBackend() override { Close(); }

  bool Open(std::string& message) override;
  void Close() override;
  void WriteCells(int row, int column, const unsigned char* characters, int count,
                  unsigned char attribute) override;
  void FillCells(int row, int column, unsigned char character, int count,
                 unsigned char attribute) override;
  // Only records the position: the visible cursor moves there at the next Flush, and only while
  // cursor_wanted_ is set.
  void PlaceCursor(int row, int column) override;
  void SetCursorVisible(bool visible) override;
  void Bell() override;
  void WritePlain(const unsigned char* bytes, int count, int& row, int& column) override;
  void Flush() override;
  int ReadInput(unsigned char* buffer, int capacity, int timeout_ms) override;
  std::int64_t NowMilliseconds() override { return platform::Terminal::NowMilliseconds(); }
  // On a notice the writer's Forget is also called, as in Retake.
  bool TakeRepaintNotice() override;
  void Suspend() override;
  void Release() override;
  void Retake() override;
  int InputDescriptor() const override { return terminal_.descriptor(); }
  int NoticeDescriptor() const override { return terminal_.notice_descriptor(); }

 private:
  void FlushWhenLarge();

  platform::Terminal terminal_;
  AnsiWriter writer_;
  // Set by SetCursorVisible; Flush shows the cursor at cursor_row_, cursor_column_ only while it
  // is true.
  bool cursor_wanted_ = false;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace console
