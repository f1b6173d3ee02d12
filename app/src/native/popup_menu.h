#pragma once
// The program's one popup menu window: panel menus, the tray menu and the
// main menu all open here. It takes the pointer and the keyboard while it is
// open, shows submenus, check marks, greyed rows and a shortcut column, and
// shows every "&" as it is. Keys: Up and Down move between enabled rows,
// Right or Return opens a submenu, Left or Escape closes one level, Return
// or Space chooses. A press outside every open level closes the menu.
//
// Placement: at a point, kept on the display it opens on; with an exclusion
// rectangle (the button it belongs to) it opens below the rectangle, or
// above it when there is no room below, never covering it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace palvoro::popup_menu {

struct Entry {
  enum class Kind : std::uint8_t { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string label;
  std::string shortcut;  // right-aligned column; empty for none
  bool checked = false;
  bool enabled = true;
  std::uint32_t id = 0;  // what choosing the item reports; items only
  std::vector<Entry> children;

  static Entry item(std::string label, std::uint32_t id, bool enabled = true, bool checked = false,
                    std::string shortcut = {});
  static Entry separator();
  static Entry submenu(std::string label, std::vector<Entry> children);
};

// Desktop pixels.
struct PixelRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelRect&) const = default;
};

// The work area of the monitor holding the point, else of the first one (a
// 1280 × 720 stand-in when no monitor can be read).
PixelRect work_area_at(std::int32_t x, std::int32_t y);

struct Placement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::optional<PixelRect> exclude;
  bool right_align = false;  // the point is the menu's top-right corner
};

// Shows the menu and reports the chosen item's id, or 0 when it was
// dismissed, once, on the UI thread. A menu already open is dismissed first.
void show(std::vector<Entry> entries, Placement placement, std::function<void(std::uint32_t)> done);
bool is_open();
// How many levels (the menu and its open submenus) are shown.
std::size_t open_levels();
// Dismisses an open menu (its `done` gets 0).
void close();

// Makes this window the one that panel menus open in (UI thread).
void install_for_panels();

// What the open menu shows, level by level, for assistive technology (UI
// thread).
struct ShownLevel {
  std::uint32_t window = 0;  // the level's X window; 0 where there is none
  PixelRect rect;            // desktop pixels
  double scale = 1;          // pixels per point
  std::vector<Entry> entries;
  std::vector<double> row_tops, row_heights;  // points, one per entry
  std::optional<std::size_t> selected;
};
std::vector<ShownLevel> shown_levels();
// Chooses the row `row` of the open level `level` as a click on it does (a
// submenu opens, an item is chosen and the menu closes); false when that
// row cannot be chosen.
bool choose(std::size_t level, std::size_t row);
// Called on the UI thread whenever what `shown_levels` gives changed.
void set_change_listener(std::function<void()> listener);

// --- layout, shared with tests ---------------------------------------------

// Sizes in points.
inline constexpr double kRowHeight = 24;
inline constexpr double kSeparatorHeight = 9;
inline constexpr double kPadding = 4;
inline constexpr double kMinWidth = 160;

struct Row {
  double top = 0;
  double height = 0;
};
struct Layout {
  double width = 0;
  double height = 0;
  std::vector<Row> rows;  // one per entry
};
// `measure` gives a text's width in points.
Layout layout(const std::vector<Entry>& entries, const std::function<double(const std::string&)>& measure);

// Where a menu of `width` × `height` pixels goes on `area` (the display's
// pixels) for `placement`: its top-left corner.
std::pair<std::int32_t, std::int32_t> place(std::int32_t width, std::int32_t height, const Placement& placement,
                                            const PixelRect& area);

// The next enabled item or submenu from `from` in `step` (+1 or -1)
// direction, wrapping; none when there is none. `from` -1 starts before the
// first row.
std::optional<std::size_t> next_row(const std::vector<Entry>& entries, std::optional<std::size_t> from, int step);

}  // namespace palvoro::popup_menu
