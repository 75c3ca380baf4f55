/*
 * Lets the user step through a null-terminated list of texts in one screen field, and shows a
 * chosen text, cutting any text too wide for the field from the left. SelectChoice redraws the
 * current text in inverse after each key from GetKey until a key in the exit set arrives. It then
 * redraws the text with the field's own flags and stores the index. ShowChoice only draws. Both
 * count the list with CountChoices and fit the text with FitText.
 */
#include "console/choice_field.h"

#include <cstring>

#include "console/line_editor.h"
#include "console/screen.h"

namespace console {
namespace {

// A null list counts as zero choices.
int CountChoices(const char* const* choices) {
  int count = 0;
  while (choices != nullptr && choices[count] != nullptr) ++count;
  return count;
}

int LongestChoice(const char* const* choices, int count) {
  int longest = 0;
  for (int i = 0; i < count; ++i) {
    const int length = static_cast<int>(std::strlen(choices[i]));
    if (length > longest) longest = length;
  }
  return longest;
}

}  // namespace

// Keeps the end of the text. For example, "abcdef" in width 4 is longer than 4, so the result is
// the cut mark followed by the last 3 characters: "<def". A width of 0 or less returns the whole
// text.
std::string FitText(const char* text, int width) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  if (width <= 0 || length <= static_cast<size_t>(width)) return text;
  if (width == 1) return std::string(1, kCutMark);
  return kCutMark + std::string(text + length - static_cast<size_t>(width - 1));
}

int SelectChoice(int row, int column, const char* const* choices, uint16_t* index,
                 const char* exit_keys, uint32_t flags, int width_limit) {
  uint16_t exits[kCharSetWords];
  BuildCharSet(exit_keys, exits);
  const int count = CountChoices(choices);
  if (count == 0 || index == nullptr) {
    // Nothing to choose from: wait for an exit key and change nothing.
    for (;;) {
      const int key = GetKey();
      if (InCharSet(key, exits)) return key;
    }
  }
  int width = LongestChoice(choices, count);
  if (width_limit > 0 && width > width_limit) width = width_limit;
  // An out-of-range index wraps instead of failing; for example, index 7 with 3 choices starts at
  // choice 1.
  int current = *index % count;
  int key = 0;
  for (;;) {
    PutText(FitText(choices[current], width).c_str(), row, column, width, ' ', kInverse);
    key = GetKey();
    if (key == kKeyRight || key == ' ') {
      // For example, with 3 choices Right from 2 goes to 0, and Left from 0 gives (0 + 3 - 1) % 3
      // = 2.
      current = (current + 1) % count;
    } else if (key == kKeyLeft) {
      current = (current + count - 1) % count;
    } else if (key != 0 && std::strchr("+YySs", key) != nullptr) {
      if (current < count - 1) ++current;
    } else if (key != 0 && std::strchr("-Nn", key) != nullptr) {
      if (current > 0) --current;
    } else if (InCharSet(key, exits)) {
      break;
    }
  }
  // The final draw uses the field's display flags, so the field no longer shows in inverse once
  // the choice is made.
  PutText(FitText(choices[current], width).c_str(), row, column, width, ' ', DisplayFlags(flags));
  *index = static_cast<uint16_t>(current);
  return key;
}

void ShowChoice(int row, int column, const char* const* choices, int index, int width,
                uint32_t flags) {
  const int count = CountChoices(choices);
  // A negative index or one past the list shows "INVALID" instead of reading outside the list.
  const char* text = index >= 0 && index < count ? choices[index] : "INVALID";
  PutText(FitText(text, width).c_str(), row, column, width, ' ', DisplayFlags(flags));
}

}  // namespace console
