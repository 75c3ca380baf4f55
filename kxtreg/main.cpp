// kxtreg: reads and writes the registers of a Sy/Max or Modbus device from
// scripts, on every link quillet opens. Standard output carries only
// results; messages go to standard error. Exit status 0 when everything
// asked for was done, 1 when the link failed, 2 for a usage error.
#include <cstdio>

#include "kxtreg/command_line.h"
#include "kxtreg/commands.h"
#include "kxtreg/link_setup.h"

int main(int argc, char** argv) {
  using namespace kxtreg;
  // quillet's link details: RTS raised only while sending on two-wire
  // lines, and 3X registers read with function 4.
  linklib::SetProgramStyle(linklib::ProgramStyle::RegisterEditor);
  static RunOptions options;  // large: the address holds a whole path
  switch (ParseCommandLine(argc, argv, stderr, options)) {
    case Parsed::Help:
      PrintUsage(stdout);
      return kExitDone;
    case Parsed::Version:
      PrintVersion(stdout);
      return kExitDone;
    case Parsed::Usage:
      return kExitUsage;
    case Parsed::Run:
      break;
  }
  CatchInterrupts();
  switch (OpenLink(options, stderr)) {
    case Opened::Refused:
      return kExitUsage;
    case Opened::Failed:
      return kExitLinkFailed;
    case Opened::Yes:
      break;
  }
  int status = RunCommand(options, stdout, stderr);
  linklib::CloseLink(options.link);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kxtreg: standard output could not be written\n");
    if (status == kExitDone) status = kExitLinkFailed;
  }
  return status;
}
