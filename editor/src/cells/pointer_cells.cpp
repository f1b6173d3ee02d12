/*
 * Draws two pickers that edit pointer style in place and return true on a change.
 * cursor_colour_swatches builds one list of entries, the theme's own colours from theme_colours
 * and then the sets from colour_sets, and marks the one selected_swatch finds; both depend on the
 * same numbering, 0 for the theme and i + 1 for set i. keys_position_picker draws its cells from
 * kPlaces. Clicking what is already selected changes nothing.
 */
#include "editor/src/cells/pointer_cells.h"

#include <algorithm>

#include "compositor/src/gpu/palettes.h"
#include "compositor/src/style/gallery.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::pointer_cells {

using ui_kit::Rect;
using ui_kit::Ui;

namespace {

constexpr Color c(float r, float g, float b) { return Color::rgba(r, g, b, 1); }

constexpr Color kBlack = c(0, 0, 0), kWhite = c(1, 1, 1), kViolet = c(0.4f, 0.31f, 0.93f), kPale = c(0.965f, 0.965f, 0.965f);
constexpr Color kInk = c(0.118f, 0.118f, 0.118f), kPaper = c(0.969f, 0.961f, 0.949f), kOrange = c(1, 0.541f, 0.361f);

// Indexed by the theme in its declared order.
constexpr CursorColors kThemeColours[] = {
    {kBlack, kWhite, kViolet, kPale},                                  // Classic
    {kWhite, c(0.08f, 0.08f, 0.1f), kViolet, kPale},                    // Light
    {kViolet, kWhite, c(0.58f, 0.52f, 1), kPale},                       // Soft
    {kInk, kPaper, kOrange, kOrange},                                   // Halo
    {kInk, kPaper, kOrange, kOrange},                                   // Signature
    {kWhite, kWhite, kWhite, kWhite},                                   // Glass
    {kInk, kPaper, kOrange, kOrange},                                   // Comet
    {kInk, kPaper, kOrange, kOrange},                                   // Spotlight
    {kInk, kPaper, kOrange, kOrange},                                   // Line
    {kInk, kPaper, kOrange, kOrange},                                   // Print
    {kInk, kPaper, kOrange, kOrange},                                   // Loupe
    {kOrange, kPaper, kOrange, kOrange},                                // Laser
    {kOrange, kInk, c(1, 0.631f, 0.49f), kOrange},                      // Play
    {c(1, 0.878f, 0.816f), kInk, kOrange, kOrange},                     // Sketch
    {kInk, kPaper, kOrange, kOrange},                                   // Pixel
};

// The six places in the picker: its row (0 top, 1 bottom), column, label.
struct KeysPlace {
  ShortcutPosition position;
  int row;
  int column;
  std::string_view label;
};
// Row and column decide both where a cell is drawn and its id, column * 10 + row, so no two
// entries may share a pair.
constexpr KeysPlace kPlaces[] = {
    {ShortcutPosition::TopLeft, 0, 0, "Top left"},       {ShortcutPosition::TopCenter, 0, 1, "Top centre"},
    {ShortcutPosition::TopRight, 0, 2, "Top right"},     {ShortcutPosition::BottomLeft, 1, 0, "Bottom left"},
    {ShortcutPosition::BottomCenter, 1, 1, "Bottom centre"}, {ShortcutPosition::BottomRight, 1, 2, "Bottom right"},
};

ui_kit::Color to_kit(const Color& col) {
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return ui_kit::Color{byte(col.r), byte(col.g), byte(col.b), byte(col.a)};
}

constexpr float kSwatchWidth = 84;

// A button showing four colours over its label; true when clicked.
bool swatch(Ui& ui, std::string_view label, const CursorColors& colours, bool selected) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({kSwatchWidth, 44});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("pointer-colours", label), ui_kit::Sense::Click);
  const ui_kit::Interaction it = ui_kit::interaction_for(ui, resp);
  ui.fill_rect(r, 6, it.blend(p.surface, p.surface_hover, p.surface_pressed));
  ui.stroke_rect(r, 6, selected ? 2 : 1, selected ? p.accent : p.hairline);
  const Color* four[] = {&colours.fill, &colours.rim, &colours.accent, &colours.click};
  // Four 8-point dots at a pitch of 9 start 18 left of the centre, so they run from -18 to +17
  // around it.
  const float x0 = r.center().x - 4 * 9 / 2.0f;
  for (int i = 0; i < 4; ++i) {
    const Rect dot{{x0 + i * 9.0f, r.min.y + 7}, {x0 + i * 9.0f + 8, r.min.y + 15}};
    ui.fill_rect(dot, 4, to_kit(*four[i]));
    ui.stroke_rect(dot, 4, 1, p.hairline);
  }
  const ui_kit::Vec2 size = ui.measure_text(label, ui_kit::font(0, 11));
  const std::string shown = ui_kit::fit_one_line(ui, label, ui_kit::font(0, 11), kSwatchWidth - 8);
  // size is that of the full label, so it is capped at the text's room of 76: a label 100 wide
  // starts 38 left of the centre, and one 40 wide starts 20 left.
  const float tx = r.center().x - std::min(size.x, kSwatchWidth - 8) / 2;
  ui.text({tx, r.max.y - size.y - 6}, shown, ui_kit::font(0, 11), p.text_secondary);
  // Assistive technology gets the full label even when the drawn one was shortened.
  ui.access({resp.id, ui_kit::Role::RadioButton, std::string(label), {}, selected, selected, !resp.enabled,
             resp.has_focus, r});
  return resp.clicked;
}

}  // namespace

CursorColors theme_colours(CursorTheme theme) {
  const auto i = static_cast<std::size_t>(theme);
  // The cast turns a negative value into a huge index, so one comparison covers both ends; a theme
  // outside the table gets the first row's colours.
  return i < std::size(kThemeColours) ? kThemeColours[i] : kThemeColours[0];
}

std::vector<ColourSet> colour_sets() {
  std::vector<ColourSet> out;
  // The palette's parts are placed by position, ground as fill, ink as rim, accent as accent and
  // accent2 as click, so the order here decides the mapping.
  for (const compositor::NamedPalette& named : compositor::palettes::named())
    out.push_back({named.name, CursorColors{named.palette.ground, named.palette.ink, named.palette.accent,
                                            named.palette.accent2}});
  return out;
}

std::optional<std::size_t> selected_swatch(const CursorSettings& cursor) {
  if (!cursor.colors) return 0;
  const auto sets = colour_sets();
  for (std::size_t i = 0; i < sets.size(); ++i)
    if (sets[i].colours == *cursor.colors) return i + 1;
  return std::nullopt;
}

bool keys_position_picker(Ui& ui, ShortcutPosition& position) {
  const auto p = ui_kit::theme(ui);
  const Rect area = ui.allocate({120, 68});
  ui.fill_rect(area, 6, p.sunken);
  const ui_kit::Id base = ui.widget_id("keys-position", "picker");
  bool changed = false;
  for (const KeysPlace& place : kPlaces) {
    // Centres fall at x 18, 60 and 102 and y 14 and 54; the 30 by 14 cell around the last one ends
    // at 117 by 61, inside the 120 by 68 panel.
    const ui_kit::Vec2 centre{area.min.x + 18 + 42.0f * place.column, area.min.y + 14 + 40.0f * place.row};
    const Rect cell{{centre.x - 15, centre.y - 7}, {centre.x + 15, centre.y + 7}};
    const ui_kit::Id id = ui_kit::sub_id(base, "kpos", static_cast<std::size_t>(place.column * 10 + place.row));
    const ui_kit::Response r = ui.interact(cell, id, ui_kit::Sense::Click);
    // Taken before the click is handled, so a newly clicked cell is painted as selected from the
    // next frame.
    const bool on = position == place.position;
    ui.fill_rect(cell, 4, on ? p.accent : r.hovered ? p.surface_hover : p.surface);
    ui.access({id, ui_kit::Role::RadioButton, std::string(place.label), {}, on, on, !r.enabled, r.has_focus, cell});
    ui_kit::hover_tooltip(ui, r, place.label);
    if (r.clicked && !on) {
      position = place.position;
      changed = true;
    }
  }
  return changed;
}

bool cursor_colour_swatches(Ui& ui, CursorSettings& cursor) {
  // Fixed before drawing, so the marked swatch does not move while a click below rewrites
  // cursor.colors.
  const auto chosen = selected_swatch(cursor);
  const auto sets = colour_sets();
  struct Entry {
    std::string label;
    CursorColors colours;
  };
  std::vector<Entry> entries{{std::string(cursor_gallery::display_name(cursor.theme)) + " colours",
                              theme_colours(cursor.theme)}};
  for (const ColourSet& set : sets) entries.push_back({std::string(set.name), set.colours});
  // As many to a line as the width holds, at least one.
  const auto per_line = static_cast<std::size_t>(std::max(1.0f, (ui_kit::available_width(ui) + 8) / (kSwatchWidth + 8)));
  bool changed = false;
  for (std::size_t first = 0; first < entries.size(); first += per_line) {
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
      row.set_spacing({8, 8});
      for (std::size_t i = first; i < std::min(entries.size(), first + per_line); ++i) {
        // swatch comes first in the test so that the selected entry is drawn too. With no
        // selection, chosen equals no index and a click on any swatch counts.
        if (!swatch(row, entries[i].label, entries[i].colours, chosen == i) || chosen == i) continue;
        // Entry 0 clears the override instead of copying the colours, so selected_swatch keeps
        // reporting 0 after a later theme change.
        if (i == 0) {
          cursor.colors.reset();
        } else {
          cursor.colors = entries[i].colours;
        }
        changed = true;
      }
    });
  }
  return changed;
}

}  // namespace palvoro::pointer_cells
