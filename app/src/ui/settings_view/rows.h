#pragma once
// Setting rows and sections: each section is a heading with an optional
// hint over a card, and each card a stack of rows that name a setting on
// the left (title and hint) and hold its control at the right.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/host.h"

namespace palvoro::settings_view {

// What a section body keeps while it draws its rows.
struct RowList {
  ui_kit::Ui* ui = nullptr;
  unsigned dividers = 0;  // how often the divider was asked for
  float fraction = 0.54f;  // the label column's share of the row
};

// Starts a card body: the whole width, rows touching.
RowList begin_rows(ui_kit::Ui& ui, float fraction = 0.54f);

// The hairline before a row; nothing before the first row of a card.
void row_divider(RowList& rows, float indent);

inline constexpr float kIndent = 18;

// A row with its control drawn by `control` into the right-to-left control
// area; every widget the control registers is then named by the row's title
// for assistive technology. `hint_color` replaces the muted hint colour.
void control_row(RowList& rows, std::string_view title, std::optional<std::string_view> hint, float indent,
                 const std::function<void(ui_kit::Ui&)>& control);

// Toggle rows bound to a flag; true in the frame the switch flipped it.
bool toggle_row(RowList& rows, std::string_view title, std::optional<std::string_view> hint, bool& value);
bool indented_toggle_row(RowList& rows, std::string_view title, std::optional<std::string_view> hint, bool& value);

// Gives every accessibility record made since `first` the label `label`,
// keeping a record's own label as its value when it had no value.
// Several choices of one row (segments, radio buttons) keep their own
// names, each saying what it is: the box around them is given back, for the
// row to name their group. Buttons keep the name of what they do. `labels`
// says whether anything kept its name, for the row's title to label it.
std::optional<ui_kit::Rect> label_access_since(ui_kit::Host& host, std::size_t first, std::string_view label,
                                               bool* labels);

// A hint paragraph: wrapped, 12 point, muted.
void hint_text(ui_kit::Ui& ui, std::string_view text);
// A section's heading alone.
void section_header(ui_kit::Ui& ui, std::string_view title, std::optional<std::string_view> hint);
// Heading, card and the space around them; `body` draws inside the card.
void section(ui_kit::Ui& ui, std::string_view title, std::optional<std::string_view> hint,
             const std::function<void(ui_kit::Ui&)>& body);

// A full-width block under a row, after a divider (16 points at the sides,
// 12 above and below); and one that hangs under the row above, pulled 6
// points up into its bottom space, without a divider.
void block(RowList& rows, const std::function<void(ui_kit::Ui&)>& content);
void attached_block(RowList& rows, const std::function<void(ui_kit::Ui&)>& content);
// A note: wrapped 12-point text in the faint colour.
void note_text(ui_kit::Ui& ui, std::string_view text);

// A scroll area `height` high over `count` rows of `row_height`, of which
// only those in view (and one more) are drawn: `rows` gets the first index
// and the end of the range, in a region placed where the first row sits.
// Widget ids are pushed with the first index, so a row keeps its ids while
// the list scrolls. The wheel over the area scrolls it, not the page.
void scroll_rows(ui_kit::Ui& ui, ui_kit::Id id, float height, float row_height, std::size_t count,
                 const std::function<void(ui_kit::Ui&, std::size_t, std::size_t)>& rows);
// Whether the pointer is over a scroll area of the page as drawn in the
// last frame; the page then leaves the wheel to it.
bool inner_scroll_at(ui_kit::Host& host, ui_kit::Vec2 pointer);

// Space in a top-down area (negative pulls the next item up).
void space(ui_kit::Ui& ui, float points);

}  // namespace palvoro::settings_view
