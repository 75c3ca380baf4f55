/*
 * Runs the source-file menu commands against one work file, whose path comes from OwnFile(session,
 * kWorkSourceFile): loading copies a chosen .KXT file into it, saving copies it out, editing runs
 * the editor on it, printing pages a file into an output file, and erasing removes source and
 * compiled files. The session's work_name, edited and compiled fields record what the work file
 * holds, and loading may save first through WriteSource. Each copy or print goes into a
 * platform::FileReplacement, committed only after all content was written and abandoned on any
 * failure.
 */
#include "kxtdev/source_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/file_selector.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/windows.h"
#include "kxtdev/command_scope.h"
#include "kxtdev/editor_start.h"
#include "kxtdev/link_session.h"
#include "kxtdev/print_pages.h"
#include "platform/file_replace.h"
#include "platform/regular_file.h"

namespace kxtdev {
namespace {

using namespace console;

constexpr const char* kSourcePattern = "*.KXT";
constexpr int kPrintNameLimit = 34;
// Output names are paths or printer files: both letter cases, kept as typed.
constexpr const char* kPrintNameCharacters = "A-Za-z0-9$./\\_~:-";
// One %s format shared by loading, saving, printing and erasing when the chosen name is the work
// file itself.
constexpr const char* kIsWorkFile = "File \"%s\" is the work file.";

void SetWorkName(Session& session, const char* name) {
  // snprintf cuts a long name to the field's size and always terminates it.
  std::snprintf(session.work_name, sizeof session.work_name, "%s", name);
}

// How a copy ended: the reading side and the writing side fail apart.
enum class CopyResult { kDone, kReadFailed, kWriteFailed };

// Copies in to out in pieces of 256 bytes, telling a read error from the
// end of the input.
CopyResult CopyFile(std::FILE* in, platform::FileReplacement& out) {
  char piece[256];
  for (;;) {
    const size_t count = std::fread(piece, 1, sizeof piece, in);
    // Only the bytes actually read are written; a zero count writes nothing.
    if (count > 0 && !out.Write(piece, count)) return CopyResult::kWriteFailed;
    // A short read ends the copy, and ferror tells an error from the end. A 600-byte input reads
    // 256, 256, then 88 and ends kDone; a 512-byte one ends on a third read of 0 with nothing more
    // written.
    if (count < sizeof piece) return std::ferror(in) ? CopyResult::kReadFailed : CopyResult::kDone;
  }
}

}  // namespace

void ReadSource(Session& session) {
  ScopedWindow window(OpenBox(10, 20, 13, 58, "LOAD SOURCE FROM DISK"));
  // The question comes only when a name is loaded and edited; the load goes on whatever
  // WriteSource did.
  if (session.work_name[0] != '\0' && session.edited &&
      Confirm("Save current file before loading new one?")) {
    WriteSource(session);
  }
  PutText("File to read:", 11, 22, 0, ' ', kNormal);
  const std::string work_file = OwnFile(session, kWorkSourceFile);
  char name[kSelectedNameLimit + 1];
  std::snprintf(name, sizeof name, "%s", session.work_name);
  for (;;) {
    // A cancelled selection leaves with the session unchanged.
    if (!SelectFile(12, 22, kSourcePattern, name, 1)) return;
    const std::string source_name = WithExtension(name, ".KXT");
    // Only a regular file is read: a directory or a FIFO is refused at once.
    ScopedFile source(platform::OpenRegularFile(source_name.c_str()));
    if (!source) {
      ReportErrorF(session, "Can't open file \"%s\" for read.", source_name.c_str());
      continue;
    }
    // Identities are compared, so the work file reached under another name is still refused and
    // the user chooses again.
    if (platform::IdentityOf(source.get()) == platform::IdentityOf(work_file.c_str())) {
      ReportErrorF(session, kIsWorkFile, source_name.c_str());
      continue;
    }
    // The copy goes into a new work file that replaces the old one only when
    // it is whole: a failed read leaves the work and the session as they were.
    platform::FileReplacement work;
    if (!work.Open(work_file.c_str())) {
      ReportError(session, "Unable to create work file KXT$WORK.KXT");
      return;
    }
    // A failed read lets the user pick another file; a failed write ends the command, since the
    // work file cannot take any copy.
    switch (CopyFile(source.get(), work)) {
      case CopyResult::kReadFailed:
        work.Abandon();
        ReportErrorF(session, "Can't read file \"%s\".", source_name.c_str());
        continue;
      case CopyResult::kWriteFailed:
        work.Abandon();
        ReportError(session, "Unable to write to work file KXT$WORK.KXT");
        return;
      case CopyResult::kDone:
        break;
    }
    if (!work.Commit()) {
      ReportError(session, "Unable to write to work file KXT$WORK.KXT");
      return;
    }
    // The stored name is the one as selected, not source_name; the new source is unchanged and not
    // yet compiled.
    session.compiled = false;
    session.edited = false;
    SetWorkName(session, name);
    return;
  }
}

void WriteSource(Session& session) {
  ScopedWindow window(OpenBox(10, 20, 13, 58, "SAVE SOURCE TO DISK"));
  PutText("File to write:", 11, 22, 0, ' ', kNormal);
  const std::string work_file = OwnFile(session, kWorkSourceFile);
  char name[kSelectedNameLimit + 1];
  std::snprintf(name, sizeof name, "%s", session.work_name);
  for (;;) {
    if (!SelectFile(12, 22, kSourcePattern, name, 1)) return;
    const std::string target_name = WithExtension(name, ".KXT");
    // Unlike loading, this check uses only the two names, since the target need not exist yet.
    if (platform::SameFile(target_name.c_str(), work_file.c_str())) {
      ReportErrorF(session, kIsWorkFile, target_name.c_str());
      continue;
    }
    // Whether it exists is asked of the name alone: opening a FIFO could wait.
    if (platform::PathExists(target_name.c_str()) && !Confirm("File exists, overwrite it?"))
      continue;
    // A missing or unreadable work file ends the command before the target is touched.
    ScopedFile work(platform::OpenRegularFile(work_file.c_str()));
    if (!work) {
      ReportError(session, "Unable to open work file KXT$WORK.KXT");
      return;
    }
    // The target is replaced only by a whole, synced copy: a failed write
    // leaves the file on disk as it was, and the work still edited.
    platform::FileReplacement target;
    // A target that cannot be opened lets the user choose another name.
    if (!target.Open(target_name.c_str())) {
      ReportErrorF(session, "Can't open file \"%s\" for write.", target_name.c_str());
      continue;
    }
    const CopyResult copied = CopyFile(work.get(), target);
    if (copied == CopyResult::kReadFailed) {
      target.Abandon();
      ReportError(session, "Unable to read work file KXT$WORK.KXT");
      return;
    }
    // A failed commit counts as a failed write, and the old target stays as it was.
    if (copied == CopyResult::kWriteFailed || !target.Commit()) {
      target.Abandon();
      ReportErrorF(session, "Unable to write to file \"%s\"", target_name.c_str());
      return;
    }
    // compiled is left as it was: saving does not change the work file's content.
    session.edited = false;
    SetWorkName(session, name);
    return;
  }
}

void EditSource(Session& session) {
  if (session.work_name[0] == '\0') {
    ScopedWindow window(OpenBox(10, 20, 13, 58, "EDIT SOURCE"));
    // Declining leaves with work_name still empty.
    if (!Confirm("No file loaded. Create new file?")) return;
    PutText("File to create:", 11, 22, 0, ' ', kNormal);
    for (;;) {
      // The selector writes straight into session.work_name, so a cancel must clear it again.
      if (!SelectFile(12, 22, kSourcePattern, session.work_name, 1)) {
        session.work_name[0] = '\0';
        return;
      }
      const std::string source_name = WithExtension(session.work_name, ".KXT");
      if (!platform::PathExists(source_name.c_str())) break;
      // Confirming removes the file on disk with that name; declining clears the name and the
      // selector starts over empty.
      if (Confirm("File exists. Overwrite?")) {
        std::remove(source_name.c_str());
        break;
      }
      session.work_name[0] = '\0';
    }
  }
  // The editor always opens the work file, never the named file, which is written only by a later
  // save.
  StartEditor(session, OwnFile(session, kWorkSourceFile).c_str());
  session.edited = true;  // whatever the editor did
  RequestRepaint();
}

void PrintFile(Session& session, const char* file_name) {
  const std::string input_path = OwnFile(session, file_name);
  ScopedFile input(platform::OpenRegularFile(input_path.c_str()));
  if (!input) {
    ReportErrorF(session, "Unable to open %s", file_name);
    return;
  }
  // Both identities are taken before the output name is asked, so the checks below compare against
  // the files as they are now.
  const platform::FileIdentity input_identity = platform::IdentityOf(input.get());
  const platform::FileIdentity work_identity =
      platform::IdentityOf(OwnFile(session, kWorkSourceFile).c_str());
  ScopedWindow window(OpenBox(10, 20, 13, 58, "PRINT"));
  PutText("Output file:", 11, 22, 0, ' ', kNormal);
  char output_name[kPrintNameLimit + 1] = "SYS$PRINT";
  const char exit_keys[] = {kKeyEnter, kKeyEscape, '\0'};
  platform::FileReplacement output;
  for (;;) {
    // The default "SYS$PRINT" is replaced by the first key typed; Escape leaves with no output
    // opened.
    int key = EditLine(output_name, 12, 22, kPrintNameLimit, '_', kPrintNameCharacters, exit_keys,
                       kEditStartFromText | kEditReplaceOnFirstKey | kBright);
    if (key == kKeyEscape) return;
    // Printing over the work file, or over the file being printed, would
    // lose it.
    const platform::FileIdentity output_identity = platform::IdentityOf(output_name);
    // found is checked first so that an output name with no file behind it never matches.
    if (output_identity.found && output_identity == work_identity) {
      ReportErrorF(session, kIsWorkFile, output_name);
      continue;
    }
    if (output_identity.found && output_identity == input_identity) {
      ReportErrorF(session, "File \"%s\" is the file being printed.", output_name);
      continue;
    }
    if (output.Open(output_name)) break;
    ReportErrorF(session, "Can't open file \"%s\" for write.", output_name);
  }
  const std::string date = PrintDate(PrintTime());
  const bool printed = PrintPages(input.get(), output.stream(), date.c_str(), session.work_name);
  // A failed print or commit abandons the output, so no partial file replaces an existing one.
  if (!printed || !output.Commit()) {
    output.Abandon();
    ReportErrorF(session, "Unable to write to file \"%s\"", output_name);
  }
}

void EraseFile(Session& session) {
  ScopedWindow window(OpenBox(10, 20, 12, 60, "DELETE FILE"));
  PutText("File to delete:", 11, 22, 0, ' ', kNormal);
  for (;;) {
    // The name starts empty on each round, and only a cancel in the selector ends the loop.
    char name[kSelectedNameLimit + 1] = "";
    if (!SelectFile(11, 38, kSourcePattern, name, 1)) return;
    const std::string source_name = WithExtension(name, ".KXT");
    const std::string compiled_name = WithExtension(name, ".KXB");
    if (platform::SameFile(source_name.c_str(), OwnFile(session, kWorkSourceFile).c_str())) {
      ReportErrorF(session, kIsWorkFile, source_name.c_str());
    } else if (platform::PathExists(source_name.c_str())) {
      // The compiled file goes with its source; removing a compiled file that does not exist
      // simply fails, unchecked.
      std::remove(source_name.c_str());
      std::remove(compiled_name.c_str());
    } else if (platform::PathExists(compiled_name.c_str())) {
      std::remove(compiled_name.c_str());
    } else {
      ReportErrorF(session, "Can't find file \"%s\"", name);
    }
  }
}

}  // namespace kxtdev
