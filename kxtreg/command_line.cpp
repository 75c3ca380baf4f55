/*
 * Turns argv into RunOptions in two passes. The first pass only looks for --help and --version, so
 * either one wins wherever it stands, even after a bad argument. The second pass hands each
 * argument to Parser as a word (address, route, command, register, count or write value), a long
 * option or a short switch, and stops at the first result other than Run. Parser's flags record
 * which positional words were taken, so a word's meaning depends on the ones before it. Finish
 * then checks that the command is complete, turns write values into register words and parses the
 * route; each refusal is one "kxtreg: " line on err and Parsed::Usage.
 */
#include "kxtreg/command_line.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "cli/address_help.h"
#include "cli/argument_text.h"
#include "cli/link_options.h"
#include "kxtreg/messages.h"
#include "kxtreg/value_text.h"

namespace kxtreg {
namespace {

const char* const kUsage =
    "Usage: kxtreg ADDRESS [ROUTE] [switches] COMMAND [ARGUMENTS]\n"
    "Reads and writes the registers of a Sy/Max or Modbus device from scripts.\n"
    "A serial address may be followed by a route, a Modbus TCP one by a drop\n"
    "(addresses below).\n"
    "Commands:\n"
    "  read REG [COUNT]        COUNT values from register REG (default 1)\n"
    "  write REG VALUE...      values from REG on (decimal, 0x hex, negative)\n"
    "  info                    module name, port, Auto Start and channel states\n"
    "  watch REG [COUNT]       read again every --interval, one CSV line a round\n"
    "Link switches:\n"
    "  -G  Gateway   -N  NET-TO-NET   -P  priority   -C  CRC check\n"
    "  -A  Modbus ASCII   -B  Modbus RTU   -3  3X registers   -6[file]  6X registers\n"
    "  -M<baud>,[E|O|N],[7|8],[1|2]   port settings\n"
    "Options:\n"
    "  -x                 values as 0x and hex digits\n"
    "  --signed           16-bit values as signed\n"
    "  --type u32|s32|f32 register pairs as one 32-bit value (high word first)\n"
    "  --swap             low word first in a pair\n"
    "  --json             JSON output (watch: one object per line)\n"
    "  --verify           write: read the values back and compare\n"
    "  --interval MS      watch: time between rounds (default 1000)\n"
    "  --count N          watch: rounds (default: until interrupted)\n"
    "  --timeout MS       reply time-out (default the link's own)\n"
    "  --help, --version\n"
    "Exit status: 0 done, 1 the link failed, 2 usage error.\n"
    "KXT_TRACE=FILE appends one line per frame sent or received to FILE.\n";

// Write values stay as text until Finish because --type, --signed, --swap or -x may still follow
// them on the command line, and ParseValue needs the final format.
struct Parser {
  FILE* err;
  RunOptions& options;
  bool have_address = false;
  bool have_first = false;
  bool have_count = false;
  std::vector<std::string> values;

  // The format takes exactly one %s; fixed messages pass their text as the detail through "%s".
  Parsed Refuse(const char* format, const char* detail) {
    std::fprintf(err, "kxtreg: ");
    std::fprintf(err, format, detail);
    std::fprintf(err, "\n");
    return Parsed::Usage;
  }

  // An option that takes the next argument, or its "=value" form.
  bool TakeOptionValue(const char* arg, const char* name, int argc, const char* const* argv, int& i,
                       std::string& value, bool& missing) {
    // Returns false when arg is not this option, including a longer word that merely begins with
    // it ("--typex" is turned away by the check further down). "--interval=500" takes "500" from
    // the same argument; "--interval 500" takes the next argument and moves i past it.
    size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) return false;
    if (arg[length] == '=') {
      value = arg + length + 1;
      return true;
    }
    if (arg[length] != '\0') return false;
    // When the option is the last argument, missing is set and true is still returned, so the
    // caller says "needs a value" instead of "unknown option".
    if (i + 1 >= argc) {
      missing = true;
      return true;
    }
    value = argv[++i];
    return true;
  }

  Parsed LongOption(const char* arg, int argc, const char* const* argv, int& i) {
    // The comma operator sets the flag and then yields Parsed::Run.
    if (std::strcmp(arg, "--json") == 0) return options.json = true, Parsed::Run;
    if (std::strcmp(arg, "--signed") == 0) return options.format.is_signed = true, Parsed::Run;
    if (std::strcmp(arg, "--swap") == 0) return options.format.swap = true, Parsed::Run;
    if (std::strcmp(arg, "--verify") == 0) return options.verify = true, Parsed::Run;
    std::string value;
    bool missing = false;
    if (TakeOptionValue(arg, "--type", argc, argv, i, value, missing)) {
      if (missing) return Refuse("%s needs a value", "--type");
      // "u16" is accepted as well and sets the 16-bit type back, so the last --type given wins.
      if (value == "u32")
        options.format.type = ValueType::U32;
      else if (value == "s32")
        options.format.type = ValueType::S32;
      else if (value == "f32")
        options.format.type = ValueType::F32;
      else if (value == "u16")
        options.format.type = ValueType::U16;
      else
        return Refuse("unknown type \"%s\" (u32, s32 or f32)", value.c_str());
      return Parsed::Run;
    }
    struct Numeric {
      const char* name;
      uint64_t lowest;
      uint64_t highest;
    };
    // ParseCount is given the upper bound and the lower one is checked after it, so --count 0 and
    // --timeout 0 are refused while --interval 0 runs the rounds back to back. 655350 ms is 0xFFFF
    // polls of 10 ms, the most that ApplyTimeout can set.
    const Numeric numerics[] = {
        {"--interval", 0, 86400000}, {"--count", 1, UINT64_MAX >> 2}, {"--timeout", 1, 655350}};
    for (const Numeric& numeric : numerics) {
      if (!TakeOptionValue(arg, numeric.name, argc, argv, i, value, missing)) continue;
      if (missing) return Refuse("%s needs a value", numeric.name);
      uint64_t number = 0;
      if (!ParseCount(value.c_str(), numeric.highest, number) || number < numeric.lowest) {
        std::fprintf(err, "kxtreg: %s: \"%s\" is out of range\n", numeric.name, value.c_str());
        return Parsed::Usage;
      }
      // The third character tells the three names apart. The interval and timeout bounds fit in 32
      // bits, so the casts keep the value.
      if (numeric.name[2] == 'i') options.interval_ms = static_cast<uint32_t>(number);
      if (numeric.name[2] == 'c') options.rounds = number;
      if (numeric.name[2] == 't') options.timeout_ms = static_cast<uint32_t>(number);
      return Parsed::Run;
    }
    return Refuse("unknown option \"%s\"", arg);
  }

  // Letters are folded to upper case, so -x and -X, -h and -H all work. -x counts only when it
  // stands alone: "-x5" is refused rather than handed to the link switches. Any other letter goes
  // to cli::TakeLinkSwitch with the rest of the argument, so "-M9600,E,8,1" passes M and
  // "9600,E,8,1".
  Parsed ShortSwitch(const char* arg) {
    int letter = std::toupper(static_cast<unsigned char>(arg[1]));
    if (letter == '?' || letter == 'H') return Parsed::Help;
    if (letter == 'X' && arg[2] == '\0') {
      options.format.hex = true;
      return Parsed::Run;
    }
    if (letter != 'X' && cli::TakeLinkSwitch(letter, arg + 2, options)) return Parsed::Run;
    return Refuse("Unrecognized switch: \"%s\"", arg);
  }

  Command CommandNamed(const char* word) {
    if (strcasecmp(word, "read") == 0) return Command::Read;
    if (strcasecmp(word, "write") == 0) return Command::Write;
    if (strcasecmp(word, "info") == 0) return Command::Info;
    if (strcasecmp(word, "watch") == 0) return Command::Watch;
    return Command::None;
  }

  // The first word is the address unless it names a command; that case is refused so that "kxtreg
  // read 5" does not try to open a link named "read".
  Parsed Word(const char* arg) {
    if (!have_address) {
      if (CommandNamed(arg) != Command::None)
        return Refuse("no address given before \"%s\" (kxtreg --help shows the usage)", arg);
      if (!cli::CopyWhole(options.address, cli::kLinkAddressLimit, arg))
        return Refuse("address too long: %s", "at most 4095 characters");
      have_address = true;
      return Parsed::Run;
    }
    if (options.command == Command::None) {
      // Drops are digits, blanks and commas: the first word with a letter
      // is the command.
      bool letters = false;
      for (const char* p = arg; *p; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p))) letters = true;
      if (!letters) {
        // Each word without letters is appended to route_text, so a route may span several words
        // before the command; the route is parsed only in Finish.
        if (!cli::AppendWord(options.route_text, cli::kRouteTextLimit, arg))
          return Refuse("route too long: %s", "at most 83 characters");
        return Parsed::Run;
      }
      options.command = CommandNamed(arg);
      if (options.command == Command::None) return Refuse("unknown command \"%s\"", arg);
      return Parsed::Run;
    }
    // After the command, info takes nothing, write takes its register and then any number of
    // values, and read and watch take a register and at most one count. The register case breaks
    // out to the code after the switch.
    switch (options.command) {
      case Command::Info:
        return Refuse("info takes no arguments: \"%s\"", arg);
      case Command::Write:
        if (have_first) {
          values.push_back(arg);
          return Parsed::Run;
        }
        break;
      case Command::Read:
      case Command::Watch:
        if (have_first && have_count) return Refuse("one register and a count: \"%s\"", arg);
        if (have_first) {
          uint64_t count = 0;
          // The count is in values, not registers; RunCommand multiplies it by RegistersPerValue
          // before checking it against the link's last register.
          if (!ParseCount(arg, 65536, count) || count == 0)
            return Refuse("count \"%s\" is not 1..65536", arg);
          options.count = static_cast<uint32_t>(count);
          have_count = true;
          return Parsed::Run;
        }
        break;
      case Command::None:
        break;
    }
    // For every command that takes one, the first register must be 1..65536.
    uint64_t first = 0;
    if (!ParseCount(arg, 65536, first) || first == 0)
      return Refuse("register \"%s\" is not 1..65536: registers count from 1", arg);
    options.first = static_cast<uint32_t>(first);
    have_first = true;
    return Parsed::Run;
  }

  // A negative number where a write's value stands is a value, not a switch.
  bool IsWriteValue(const char* arg) const {
    // This holds only after a write's register; before that, a leading minus is still taken as a
    // switch. "-.5" counts as a value as well as "-5".
    return options.command == Command::Write && have_first && arg[0] == '-' &&
           (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
  }

  // The checks follow command line order (address, command, register, values), so the message
  // names the first thing that is missing.
  Parsed Finish() {
    if (!have_address) return Refuse("%s", "no address given (kxtreg --help shows the usage)");
    if (options.command == Command::None)
      return Refuse("%s", "no command given: read, write, info or watch");
    if (options.command != Command::Info && !have_first)
      return Refuse("%s", "no register given: registers count from 1");
    if (options.command == Command::Write) {
      if (values.empty()) return Refuse("%s", "write needs at least one value");
      // Each value adds per_value words from pair, so options.words ends with values.size() times
      // per_value words; Write sends exactly these, and RunCommand checks their range.
      uint32_t per_value = RegistersPerValue(options.format);
      for (const std::string& text : values) {
        uint16_t pair[2] = {};
        std::string why;
        if (!ParseValue(text.c_str(), options.format, pair, why)) {
          std::fprintf(err, "kxtreg: value %s %s\n", text.c_str(), why.c_str());
          return Parsed::Usage;
        }
        options.words.insert(options.words.end(), pair, pair + per_value);
      }
      // count stays the number of values; the register total is words.size().
      options.count = static_cast<uint32_t>(values.size());
    }
    // The route is parsed last, once the address is known. Its messages are collected and then
    // printed with the prefix, one line each.
    Collected route_messages;
    if (!cli::ParseRouteText(route_messages.file(), options)) {
      PrintPrefixed(err, route_messages.Take());
      return Parsed::Usage;
    }
    return Parsed::Run;
  }
};

}  // namespace

void PrintUsage(FILE* out) {
  std::fputs(kUsage, out);
  cli::PrintAddressHelp(out, "or, without -M, as the system has them");
}

void PrintVersion(FILE* out) { std::fputs("kxtreg 1.0.0\n", out); }

Parsed ParseCommandLine(int argc, const char* const* argv, FILE* err, RunOptions& options) {
  // Parser starts with no positional word taken and no write values.
  Parser parser{err, options, false, false, false, {}};
  bool switches_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) return Parsed::Help;
    if (std::strcmp(arg, "--version") == 0) return Parsed::Version;
  }
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    Parsed step = Parsed::Run;
    // Only the first "--" ends the switches; every later argument is a word, a second "--"
    // included. A lone "-" is a word too.
    if (!switches_end && std::strcmp(arg, "--") == 0)
      switches_end = true;
    else if (switches_end || parser.IsWriteValue(arg) || !cli::IsSwitch(arg) || arg[1] == '\0')
      step = parser.Word(arg);
    else if (arg[0] == '-' && arg[1] == '-')
      step = parser.LongOption(arg, argc, argv, i);
    else
      step = parser.ShortSwitch(arg);
    if (step != Parsed::Run) return step;
  }
  return parser.Finish();
}

}  // namespace kxtreg
