/*
 * Reads the module's identification block and accepts the module only when its marker word is
 * valid and its name starts with the expected text. The name is stored two characters per
 * register, high byte first.
 */
#include "kxtload/module_check.h"

#include <cstdint>
#include <cstring>

#include "link/module_identity.h"
namespace kxtload {
namespace {

using linklib::kIdentificationCount;
using linklib::kIdentificationFirst;
constexpr int kNameFirst = 1;     // 8177, offset in the block
constexpr int kNameWords = 10;    // 20 characters
constexpr int kMarkerPlace = 12;  // 8188

}  // namespace

bool IdentifyModule(linklib::LinkHandle* link, const char* expected, FILE* out) {
  uint16_t words[kIdentificationCount] = {};
  if (!linklib::ReadRegisters(link, kIdentificationFirst, kIdentificationCount, words)) {
    // On a failed read, the link's own message is printed.
    std::fprintf(out, "%s\n", linklib::LinkMessage(link));
    return false;
  }
  // The extra zeroed byte keeps the 20-character name terminated.
  char name[2 * kNameWords + 1] = {};
  for (int i = 0; i < kNameWords; ++i) {
    // For example, a word of 0x4B58 gives "KX".
    name[2 * i] = static_cast<char>(words[kNameFirst + i] >> 8);
    name[2 * i + 1] = static_cast<char>(words[kNameFirst + i] & 0xFF);
  }
  bool marked = linklib::IsIdentificationMarker(words[kMarkerPlace]);
  // Only a prefix is compared, so a name like "KXT4" matches "KXT".
  if (!marked || std::strncmp(name, expected, std::strlen(expected)) != 0) {
    std::fprintf(out, "Connected module is not an %s\n", expected);
    return false;
  }
  return true;
}

}  // namespace kxtload
