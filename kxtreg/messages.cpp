/*
 * Passes text on to standard error one line at a time with the program name in front, and collects
 * what other code prints in a memory buffer through open_memstream so that it can be passed on the
 * same way.
 */
#include "kxtreg/messages.h"

#include <cstdlib>

namespace kxtreg {

void PrintPrefixed(FILE* err, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Blank lines (the notices' spacing) carry nothing for a script's log.
    if (end > start)
      std::fprintf(err, "kxtreg: %.*s\n", static_cast<int>(end - start), &text[start]);
    start = end + 1;
  }
}

Collected::Collected() {
  file_ = open_memstream(&buffer_, &size_);
  // If open_memstream fails, file() still writes somewhere, and Take returns an empty text because
  // buffer_ stays null.
  if (!file_) file_ = std::fopen("/dev/null", "w");
}

Collected::~Collected() {
  if (file_) std::fclose(file_);
  std::free(buffer_);
}

std::string Collected::Take() {
  if (!file_) return {};
  // open_memstream updates buffer_ and size_ only on a flush, so Take flushes first.
  std::fflush(file_);
  return buffer_ ? std::string(buffer_, size_) : std::string();
}

}  // namespace kxtreg
