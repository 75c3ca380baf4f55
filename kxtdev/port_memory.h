// Which serial ports a setup means. The record keeps a port as its place in
// the port list; a place alone would silently name another port once the
// list changes (an adapter plugged in, KXT_PORTS changed). So the record's
// unused bytes, which nothing else reads, also keep a check of each port's
// device path, and a load finds the ports by it wherever they now stand.
#pragma once

#include <cstdint>

#include "kxtdev/session.h"

namespace kxtdev {

// A port index that never has an entry: the port field then shows nothing
// chosen, and opening it fails as for any index past the list.
constexpr uint16_t kNoPortIndex = 39;

// Notes the ports the record's link and terminal indexes name now. An index
// without an entry keeps the check it had (the port may come back).
void RememberPorts(SetupRecord& setup);

// After a load: a port remembered by the record is looked up by its check
// and its index set to where it stands now; a port that is gone is reported
// and left for the user to choose (kNoPortIndex). A record without checks
// (unused bytes zero, as other programs write them) is left as it is.
void FindRememberedPorts(Session& session);

// The check of a port name as the record keeps it (never 0, which stands
// for no port); exposed for tests.
uint32_t PortNameCheck(const char* name);

}  // namespace kxtdev
