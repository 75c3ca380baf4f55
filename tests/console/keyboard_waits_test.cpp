// How the toolkit waits on the terminal: screens that wait for a person wait
// without a timer (only an incomplete escape sequence sets one), a timed key
// read waits once for the time it was given, and a terminal taken back after
// a stop is redrawn from the image or handed to the retake handler.
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/line_editor.h"
#include "console/menus.h"
#include "console/windows.h"
#include "tests/console/screen_fixture.h"

namespace console {
namespace {

using KeyboardWaits = ScreenFixture;

// Every wait without a limit, except the escape timer's (at most its delay).
void ExpectNoTimer(const std::vector<int>& timeouts, const char* what) {
  ASSERT_FALSE(timeouts.empty()) << what;
  for (int timeout : timeouts) {
    EXPECT_TRUE(timeout < 0 || timeout <= KeyDecoder::kEscapeTimeoutMs)
        << what << ": a wait of " << timeout << " ms";
  }
}

// The dialogs that wait for a person, each driven to its end by keys that
// come after long pauses (a timer would show up as timed reads in between).
TEST_F(KeyboardWaits, DialogsWaitWithoutATimer) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    void (*run)();
  };
  const Case cases[] = {
      {"error box", {'x', kKeyF10}, [] { ShowError("Reply timeout"); }},
      {"question", {'q', 'y'}, [] { Confirm("Save setup file?"); }},
      {"menu",
       {kKeyDown, kKeyEnter},
       [] {
         const char* const items[] = {"Open", "Save", nullptr};
         PopupMenu(items, 3, 3, 1, 0);
       }},
      {"line editor",
       {'7', kKeyEscape},
       [] {
         char text[8] = "12";
         EditLine(text, 6, 10, 6, ' ', "0-9", "", kNormal);
       }},
  };
  for (const Case& c : cases) {
    terminal.ForgetReads();
    for (int key : c.keys) {
      terminal.Gap(5000);
      terminal.TypeKeys({key});
    }
    c.run();
    EXPECT_TRUE(terminal.ScriptDone()) << c.what;
    ExpectNoTimer(terminal.ReadTimeouts(), c.what);
  }
}

TEST_F(KeyboardWaits, TimedReadWaitsOnceForItsTime) {
  EXPECT_EQ(ReadKeyWithin(10), 0);
  EXPECT_EQ(terminal.ReadTimeouts(), std::vector<int>{10});

  // A key within the time is answered when it comes, not at the end.
  terminal.ForgetReads();
  terminal.Gap(4);
  terminal.Type("k");
  std::int64_t start = ConsoleMilliseconds();
  EXPECT_EQ(ReadKeyWithin(50), 'k');
  EXPECT_EQ(ConsoleMilliseconds() - start, 4);

  // Nothing left: a read without time asks once and returns.
  terminal.ForgetReads();
  EXPECT_EQ(ReadKey(0), 0);
  EXPECT_EQ(terminal.ReadTimeouts(), std::vector<int>{0});

  // A lone Escape inside a longer wait comes after the escape timer.
  terminal.ForgetReads();
  terminal.Type("\x1b");
  start = ConsoleMilliseconds();
  EXPECT_EQ(ReadKeyWithin(500), kKeyEscape);
  EXPECT_LE(ConsoleMilliseconds() - start, KeyDecoder::kEscapeTimeoutMs);
}

TEST_F(KeyboardWaits, RetakenTerminalIsRepaintedOrHandedToTheHandler) {
  PutText("the page", 5, 10, 0, ' ', kBright);
  // Without a handler: redrawn from the image before the next key.
  terminal.FillCells(0, 0, ' ', kConsoleCells, 0x07);  // the shell's screen meanwhile
  terminal.NoteResume();
  terminal.Type("a");
  EXPECT_EQ(GetKey(), 'a');
  ExpectTerminalMatchesImage();

  // With a handler: it runs once per retake and the image is not drawn over
  // what the handler shows.
  int retakes = 0;
  SetRepaintHandler([&] {
    ++retakes;
    WritePlain("emulator", 8);
  });
  terminal.ForgetWrites();
  terminal.NoteResume();
  terminal.Type("b");
  EXPECT_EQ(GetKey(), 'b');
  EXPECT_EQ(retakes, 1);
  EXPECT_TRUE(terminal.Writes().empty());  // WritePlain only: no cells of the image
  EXPECT_EQ(terminal.PlainOutput(), "emulator");

  // A retake noticed by a timed read or an output call is handled the same way.
  terminal.NoteResume();
  EXPECT_EQ(ReadKeyWithin(10), 0);
  terminal.NoteResume();
  PutText("x", 1, 1, 0, ' ', kNormal);
  EXPECT_EQ(retakes, 3);

  SetRepaintHandler(nullptr);
  terminal.NoteResume();
  terminal.FillCells(0, 0, ' ', kConsoleCells, 0x07);
  terminal.Type("c");
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(retakes, 3);
  ExpectTerminalMatchesImage();
}

}  // namespace
}  // namespace console
