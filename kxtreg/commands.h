// kxtreg's four commands on an open link: read, write, info and watch.
// Results go to `out`, messages to `err`; the result is the exit status.
#pragma once

#include <cstdio>
#include <string>

#include "kxtreg/register_io.h"
#include "kxtreg/run_options.h"

namespace kxtreg {

constexpr int kExitDone = 0;
constexpr int kExitLinkFailed = 1;
constexpr int kExitUsage = 2;

int RunCommand(const RunOptions& options, FILE* out, FILE* err);

// The module identification and channel states (kxtreg/module_info.cpp).
int RunInfo(const RunOptions& options, const RegisterSpace& space, FILE* out, FILE* err);

// A text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// The link's message on `err`, and in JSON an {"error": ...} object on `out`.
int ReportLinkFailure(const RunOptions& options, FILE* out, FILE* err);

}  // namespace kxtreg
