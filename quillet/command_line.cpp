/*
 * Turns the program's arguments into RunOptions. Each argument is checked in order: "--help"
 * prints the usage and stops, switches go to HandleSwitch, the first other word becomes the
 * address, and every later word is appended to the route text. When no address was given, one is
 * read from the input stream. The route text is parsed last. Each step returns an Outcome, so the
 * caller can tell whether to go on, exit with success (after help) or just exit (after an error).
 */
#include "quillet/command_line.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "cli/address_help.h"
#include "cli/argument_text.h"
#include "cli/link_options.h"

namespace quillet {
namespace {

using cli::AppendWord;
using cli::IsSwitch;
using cli::LeadingDecimal;
using cli::LeadingHex;

// Printed by PrintUsage after a blank line, followed by the address help.
const char* const kUsage =
    "Usage is:\n"
    "  QUILLET COMn: [route] [switches] for COM: access.\n"
    "  QUILLET n.n.n.n[:port] [drop] [switches] for Modbus TCP.\n"
    "  QUILLET host.dom[:port] [drop] [switches] for Modbus TCP.\n"
    "  QUILLET SA85[:0|:1] [route] [switches] for SA85.\n"
    "Switches:\n"
    "-?          Help, display this message.\n"
    "-G          COM: port connected to Gateway device.\n"
    "-N          Make connection in NET-TO-NET mode.\n"
    "-Rnnnn      Start at register nnnn, default = 1.\n"
    "-Lnnnn      Read nnnn registers default = 20, max = 20.\n"
    "-P          Use priority reads and writes.\n"
    "-S          Suppress status polling.\n"
    "-X          Register numbers in hex.\n"
    "-T          Trap on error. Default is to automatically retry.\n"
    "-C          Use CRC error check.\n"
    "-A          Modbus ASCII mode.\n"
    "-B          Modbus RTU mode.\n"
    "-3          Read 3X registers.\n"
    "-6[file]    Read 6X registers from specified file.\n"
    "-M<baud>,[E|O|N],[7|8],[1|2]   Set port mode (COM).\n"
    "During session:\n"
    "  Arrows to select register or radix. Page Up and Page Down to change register\n"
    "  by 10.  Home to go to register 1.  0..9, A..F to enter new value.  Enter to\n"
    "  update without moving.  F10 to acknowledge error.  Escape to exit.";

// After a blank line; the usage's last line ends with a line break here, so
// that the shell's prompt starts on a line of its own.
void PrintUsage(FILE* out) {
  std::fprintf(out, "\n%s\n", kUsage);
  cli::PrintAddressHelp(out, "or, without -M, as the system has them");
}

// arg is a switch as IsSwitch judged it. Its letter is arg[1] and its value is the text right
// after it, so "-L12" gives letter 'L' and value "12".
Outcome HandleSwitch(const char* arg, FILE* out, RunOptions& options) {
  const char* value = arg + 2;
  // Upper-cased, so "-r5" and "-R5" mean the same; the unsigned char cast keeps toupper defined
  // for bytes above 127.
  int letter = std::toupper(static_cast<unsigned char>(arg[1]));
  switch (letter) {
    case '?':
    case 'H':
      PrintUsage(out);
      return Outcome::ExitSuccess;
    // Whether the number is read as hex depends on -X having come earlier: "-X -R10" starts at
    // register 16, while "-R10 -X" starts at 10.
    case 'R':
      options.start_register = options.hex_register_numbers
                                   ? LeadingHex(value)
                                   : static_cast<uint32_t>(LeadingDecimal(value));
      break;
    case 'L': {
      int32_t count = LeadingDecimal(value);
      // Zero becomes 1, and negative or above-20 counts become 20: -L0 gives 1, -L7 gives 7, -L25
      // and -L-3 give 20.
      options.register_count = count == 0 ? 1 : (count < 0 || count > 20) ? 20 : count;
      break;
    }
    case 'S':
      options.status_polling_suppressed = true;
      break;
    case 'X':
      options.hex_register_numbers = true;
      break;
    case 'T':
      options.trap_on_error = true;
      break;
    // The status flag is set before the link switch is taken, and what TakeLinkSwitch returns is
    // not looked at here.
    case 'A':
    case 'B':  // Modbus modes have no status words to poll
      options.status_polling_suppressed = true;
      cli::TakeLinkSwitch(letter, value, options);
      break;
    default:
      // Any letter not handled above is offered to the shared link switches; only if they refuse
      // it is it reported as unrecognized.
      if (cli::TakeLinkSwitch(letter, value, options)) break;
      std::fprintf(out, "Unrecognized switch: \"%s\"\n", arg);
      return Outcome::Exit;
  }
  return Outcome::Continue;
}

Outcome ReadAddressLine(FILE* in, FILE* out, RunOptions& options) {
  std::fprintf(out, "Port, IP, or Base Address? ");
  std::fflush(out);
  // ReadLine fails on a line longer than kAddressLimit, which ends the run after the length
  // message.
  if (cli::ReadLine(in, options.address, kAddressLimit)) return Outcome::Continue;
  cli::PrintTooLong(out, "Address", kAddressLimit);
  return Outcome::Exit;
}

}  // namespace

void PrintBannerLine(FILE* out) {
  std::fprintf(out, "Veltrane Sy/Max Register Editor QUILLET %s\n", "18Jan99");
}

void PrintBanner(FILE* out) {
  PrintBannerLine(out);
  std::fprintf(out, "Type QUILLET -? for more information.\n");
}

// Matches only the exact word "--version", wherever it stands among the arguments.
bool AsksForVersion(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) return true;
  return false;
}

Outcome ParseCommandLine(int argc, const char* const* argv, FILE* in, FILE* out,
                         RunOptions& options) {
  bool have_address = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) {
      PrintUsage(out);
      return Outcome::ExitSuccess;
    }
    // A switch placed after the address is still a switch; only non-switch words after the address
    // go to the route.
    if (IsSwitch(arg)) {
      Outcome outcome = HandleSwitch(arg, out, options);
      if (outcome != Outcome::Continue) return outcome;
    } else if (!have_address) {
      if (!cli::CopyWhole(options.address, kAddressLimit, arg)) {
        cli::PrintTooLong(out, "Address", kAddressLimit);
        return Outcome::Exit;
      }
      have_address = true;
    } else if (!AppendWord(options.route_text, kTextLimit, arg)) {
      cli::PrintTooLong(out, "Route", kTextLimit);
      return Outcome::Exit;
    }
  }
  // The prompt runs only when no address word was given. The route text is parsed even when it is
  // empty, and a parse failure ends the run.
  if (!have_address && ReadAddressLine(in, out, options) == Outcome::Exit) return Outcome::Exit;
  return cli::ParseRouteText(out, options) ? Outcome::Continue : Outcome::Exit;
}

}  // namespace quillet
