// kxtreg's command line: the address, route and link switches as quillet
// takes them, one command with its arguments, and kxtreg's own options.
#pragma once

#include <cstdio>

#include "kxtreg/run_options.h"

namespace kxtreg {

// Usage: the command line is refused (exit status 2).
enum class Parsed { Run, Help, Version, Usage };

void PrintUsage(FILE* out);
void PrintVersion(FILE* out);

// Walks argv[1..] into `options`. A refusal's reason goes to `err` as one
// line prefixed with the program name. Never reads standard input: a script
// must name its address.
Parsed ParseCommandLine(int argc, const char* const* argv, FILE* err, RunOptions& options);

}  // namespace kxtreg
