// Choice fields: one text out of a null-terminated list, chosen in place with
// the arrows, the blank and the yes/no letters.
#pragma once

#include <cstdint>
#include <string>

namespace console {

// Lets the user pick a text at row, column; *index holds the current choice
// (taken modulo the count) and receives the chosen one. Right and the blank
// move to the next choice and Left to the previous, wrapping round; "+", "Y",
// "S" (either case) move on and "-", "N" back, stopping at the ends. Returns
// the exit key that ended the choice. The choices are shown over the width
// of the longest one, or over width when that is given (> 0) and narrower.
int SelectChoice(int row, int column, const char* const* choices, uint16_t* index,
                 const char* exit_keys, uint32_t flags, int width = 0);
// Writes choice index over width, or "INVALID" when there is no such choice.
void ShowChoice(int row, int column, const char* const* choices, int index, int width,
                uint32_t flags);

// A text as it is shown in width columns: whole when it fits, else its last
// width - 1 characters after the cut mark (the end of a device path is what
// tells two ports apart).
constexpr char kCutMark = '<';
std::string FitText(const char* text, int width);

}  // namespace console
