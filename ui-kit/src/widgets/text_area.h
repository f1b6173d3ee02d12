#pragma once
// An editable text of several lines: wrapped at the field's width, with a
// caret that moves across the wrapped rows, a selection made by keys or the
// pointer, the host's clipboard and a small undo history. Like the one-line
// editor it fills a rectangle the caller gives and paints around; the caller
// asks `text_area_height` how tall the text wants to be first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// Where each row of the text sits across the field.
enum class TextAreaAlign { Left, Center, Right };

struct TextAreaOptions {
  FontChoice font;
  Color color{235, 235, 235, 255};
  Color selection{97, 52, 35, 97};
  Color caret{235, 235, 235, 255};
  std::string label;  // the accessibility name
  std::string hint;   // shown dimmed while the text is empty
  Color hint_color{120, 120, 120, 255};
  int rows = 1;       // the field is at least this many rows high
  int max_rows = 0;   // and grows with its text up to this many (0: no limit)
  // Enter submits and Shift+Enter starts a new line; otherwise Enter starts
  // a new line. Ctrl+Enter submits either way.
  bool enter_submits = false;
  // Every row, and the caret on an empty one, sits at this side of the field
  // or in its middle; the caret, the selection and the pointer follow.
  TextAreaAlign align = TextAreaAlign::Left;
};

// Options in the area's mode: text colour, the selection fill, the caret,
// a muted hint.
TextAreaOptions text_area_options(Ui& ui, FontChoice font);

// How tall the field is for `text` wrapped at `width`: its rows, kept
// between the options' least and most.
float text_area_height(Ui& ui, std::string_view text, float width, const TextAreaOptions& options);

// The field in `rect`. A press on it, focus by Tab or by request starts
// editing; Escape, a submit, Tab or a press elsewhere ends it, and the field
// lets the keyboard go. Reports like the one-line editor.
TextEditResponse text_area(Ui& ui, Rect rect, Id id, std::string& text, const TextAreaOptions& options);

// Where the caret goes when the field next starts editing (or now, when it
// is editing): `caret` characters into the text, with the selection reaching
// back to `anchor` when given. Without a call editing starts at the end.
void text_area_place_caret(Host& host, Id id, std::size_t caret, std::optional<std::size_t> anchor = std::nullopt);

// The caret and the selection's other end, in bytes of the text, while the
// field edits (none otherwise).
struct TextAreaCaret {
  std::size_t caret = 0;
  std::size_t anchor = 0;
};
std::optional<TextAreaCaret> text_area_caret(Host& host, Id id);

}  // namespace palvoro::ui_kit
