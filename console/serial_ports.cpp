#include "console/serial_ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/port_url.h"
#include "platform/serial_port_discovery.h"

namespace console {

const char* SerialPortNames[kSerialPortSlots] = {};

namespace {

constexpr int kNameLimit = kSerialPortSlots - 1;

// Each name in its own allocation, owned by the table.
bool AddName(const std::string& name, int& count) {
  if (count >= kNameLimit) return false;
  for (int i = 0; i < count; ++i) {
    if (name == SerialPortNames[i]) return true;  // listed already
  }
  char* text = static_cast<char*>(std::malloc(name.size() + 1));
  if (text == nullptr) return true;  // left out, as any name that cannot be kept
  std::memcpy(text, name.c_str(), name.size() + 1);
  SerialPortNames[count++] = text;
  return true;
}

}  // namespace

int ListSerialPorts(const char* sysfs_root) {
  for (const char*& name : SerialPortNames) {
    std::free(const_cast<char*>(name));
    name = nullptr;
  }
  int count = 0;
  for (const std::string& name : platform::DiscoverSerialPorts(sysfs_root)) {
    if (!AddName(name, count)) break;
  }
  // Ports the machine does not announce: kxtsim's pseudo-terminals, odd
  // devices, serial device servers' URLs.
  if (const char* extra = std::getenv("KXT_PORTS")) {
    for (const std::string& entry : SplitPortList(extra)) {
      if (!AddName(entry, count)) break;
    }
  }
  return count > 0 ? 0 : 1;
}

std::vector<std::string> SplitPortList(const char* list) {
  std::vector<std::string> entries;
  const char* p = list;
  while (p && *p != '\0') {
    // A URL keeps the colons of its host and port; a path ends at a ":".
    size_t length = platform::PortUrlLength(p);
    if (length == 0) length = std::strcspn(p, ":");
    if (length > 0) entries.emplace_back(p, length);
    p += length;
    if (*p == ':') ++p;
  }
  return entries;
}

bool SerialPortPath(const char* name, char* path, int capacity) {
  if (name == nullptr || path == nullptr || capacity <= 0) return false;
  // Discovered names are bare ("ttyUSB0"); KXT_PORTS entries (device paths,
  // port URLs) are taken whole.
  int length = std::strchr(name, '/') ? std::snprintf(path, capacity, "%s", name)
                                      : std::snprintf(path, capacity, "/dev/%s", name);
  return length >= 0 && length < capacity;
}

}  // namespace console
