/*
 * Draws the Frame tab and applies what is done in it, all in one pass per frame: `show` lays out
 * the crop, background and "Around your screen" cards, then the device cards and "More settings".
 * Edits go straight into `tab.working`, with `tab.label` set to name the change; hovering a choice
 * builds a changed copy in `tab.preview` instead, and anything the editor must carry out, such as
 * choosing a picture, is pushed to `tab.requests`. The background card picks one of four panels
 * from the kind of background now stored, so the stored style alone decides what shows. What must
 * outlast a frame (the gallery's filter, its hover timer, the desktop picture check) lives in the
 * host under widget ids, and the thumbnails live in the project's inspector state.
 */
#include "editor/src/sidebar/frame_tab.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "compositor/src/gpu/palettes.h"
#include "compositor/src/scene/wallpapers.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/device_cards.h"
#include "editor/src/sidebar/gallery.h"
#include "editor/src/sidebar/sidebar.h"
#include "editor/src/common/gui_memory.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/gradient.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::frame_tab {

using inspector::StyleTab;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

// Each row gives name, description, padding as a share of the frame, corner radius in pixels and
// shadow intensity. Keep the rows further apart than the tolerances in `current_preset`, or two
// presets could fit one style and only the first would light up.
constexpr FramePreset kPresets[4] = {
    {"Edge", "Edge to edge: no padding, square corners", 0.0f, 0, 0.0f},
    {"Snug", "Snug: a thin border and soft corners", 0.04f, 12, 0.35f},
    {"Balanced", "Balanced: the default frame", 0.07f, 22, 0.6f},
    {"Roomy", "Roomy: lots of space and a deeper shadow", 0.14f, 28, 0.75f},
};

// Written as 0xRRGGBB and paired by index with `kSwatchNames`. Twelve fill exactly the two rows of
// six that `colour_panel` makes room for.
constexpr std::uint32_t kSwatches[12] = {0x121212, 0x1E1E1E, 0x334155, 0xF7F5F2, 0xFFFFFF, 0xFF8A5C,
                                         0x0EA5E9, 0x22C55E, 0xF59E0B, 0xEF4444, 0xEC4899, 0x111827};
// What each swatch is called where it is named: in its tooltip and to readers.
constexpr std::string_view kSwatchNames[12] = {"Black", "Charcoal", "Slate", "Warm white", "White", "Orange",
                                               "Sky blue", "Green", "Amber", "Red", "Pink", "Midnight"};
// The gallery's key for the desktop tile. The length is passed because the text starts with a NUL:
// built from the literal alone, the string would end there and be empty. The key is translated to
// `Background::System` whenever it is picked or previewed, and is not stored as a wallpaper name.
const std::string kDesktop = std::string("\0desktop", 8);

// Splits 0xRRGGBB into its bytes for the colour type that styles store: 0xFF8A5C gives 255, 138,
// 92. `kit` makes the drawing library's colour from the same number.
Color from_hex(std::uint32_t hex) { return Color::bytes(int(hex >> 16 & 0xFF), int(hex >> 8 & 0xFF), int(hex & 0xFF)); }
ui_kit::Color kit(std::uint32_t hex) { return ui_kit::Color::rgb(hex); }

}  // namespace

// Finds the preset that the style's padding, corner radius and shadow intensity all fit. Padding
// 0.073 with radius 22 and shadow 0.6 still gives index 2, while radius 23 gives none. The added
// 1e-6 lets a value right on the tolerance count despite float rounding. The shadow's distance,
// angle and blur are not looked at, so changing them leaves the preset lit.
std::optional<std::size_t> current_preset(const Style& s) {
  for (std::size_t i = 0; i < 4; ++i) {
    const FramePreset& p = kPresets[i];
    if (std::fabs(s.padding - p.padding) <= 0.005f + 1e-6f && std::fabs(s.corner_radius - p.corner_radius) <= 0.5f &&
        std::fabs(s.shadow.intensity - p.shadow) <= 0.02f + 1e-6f)
      return i;
  }
  // A style set by hand fits no preset; `around_screen` then rings no tile.
  return std::nullopt;
}

// Built on the first call and kept, so the returned reference stays valid. `gradient_panel`
// reserves two rows of six, which these twelve fill, and uses the index as the tile's key;
// `background_card` takes the first entry when the person switches to Gradient.
const std::vector<GradientPreset>& gradient_presets() {
  static const std::vector<GradientPreset> k = {
      {"Iris", {0x4F46E5, 0xDB2777}, 135},           {"Lagoon", {0x0EA5E9, 0x22C55E}, 120},
      {"Ember", {0xF97316, 0xE11D48}, 135},          {"Dusk", {0x312E81, 0x7C3AED, 0xF472B6}, 160},
      {"Mint", {0x14B8A6, 0xA3E635}, 130},           {"Peach", {0xFDBA74, 0xF472B6, 0xA78BFA}, 135},
      {"Ocean", {0x1E3A8A, 0x06B6D4}, 140},          {"Graphite", {0x111827, 0x374151}, 135},
      {"Aurora", {0x22D3EE, 0x818CF8, 0xC084FC}, 120}, {"Sunset", {0xFDE68A, 0xF59E0B, 0xEF4444}, 160},
      {"Forest", {0x064E3B, 0x84CC16}, 135},         {"Rose", {0x831843, 0xFB7185}, 135},
  };
  return k;
}

// Turns a preset into a storable background in the many-stop form, even when it has only two
// colours.
Background gradient_of(const GradientPreset& p) {
  Background::Gradient g;
  const std::size_t n = p.colours.size();
  // Stops are spread evenly from 0 to 1: three colours land at 0, 0.5 and 1. A single colour is
  // put at 0, which avoids dividing by zero.
  for (std::size_t i = 0; i < n; ++i)
    g.stops.push_back({from_hex(p.colours[i]), n > 1 ? float(i) / float(n - 1) : 0.0f});
  g.angle_deg = p.angle_deg;
  Background b;
  b.choice = g;
  return b;
}

// The numbers are the segmented control's values in `background_card`: 0 Gallery, 1 Gradient, 2
// Color, 3 Image. Both gradient forms count as 1, and whatever is left, a wallpaper or the desktop
// picture, as 0.
std::uint8_t background_source(const Background& b) {
  if (b.as<Background::LinearGradient>() || b.as<Background::Gradient>()) return 1;
  if (b.as<Background::Solid>()) return 2;
  if (b.as<Background::Image>()) return 3;
  return 0;
}

// Pairs of the name to store and the title to show. Category 0 opens with the desktop picture; in
// each category the compositor's presets come before the library's entries. A category with
// nothing in it gives an empty list, which the gallery skips.
std::vector<std::pair<std::string, std::string>> gallery_entries(std::uint8_t category) {
  std::vector<std::pair<std::string, std::string>> out;
  if (category == 0) out.emplace_back(kDesktop, "Desktop picture");
  for (const auto& p : compositor::wallpaper::presets())
    if (library::group_of(p.id) == category) out.emplace_back(std::string(p.id), std::string(p.label));
  for (const auto& e : library::entries())
    if (e.group == category) out.emplace_back(std::string(e.id), std::string(e.title));
  return out;
}

// Three columns with two 8-pixel gaps, at 16:9. A width of 316 gives (316 - 16) / 3 = 100 wide and
// 56 high. Rounding the width down keeps the row from running past the panel.
ui_kit::Vec2 gallery_tile(float width) {
  const float w = std::floor((width - 16) / 3);
  return {w, std::round(w * 0.5625f)};
}
// Six columns with five 8-pixel gaps: a width of 316 gives (316 - 40) / 6 = 46 wide and 33 high.
ui_kit::Vec2 swatch_tile(float width) {
  const float w = std::floor((width - 40) / 6);
  return {w, std::round(w * 0.72f)};
}

// The index into 24, 30, 50, 60 that stands for any stored rate: 25 and 30 give 1, 31 and 48 give
// 2, 51 and up give 3. It only decides what shows as picked and does not change the rate.
std::size_t frame_rate_choice(std::uint32_t fps) { return fps < 25 ? 0 : fps < 31 ? 1 : fps < 51 ? 2 : 3; }

namespace {

// A tile that senses clicks, with its ring and accessible name.
ui_kit::Response tile(Ui& ui, Rect r, std::string_view kind, std::string_view key, std::string_view name, bool on) {
  // The id is made from `kind` and `key`, so that pair must differ between the tiles of a frame;
  // callers pass a wallpaper name or an index. The response comes first because the ring, the
  // accessible entry and the tooltip are all drawn from it.
  const ui_kit::Response resp = ui.interact(r, ui.widget_id(kind, key), ui_kit::Sense::Click);
  const ui_kit::Interaction it = ui_kit::interaction_for(ui, resp);
  inspector::paint_tile_ring(ui, r, on, it.hover);
  ui_kit::paint_focus_ring(ui, r.expand(2.5f), 8, it.focus, ui_kit::theme(ui));
  ui.access({resp.id, ui_kit::Role::RadioButton, std::string(name), {}, on, on, !resp.enabled, resp.has_focus, r});
  ui_kit::hover_tooltip(ui, resp, name);
  return resp;
}

// Kept in the host from frame to frame. `start` is the host time at which the pointer came to the
// tile or last moved on it.
struct HoverSettle {
  std::optional<std::string> name;  // the tile being watched
  double start = 0;
};

// Whether the desktop has a wallpaper of its own for the gallery to offer.
// Finding out reads the desktop's settings, so the answer is remembered for
// two seconds: the gallery is redrawn with every frame while a project
// plays, sixty times a second.
struct DesktopPictureSeen {
  bool usable = false;
  // Far enough in the past that the first call always looks the picture up.
  double read_at = -1e9;
};
// `id` names the host slot that holds the answer, so callers must pass the same one each frame for
// it to be remembered.
bool desktop_picture_usable(ui_kit::Host& host, ui_kit::Id id) {
  DesktopPictureSeen& seen = host.get_or<DesktopPictureSeen>(id, DesktopPictureSeen{});
  const double now = host.time();
  // The second test covers a clock that reads earlier than the last look-up; without it the old
  // answer would stand until the clock had caught up again.
  if (now - seen.read_at >= 2.0 || now < seen.read_at) {
    seen.usable = desktop_picture::path().has_value();
    seen.read_at = now;
  }
  return seen.usable;
}

// Draws the filter chips, then each group's heading and tiles. A click stores the wallpaper at
// once, while a hover is only noted in `hovered` and turned into a preview after the loop, once it
// has settled. `thumbs` may be null; the tiles are then plain boxes that can still be picked.
void gallery_panel(Ui& ui, StyleTab& tab, const gallery::WallpaperGallery* thumbs) {
  const auto p = ui_kit::theme(ui);
  ui_kit::Host& host = ui.host();
  Background& bg = tab.working.background;
  // The key of the tile to ring. The desktop picture is a background kind of its own, so it is
  // mapped to its key here.
  std::optional<std::string> current;
  if (const auto* w = bg.as<Background::Wallpaper>()) current = w->name;
  if (bg.as<Background::System>()) current = kDesktop;
  // 255 shows every group and 0 to 5 shows just that one.
  std::uint8_t& filter = host.get_or<std::uint8_t>(ui.id("bg-section-filter"), 255);
  // After "All", the chips must follow the order of the category numbers, since chip and filter
  // differ by one: chip 2, "Blends", stores filter 1, and a stored 1 lights chip 2 again.
  static const std::vector<std::string> kChips = {"All", "Featured", "Blends", "Abstract", "Scenic", "Minimal", "Dark"};
  std::size_t chip = filter < 6 ? filter + 1 : 0;
  if (inspector::chip_row(ui, "bg-section", kChips, chip)) filter = chip == 0 ? 255 : std::uint8_t(chip - 1);
  const float W = ui_kit::available_width(ui);
  const ui_kit::Vec2 t = gallery_tile(W);
  std::optional<std::string> hovered;
  for (std::uint8_t cat = 0; cat < 6; ++cat) {
    if (filter < 6 && filter != cat) continue;
    // The lists are fixed for the life of the program.
    static const std::array<std::vector<std::pair<std::string, std::string>>, 6> kEntries = [] {
      std::array<std::vector<std::pair<std::string, std::string>>, 6> all;
      for (std::uint8_t c = 0; c < 6; ++c) all[c] = gallery_entries(c);
      return all;
    }();
    const auto& entries = kEntries[cat];
    // Besides hiding a heading with nothing under it, this keeps the grid's height from coming out
    // as 0 rows less 8 pixels, a negative size.
    if (entries.empty()) continue;
    ui.allocate({1, 4});
    const std::string group(library::group_name(static_cast<std::uint8_t>(cat)));
    inspector::section_heading(ui, group);
    // Rounded up to whole rows: 7 entries need (7 + 2) / 3 = 3. The height below then drops the
    // gap after the last row.
    const std::size_t rows = (entries.size() + 2) / 3;
    const Rect grid = ui.allocate({W, float(rows) * (t.y + 8) - 8});
    // The tiles are one named set of choices for a reader.
    ui.access({ui.widget_id("wallpaper-group", group), ui_kit::Role::Group, group, {}, false, false, false, false, grid});
    // Each group's pictures are one Tab stop whose arrows walk and choose,
    // apart from the filter chips above and the next group.
    Ui pictures = ui;
    pictures.set_focus_group(ui.id("wallpaper-set:" + group));
    for (std::size_t j = 0; j < entries.size(); ++j) {
      const auto& [name, title] = entries[j];
      const float x = grid.min.x + float(j % 3) * (t.x + 8), y = grid.min.y + float(j / 3) * (t.y + 8);
      const Rect r{{x, y}, {x + t.x, y + t.y}};
      // Tiles scrolled out of view are neither drawn nor hovered.
      if (!ui.is_visible(r.expand(3))) continue;
      const ui_kit::Picture* picture = nullptr;
      if (thumbs)
        if (auto id = gallery::picture(*thumbs, name)) picture = ui_kit::find_picture(host, *id);
      // A thumbnail that is not there yet leaves a bordered box in its place, so the layout does
      // not shift when the picture arrives.
      if (picture) ui_kit::paint_picture_rounded(ui, picture->id, r, 6);
      else ui.rect(r, 6, p.surface, 1, p.hairline);
      // Without a desktop picture to read, the desktop tile cannot be picked.
      const bool usable = name != kDesktop || desktop_picture_usable(host, ui.id("bg-desktop-picture"));
      if (name == kDesktop)
        ui.glyph(r.center(), segmented::icon_glyph(0xE32E), {ui_kit::FontFamily::Icons, 16}, 0,
                 picture ? ui_kit::Color::rgb(0xFFFFFF) : p.text_muted);
      // Enabling is set on a copy made for this tile, so an unusable desktop picture does not
      // disable the tiles after it.
      Ui cell = pictures;
      cell.set_enabled(usable);
      // The tile says why it can't be picked: this desktop's settings name
      // no picture file that can be read (GNOME's, KDE Plasma's and Xfce's
      // are looked at).
      const ui_kit::Response resp =
          tile(cell, r, "wallpaper", name,
               usable ? title : title + " (this desktop\u2019s settings name no picture that can be read)",
               current == name);
      if (resp.hovered) hovered = name;
      if (resp.clicked) {
        if (name == kDesktop) bg.choice = Background::System{};
        else bg.choice = Background::Wallpaper{name};
        tab.label = "Wallpaper";
      }
    }
  }
  // A wallpaper is previewed once the pointer has rested on its tile for a
  // quarter of a second, so sweeping across the gallery does not redraw the
  // stage for every tile passed.
  HoverSettle& watch = host.get_or<HoverSettle>(ui.id("bg-hover-settle"), HoverSettle{});
  const double now = host.time();
  // Movement within the same tile restarts the wait too: the preview needs a pointer at rest, not
  // just one that stays on the tile.
  const bool moved = host.pointer_delta().x != 0 || host.pointer_delta().y != 0;
  if (!hovered) {
    watch.name.reset();
  } else if (watch.name != hovered || moved) {
    watch.name = hovered;
    watch.start = now;
  }
  if (watch.name) {
    // With the rest starting at 10.00, a frame at 10.10 has 0.15 s left and asks for a repaint
    // then; from 10.25 on, each frame that still finds the pointer on the tile builds the preview.
    const double left = watch.start + 0.25 - now;
    if (left <= 0) {
      Style preview = tab.working;
      if (*watch.name == kDesktop) preview.background.choice = Background::System{};
      else preview.background.choice = Background::Wallpaper{*watch.name};
      // Hovering the wallpaper already in use gives an equal style, so no preview is set for it.
      if (!preview.eq(tab.working)) tab.preview = std::move(preview);
    } else {
      // A pointer at rest brings no input to cause another frame, so without this request the
      // preview might not appear until something else redrew the window.
      host.request_repaint_after(left);
    }
  }
  if (bg.as<Background::System>())
    inspector::note_text(ui, ui_kit::words::in_desktop_words(
                                 "Your current desktop picture, read when rendering; it is never copied into the project."));
}

// Offers the presets as tiles and the gradient editor below them, both acting on the same
// background.
void gradient_panel(Ui& ui, StyleTab& tab) {
  Background& bg = tab.working.background;
  std::vector<Color> stops;
  if (const auto* g = bg.as<Background::Gradient>())
    for (const auto& s : g->stops) stops.push_back(s.color);
  // The older two-colour form is read as a list of two stops, so it can match a preset as well.
  // The list is taken before the tiles run: after a click, the ring moves to the new preset on the
  // next frame.
  if (const auto* g = bg.as<Background::LinearGradient>()) stops = {g->from, g->to};
  const float W = ui_kit::available_width(ui);
  const ui_kit::Vec2 t = swatch_tile(W);
  const Rect grid = ui.allocate({W, 2 * (t.y + 8) - 8});
  ui.access({ui.widget_id("gradient-group", ""), ui_kit::Role::Group, "Gradients", {}, false, false, false, false, grid});
  const auto& list = gradient_presets();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const float x = grid.min.x + float(i % 6) * (t.x + 8), y = grid.min.y + float(i / 6) * (t.y + 8);
    const Rect r{{x, y}, {x + t.x, y + t.y}};
    const auto& c = list[i].colours;
    // The tile blends only the first and last colours; a middle colour, as in "Dusk", shows in the
    // preview and in the editor below.
    ui.gradient_rect(r, 6, kit(c.front()), kit(c.back()));
    // A preset counts as picked when the number of colours and each colour in order agree,
    // compared after conversion to the drawing library's colours. Stop positions and the angle
    // take no part.
    bool on = c.size() == stops.size();
    for (std::size_t k = 0; on && k < c.size(); ++k) on = inspector::to_color32(from_hex(c[k])) == inspector::to_color32(stops[k]);
    const ui_kit::Response resp = tile(ui, r, "gradient", std::to_string(i), list[i].name, on);
    // Unlike the gallery's wallpapers, a gradient is previewed at once, without waiting for the
    // pointer to settle.
    if (resp.hovered) {
      Style preview = tab.working;
      preview.background = gradient_of(list[i]);
      if (!preview.eq(tab.working)) tab.preview = std::move(preview);
    }
    if (resp.clicked) {
      bg = gradient_of(list[i]);
      tab.label = "Background";
    }
  }
  // The stops and angle edited directly, below the presets.
  ui.allocate({1, 8});
  // Filled from the background after the tiles have run, so a preset clicked in this frame is
  // already what the editor shows.
  ui_kit::Gradient edited;
  if (const auto* g = bg.as<Background::Gradient>()) {
    // The two stop types order their fields differently: position first for the editor, colour
    // first in the stored background. The write-back below swaps them again.
    for (const auto& s : g->stops) edited.stops.push_back({s.at, inspector::to_color32(s.color)});
    edited.angle = g->angle_deg;
  } else if (const auto* g = bg.as<Background::LinearGradient>()) {
    edited.stops = {{0, inspector::to_color32(g->from)}, {1, inspector::to_color32(g->to)}};
    edited.angle = g->angle_deg;
  }
  const ui_kit::Response r = ui_kit::gradient_editor(ui, edited);
  // The editor's area grown by 4 pixels at the sides and top and 26 at the bottom. Whether the
  // pointer is inside is noted each frame, before the early return, so the note is also cleared
  // once the pointer leaves.
  const Rect around{{r.rect.min.x - 4, r.rect.min.y - 4}, {r.rect.max.x + 4, r.rect.max.y + 26}};
  gui_memory::put_gradient_editor_hovered(ui.host(), around.contains(ui.host().input().pointer));
  if (!r.changed) return;
  // An edit is always stored in the many-stop form, so a two-colour background changes form the
  // first time it is touched here.
  Background::Gradient g;
  for (const ui_kit::ColorStop& s : edited.stops) {
    // At most eight stops are stored; any after the eighth are dropped.
    if (g.stops.size() == 8) break;
    g.stops.push_back({inspector::from_color32(s.color), s.position});
  }
  g.angle_deg = edited.angle;
  bg.choice = std::move(g);
  tab.label = "Gradient";
}

// Offers the fixed swatches and a free colour button, both storing a solid background.
void colour_panel(Ui& ui, StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  Background& bg = tab.working.background;
  const auto* solid = bg.as<Background::Solid>();
  // Copied out before the swatches run, because a click replaces the background that `solid`
  // points into. Nothing may read `solid` after that.
  const ui_kit::Color current = solid ? inspector::to_color32(solid->color) : ui_kit::Color{};
  const float W = ui_kit::available_width(ui);
  const ui_kit::Vec2 t = swatch_tile(W);
  const Rect grid = ui.allocate({W, 2 * (t.y + 8) - 8});
  ui.access({ui.widget_id("colour-group", ""), ui_kit::Role::Group, "Colors", {}, false, false, false, false, grid});
  for (std::size_t i = 0; i < 12; ++i) {
    const float x = grid.min.x + float(i % 6) * (t.x + 8), y = grid.min.y + float(i / 6) * (t.y + 8);
    const Rect r{{x, y}, {x + t.x, y + t.y}};
    ui.rect(r, 6, kit(kSwatches[i]), 1, p.hairline);
    const ui_kit::Response resp = tile(ui, r, "solid", std::to_string(i), kSwatchNames[i], kit(kSwatches[i]) == current);
    // One value serves both hover and click, so what is previewed is exactly what a click stores.
    Background next;
    next.choice = Background::Solid{from_hex(kSwatches[i])};
    if (resp.hovered) {
      Style preview = tab.working;
      preview.background = next;
      if (!preview.eq(tab.working)) tab.preview = std::move(preview);
    }
    if (resp.clicked) {
      bg = next;
      tab.label = "Background color";
    }
  }
  ui.allocate({1, 6});
  if (inspector::setting_row_with_hint(ui, "Color", std::nullopt, [&](Ui& cell) {
        // The button edits this copy; the background is written only when it reports a change, and
        // returning true is what gets the change its label.
        ui_kit::Color c = current;
        ui_kit::ColorButton b;
        b.color = &c;
        b.label = "Color";
        if (!ui_kit::color_button(b, cell).changed) return false;
        bg.choice = Background::Solid{inspector::from_color32(c)};
        return true;
      }))
    tab.label = "Background color";
}

// Shows the file's name, a note when it cannot be found, and a button to choose another. Nothing
// here writes the background, so `img` stays valid throughout; the button only files a request.
void image_panel(Ui& ui, StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  const auto* img = tab.working.background.as<Background::Image>();
  if (!img) return;
  // A path that ends in a separator has no file name, so the whole path is shown instead.
  const std::string name = img->path.has_filename() ? img->path.filename().string() : img->path.string();
  inspector::setting_row_with_hint(ui, "Image", std::nullopt, [&](Ui& cell) {
    const auto s = cell.measure_text(name, ui_kit::font(0, 13));
    const Rect r = cell.allocate({s.x, 28});
    cell.text({r.min.x, r.center().y - s.y * 0.5f}, name, ui_kit::font(0, 13), p.text);
    return false;
  });
  // A saved project keeps the picture relative to its folder.
  std::filesystem::path file = img->path;
  // Only the local copy is joined to the project's folder; the stored path stays relative. Without
  // a folder the path is tried as it is.
  if (file.is_relative() && tab.state.folder) file = *tab.state.folder / file;
  std::error_code ec;
  // The overload with an error code does not throw: a file that cannot be looked up counts as
  // missing and shows the note.
  if (!std::filesystem::exists(file, ec)) inspector::note_text(ui, "The image is missing; choose another.");
  inspector::setting_row_with_hint(ui, "", std::nullopt, [&](Ui& cell) {
    if (ui_kit::button_ui(cell, ui_kit::KitButton("Choose image…").with_icon(segmented::icon_glyph(0xE256))).clicked)
      tab.requests.push_back(EditorEffect::choose_background());
    return false;
  });
}

void background_card(Ui& ui, StyleTab& tab, const gallery::WallpaperGallery* thumbs) {
  inspector::section_heading(ui, "Background");
  const std::uint8_t source = background_source(tab.working.background);
  // The control writes to this copy, so it can be compared with the stored source and simply
  // dropped when the background should not change yet.
  std::uint8_t picked = source;
  SegmentedControl control;
  control.fill = true;
  for (auto [v, l] : {std::pair<std::uint8_t, const char*>{0, "Gallery"}, {1, "Gradient"}, {2, "Color"}, {3, "Image"}})
    control = segmented::option_u8(std::move(control), v, l);
  if (segmented::show(ui, control, picked, "Background").changed && picked != source) {
    // Switching source replaces the background with a fixed starting choice rather than one used
    // earlier. For Color that is 30, 30, 30, the same as 0x1E1E1E, so the "Charcoal" swatch shows
    // as picked.
    switch (picked) {
      case 0: tab.working.background.choice = Background::Wallpaper{"stage"}; tab.label = "Background"; break;
      case 1: tab.working.background = gradient_of(gradient_presets()[0]); tab.label = "Background"; break;
      case 2: tab.working.background.choice = Background::Solid{Color::bytes(30, 30, 30)}; tab.label = "Background"; break;
      default:
        // The look changes once a picture has been chosen; until then the
        // control keeps showing the current source.
        tab.requests.push_back(EditorEffect::choose_background());
        return;
    }
  }
  ui.allocate({1, 6});
  // Asked again instead of using `source`, since the switch above may have changed the background;
  // the new source's panel is then drawn in this same frame.
  switch (background_source(tab.working.background)) {
    case 0: gallery_panel(ui, tab, thumbs); break;
    case 1: gradient_panel(ui, tab); break;
    case 2: colour_panel(ui, tab); break;
    default: image_panel(ui, tab); break;
  }
}

// Draws the four frame presets as small pictures, then sliders for the two values people adjust
// most directly, corners and shadow.
void around_screen(Ui& ui, StyleTab& tab) {
  const auto p = ui_kit::theme(ui);
  inspector::section_heading(ui, "Around your screen");
  const auto tiles = inspector::four_tiles(ui, 74);
  const auto current = current_preset(tab.working);
  // The four presets are a set of their own, apart from the background's
  // tiles drawn just before them.
  Ui presets = ui;
  presets.set_focus_group(ui.id("frame-presets"));
  const Rect all{tiles[0].min, tiles[3].max};
  ui.access({ui.widget_id("frame-preset-group", ""), ui_kit::Role::Group, "Around your screen", {}, false, false, false,
             false, all.expand(2)});
  for (std::size_t i = 0; i < 4; ++i) {
    const FramePreset& fp = kPresets[i];
    const Rect whole = tiles[i];
    const Rect box{whole.min, {whole.max.x, whole.min.y + 52}};
    const ui_kit::Response r = presets.interact(whole, ui.widget_id("frame-pick", std::to_string(i)), ui_kit::Sense::Click);
    const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
    ui.rect(box, 8, ui_kit::mix_color(p.sunken, p.surface, 0.6f * it.hover), 1, p.hairline);
    // Scales the preset's padding to the tile, with 4 pixels to spare: "Edge" gets 4 and "Roomy"
    // 0.14 * 70 + 4 = 13.8.
    const float inset = fp.padding * 70 + 4;
    const Rect screen{{box.min.x + 1 + inset, box.min.y + 1 + inset}, {box.max.x - 1 - inset, box.min.y + 51 - inset}};
    // The radius shrunk to the picture's scale and cut to whole pixels: 22 gives 7 and 28 gives 9.
    const float rad = std::trunc(std::clamp(fp.corner_radius * 0.35f, 0.0f, 255.0f));
    // The first preset has no shadow, so none is drawn for it. The others get an opacity of about
    // 105, 180 and 225 out of 255.
    if (i > 0) {
      const Rect sh{{screen.min.x - 1.5f, screen.min.y + 2 - 1.5f}, {screen.max.x + 1.5f, screen.max.y + 2 + 1.5f}};
      ui.fill_rect(sh, rad + 1, ui_kit::Color{0, 0, 0, std::uint8_t(std::clamp(fp.shadow * 300, 0.0f, 255.0f))});
    }
    ui.fill_rect(screen, rad, ui_kit::mix_color(p.text_muted, p.text, 0.25f));
    // The strip along the top has square ends, so it starts and stops half a radius in from the
    // screen's rounded corners.
    ui.fill_rect({{screen.min.x + rad / 2, screen.min.y}, {screen.max.x - rad / 2, screen.min.y + 3}}, 0, p.text);
    const bool on = current == i;
    if (on) ui.stroke_rect(box.expand(1.5f), 9, 2, p.text);
    const ui_kit::FontChoice f = on ? ui_kit::font(2, 12) : ui_kit::font(1, 12);
    const auto s = ui.measure_text(fp.name, f);
    ui.text({whole.center().x - s.x * 0.5f, whole.min.y + 64 - s.y * 0.5f}, fp.name, f,
            on ? p.text : ui_kit::mix_color(p.text_muted, p.text, it.hover));
    ui_kit::paint_focus_ring(ui, box, 8, it.focus, p);
    presets.access({r.id, ui_kit::Role::RadioButton, std::string(fp.description), {}, on, on, !r.enabled, r.has_focus, box});
    ui_kit::hover_tooltip(ui, r, fp.description);
    if (r.hovered) {
      Style preview = tab.working;
      // Preview and click must set the same three values, and those are the ones `current_preset`
      // compares; otherwise a clicked preset would not light up. The rest of the shadow keeps what
      // the person set.
      preview.padding = fp.padding, preview.corner_radius = fp.corner_radius, preview.shadow.intensity = fp.shadow;
      if (!preview.eq(tab.working)) tab.preview = std::move(preview);
    }
    if (r.clicked) {
      tab.working.padding = fp.padding, tab.working.corner_radius = fp.corner_radius;
      tab.working.shadow.intensity = fp.shadow;
      tab.label = "Frame";
    }
  }
  ui.allocate({1, 2});
  // Both rows edit `tab.working` in place, and their labels also name the change. The shadow is
  // stored as 0 to 1 and shown times 100.
  const SettingSpec corners = inspector::real_row("Corners", tab.working.corner_radius, 0, 64, 22, "px");
  const SettingSpec shadow = inspector::real_row("Shadow", tab.working.shadow.intensity, 0, 1, 0.6f, "%", 100);
  for (const SettingSpec* row : {&corners, &shadow})
    if (inspector::setting_row_with_hint(ui, row->label, std::nullopt, [&](Ui& cell) {
          return cells::setting_control_cell(*row, cell, ui_kit::available_width(cell));
        }))
      tab.label = row->label;
}

// Mind the units: `max` is in stored terms but `reset` is in percent. Padding passes 0.4 and 10,
// so its slider ends at 40 % and resets to 0.10.
SettingSpec percent(std::string label, float& v, float max, float reset, std::optional<std::string> hint = {}) {
  return inspector::real_row(std::move(label), v, 0, max, reset / 100, "%", 100, std::move(hint));
}
// Stored and shown values are the same here, so `max` and `reset` are both in `unit`.
SettingSpec plain(std::string label, float& v, float max, float reset, std::string unit) {
  return inspector::real_row(std::move(label), v, 0, max, reset, std::move(unit));
}

}  // namespace

// Turns a point on the pad into an origin, each axis from -1 (left or top) through 0 to 1 (right
// or bottom).
Pair32 inset_origin_at(ui_kit::Rect pad, ui_kit::Vec2 at) {
  const ui_kit::Vec2 c = pad.center();
  // The distance from the centre that counts as 1. Holding it to at least 1 pixel keeps the
  // division below sound on a pad no larger than its band.
  const float hx = std::max(1.0f, (pad.max.x - pad.min.x) / 2 - kOriginBand),
              hy = std::max(1.0f, (pad.max.y - pad.min.y) / 2 - kOriginBand);
  auto axis = [](float d, float half) {
    // A point halfway to that distance gives 0.5 and anything beyond gives 1. The result is
    // rounded to hundredths, and a value that is not finite becomes 0.
    const float v = std::clamp(d / half, -1.0f, 1.0f);
    return std::isfinite(v) ? std::round(v * 100) / 100 : 0.0f;
  };
  return {axis(at.x - c.x, hx), axis(at.y - c.y, hy)};
}

// Handles the pointer before painting, so the picture shows the new origin in the same frame.
// Returns true only when the origin really changed, not for each frame of a press.
bool inset_origin_pad(Ui& ui, Pair32& origin) {
  const auto p = ui_kit::theme(ui);
  const Rect r = ui.allocate({132, 76});
  const ui_kit::Response resp = ui.interact(r, ui.widget_id("inset-origin-pad", ""), ui_kit::Sense::ClickAndDrag);
  ui.access({resp.id, ui_kit::Role::Slider, "Inset origin", {}, false, false, !resp.enabled, resp.has_focus, r});
  const auto value = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  (void)ui_kit::hover_tooltip(
      ui, resp,
      fmt::format("Origin {:.2f}, {:.2f}: drag to place the recording in the band \u00b7 double-click for an even band",
                  value(origin[0]), value(origin[1])));
  bool changed = false;
  // Tested before the press, or the second click would put the origin under the pointer instead of
  // centring it. The double click is read from the host's input and not from this widget, hence
  // the hover test.
  if (resp.hovered && ui.host().input().double_click) {
    const Pair32 even{0, 0};
    if (!(origin == even)) origin = even, changed = true;
  } else if (resp.pressed || resp.dragged || resp.clicked) {
    const Pair32 next = inset_origin_at(r, ui.host().input().pointer);
    if (!(next == origin)) origin = next, changed = true;
  }
  // The band around the recording, deeper on the side away from the origin.
  ui.fill_rect(r, 6, ui_kit::mix_color(p.sunken, p.text_muted, 0.35f));
  ui.stroke_rect(r, 6, 1, p.surface_hover);
  // Limits the origin for drawing only; a stored value out of range is left as it is.
  auto shown = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
  // The inner box is smaller than the pad by one band on each side and moves by up to one band. At
  // origin (0, 1) it touches the bottom edge and leaves two bands at the top.
  const ui_kit::Vec2 c{r.center().x + shown(origin[0]) * kOriginBand, r.center().y + shown(origin[1]) * kOriginBand};
  const float hx = (r.max.x - r.min.x) / 2 - kOriginBand, hy = (r.max.y - r.min.y) / 2 - kOriginBand;
  const bool lit = resp.hovered || resp.dragged;
  ui.fill_rect({{c.x - hx, c.y - hy}, {c.x + hx, c.y + hy}}, 3, lit ? p.surface_hover : p.sunken);
  ui.stroke_rect({{c.x - hx, c.y - hy}, {c.x + hx, c.y + hy}}, 3, 1, lit ? p.text : p.text_secondary);
  return changed;
}

// One-click origins. "Title bar" is (0, 1): the recording moves down and the deep side of the band
// is at the top. "Left" is (-1, 0): the recording itself moves left.
bool inset_origin_presets(Ui& ui, Pair32& origin) {
  static constexpr std::pair<std::string_view, Pair32> kPresets[5] = {
      {"Even", {0, 0}}, {"Title bar", {0, 1}}, {"Footer", {0, -1}}, {"Left", {-1, 0}}, {"Right", {1, 0}}};
  bool changed = false;
  inspector::setting_row_with_hint(ui, "", std::nullopt, [&](Ui& cell) {
    cell.set_spacing({4, cell.spacing().y});
    for (const auto& [name, at] : kPresets) {
      cell.push_id(name);
      ui_kit::KitButton b{std::string(name)};
      b.size = ui_kit::ButtonSize::Small;
      b.kind = ui_kit::ButtonKind::Secondary;
      // Clicking the preset already in force changes nothing and so reports nothing.
      if (ui_kit::button_ui(cell, std::move(b).with_selected(origin == at)).clicked && !(origin == at))
        origin = at, changed = true;
    }
    return changed;
  });
  return changed;
}

namespace {

// The band's depth when its switch turns it on.
constexpr float kInsetSwitchedOnPx = 12;

// The setting groups come in two batches because the Inset section, which has a body of its own,
// is drawn between them. `device_cards_here` is true when `show` has not already drawn the device
// cards higher up.
void more_contents(Ui& ui, StyleTab& tab, bool device_cards_here) {
  Style& s = tab.working;
  std::vector<inspector::SettingGroup> first;
  // Blur is offered only over pictures, from the gallery or a file. For a gradient or solid colour
  // the row is hidden, but its stored value is kept.
  const auto source = background_source(s.background);
  if (source == 0 || source == 3)
    first.push_back({{percent("Amount", s.background_blur, 1, 0, "Blur the background (up to 5 % of the frame width)")},
                     "Background blur",
                     {},
                     false});
  first.push_back({{percent("Padding", s.padding, 0.4f, 10, "Space around the screen, as a share of the frame's shorter side"),
                    percent("Smoothing", s.corner_smoothing, 1, 60,
                            "0 % is a circular arc; 100 % a fully smoothed, squircle-like corner")},
                   "Edges",
                   {},
                   false});
  first.push_back({{plain("Distance", s.shadow.distance, 100, 25, "px"), plain("Angle", s.shadow.angle_deg, 360, 45, "°"),
                    plain("Blur", s.shadow.blur, 100, 20, "px"),
                    {"Directional",
                     "Cast from a point light: the far side reaches further and the shadow moves as the screen zooms",
                     SettingControl{SettingControl::Toggle{[&]() -> bool& { return s.shadow.directional; }}}}},
                   "Shadow",
                   {},
                   false});
  inspector::setting_groups(ui, tab, std::move(first));

  // The inset band around the recording. The header's switch turns the
  // band on (a band of the default depth) and off (no depth at all).
  bool inset_on = s.inset.size > 0;
  // The body runs inside this call and returns the label for what it changed, or nothing.
  auto label = inspector::inspector_section(
      ui, "Inset", false, [&]() -> bool& { return inset_on; }, [&](Ui& body) -> std::optional<std::string> {
        bool changed = false;
        SettingSpec size = plain("Size", s.inset.size, 40, 0, "px");
        // Shows the depth in whole pixels. `std::get` would throw if the row were built with any
        // other control than a float slider.
        std::get<SettingControl::Float32Slider>(size.control.kind).decimals = 0;
        // `changed` is joined with |= so that the row is always drawn; `changed || ...` would skip
        // it in the very frame in which an earlier row changed.
        changed |= inspector::setting_row_with_hint(body, "Size", std::string_view("A frosted band between the screen's edge and the recording"),
                                                    [&](Ui& cell) {
                                                      return cells::setting_control_cell(size, cell, ui_kit::available_width(cell));
                                                    });
        // Tint, opacity and origin mean nothing without a band, so they are left out. Written this
        // way round, the test also treats a value that is not a number as no band.
        if (!(s.inset.size > 0)) return changed ? std::optional<std::string>("Inset") : std::nullopt;
        // The colour control edits four floats, so the tint goes through this array and is copied
        // back only when a row reports a change.
        std::array<float, 4> tint{s.inset.color.r, s.inset.color.g, s.inset.color.b, s.inset.color.a};
        const SettingSpec rows[] = {
            {"Tint", std::nullopt, SettingControl{SettingControl::Colour{[&tint]() -> std::array<float, 4>& { return tint; }, true}}},
            percent("Opacity", s.inset.alpha, 1, 35)};
        if (inspector::spec_rows(body, rows)) {
          s.inset.color = Color{tint[0], tint[1], tint[2], tint[3]};
          changed = true;
        }
        // Setting rows are one control high and centre it: the pad takes
        // room above and below its row.
        body.allocate({1, (76 - ui_kit::kSettingRowHeight) / 2});
        changed |= inspector::setting_row_with_hint(
            body, "Origin",
            std::string_view("Where the recording sits inside the band: drag it, or pick a preset. The band is twice as deep on the far side."),
            [&](Ui& cell) { return inset_origin_pad(cell, s.inset.origin); });
        body.allocate({1, (76 - ui_kit::kSettingRowHeight) / 2});
        if (inset_origin_presets(body, s.inset.origin)) changed = true;
        if (changed) return std::string("Inset");
        return std::nullopt;
      });
  if (inset_on != (s.inset.size > 0)) s.inset.size = inset_on ? kInsetSwitchedOnPx : 0;
  // Assigned only when the section changed something, so that a label set by the groups above is
  // not wiped.
  if (label) tab.label = std::move(label);

  std::vector<inspector::SettingGroup> second;
  // The slider works on a signed whole number; the stored count is written
  // back within 1..16 once the rows are drawn.
  std::int32_t preview = std::int32_t(std::clamp<std::uint32_t>(s.motion_blur.preview_samples, 1, 16));
  // Remembers the starting value after limiting it. A stored count of 40 shows as 16 and stays 40
  // until the slider is moved, because opening the section must not count as an edit.
  const std::int32_t preview_was = preview;
  second.push_back({{{"Amount", "Shutter as a share of a 60 fps frame",
                      SettingControl{SettingControl::Float64Slider{[&]() -> double& { return s.motion_blur.amount; }, 100, 0,
                                                                   1, 0.5, "%", std::nullopt, 0}}},
                     {"Preview", "Samples per preview frame",
                      SettingControl{SettingControl::IntSlider{[&]() -> std::int32_t& { return preview; }, 1, 16, 6, "smp"}}}},
                    "Motion blur",
                    [&]() -> bool& { return s.motion_blur.enabled; },
                    false});
  // Must keep the order of the texts below and of the indices from `frame_rate_choice`. A stored
  // 25 shows as "30" and is replaced only when the person picks a rate.
  static const std::uint32_t kRates[4] = {24, 30, 50, 60};
  second.push_back({{{"Frame rate", "The rate you step and edit at; each export picks its own",
                      SettingControl{SettingControl::Choice{[&] { return frame_rate_choice(s.fps); },
                                                            {"24", "30", "50", "60"},
                                                            [&](std::size_t k) { s.fps = kRates[std::min<std::size_t>(k, 3)]; }}}}},
                    "Timeline",
                    {},
                    false});
  inspector::setting_groups(ui, tab, std::move(second));
  if (preview != preview_was) s.motion_blur.preview_samples = std::uint32_t(std::clamp(preview, 1, 16));
  if (device_cards_here) device_tab::cards(ui, tab, device_tab::recording_kind(tab.state.recording));
}

}  // namespace

// Lays out the tab's cards from top to bottom; call it once per frame with the tab whose style is
// being edited.
void show(Ui& ui, StyleTab& tab, Editor& e) {
  const std::string crop = cells::crop_text(tab.working.output.crop);
  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "Crop");
    inspector::setting_row_with_hint(c, "Showing", std::string_view("Show only part of the recording"), [&](Ui& cell) {
      const auto p = ui_kit::theme(cell);
      const auto s = cell.measure_text(crop, ui_kit::font(0, 13));
      const Rect r = cell.allocate({s.x, 28});
      cell.text({r.min.x, r.center().y - s.y * 0.5f}, crop, ui_kit::font(0, 13), p.text);
      // Read beside the row's name, as it shows.
      cell.access({0, ui_kit::Role::Label, crop, {}, false, false, false, false, r});
      return false;
    });
    // While the crop tool is open it has its own buttons.
    if (tab.state.crop_draft) return;
    // Returns false even after a reset, as the reset sets its own label and the "Crop…" button
    // only files a request.
    inspector::setting_row_with_hint(c, "", std::nullopt, [&](Ui& cell) {
      Rect01& out = tab.working.output.crop;
      // The reset button is left out entirely while the whole recording shows.
      if (!out.is_whole() && ui_kit::button_ui(cell, ui_kit::KitButton("Reset crop")
                                                        .with_icon(segmented::icon_glyph(0xE038))
                                                        .with_size(ui_kit::ButtonSize::Small))
                                 .clicked) {
        out = Rect01{};
        tab.label = "Crop";
      }
      if (ui_kit::button_ui(cell, ui_kit::KitButton("Crop\u2026")
                                      .with_icon(segmented::icon_glyph(0xE1D4))
                                      .with_size(ui_kit::ButtonSize::Small)
                                      .with_tooltip(ui_kit::words::in_desktop_words_owned("Crop on the preview (\u21e7C)")))
              .clicked)
        tab.requests.push_back(EditorEffect::run(EditorCommand::menu(MenuCommand::CropMode)));
      return false;
    });
  });
  // This copy shares ownership, so the thumbnails stay alive while the cards are drawn. It stays
  // null without a project.
  std::shared_ptr<gallery::WallpaperGallery> thumbs;
  if (e.project) {
    // The gallery is made the first time the tab is drawn for a project and kept with it, so its
    // thumbnails are not gathered anew each frame.
    auto& held = inspector::state_of(ui.host(), *e.project).gallery;
    if (!held) held = std::make_shared<gallery::WallpaperGallery>();
    thumbs = held;
    // Runs before the background card, so thumbnails that have just arrived can be drawn in this
    // frame.
    gallery::poll_thumbnails(*thumbs, ui.host(), e.wake);
  }
  inspector::card(ui, [&](Ui& c) { background_card(c, tab, thumbs.get()); });
  inspector::card(ui, [&](Ui& c) { around_screen(c, tab); });
  const auto detected = device_tab::recording_kind(tab.state.recording);
  // Decided once, before the device cards run. They may change the device and with it the answer;
  // asking again below could draw them twice in one frame, or not at all.
  const bool up_front = device_tab::cards_up_front(tab.working.device, detected);
  if (up_front) inspector::card(ui, [&](Ui& c) { device_tab::cards(c, tab, detected); });
  inspector::more_settings(ui, tab, InspectorTab::Frame, 5, [&](Ui& c) { more_contents(c, tab, !up_front); });
}

}  // namespace palvoro::frame_tab
