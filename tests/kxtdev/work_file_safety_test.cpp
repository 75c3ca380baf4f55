// The work file and the files the source commands replace are never lost: a
// directory or FIFO is refused as a source, the work file itself is refused
// as a source, target, print output or file to erase, a name cut in the
// selector is never taken for another file, and a write that fails (a full
// disk) leaves the file it would replace and the session as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "kxtdev/register_viewer.h"
#include "kxtdev/source_commands.h"
#include "tests/kxtdev/file_faults.h"
#include "tests/kxtdev/source_fixture.h"

namespace kxtdev {
namespace {

using namespace console;
namespace fs = std::filesystem;

class WorkFileSafetyTest : public SourceFixture {
 protected:
  void SetState(const char* work_name, bool edited, bool compiled) {
    std::snprintf(session.work_name, sizeof session.work_name, "%s", work_name);
    session.edited = edited;
    session.compiled = compiled;
  }
  void ExpectState(const char* work_name, bool edited, bool compiled) {
    EXPECT_STREQ(session.work_name, work_name);
    EXPECT_EQ(session.edited, edited);
    EXPECT_EQ(session.compiled, compiled);
  }
  void Down() { terminal.TypeKeys({kKeyDown}); }
  void Enter() { terminal.TypeKeys({kKeyEnter}); }
};

// X.KXT a directory, PIPE.KXT a FIFO, BAD.KXT a regular file whose read
// fails (this process's memory, read from address 0): each is reported, and
// the work file and the session stay as they were.
TEST_F(WorkFileSafetyTest, AnUnreadableSourceIsReportedAndChangesNothing) {
  WriteFile(kWorkSourceFile, "edited\n");
  ASSERT_EQ(mkdir("X.KXT", 0755), 0);
  ASSERT_EQ(symlink("/proc/self/mem", "BAD.KXT"), 0);
  FifoGuard fifo("PIPE.KXT");
  SetState("OLD", true, true);
  Keys("n");  // Save current file before loading new one?
  Keys("X\r");
  ClearError();
  Keys("PIPE\r");
  ClearError();
  Keys("BAD\r");
  ClearError();
  Escape();
  ReadSource(session);
  EXPECT_FALSE(FifoGuard::Waited());
  EXPECT_TRUE(Written("Can't open file \"X.KXT\" for read."));
  EXPECT_TRUE(Written("Can't open file \"PIPE.KXT\" for read."));
  EXPECT_TRUE(Written("Can't read file \"BAD.KXT\"."));
  EXPECT_EQ(ReadFile(kWorkSourceFile), "edited\n");
  ExpectState("OLD", true, true);
  EXPECT_TRUE(terminal.ScriptDone());
}

// KXT$WORK.KXT is listed by the selector ("*.KXT"); ALIAS.KXT is the same
// file under another name. Neither may be read into, written over, printed
// over or erased, by any command.
TEST_F(WorkFileSafetyTest, TheWorkFileIsRefusedWhateverItsName) {
  WriteFile(kWorkSourceFile, "edited\n");
  ASSERT_EQ(link(kWorkSourceFile, "ALIAS.KXT"), 0);
  SetState("PUMP", true, false);
  const std::string work_refused = "File \"KXT$WORK.KXT\" is the work file.";
  const std::string alias_refused = "File \"ALIAS.KXT\" is the work file.";
  struct Case {
    const char* command;
    std::function<void()> keys_for_work;  // reach KXT$WORK in the command
    std::function<void()> keys_for_alias;
    std::function<void()> run;
  };
  // Listed: "..", ALIAS, KXT$WORK.
  auto from_list = [this] {
    Down();
    Down();
    Enter();
  };
  const Case cases[] = {
      {"read",
       [&] {
         Keys("n");  // Save current file before loading new one?
         from_list();
       },
       [&] { Keys("ALIAS\r"); }, [&] { ReadSource(session); }},
      {"write", from_list, [&] { Keys("ALIAS\r"); }, [&] { WriteSource(session); }},
      {"print source", [&] { Keys("KXT$WORK.KXT\r"); }, [&] { Keys("ALIAS.KXT\r"); },
       [&] { PrintFile(session, kWorkSourceFile); }},
      {"erase", from_list, [&] { Keys("ALIAS\r"); }, [&] { EraseFile(session); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    terminal.ForgetWrites();
    c.keys_for_work();
    ClearError();
    c.keys_for_alias();
    ClearError();
    Escape();
    c.run();
    EXPECT_TRUE(Written(work_refused));
    EXPECT_TRUE(Written(alias_refused));
    EXPECT_TRUE(terminal.ScriptDone());
    EXPECT_EQ(ReadFile(kWorkSourceFile), "edited\n");
    EXPECT_TRUE(Exists("ALIAS.KXT"));
    ExpectState("PUMP", true, false);
  }
}

// LONGNAME.KXT and LONGNAME12.KXT: the second is listed as LONGNAM~ and
// refused, so eRase never deletes LONGNAME.KXT in its place, and Read never
// reads it.
TEST_F(WorkFileSafetyTest, ANameCutInTheListIsNeverTakenForAnother) {
  WriteFile("LONGNAME.KXT", "short name\n");
  WriteFile("LONGNAME12.KXT", "long name\n");
  WriteFile(kWorkSourceFile, "edited\n");
  SetState("PUMP", false, false);
  // Listed: "..", KXT$WORK, LONGNAME, LONGNAM~.
  for (int i = 0; i < 3; ++i) Down();
  Enter();
  ClearError();
  Escape();
  EraseFile(session);
  EXPECT_TRUE(Written("File name too long: LONGNAME12.KXT"));
  EXPECT_TRUE(Exists("LONGNAME.KXT"));
  EXPECT_TRUE(Exists("LONGNAME12.KXT"));

  terminal.ForgetWrites();
  for (int i = 0; i < 3; ++i) Down();
  Enter();
  ClearError();
  Escape();
  ReadSource(session);
  EXPECT_TRUE(Written("File name too long: LONGNAME12.KXT"));
  EXPECT_EQ(ReadFile(kWorkSourceFile), "edited\n");
  ExpectState("PUMP", false, false);
  EXPECT_TRUE(terminal.ScriptDone());
}

// Quit, "File edited, save it?", yes, Enter: the work goes back under its own
// name (the field starts with it), not up a directory.
TEST_F(WorkFileSafetyTest, WriteStartsWithTheWorkFileName) {
  WriteFile(kWorkSourceFile, "edited\n");
  WriteFile("PUMP.KXT", "old\n");
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  SetState("PUMP", true, false);
  Enter();
  Keys("y");  // File exists, overwrite it?
  WriteSource(session);
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_EQ(fs::current_path(), fs::path(directory));
  EXPECT_EQ(ReadFile("PUMP.KXT"), "edited\n");
  ExpectState("PUMP", false, false);
}

// A full disk: the source on disk, the work file and a print file are each
// left byte-identical, the failure is shown, and the work stays edited.
TEST_F(WorkFileSafetyTest, AFullDiskNeverDestroysTheFileAWriteReplaces) {
  const std::string work(5000, 'w');
  const std::string old_source(3000, 'o');
  WriteFile(kWorkSourceFile, work);
  WriteFile("PUMP.KXT", old_source);
  WriteFile("NEW.KXT", std::string(5000, 'n'));
  WriteFile("OUT.TXT", "old print\n");
  SetState("PUMP", true, true);
  {
    FileSizeLimit full(1024);
    Enter();
    Keys("y");  // File exists, overwrite it?
    ClearError();
    WriteSource(session);
    Keys("n");  // Save current file before loading new one?
    Keys("NEW\r");
    ClearError();
    ReadSource(session);
    Keys("OUT.TXT\r");
    ClearError();
    PrintFile(session, kWorkSourceFile);
  }
  EXPECT_TRUE(terminal.ScriptDone());
  EXPECT_TRUE(Written("Unable to write to file \"PUMP.KXT\""));
  EXPECT_TRUE(Written("Unable to write to work file KXT$WORK.KXT"));
  EXPECT_TRUE(Written("Unable to write to file \"OUT.TXT\""));
  EXPECT_EQ(ReadFile("PUMP.KXT"), old_source);
  EXPECT_EQ(ReadFile(kWorkSourceFile), work);
  EXPECT_EQ(ReadFile("OUT.TXT"), "old print\n");
  ExpectState("PUMP", true, true);
  // Nothing half-written is left beside them.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++files;
  EXPECT_EQ(files, 4);
}

TEST_F(WorkFileSafetyTest, PrintOutputsThatFailOrWouldWaitAreReported) {
  WriteFile(kWorkSourceFile, "LOAD 1\n");
  // The screen print to a device that takes nothing says so.
  Keys("/dev/full\r");
  ClearError();
  PrintScreen(session);
  EXPECT_TRUE(Written("Unable to write to file \"/dev/full\""));
  // ... and to a file writes the 25 rows and a form feed.
  Keys("SCREEN.TXT\r");
  PrintScreen(session);
  const std::string screen = ReadFile("SCREEN.TXT");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  EXPECT_EQ(screen.back(), '\f');
  // A FIFO nobody reads is refused, not waited for.
  FifoGuard fifo("PIPE.OUT");
  Keys("PIPE.OUT\r");
  ClearError();
  Escape();
  PrintFile(session, kWorkSourceFile);
  EXPECT_FALSE(FifoGuard::Waited());
  EXPECT_TRUE(Written("Can't open file \"PIPE.OUT\" for write."));
  EXPECT_TRUE(terminal.ScriptDone());
}

}  // namespace
}  // namespace kxtdev
