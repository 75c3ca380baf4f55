// kxtreg's command line: the fuzzer's bytes up to the first 0xFF are the
// arguments (separated by NUL bytes); kxtreg reads nothing from standard
// input, so the rest is unused.
#include <cstdio>
#include <cstdlib>

#include "fuzz/command_line_input.h"
#include "kxtreg/command_line.h"
#include "kxtreg/run_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* err = std::fopen("/dev/null", "w");
  if (!err) std::abort();
  CommandLineInput input("kxtreg", data, size);
  static kxtreg::RunOptions options;  // large: the address holds a whole path
  options = kxtreg::RunOptions();
  kxtreg::Parsed parsed = kxtreg::ParseCommandLine(input.argc(), input.argv.data(), err, options);
  if (options.route.count > 8) std::abort();
  if (parsed == kxtreg::Parsed::Run && options.command == kxtreg::Command::Write &&
      options.words.size() != options.count * kxtreg::RegistersPerValue(options.format))
    std::abort();
  return 0;
}
