/*
 * Runs kxtdev from start to Quit: RunSession prepares the screen, key watching and start
 * directory, draws the title, loads the startup setup, offers to recover a leftover work file and
 * queues command-line keystrokes. It then loops on the main menu, passing each code to Dispatch
 * and redrawing the title after each command. Dispatch opens a link first where a command needs
 * one, and makes the start directory current where work files are taken by plain name. The Session
 * passed everywhere is the shared state. Quit settles edits, removes the work files, closes the
 * screen and finally the link.
 */
#include "kxtdev/session.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "console/fields.h"
#include "console/line_editor.h"
#include "console/menus.h"
#include "console/screen.h"
#include "console/windows.h"
#include "kxtdev/compile.h"
#include "kxtdev/configuration_screens.h"
#include "kxtdev/download.h"
#include "kxtdev/link_session.h"
#include "kxtdev/register_viewer.h"
#include "kxtdev/setup_file.h"
#include "kxtdev/source_commands.h"
#include "kxtdev/terminal_emulator.h"
#include "kxtdev/utilities.h"
#include "platform/directory.h"
#include "platform/regular_file.h"
#include "register_page/key_watch.h"

namespace kxtdev {
namespace {

using namespace console;

// The table ends with an entry whose text is null.
const LabelDef kTitleScreen[] = {
    {1, 28, "KXT DEVELOPMENT AND UTILITY SOFTWARE", kBright},
    {2, 70, "24Nov98", kNormal},
    {2, 2, "Veltrane R&D Corporation", kNormal},
    {24, 1, "Use highlighted initial capital letter or arrows and ENTER to select.", kNormal},
    {24, 5, "highlighted", kBright},
    {24, 54, "ENTER", kBright},
    {25, 1, "Type F10 to clear error window.  Type ESC to exit.", kNormal},
    {25, 6, "F10", kBright},
    {25, 39, "ESC", kBright},
    {0, 0, nullptr, 0},
};

// Each group is a title, its items and a nullptr; a second nullptr ends the menu. The codes below
// follow group times 100 plus item position: "Compile", the fourth item of group 1, is 104, and
// "Quit", with no items, is 400.
const char* const kMainMenu[] = {
    "Development",
    "Read source from disk",
    "Write source to disk",
    "eDit",
    "Compile",
    "View errors",
    "print Source",
    "print Errors",
    "downLoad compiled work file",
    "eRase file",
    nullptr,
    "Utilities",
    "View module registers",
    "Terminal emulator",
    "downLoad pre-compiled file",
    "Baud rate calculator",
    "CTS Monitor",
    nullptr,
    "Setup",
    "Sy/Max communications",
    "Terminal emulator",
    "Editor",
    "Register viewer",
    "Load from file",
    nullptr,
    "Quit",
    nullptr,
    nullptr,
};

// Code 0 means nothing was chosen; Dispatch beeps for it.
enum MenuCode {
  kReadSource = 101,
  kWriteSource = 102,
  kEditSource = 103,
  kCompile = 104,
  kViewErrors = 105,
  kPrintSource = 106,
  kPrintErrors = 107,
  kDownloadWork = 108,
  kEraseFile = 109,
  kViewRegisters = 201,
  kTerminal = 202,
  kDownloadDisk = 203,
  kBaudCalculator = 204,
  kCtsMonitor = 205,
  kSetupCommunications = 301,
  kSetupTerminal = 302,
  kSetupEditor = 303,
  kSetupViewer = 304,
  kSetupLoad = 305,
  kQuit = 400,
};

// Row 25 from column 40 holds the last message of a command when trap errors
// is "NO" (red, 40 columns); the help line's label runs under its start.
constexpr int kStatusRow = 25;
constexpr int kStatusColumn = 40;
constexpr int kStatusWidth = 40;

// Told by colour alone: a red cell at row 25, column 40 counts as a message.
bool StatusMessageShown() { return ImageCode(kStatusRow, kStatusColumn) == kRed; }

// The title texts again after a command, with the command's message drawn
// whole over the label it shares row 25 with.
void RedrawTitle() {
  // The message is read back from the screen image before DrawLabels writes the help line over it,
  // then drawn again in red.
  std::string message;
  if (StatusMessageShown())
    for (int column = kStatusColumn; column < kStatusColumn + kStatusWidth; ++column)
      message += static_cast<char>(ImageCharacter(kStatusRow, column));
  DrawLabels(kTitleScreen);
  if (!message.empty())
    PutText(message.c_str(), kStatusRow, kStatusColumn, kStatusWidth, ' ', kRed);
}

// A new command starts without the previous command's message.
void ClearStatusMessage() {
  if (!StatusMessageShown()) return;
  // Blanking leaves a gap in the help line's label, so the labels are drawn again.
  PutText("", kStatusRow, kStatusColumn, kStatusWidth, ' ', kNormal);
  DrawLabels(kTitleScreen);
}

void QueueKeystrokes(int argc, char** argv) {
  // argv[0] is skipped; each argument's keys are queued in order, read later as if typed.
  for (int i = 1; i < argc; ++i) {
    char keys[kKeystrokeArgumentLimit + 1];
    KeystrokesOf(argv[i], keys);
    StuffKeys(keys);
  }
}

// Runs a command with the start directory current: the compiler, the
// listing's viewer and the download of the work's compiled file take the
// work files by their plain names. The directory a selector chose is current
// again afterwards.
class InStartDirectory {
 public:
  explicit InStartDirectory(const Session& session) {
    // No move when there is no start directory, the current path is unknown or already the start
    // directory.
    if (session.start_directory.empty()) return;
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    if (error || previous_ == session.start_directory) return;
    // moved_ is true only when the change succeeded, so the destructor returns only from a real
    // move.
    moved_ = platform::ChangeDirectory(session.start_directory.c_str());
  }
  ~InStartDirectory() {
    if (moved_) platform::ChangeDirectory(previous_.c_str());
  }
  // Not copyable, so only one object restores the directory.
  InStartDirectory(const InStartDirectory&) = delete;
  InStartDirectory& operator=(const InStartDirectory&) = delete;

 private:
  std::filesystem::path previous_;
  bool moved_ = false;
};

void OfferRecovery(Session& session) {
  // Only a regular file is an old work file; opening anything else could
  // wait for ever (a FIFO) and is left alone.
  const std::string work_file = OwnFile(session, kWorkSourceFile);
  std::FILE* old_work = platform::OpenRegularFile(work_file.c_str());
  if (old_work == nullptr) return;
  std::fclose(old_work);
  // Accepting keeps the work file under a name the user types and marks it edited, so Quit asks to
  // save it; declining deletes it.
  if (Confirm("Old work file found. Recover session?")) {
    PutText("File name", 11, 22, 0, ' ', kNormal);
    const char exit_keys[] = {kKeyEnter, '\0'};
    EditLine(session.work_name, 11, 32, kWorkNameLimit, '.', "A-Z0-9", exit_keys,
             kEditCapitals | kBright);
    session.edited = true;
  } else {
    std::remove(work_file.c_str());
  }
}

bool EnsureLink(Session& session) {
  if (session.link == nullptr) ConfigureComputer(session);
  // True only when session.link is set after the attempt.
  return session.link != nullptr;
}

void EditWithEditor(Session& session, void (*command)(Session&)) {
  // With no editor set, the editor setup runs first; the command runs only if a path was given
  // there.
  if (session.setup.editor_path[0] == '\0') ConfigureEditor(session);
  if (session.setup.editor_path[0] != '\0') command(session);
}

void Dispatch(Session& session, int code) {
  switch (code) {
    case 0:
      Beep();
      break;
    case kReadSource:
      ReadSource(session);
      break;
    case kWriteSource:
      WriteSource(session);
      break;
    case kEditSource:
      EditWithEditor(session, EditSource);
      break;
    // Braces scope the directory change, so the previous directory is current again when the case
    // ends.
    case kCompile: {
      InStartDirectory here(session);
      CompileWork(session);
      break;
    }
    case kViewErrors: {
      InStartDirectory here(session);
      EditWithEditor(session, ViewErrors);
      break;
    }
    case kPrintSource:
      PrintFile(session, kWorkSourceFile);
      break;
    case kPrintErrors:
      PrintFile(session, kWorkListingFile);
      break;
    case kDownloadWork:
      if (EnsureLink(session) && CheckModule(session, "KXT")) {
        // Without a work name it is the disk download, in the selector's directory.
        std::optional<InStartDirectory> here;
        // Left empty, the optional makes no directory change.
        if (session.work_name[0] != '\0') here.emplace(session);
        DownloadProgram(session, session.work_name);
      }
      break;
    case kEraseFile:
      EraseFile(session);
      break;
    case kViewRegisters:
      EnsureLink(session);
      RegisterViewer(session);
      break;
    case kTerminal:
      EnsureLink(session);
      TerminalEmulator(session, 0);
      break;
    case kDownloadDisk:
      if (EnsureLink(session) && CheckModule(session, "KXT")) DownloadProgram(session, "");
      break;
    case kBaudCalculator:
      BaudRatePredictor(session);
      break;
    case kCtsMonitor:
      if (EnsureLink(session) && CheckModule(session, "KXT4")) CtsMonitor(session, 4);
      break;
    case kSetupCommunications:
      ConfigureComputer(session);
      break;
    case kSetupTerminal:
      ConfigureTerminal(session);
      break;
    case kSetupEditor:
      ConfigureEditor(session);
      break;
    case kSetupViewer:
      ConfigureViewer(session);
      break;
    case kSetupLoad:
      LoadSetupFile(session);
      break;
    default:
      break;  // a code without a command
  }
}

void Quit(Session& session) {
  // The question repeats until session.edited is false: declining clears it; otherwise the loop
  // relies on WriteSource having cleared it.
  while (session.edited) {
    if (Confirm("File edited, save it?"))
      WriteSource(session);
    else
      session.edited = false;
  }
  std::remove(OwnFile(session, kWorkSourceFile).c_str());
  std::remove(OwnFile(session, kWorkListingFile).c_str());
  CloseScreen();
  DropLink(session);
}

}  // namespace

std::string OwnFile(const Session& session, const char* name) {
  // Empty: the plain name, taken against the current directory.
  if (session.start_directory.empty()) return name;
  return (std::filesystem::path(session.start_directory) / name).string();
}

// A "/" that stands for nothing is passed over, so the search never finds it again.
void KeystrokesOf(const char* argument, char (&keys)[kKeystrokeArgumentLimit + 1]) {
  // The copy holds at most 131 characters and is always terminated. Example: "AB/rC/x" becomes
  // 'A', 'B', ENTER, 'C', '/', 'x': the "/r" becomes ENTER, and the "/x" is passed over.
  std::snprintf(keys, sizeof keys, "%s", argument);
  for (char* slash = std::strchr(keys, '/'); slash; slash = std::strchr(slash + 1, '/')) {
    char code = 0;
    switch (slash[1]) {
      case 'D':
      case 'd':
        code = static_cast<char>(kKeyScanCode8);
        break;
      case 'E':
      case 'e':
        code = kKeyEscape;
        break;
      case 'R':
      case 'r':
        code = kKeyEnter;
        break;
      default:
        // continue reaches the loop's step, so the search resumes after this "/", which is left as
        // typed; a "/" at the end meets the terminator and lands here too.
        continue;
    }
    *slash = code;
    // Shifting the tail and its terminator left by one drops the letter that followed the "/".
    std::memmove(slash + 1, slash + 2, std::strlen(slash + 2) + 1);
  }
}

int RunSession(Session& session, int argc, char** argv, console::ConsoleBackend* backend) {
  // Without a screen the message goes to standard output and the exit status is 1.
  if (!(backend ? InitScreenOn(*backend) : InitScreen())) {
    std::printf("%s\n", ScreenMessage());
    return 1;
  }
  registerpage::SetKeyWatchStyle(registerpage::KeyWatchStyle{});
  linklib::SetOpenWaitCallback(registerpage::WatchKeysWhileWaiting, 0);
  if (session.start_directory.empty()) {
    std::error_code error;
    // On error current_path gives an empty path, so the start directory stays empty and means the
    // current directory.
    session.start_directory = std::filesystem::current_path(error).string();
  }
  DrawForm(kTitleScreen);
  // The setup and link are loaded before recovery and before any queued keystroke is read.
  LoadSetup(session, OwnFile(session, kStartupSetupFile).c_str());
  OfferRecovery(session);
  // A listing left from an earlier run is removed; the work source is left for OfferRecovery to
  // settle.
  std::remove(OwnFile(session, kWorkListingFile).c_str());
  QueueKeystrokes(argc, argv);

  // The first highlight is Read source; each choice is passed back into RunMenu on the next turn.
  int code = kReadSource;
  do {
    ClearToEol(10, 1);
    ClearToEol(11, 1);
    code = RunMenu(kMainMenu, 4, code);
    // Nothing chosen keeps the previous command's message on screen.
    if (code != 0) ClearStatusMessage();
    Dispatch(session, code);
    RedrawTitle();
  } while (code != kQuit);
  // Quit runs only after the loop sees kQuit.
  Quit(session);
  return 0;
}

}  // namespace kxtdev
