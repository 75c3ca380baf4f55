/*
 * Puts forms of typed fields on the screen and lets the user edit them. AcceptField edits one
 * field: it formats the stored value as text, hands it to the line editor (or to the number list
 * or choice editor), parses the text back into the value, runs the field's check and redraws the
 * result. EditFields steps through a range of fields with AcceptField, moving on with Enter or
 * Down and back with Up. CheckFields tests a filled-in range afterwards, and DrawForm and
 * DrawLabels draw the fixed labels.
 */
#include "console/fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/choice_field.h"
#include "console/field_types.h"
#include "console/line_editor.h"
#include "console/number_list.h"
#include "console/screen.h"
#include "console/windows.h"

namespace console {
namespace {

constexpr char kEditFill = '.';

// A negative type marks an optional field of the same kind, so -3 and 3 both give 3.
int TypeOf(const FieldDef* field) { return field->type < 0 ? -field->type : field->type; }

int WidthOf(const FieldDef* field) {
  // Widths are pulled into 0 to kFieldWidthLimit; a negative width gives 0.
  return std::clamp(static_cast<int>(field->width), 0, kFieldWidthLimit);
}

char ValueFill(uint32_t flags) { return (flags & kFieldZeroFill) ? '0' : ' '; }

// Only types up to kFieldNumberList that have a character spec can be edited here.
bool IsEditableType(int type) { return type <= kFieldNumberList && FieldCharSpec(type) != nullptr; }

// A field descriptor with a type that cannot be edited is a fault in the
// program itself: say so and end, giving the terminal back.
[[noreturn]] void StopForIllegalType() {
  ShowError("Illegal DataType code passed to AcceptField");
  CloseScreen();
  std::exit(1);
}

// Writes a formatted value over the field's width. A masked field shows one
// edit fill character per character, as it did while it was edited.
void ShowValueText(const FieldDef* field, const char* text, uint32_t flags) {
  std::string shown(text);
  // Only the copy is masked, so the formatted text itself is left unchanged.
  if (flags & kEditMasked) std::fill(shown.begin(), shown.end(), kEditFill);
  PutText(shown.c_str(), field->row, field->column, WidthOf(field), ValueFill(flags),
          DisplayFlags(flags));
}

void ShowFinalValue(const FieldDef* field, uint32_t flags) {
  if (TypeOf(field) == kFieldNumberList) {
    ShowNumberList(field->row, field->column, static_cast<const uint16_t*>(field->value), flags);
    return;
  }
  char text[kFieldTextSize];
  FormatField(text, field->value, field->type, WidthOf(field), sizeof text);
  ShowValueText(field, text, flags);
}

}  // namespace

int AcceptField(const FieldDef* field, const char* exit_keys, uint32_t flags) {
  if (field == nullptr) return kKeyEscape;
  flags |= field->flags;
  // Only a field whose raw type equals kFieldChoice goes to the choice selector, which edits the
  // index in place.
  if (field->type == kFieldChoice) {
    return SelectChoice(field->row, field->column, field->extra.choices,
                        static_cast<uint16_t*>(field->value), exit_keys, flags, WidthOf(field));
  }
  const int type = TypeOf(field);
  const int width = WidthOf(field);
  if (!IsEditableType(type)) StopForIllegalType();

  for (;;) {
    char work[kFieldTextSize] = "";
    // Without kEditStartFromText the edit begins from an empty line rather than from the stored
    // value.
    if (flags & kEditStartFromText) FormatField(work, field->value, type, width, sizeof work);

    int key;
    if (type == kFieldNumberList) {
      key = EditNumberList(field->row, field->column, static_cast<uint16_t*>(field->value), flags);
    } else {
      // State code fields are forced to capitals on top of the caller's flags.
      const uint32_t type_flags = type == kFieldStateCode ? kEditCapitals : 0;
      key = EditLine(work, field->row, field->column, width, kEditFill, FieldCharSpec(type),
                     exit_keys, flags | type_flags);
    }

    bool accepted;
    // ParseField gets the field's value and the edited text; a zero result means the text did not
    // convert.
    const bool converted = ParseField(field->value, work, type, width) != 0;
    // An empty optional field counts as accepted whether or not its text converted.
    if (field->type < 0 && work[0] == '\0') {
      accepted = true;  // an optional field left empty
    } else if (!converted) {
      if (key != kKeyEscape) ShowError("Unacceptable format of data");
      accepted = false;
    } else if (key != kKeyEscape && field->extra.check != nullptr) {
      accepted = field->extra.check(field->value, width, field) != 0;
    } else {
      accepted = true;
    }

    if (!accepted && key == kKeyEnter) continue;  // Enter insists on a good value
    if (!accepted) {
      // A rejected value that leaves by another key first blanks the whole width, and the stored
      // value is then drawn over it.
      PutText("", field->row, field->column, width, ValueFill(flags), DisplayFlags(flags));
    }
    ShowFinalValue(field, flags);
    return key;
  }
}

void ShowField(const FieldDef* field, uint32_t flags) {
  flags |= field->flags;
  switch (TypeOf(field)) {
    case kFieldChoice: {
      // A null value pointer shows the choice with index -1.
      const auto* index = static_cast<const uint16_t*>(field->value);
      ShowChoice(field->row, field->column, field->extra.choices, index ? *index : -1, field->width,
                 flags);
      return;
    }
    default:
      ShowFinalValue(field, flags);
      return;
  }
}

void ShowFields(const FieldDef* fields, int first, int last, uint32_t flags) {
  for (int i = first; i <= last; ++i) ShowField(&fields[i], flags);
}

int EditFields(const FieldDef* fields, int first, int last, int start, const char* exit_keys,
               uint32_t flags) {
  if (last < first) return kKeyEscape;
  std::string exits(exit_keys ? exit_keys : "");
  // The caller's exit keys are cut to kFormExitKeysLimit before Down and Up, the keys that move
  // between fields, are added.
  if (exits.size() > kFormExitKeysLimit) exits.resize(kFormExitKeysLimit);
  exits += static_cast<char>(kKeyDown);
  exits += static_cast<char>(kKeyUp);

  // Each field keeps its own flags, so that a field edited once starts from
  // its value when the user comes back to it.
  std::vector<uint32_t> field_flags(static_cast<size_t>(last - first + 1), flags);
  // A start outside the range is pulled in: with fields 2 to 5, a start of 9 begins at field 5.
  int current = std::clamp(start, first, last);
  for (;;) {
    uint32_t& own_flags = field_flags[static_cast<size_t>(current - first)];
    const int key = AcceptField(&fields[current], exits.c_str(), own_flags);
    // After any key but Escape, the field starts from its stored value on the next visit; Escape
    // leaves its flags as they were.
    if (key != kKeyEscape) own_flags |= kEditStartFromText;
    // Enter or Down on the last field, or Up on the first, ends the form with that key; any other
    // exit key ends it at once.
    if (key == kKeyDown || key == kKeyEnter) {
      if (current == last) return key;
      ++current;
    } else if (key == kKeyUp) {
      if (current == first) return key;
      --current;
    } else {
      return key;
    }
  }
}

// Returns the index of the first required field that fails, or -1 when all of them pass.
int CheckFields(const FieldDef* fields, int first, int last) {
  for (int i = first; i <= last; ++i) {
    const FieldDef* field = &fields[i];
    if (field->type > 0) {
      char text[kFieldTextSize];
      // A required field whose value does not format counts as missing.
      if (!FormatField(text, field->value, field->type, WidthOf(field), sizeof text)) {
        ShowError("Missing data");
        return i;
      }
      if (field->extra.check != nullptr &&
          !field->extra.check(field->value, WidthOf(field), field)) {
        return i;
      }
    } else if (field->type < 0 && field->extra.check != nullptr) {
      field->extra.check(field->value, WidthOf(field), field);  // its answer does not count
    }
  }
  return -1;
}

void DrawLabels(const LabelDef* labels) {
  // The label list ends at an entry with null text.
  for (const LabelDef* label = labels; label != nullptr && label->text != nullptr; ++label) {
    PutText(label->text, label->row, label->column, 0, ' ', static_cast<int>(label->flags));
  }
}

void DrawForm(const LabelDef* labels) {
  if (labels == nullptr) return;
  // Clears from the first label's row, column 1, to the end of the screen before drawing.
  ClearToEos(labels[0].row, 1);
  DrawLabels(labels);
}

}  // namespace console
