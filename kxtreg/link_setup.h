// Opens the link that kxtreg's command line names, with its messages on
// standard error, and applies the reply time-out and the interrupt check.
#pragma once

#include <cstdio>

#include "kxtreg/run_options.h"

namespace kxtreg {

enum class Opened { Yes, Refused, Failed };

// Yes: options.link is open. Refused: the command line names no link that
// can be opened as given (address form, route, port settings): exit status
// 2. Failed: the open failed: exit status 1. Messages go to `err`.
Opened OpenLink(RunOptions& options, FILE* err);

// True once SIGINT or SIGTERM arrived (watch ends its rounds; a reply wait
// is abandoned).
bool Interrupted();
void CatchInterrupts();

}  // namespace kxtreg
