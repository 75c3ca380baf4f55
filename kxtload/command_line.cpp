/*
 * Reads KXTLOAD's command line into RunOptions. Switch arguments set flags and values. The other
 * words fill the channel, the file name and the address in that order, and every later word is
 * appended to the route text. Parsing stops at the first argument whose handler returns anything
 * but Continue. Missing channel and status register can be asked for with
 * AskChannelAndStatusRegister. ParseRoute later turns the route text into drop numbers and the N
 * and G flags.
 */
#include "kxtload/command_line.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "cli/address_help.h"
#include "cli/argument_text.h"

namespace kxtload {
namespace {

using cli::AppendWord;
using cli::CopyBounded;
using cli::CopyWhole;
using cli::IsSwitch;
using cli::LeadingDecimal;
using cli::PrintTooLong;

const char* const kUsage =
    "Usage is:\n"
    "  KXTLOAD <channel> <file>[.KXB] COMn:[baud,parity,data,stop] [<route>] switches\n"
    "  KXTLOAD <channel> <file>[.KXB] n.n.n.n[:port] [<route>] [switches] for Modbus TCP.\n"
    "  KXTLOAD <channel> <file>[.KXB] host.dom[:port] [<route>] [switches] for Modbus TCP.\n"
    "  where <channel> is the KXT channel (1 through 4),\n"
    "  COMn: is a PC COM port name (for example COM1:),\n"
    "  n.n.n.n is an IP address in dotted decimal form,\n"
    "  host.dom is an IP host name.\n"
    "\n"
    "Switches:\n"
    "  -A        Enable autostart for download program.\n"
    "  -S<reg>   Move status registers to reg and reg+1\n"
    "  -C<count> Load long program in <count> contiguous channels.\n"
    "  -M<baud>,[E|O|N],[7|8],[1|2]   Set port mode (COM).\n"
    "  -N        Don't erase before loading.\n"
    "  -?        Display this help message.\n";

// The letter after the dash is matched case-insensitively, and the value is the text right after
// it; for example, "-c3" sets channel_count to 3. "-h" works like "-?".
Outcome HandleSwitch(const char* arg, FILE* out, RunOptions& options) {
  const char* value = arg + 2;
  switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
    case '?':
    case 'H':
      PrintUsage(out);
      return Outcome::ExitSuccess;
    case 'A':
      options.auto_start = true;
      break;
    case 'C':
      options.channel_count = LeadingDecimal(value);
      break;
    case 'M':
      CopyBounded(options.port_settings, kPortSettingsLimit, value);
      break;
    case 'N':
      options.erase = false;
      break;
    case 'S':
      options.status_register = LeadingDecimal(value);
      break;
    default:
      // An unknown letter prints the whole argument and ends parsing with failure.
      std::fprintf(out, "Unrecognized switch: \"%s\"\n", arg);
      return Outcome::ExitFailure;
  }
  return Outcome::Continue;
}

Outcome HandlePositional(const char* arg, FILE* out, RunOptions& options) {
  // A channel of 0 means no channel word has been taken yet.
  if (options.channel == 0) {
    options.channel = LeadingDecimal(arg);
  } else if (!options.file_name[0]) {
    if (!CopyWhole(options.file_name, kFileNameLimit, arg)) {
      PrintTooLong(out, "File name", kFileNameLimit);
      return Outcome::ExitFailure;
    }
  } else if (!options.address[0]) {
    if (!CopyWhole(options.address, kAddressLimit, arg)) {
      PrintTooLong(out, "Address", kAddressLimit);
      return Outcome::ExitFailure;
    }
  } else if (!AppendWord(options.route_text, kTextLimit, arg)) {
    PrintTooLong(out, "Route", kTextLimit);
    return Outcome::ExitFailure;
  }
  return Outcome::Continue;
}

// A line that starts with an unsigned decimal number; anything else is 0.
int32_t LeadingUnsigned(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  // A 64-bit accumulator stops growing once it passes INT_MAX, so long digit runs cannot overflow.
  // For example, "99999999999" gives INT_MAX. A leading '-' is not a digit, so "-3" gives 0.
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
    if (value <= INT_MAX) value = value * 10 + (*text - '0');
  return value > INT_MAX ? INT_MAX : static_cast<int32_t>(value);
}

}  // namespace

void PrintBanner(FILE* out) { std::fprintf(out, "Veltrane KXT Downloader %s\n", "23Dec98"); }

void PrintUsage(FILE* out) {
  std::fputs(kUsage, out);
  cli::PrintAddressHelp(out, "default 9600,E,8,1");
}

// A "--version" anywhere ends the run with success before any other argument is read, even if an
// earlier argument is bad.
Outcome ParseArguments(int argc, const char* const* argv, FILE* out, RunOptions& options) {
  // The banner line, printed before the arguments are read, is the version.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) return Outcome::ExitSuccess;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    Outcome outcome = Outcome::Continue;
    // "--help" is checked before IsSwitch, so it never reaches HandleSwitch.
    if (std::strcmp(arg, "--help") == 0) {
      PrintUsage(out);
      outcome = Outcome::ExitSuccess;
    } else if (IsSwitch(arg)) {
      outcome = HandleSwitch(arg, out, options);
    } else {
      outcome = HandlePositional(arg, out, options);
    }
    // Arguments after the first one that ends parsing are never looked at.
    if (outcome != Outcome::Continue) return outcome;
  }
  return Outcome::Continue;
}

// The prompt is flushed before reading so that it shows before the user types. RunDownloader
// reports a false result as text that was too long.
bool AskText(FILE* in, FILE* out, const char* prompt, char* text, size_t size) {
  std::fputs(prompt, out);
  std::fflush(out);
  return cli::ReadLine(in, text, size);
}

// The read results are ignored. An answer with no leading digits gives 0: a channel of 0 then
// fails RunDownloader's 1..4 check, and a status register of 0 is replaced by twice the channel.
void AskChannelAndStatusRegister(FILE* in, FILE* out, RunOptions& options) {
  char answer[kTextLimit];
  AskText(in, out, "Channel (1..4)? ", answer, sizeof answer);
  options.channel = LeadingUnsigned(answer);
  AskText(in, out, "Status register (2..2047)? ", answer, sizeof answer);
  options.status_register = LeadingUnsigned(answer);
}

void ParseRoute(RunOptions& options) {
  linklib::Route& route = options.route;
  // Only the first 8 drops are kept. Each run of digits is one drop, N or n sets net_to_net, G or
  // g sets gateway, and every other character is skipped. For example, "3,17 g" gives drops 3 and
  // 17 with gateway set.
  for (const char* p = options.route_text; *p && route.count < 8;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isdigit(c)) {
      uint32_t drop = 0;
      for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        drop = drop > 0xFFFF ? drop : drop * 10 + (*p - '0');
      // A drop too large for its 16 bits becomes the largest, never a
      // smaller number that could name another device.
      route.drops[route.count++] = static_cast<uint16_t>(drop > 0xFFFF ? 0xFFFF : drop);
      // The digit loop already stopped on the next character, so p is not advanced again.
      continue;
    }
    if (c == 'N' || c == 'n') options.net_to_net = true;
    if (c == 'G' || c == 'g') options.gateway = true;
    ++p;
  }
}

}  // namespace kxtload
