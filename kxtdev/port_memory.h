// Which serial ports a setup means. The record keeps a port as its place in
// the port list; a place alone would silently name another port once the
// list changes (an adapter plugged in, KXT_PORTS changed). So the record's
// unused bytes, which nothing else reads, also keep a check of each port's
// device path, and a load finds the ports by it wherever they now stand.
// A check cannot be turned back into a name, so the names themselves go
// into a small text file beside the setup file (its name and ".ports"),
// trusted on load only where a name's check equals the record's.
#pragma once

#include <cstdint>
#include <string>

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
// (unused bytes zero, as other programs write them) is left as it is. The
// report names the port when the names file beside setup_path (if given)
// holds a name with the remembered check.
void FindRememberedPorts(Session& session, const char* setup_path = nullptr);

// The names file kept beside a setup file: its name with ".ports" appended.
std::string PortNamesPath(const char* setup_path);

// Writes the names of the record's remembered ports beside the setup file
// just saved at setup_path, replacing the old names file only once the new
// one is whole. A port that is not listed now keeps the name the old file
// gave it (when that name still has the record's check). Nothing is written
// for a record without checks. False when the file could not be written;
// the setup file is never touched.
bool SavePortNames(const SetupRecord& setup, const char* setup_path);

// The check of a port name as the record keeps it (never 0, which stands
// for no port); exposed for tests.
uint32_t PortNameCheck(const char* name);

}  // namespace kxtdev
