// Identifies the module before anything is written into it: a device that is
// not a KXT module (a mistyped address reaching another controller) must
// never have its registers overwritten by a download.
#pragma once

#include <cstdio>

#include "link/link.h"

namespace kxtload {

// Reads the identification registers 8176..8188. The module is accepted when
// register 8188, without the Auto Start mask in its low four bits, holds the
// identification marker and the module name (8177..8186, high byte first)
// begins with `expected`. Otherwise prints the reason on `out` (the link's
// message when the read fails, else "Connected module is not an %s") and
// returns false. Only reads go to the device.
bool IdentifyModule(linklib::LinkHandle* link, const char* expected, FILE* out);

}  // namespace kxtload
