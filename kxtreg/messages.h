// kxtreg's messages: every line on standard error begins with the program
// name, so that a script's log shows where it came from.
#pragma once

#include <cstdio>
#include <string>

namespace kxtreg {

// Prints each line of `text` on `err` as "kxtreg: line".
void PrintPrefixed(FILE* err, const std::string& text);

// A FILE that collects what is printed on it (for code that prints its own
// messages, such as the link opening), to be passed on with PrintPrefixed.
class Collected {
 public:
  Collected();
  ~Collected();
  Collected(const Collected&) = delete;
  Collected& operator=(const Collected&) = delete;
  FILE* file() const { return file_; }
  // What was printed so far.
  std::string Take();

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* file_ = nullptr;
};

}  // namespace kxtreg
