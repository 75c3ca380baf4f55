// Loading and saving the setup record, and the link the setup owns.
#pragma once

#include <cstdio>

#include "kxtdev/session.h"

namespace kxtdev {

// Reads one record from an open setup file: true when the whole record was
// there (its bytes become the record as they are, never checked; more bytes
// after it do not count); false, with the record unchanged, when the file
// is shorter or cannot be read.
bool ReadSetupRecord(std::FILE* file, SetupRecord& record);

// Reads the named setup file (or a default record) and opens its link.
linklib::LinkHandle* LoadSetup(Session& session, const char* name);
// "Load from file": another setup file chosen with the file selector.
linklib::LinkHandle* LoadSetupFile(Session& session);
// Offers to write the live record to the remembered setup file.
void SaveSetup(Session& session);
// Closes the current link, if any.
void DropLink(Session& session);

}  // namespace kxtdev
