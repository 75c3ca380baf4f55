#include "kxtdev/setup_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/file_selector.h"
#include "console/screen.h"
#include "console/serial_ports.h"
#include "console/windows.h"
#include "kxtdev/configuration_screens.h"
#include "kxtdev/link_session.h"
#include "kxtdev/port_memory.h"
#include "kxtdev/register_viewer.h"
#include "platform/file_replace.h"
#include "platform/regular_file.h"

namespace kxtdev {
namespace {

using namespace console;

// Room for a selected name (8 characters) and ".STP".
constexpr int kLoadedNameSize = kSelectedNameLimit + 5;

// F1 prints the screen wherever a key is read. Bound once: an earlier
// binding is replaced, so reloading the setup does not pile up handlers.
void BindPrintScreen(Session& session) {
  RemoveHotKey(kKeyF1);
  AddHotKey(kKeyF1, [&session](int, std::int32_t) {
    PrintScreen(session);
    return 0;
  });
}

// The terminal emulator holds its port only while it runs; a reload forgets
// any reference it left.
void ForgetTerminalPort(Session& session) { session.terminal_port = nullptr; }

// Fills the live record from an open setup file, or from the default that
// default_name chooses when the file is short, and opens the link.
void ReadSetupFrom(Session& session, std::FILE* file, const char* file_name,
                   const char* default_name) {
  if (ReadSetupRecord(file, session.setup)) {
    FindRememberedPorts(session, file_name);
    ConnectLink(session);
  } else {
    session.setup = DefaultSetupFor(default_name);
    ReportError(session, "Can't read setup file. Use SETUP to change it");
    ConfigureComputer(session);
  }
}

// The default record goes by the file's own name, not by its folder.
std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Steps common to both loads: read the file (or fall back to a default and
// the communications setup) and leave the link in session.link. Only a
// regular file is read: anything else (a FIFO, a directory) is refused as a
// file that does not open, without waiting.
void LoadFrom(Session& session, const char* file_name, const char* default_path) {
  const std::string default_name = BaseName(default_path);
  std::FILE* file = platform::OpenRegularFile(file_name);
  if (file != nullptr) {
    ReadSetupFrom(session, file, file_name, default_name.c_str());
    std::fclose(file);
  } else {
    session.setup = DefaultSetupFor(default_name.c_str());
    ReportError(session, "Can't locate setup file.");
    ConfigureComputer(session);
  }
}

// The setup file is remembered by its full path, so that a save writes it
// where it was loaded from whatever directory a file selector moved to. A
// path too long to remember is not cut into another name: nothing is
// remembered, and a save then fails to open.
void RememberSetupFile(Session& session, const char* name) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(name, error);
  const std::string full = error ? std::string(name) : path.lexically_normal().string();
  if (full.size() >= sizeof session.setup_file_name) {
    session.setup_file_name[0] = '\0';
    return;
  }
  std::snprintf(session.setup_file_name, sizeof session.setup_file_name, "%s", full.c_str());
}

}  // namespace

bool ReadSetupRecord(std::FILE* file, SetupRecord& record) {
  unsigned char image[sizeof(SetupRecord)];
  if (file == nullptr || std::fread(image, 1, sizeof image, file) != sizeof image) return false;
  // Whatever the file holds becomes the record; every reader of a field
  // keeps its value within its table or text.
  std::memcpy(&record, image, sizeof image);
  return true;
}

linklib::LinkHandle* LoadSetup(Session& session, const char* name) {
  // Normally called once, before any link exists; a link left open would
  // otherwise be lost with its port.
  DropLink(session);
  ForgetTerminalPort(session);
  RememberSetupFile(session, name);
  ListSerialPorts();
  LoadFrom(session, name, name);
  BindPrintScreen(session);
  return session.link;
}

linklib::LinkHandle* LoadSetupFile(Session& session) {
  Window* box = OpenBox(6, 38, 9, 63, "LOAD SETUP FROM FILE");
  PutText("New setup file to load", 7, 40, 0, ' ', kNormal);
  char chosen[kLoadedNameSize] = {};
  if (!SelectFile(8, 40, "*.STP", chosen, 1)) {
    CloseWindow(&box);
    return session.link;
  }
  chosen[kSelectedNameLimit] = '\0';
  std::strcat(chosen, ".STP");
  DropLink(session);
  ForgetTerminalPort(session);
  // The default follows the startup file's name, and SaveSetup keeps
  // writing the startup file.
  LoadFrom(session, chosen, session.setup_file_name);
  BindPrintScreen(session);
  CloseWindow(&box);
  return session.link;
}

void SaveSetup(Session& session) {
  if (!Confirm("Write setup to startup file?")) return;
  // The record goes into a new file that replaces the old one only once it
  // is whole and on disk: a full disk or a kill during the save leaves the
  // old setup file as it was.
  platform::FileReplacement file;
  if (!file.Open(session.setup_file_name)) {
    ReportError(session, "Can't open setup file");
    return;
  }
  if (!file.Write(&session.setup, sizeof session.setup) || !file.Commit()) {
    file.Abandon();
    ReportError(session, "Can't save setup file");
    return;
  }
  // The ports' names beside it, once the setup file is whole: they only
  // help to name a port that is gone, so a failure here fails nothing.
  SavePortNames(session.setup, session.setup_file_name);
}

void DropLink(Session& session) {
  if (session.link != nullptr) linklib::CloseLink(session.link);
  session.link = nullptr;
}

}  // namespace kxtdev
