// kxtdev's session on the in-memory console, in a scratch directory: the
// recovery question, the work files' life, the menu's Escape and Quit.
#include "kxtdev/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/memory_console.h"
#include "console/screen.h"

namespace kxtdev {
namespace {

namespace fs = std::filesystem;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() / ("kxtdev-session-" + std::to_string(getpid()));
    fs::create_directories(directory);
    previous = fs::current_path();
    fs::current_path(directory);
    // A setup without a link that reports on row 25: nothing waits for a key.
    SetupRecord setup = StandardDefaultSetup();
    setup.connection_type = kConnectionNone;
    setup.trap_errors = kChoiceNo;
    std::FILE* file = std::fopen(kStartupSetupFile, "wb");
    ASSERT_TRUE(file);
    std::fwrite(&setup, sizeof setup, 1, file);
    std::fclose(file);
  }
  void TearDown() override {
    fs::current_path(previous);
    fs::remove_all(directory);
  }

  static void Touch(const char* name) {
    std::FILE* file = std::fopen(name, "wb");
    ASSERT_TRUE(file);
    std::fputs("PROGRAM\n", file);
    std::fclose(file);
  }

  int Run(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "kxtdev");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return RunSession(session, static_cast<int>(argv.size()), argv.data(), &terminal);
  }

  bool Written(const std::string& text) const {
    for (const auto& write : terminal.Writes())
      if (write.characters.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path directory;
  fs::path previous;
  console::MemoryConsole terminal;
  Session session;
};

TEST_F(SessionTest, QuitDeletesTheWorkFilesAndEndsWithStatusZero) {
  Touch(kWorkListingFile);
  terminal.Type("q");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(kWorkListingFile));
  EXPECT_TRUE(Written("KXT DEVELOPMENT AND UTILITY SOFTWARE"));
  EXPECT_TRUE(Written("Unable to establish link."));
  EXPECT_FALSE(terminal.IsOpen());
}

TEST_F(SessionTest, DecliningRecoveryDeletesTheOldWorkFile) {
  Touch(kWorkSourceFile);
  terminal.Type("nq");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Written("Old work file found. Recover session?"));
  EXPECT_FALSE(Written("File edited, save it?"));
  EXPECT_FALSE(fs::exists(kWorkSourceFile));
}

TEST_F(SessionTest, RecoveryWithoutANameStillAsksToSaveAtQuit) {
  Touch(kWorkSourceFile);
  terminal.Type("y\rqn");  // recover, empty name, Quit, do not save
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Written("File name"));
  EXPECT_TRUE(Written("File edited, save it?"));
  EXPECT_FALSE(fs::exists(kWorkSourceFile));
}

// A selector that moves to SUB moves the current directory, not the session's
// own files: the source read there goes into the start directory's work file,
// and Quit deletes the work files there.
TEST_F(SessionTest, TheWorkFilesStayInTheStartDirectory) {
  Touch(kWorkSourceFile);
  fs::create_directory("SUB");
  {
    std::FILE* file = std::fopen("SUB/PROG.KXT", "wb");
    ASSERT_TRUE(file);
    std::fputs("FROM SUB\n", file);
    std::fclose(file);
  }
  terminal.Type("yOLD\r");  // recover the old work as OLD
  terminal.Type("dr");      // Development, Read source from disk
  terminal.Type("n");       // Save current file before loading new one?

  // Listed: "..", KXT$WORK, SUB; into SUB, then PROG.
  terminal.TypeKeys({console::kKeyDown, console::kKeyDown, console::kKeyEnter});
  terminal.Type("PROG\r");

  // Print the work to a file (in SUB, the current directory now).
  terminal.Type("dsPRINTED\r");  // Development, print Source
  terminal.Type("q");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_FALSE(Written("File edited, save it?"));
  EXPECT_FALSE(fs::exists(directory / kWorkSourceFile));
  EXPECT_FALSE(fs::exists(directory / "SUB" / kWorkSourceFile));
  std::ifstream printed(directory / "SUB" / "PRINTED", std::ios::binary);
  std::stringstream text;
  text << printed.rdbuf();
  EXPECT_NE(text.str().find("FROM SUB\n"), std::string::npos);
  EXPECT_NE(text.str().find("PROG"), std::string::npos);  // the work name in the header
}

TEST_F(SessionTest, EscapeOnTheBarBeepsAndOnlyQuitEnds) {
  terminal.TypeKeys({console::kKeyEscape});
  terminal.Type("q");
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(terminal.Bells(), 1);
}

TEST_F(SessionTest, ArgumentsAreTypedIntoTheMenu) {
  // "Q" then ENTER from the arguments: Quit is chosen with no key from the keyboard.
  EXPECT_EQ(Run({"q"}), 0);
  EXPECT_TRUE(terminal.ScriptDone());
}

// With trap errors "NO" a message stands at row 25 from column 40, where the
// help line's label also runs (to column 50): the title redraw after the
// command must leave the message whole.
TEST_F(SessionTest, RowTwentyFiveMessageSurvivesTheTitleRedraw) {
  // Row 25 and its attributes as the menu reads its next key.
  std::string rows[2];
  unsigned char codes[2][80];
  int seen = 0;
  auto keep_row = [&] {
    if (seen < 2) {
      rows[seen] = terminal.RowText(24);
      for (int column = 0; column < 80; ++column)
        codes[seen][column] = terminal.CellAt(24, column).attribute;
      ++seen;
    }
    return true;
  };
  terminal.Type("dc");  // Development, Compile: no work file
  terminal.Hold(keep_row);
  terminal.Type("ub");  // Utilities, Baud rate calculator, left: no message
  terminal.TypeKeys({console::kKeyEscape});
  terminal.Hold(keep_row);
  terminal.Type("q");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen, 2);
  EXPECT_EQ(rows[0].substr(0, 39), "Type F10 to clear error window.  Type E");
  EXPECT_EQ(rows[0].substr(39, 34), "No source code. Use READ or EDIT. ");
  for (int column = 39; column < 72; ++column) EXPECT_EQ(codes[0][column], codes[0][39]) << column;
  EXPECT_NE(codes[0][39], codes[0][10]);
  // The next command starts without it.
  EXPECT_EQ(rows[1].substr(0, 39), "Type F10 to clear error window.  Type E");
  EXPECT_EQ(rows[1].substr(39), "SC to exit." + std::string(30, ' '));
}

}  // namespace
}  // namespace kxtdev
