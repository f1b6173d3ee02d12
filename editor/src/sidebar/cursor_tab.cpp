/*
 * Offers the pointer settings as cards and rows, and draws a pad for trying the pointer out. show
 * edits the working style in place: offered fixes come first, then the cards, then the finer
 * groups that setting_groups describes as rows bound directly to the settings. The tiles are
 * miniature scenes laid out for a width of 84 and scaled from there. try_pad keeps its trail and
 * clicks in the host between frames, drops the expired ones, then hands one PadFrame to the layers
 * it paints from bottom to top.
 */
#include "editor/src/sidebar/cursor_tab.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/style/gallery.h"
#include "editor/src/cells/pointer_cells.h"
#include "editor/src/sidebar/pointer_cards.h"
#include "editor/src/sidebar/pointer_controls.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::cursor_tab {

using inspector::SettingGroup;
using inspector::StyleTab;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

// The getter refers to the caller's variable, not to a copy, so `v` has to outlive the returned
// spec. The range and the reset value are in the stored unit; `scale` concerns the number shown.
SettingSpec slider(std::string label, double& v, double min, double max, double reset, std::string unit,
                   unsigned decimals = 0, double scale = 1, std::optional<std::string> hint = std::nullopt) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Float64Slider{[&v]() -> double& { return v; }, scale, min, max, reset,
                                                       std::move(unit), std::nullopt, decimals}}};
}
SettingSpec percent(std::string label, double& v, double min, double max, double reset,
                    std::optional<std::string> hint = std::nullopt) {
  // Stored as a share and shown times 100, so a reset of 0.9 reads as 90 % and a maximum of 2.5 as
  // 250 %.
  return slider(std::move(label), v, min, max, reset, "%", 0, 100, std::move(hint));
}
SettingSpec toggle(std::string label, bool& v, std::optional<std::string> hint = std::nullopt) {
  return {std::move(label), std::move(hint), SettingControl{SettingControl::Toggle{[&v]() -> bool& { return v; }}}};
}
SettingSpec optional_number(std::string label, std::optional<double>& v, double start, double min, double max,
                            std::string hint) {
  // The value is bound as an optional, so "off" is stored as no value rather than as zero. The
  // unit is fixed to milliseconds.
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::OptionalNumber{[&v]() -> std::optional<double>& { return v; }, start, min,
                                                        max, "ms"}}};
}
template <class E>
SettingSpec choice(std::string label, E& v, std::vector<std::string> labels, std::string hint) {
  // Taken before the labels are moved away below. The list must not be empty, or this would wrap
  // to a huge index. The labels also have to follow the enum's order from zero without gaps,
  // because the index is cast straight to E and back.
  const std::size_t last = labels.size() - 1;
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Choice{[&v] { return static_cast<std::size_t>(v); }, std::move(labels),
                                                [&v, last](std::size_t i) { v = static_cast<E>(std::min(i, last)); }}}};
}

// Decides which themes get the trail rows. pad_trail tests for the same two themes on its own, so
// a new trailing theme needs both places.
bool has_trail(CursorTheme t) { return t == CursorTheme::Comet || t == CursorTheme::Laser; }

}  // namespace

// The specs hold references to `c` and `keys`, so both must outlive the returned groups. Which
// rows exist depends on the current values, so the list has to be built anew after a change. show
// finds Animation and Drawing by their titles, which must stay as they are spelled here.
std::vector<SettingGroup> setting_groups(CursorSettings& c, std::int32_t& keys) {
  std::vector<SettingGroup> groups;
  {
    std::vector<SettingSpec> rows;
    rows.push_back(choice("Mode", c.rotation_mode, {"Velocity", "Directional"},
                          "Velocity tilts with horizontal speed; directional turns the tip toward travel"));
    // Angle limit and sensitivity are offered for the speed-driven mode alone; the resting angle
    // below is there in both.
    if (c.rotation_mode == RotationMode::Velocity) {
      rows.push_back(slider("Max tilt", c.max_tilt_deg, 0, 45, 20, "°"));
      rows.push_back(slider("Sensitivity", c.tilt_per_speed, 2, 40, 12, "", 0, 1,
                            "How much horizontal speed tilts the cursor"));
    }
    rows.push_back(slider("Resting angle", c.base_rotation_deg, -30, 30, 0, "°", 0, 1,
                          "The cursor's angle when it isn't moving"));
    // The third entry binds the group's own switch. Groups that pass {} there have none.
    groups.push_back({std::move(rows), "Tilt", [&c]() -> bool& { return c.tilt; }, false});
  }
  {
    std::vector<SettingSpec> rows;
    // Ripple has a length of its own, ripple_ms, apart from the click_effect_ms the other styles
    // share, so switching styles loses neither value.
    if (c.click_style == ClickStyle::Ripple) {
      rows.push_back(slider("Length", c.ripple_ms, 200, 2000, 900, "ms"));
      rows.push_back(percent("Pull", c.ripple_amplitude, 0, 2.5, 1.0, "How strongly the ripple bends the screen"));
      rows.push_back(percent("Spread", c.ripple_size, 0.4, 2.5, 1.0, "How far the ripple travels"));
    } else {
      rows.push_back(slider("Length", c.click_effect_ms, 100, 1500, 450, "ms"));
    }
    rows.push_back(percent("Press", c.pressed_scale, 0.6, 1.0, 0.9, "Cursor size while the button is held"));
    groups.push_back({std::move(rows), "Click details", {}, false});
  }
  {
    std::vector<SettingSpec> rows;
    rows.push_back(toggle("While typing", c.hide_while_typing));
    // The slider edits a 32-bit integer, so the count is copied into `keys` within 1 to 10: a
    // stored 0 shows as 1, a stored 25 as 10. Nothing flows back from here; show stores the number
    // after the rows have run.
    keys = static_cast<std::int32_t>(std::clamp<std::size_t>(c.hide_after_keystrokes, 1, 10));
    if (c.hide_while_typing)
      rows.push_back({"After", std::nullopt,
                      SettingControl{SettingControl::IntSliderInPlace{[&keys]() -> std::int32_t& { return keys; }, 1,
                                                                      10, 3, "keys"}}});
    rows.push_back(optional_number("When idle", c.hide_when_idle_ms, 3000, 500, 10000,
                                   "Fade the cursor out when the pointer rests this long"));
    rows.push_back(optional_number("Loop", c.loop_before_end_ms, 1000, 200, 5000,
                                   "Glide back to the first position before the end, so the video loops"));
    rows.push_back(optional_number("Stop before end", c.stop_before_end_ms, 1000, 200, 5000,
                                   "Hold the cursor still for the last moments of the video"));
    groups.push_back({std::move(rows), "Hide", {}, false});
  }
  groups.push_back({{percent("Opacity", c.shadow_opacity, 0, 1, 0.3), slider("Offset", c.shadow_offset_pt, 0, 6, 1.5, "pt", 1),
                     slider("Blur", c.shadow_blur_pt, 0, 10, 3, "pt", 1)},
                    "Shadow",
                    [&c]() -> bool& { return c.shadow; },
                    false});
  {
    // An alias into `c`, so the rows bound through it stay valid after this block ends.
    CursorAnimation& a = c.animation;
    std::vector<SettingSpec> rows;
    rows.push_back(percent("Intensity", a.intensity, 0, 1, 1.0, "How much the cursor moves and glows; 0 % keeps it still"));
    rows.push_back(toggle("Calm", a.calm,
                          "Keep the colours and clicks but drop the motion: no trail, breathing or morphing"));
    // From here on rows appear for the themes that use them. Values of the other themes stay
    // stored while their rows are absent.
    if (has_trail(c.theme)) {
      rows.push_back(slider("Trail length", a.trail_ms, 40, 400, 160, "ms"));
      rows.push_back(percent("Trail width", a.trail_width, 0.4, 2.0, 1.0));
    }
    if (c.theme == CursorTheme::Spotlight) {
      rows.push_back(slider("Spotlight size", a.spotlight_radius, 50, 300, 120, "pt"));
      rows.push_back(percent("Dim", a.spotlight_dim, 0, 0.8, 0.45, "How much the rest of the screen darkens"));
    }
    if (c.theme == CursorTheme::Loupe) {
      rows.push_back(slider("Magnify", a.loupe_zoom, 1.25, 4, 2, "×", 2, 1,
                            "How much larger the lens shows what is under the pointer"));
      rows.push_back(percent("Lens size", a.loupe_size, 1.0, 3.5, 1.85, "The lens's radius, as a share of the pointer's size"));
    }
    if (c.theme == CursorTheme::Glass)
      rows.push_back(percent("Frost", a.glass_frost, 0, 2.0, 1.0, "How much the glass blurs what is behind it"));
    rows.push_back(toggle("Morph shapes", a.morph, "Arrow, hand and I-beam blend into each other instead of swapping"));
    if (c.theme == CursorTheme::Dot) rows.push_back(toggle("Breathing", a.idle, "The Halo breathes gently while the pointer rests"));
    rows.push_back(toggle("Fade in and out", a.appear, "The cursor scales a little as it appears and hides"));
    rows.push_back(toggle("Click flash", a.flash, "The cursor glows in the click colour for a moment"));
    groups.push_back({std::move(rows), "Animation", {}, false});
  }
  groups.push_back({{choice("Vector set", c.vector_cursors, {"Never", "Low-res", "Always"},
                            "Draw our own crisp vector cursors instead of the captured ones: never, when the captured "
                            "one is too low-res for the zoom, or always")},
                    "Drawing",
                    {},
                    false});
  return groups;
}

// The first tile carries no style and stands for the effect being off, which is why the style is
// optional.
const std::array<ClickTile, 8>& click_tiles() {
  static const std::array<ClickTile, 8> kTiles{{
      {std::nullopt, "None", "No effect; the pointer still presses in a little"},
      {ClickStyle::Ring, "Ring", "A thin ring eases out from the tip"},
      {ClickStyle::Circle, "Circle", "A soft disc pops and fades"},
      {ClickStyle::Ripple, "Ripple", "A wave runs outward across the screen"},
      {ClickStyle::Burst, "Burst", "Eight short rays spark out"},
      {ClickStyle::Focus, "Focus", "A rounded outline draws around the button you clicked"},
      {ClickStyle::Label, "Label", "A small tag names the click"},
      {ClickStyle::Mark, "Mark", "A dot stays on the spot after the pointer moves on"},
  }};
  return kTiles;
}

bool click_tile_on(const CursorSettings& c, const ClickTile& t) {
  // The None tile looks at the switch alone, because a style stays stored while the effect is off.
  if (!t.style) return !c.click_effect;
  return c.click_effect && c.click_style == *t.style;
}

// Picking None leaves click_style as it was. After Ripple and then None the effect is off, yet
// setting_groups still builds the ripple rows.
void pick_click_tile(CursorSettings& c, const ClickTile& t) {
  c.click_effect = t.style.has_value();
  if (t.style) c.click_style = *t.style;
}

// A theme need not be listed to have settings: setting_groups has a Frost row for Glass, which
// none of these rows shows.
const std::array<StyleRow, 3>& style_rows() {
  using T = CursorTheme;
  static const std::array<StyleRow, 3> kRows{{
      {"Everyday", {T::Signature, T::Classic, T::Line, T::Print}},
      {"Presenting", {T::Dot, T::Spotlight, T::Loupe, T::Laser}},
      {"Playful", {T::Play, T::Comet, T::Sketch, T::Pixel}},
  }};
  return kRows;
}

namespace {

constexpr ui_kit::Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

// The tile's miniature scene: a bar and a blue button over a warm ground.
// Answers the scene's rectangle, above the 18 px name strip.
Rect scene(Ui& ui, Rect t, float u) {
  // `u` scales the drawing, but the name strip keeps its 18 pixels at any tile width because its
  // text doesn't scale either.
  const Rect s{t.min, {t.max.x, t.max.y - 18}};
  ui.fill_rect(s, 6, rgb(0xF1, 0xEF, 0xEB));
  // Just the bar is painted here. click_effect_tile and style_tile each add their button where
  // their own layout needs it.
  ui.fill_rect({{s.min.x + 7 * u, s.min.y + 9 * u}, {s.min.x + 51 * u, s.min.y + 14 * u}}, 2.5f * u, rgb(0xD9, 0xD5, 0xCF));
  return s;
}

void tile_name(Ui& ui, Rect t, std::string_view name, bool on, float hover) {
  const auto p = ui_kit::theme(ui);
  const ui_kit::FontChoice f = on ? ui_kit::font(2, 12) : ui_kit::font(1, 12);
  const auto sz = ui.measure_text(name, f);
  // A chosen tile has its name in full text colour; on the others `hover` blends from muted (0) to
  // full (1).
  ui.text({t.center().x - sz.x * 0.5f, t.max.y - 8 - sz.y * 0.5f}, name, f,
          on ? p.text : ui_kit::mix_color(p.text_muted, p.text, hover));
}

void arrow(Ui& ui, ui_kit::Vec2 tip, float u) {
  const float k = 0.85f * u;
  // The tip is repeated at the end so that the outline closes.
  std::vector<ui_kit::Vec2> pts{tip, {tip.x + 3 * k, tip.y + 13 * k}, {tip.x + 6.2f * k, tip.y + 8.4f * k},
                                {tip.x + 11.6f * k, tip.y + 7.6f * k}, tip};
  // Filled by a fan of strokes from the tip, then outlined.
  for (float f = 0; f <= 1.0f; f += 0.125f) {
    const ui_kit::Vec2 a = pts[1], b = pts[2], m{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    const ui_kit::Vec2 d = pts[3], n{b.x + (d.x - b.x) * f, b.y + (d.y - b.y) * f};
    ui.line(tip, m, 1.5f * u, rgb(0x1E, 0x1E, 0x1E));
    ui.line(tip, n, 1.5f * u, rgb(0x1E, 0x1E, 0x1E));
  }
  // Hands the points away, so it has to follow the loop that reads them; it also covers the outer
  // ends of the fan's strokes.
  ui.polyline(std::move(pts), 1.2f * u, rgb(0xF7, 0xF5, 0xF2));
}

}  // namespace

// One click effect tile: the button just clicked, the effect frozen.
void click_effect_tile(Ui& ui, Rect t, const ClickTile& tile, ui_kit::Color k, bool on, float h) {
  // Hovering enlarges the effect by up to 12 %: at h = 1 a radius of 16 becomes 17.92, before `u`.
  const float u = t.width() / 84, g = 1 + 0.12f * h;
  const Rect s = scene(ui, t, u);
  const ui_kit::Vec2 c{s.min.x + 42 * u, s.min.y + 33 * u};
  ui.fill_rect({{c.x - 14 * u, c.y - 6 * u}, {c.x + 14 * u, c.y + 6 * u}}, 3.5f * u, rgb(0x2F, 0x6F, 0xEB));
  ui_kit::Vec2 tip{c.x + 2 * u, c.y + 1 * u};
  // The None tile skips the switch, leaving the button and the pointer.
  if (tile.style) switch (*tile.style) {
      case ClickStyle::Circle:
        ui.circle(c, 16 * u * g, k.scaled(0.3f));
        ui.circle(c, 16 * u * g, {}, 1.2f * u, k.scaled(0.6f));
        break;
      case ClickStyle::Ripple:
        for (int i = 0; i < 3; ++i) {
          // Three rings with radii 12, 19 and 26, thinner (3, 2.4, 1.8) and fainter (0.95, 0.7,
          // 0.45) the farther out they are.
          ui.circle(c, (12 + 7 * float(i)) * u * g, {}, (3 - 0.6f * float(i)) * u, ui_kit::Color{255, 255, 255, 255}.scaled(0.95f - 0.25f * float(i)));
        }
        break;
      case ClickStyle::Ring: ui.circle(c, 16 * u * g, {}, 1.6f * u, k); break;
      case ClickStyle::Burst:
        for (int r = 0; r < 8; ++r) {
          // Starting at 22.5 degrees in steps of 45 keeps the eight rays off the horizontal and
          // vertical axes.
          const float a = (22.5f + 45.0f * float(r)) * 3.14159265f / 180;
          const ui_kit::Vec2 d{std::cos(a), std::sin(a)};
          ui.line({c.x + d.x * 10 * u * g, c.y + d.y * 10 * u * g}, {c.x + d.x * 16 * u * g, c.y + d.y * 16 * u * g},
                  1.8f * u, k);
        }
        break;
      case ClickStyle::Focus: {
        const float grow = 4 * u * g;
        const Rect f{{c.x - 14 * u - grow, c.y - 6 * u - grow}, {c.x + 14 * u + grow, c.y + 6 * u + grow}};
        ui.fill_rect(f, 5 * u, k.scaled(0.08f));
        ui.stroke_rect(f, 5 * u, 1.6f * u, k);
        break;
      }
      case ClickStyle::Label: {
        const Rect tag{{c.x - 2 * u, c.y - 25 * u}, {c.x + 38 * u, c.y - 12 * u}};
        ui.fill_rect(tag, 4 * u, ui_kit::Color{28, 28, 28, 240});
        const ui_kit::FontChoice f = ui_kit::font(2, 7);
        const auto sz = ui.measure_text("CLICK", f);
        ui.text({tag.min.x + 4 * u, tag.center().y - sz.y * 0.5f}, "CLICK", f, k);
        ui.text({tag.min.x + 22 * u, tag.center().y - sz.y * 0.5f}, "Invite", f, rgb(0xF7, 0xF5, 0xF2));
        break;
      }
      case ClickStyle::Mark:
        ui.circle(c, 3.6f * u * g, k);
        ui.circle(c, 3.6f * u * g, {}, 1.1f * u, rgb(0xF7, 0xF5, 0xF2));
        // Moves the pointer off the button, since the dot staying behind is what this tile has to
        // show.
        tip = {s.min.x + 64 * u, s.min.y + 14 * u};
        break;
    }
  // Painted after the effect so that the pointer lies on top of it.
  arrow(ui, tip, u);
  ui.stroke_rect(t, 6, 1, ui_kit::theme(ui).hairline);
  inspector::paint_tile_ring(ui, t, on, h);
  tile_name(ui, t, tile.name, on, h);
}

// One pointer style tile: a small window with the pointer over it.
void style_tile(Ui& ui, Rect t, CursorTheme theme, bool on, float h) {
  const float u = t.width() / 84;
  const Rect s = scene(ui, t, u);
  ui.fill_rect({{s.min.x + 7 * u, s.min.y + 19 * u}, {s.min.x + 55 * u, s.min.y + 24 * u}}, 2.5f * u, rgb(0xE2, 0xDE, 0xD8));
  ui.fill_rect({{s.min.x + 7 * u, s.min.y + 33 * u}, {s.min.x + 31 * u, s.min.y + 44 * u}}, 3 * u, rgb(0x2F, 0x6F, 0xEB));
  // The pointer lifts by 1.5 at full hover; that is the tile's hover movement besides the ring and
  // the name.
  arrow(ui, {s.min.x + 44 * u, s.min.y + 18 * u - 1.5f * h}, u);
  inspector::paint_tile_ring(ui, t, on, h);
  tile_name(ui, t, cursor_gallery::display_name(theme), on, h);
}

void saved_looks_row(Ui& ui, StyleTab& tab) {
  inspector::setting_row_with_hint(ui, "Saved looks", std::string_view("Looks you saved, for every project. Right-click one to delete it."),
                                   [](Ui&) { return false; });
  editor::CursorLooks& store = cursor_looks::library();
  // The span below points into this list, so the local has to stay alive until the row is done. It
  // may be null, in which case the row gets an empty span.
  const editor::CursorLooks::List list = store.list();
  const std::span<const editor::SavedLook> looks = list ? std::span(*list) : std::span<const editor::SavedLook>{};
  const cursor_looks::ChipRowResult r = cursor_looks::chip_row(ui, looks, tab.working.cursor, store);
  if (r.applied) tab.label = "Cursor colours";
  // The index is checked against the list that was drawn before it is used to erase.
  if (r.remove && *r.remove < looks.size()) {
    // The listed looks are read-only here, so removal copies them, drops one entry and saves the
    // whole remainder.
    std::vector<editor::SavedLook> rest(looks.begin(), looks.end());
    rest.erase(rest.begin() + std::ptrdiff_t(*r.remove));
    (void)store.save_all(std::move(rest));
  }
}

void show(Ui& ui, StyleTab& tab, Editor&) {
  CursorSettings& pointer = tab.working.cursor;
  // A pointer that will be hard to see in this video comes first, with its fix.
  const auto captured = captured_cursors(ui, tab.state.recording);
  // The fix is applied to the working pointer straight away, so the contrast check and the cards
  // below already see the changed settings.
  if (auto offer = visibility_offer(tab.working, captured, deepest_zoom(tab.state.project.zooms));
      offer && fix_card(ui, *offer))
    tab.label = std::string(apply_fix(pointer, offer->fix));
  if (auto offer = contrast_offer(pointer); offer && fix_card(ui, *offer))
    tab.label = std::string(apply_fix(pointer, offer->fix));
  inspector::card(ui, [&](Ui& c) {
    style_card(c, tab);
  });
  // Click effects need a pointer on screen, so their card goes when the pointer is hidden. The
  // keys card doesn't depend on it.
  if (pointer.visible) inspector::card(ui, [&](Ui& c) { clicks_card(c, tab); });
  inspector::card(ui, [&](Ui& c) { keys_card(c, tab); });
  inspector::more_settings(ui, tab, InspectorTab::Pointer, 10, [&](Ui& c) {
    CursorSettings& cur = tab.working.cursor;
    // A placeholder that setting_groups overwrites. It is declared before the groups because the
    // keystroke slider holds a reference to it.
    std::int32_t keys = 3;
    std::vector<SettingGroup> groups = setting_groups(cur, keys);
    if (auto colours = colours_section(c, tab)) tab.label = std::move(colours);
    // Animation, then how the pointer moves, then the finer groups.
    const auto animation = std::find_if(groups.begin(), groups.end(), [](const SettingGroup& g) { return g.title == "Animation"; });
    if (animation != groups.end()) {
      std::vector<SettingGroup> first;
      // The group is moved out before its emptied slot is erased; the other way round the iterator
      // would no longer be valid.
      first.push_back(std::move(*animation));
      groups.erase(animation);
      inspector::setting_groups(c, tab, std::move(first));
    }
    if (auto moved = movement_section(c, cur)) tab.label = std::move(moved);
    // How the pointer is drawn comes last, after the sounds and the keys.
    std::vector<SettingGroup> last;
    // Searched afresh, since erasing the animation group may have invalidated earlier iterators.
    const auto drawing = std::find_if(groups.begin(), groups.end(), [](const SettingGroup& g) { return g.title == "Drawing"; });
    if (drawing != groups.end()) {
      last.push_back(std::move(*drawing));
      groups.erase(drawing);
    }
    // What is left at this point is Tilt, Click details, Hide and Shadow, in that order.
    inspector::setting_groups(c, tab, std::move(groups));
    if (auto sounds = click_sounds_section(c, tab.working.audio.clicks)) tab.label = std::move(sounds);
    if (auto keys_label = keys_more_section(c, tab.working.overlays.shortcuts, tab.state.recording.keys))
      tab.label = std::move(keys_label);
    inspector::setting_groups(c, tab, std::move(last));
    const auto kept = static_cast<std::size_t>(keys);
    // Compared with the clamped value so that merely showing the slider changes nothing. A stored
    // 25 shows as 10 and stays 25 until the slider is moved. It has to run after the groups, which
    // are what may alter `keys`.
    if (cur.hide_while_typing && kept != std::clamp<std::size_t>(cur.hide_after_keystrokes, 1, 10))
      cur.hide_after_keystrokes = kept;
  });
}

}  // namespace palvoro::cursor_tab

namespace palvoro::cursor_tab {

namespace {

constexpr float kPadHeight = 92;
// Measured from the pad's corner. The same rectangle places the drawn button, marks clicks as on
// the button and picks the hand shape, so the three can't drift apart.
constexpr Rect kPadButton{{14, 16}, {90, 40}};

// NaN and the infinities become 0; clamping alone would let a NaN through into the drawing.
float clamp01(double v) { return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.0f; }
double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The glow factor and the motion factor of the animation.
float glow_of(const CursorSettings& c) { return clamp01(c.animation.intensity); }
// Calm takes the motion away and leaves the glow. With an intensity of 0.5 both are 0.5, and with
// Calm on they are 0.5 and 0.
float motion_of(const CursorSettings& c) { return c.animation.calm ? 0.0f : glow_of(c); }

bool inside(const Rect& r, ui_kit::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// Each channel ends up within 0 to 1, and one that isn't finite becomes 0.
cursor_shapes::Rgb rgb_of(const Color& c) {
  auto f = [](float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; };
  return {f(c.r), f(c.g), f(c.b)};
}

}  // namespace

// The default of 48 gives 0.6 * 48 / 32 = 0.9. The limits keep the pointer usable on the small
// pad: 20 would give 0.375 and becomes 0.5, while 96 sits right at 1.8.
float pad_scale(double size) { return std::clamp(0.6f * float(finite_or(size, 48)) / 32.0f, 0.5f, 1.8f); }

double click_life(const CursorSettings& c) {
  const double base = std::max(finite_or(c.click_effect_ms, 450), 1.0) / 1000;
  switch (c.click_style) {
    case ClickStyle::Circle: return 0.85 * base;
    case ClickStyle::Ripple: return std::max(finite_or(c.ripple_ms, 900), 1.0) / 1000;
    case ClickStyle::Ring:
    case ClickStyle::Burst: return base;
    case ClickStyle::Focus: return 2.2 * base;
    case ClickStyle::Label: return 2.9 * base;
    case ClickStyle::Mark: return 3.3 * base;
  }
  return base;
}

double trail_life(const CursorSettings& c) {
  // Intensity shortens the trail: 160 ms at full motion is 0.16 s, at half 0.08 s. With Calm on
  // the product is 0 and the floor of 0.05 s applies.
  return std::max(finite_or(c.animation.trail_ms, 160) / 1000 * double(motion_of(c)), 0.05);
}

cursor_shapes::Shape pad_shape(ui_kit::Vec2 at, float width) {
  if (inside(kPadButton, at)) return cursor_shapes::Shape::PointingHand;
  // Covers the two text lines try_pad draws at 54 to 60 and 66 to 72, including the gap between
  // them. Those positions are written out again there, so both have to move together.
  if (at.y >= 54 && at.y <= 76 && at.x >= 14 && at.x <= 14 + 0.55f * width) return cursor_shapes::Shape::IBeam;
  return cursor_shapes::Shape::Arrow;
}

// Ages are judged by the present settings, so shortening an effect also removes older entries that
// were added under the longer one.
void age_pad(PadState& pad, const CursorSettings& c, double now) {
  const double trail = trail_life(c), life = click_life(c);
  std::erase_if(pad.trail, [&](const PadPoint& p) { return now - p.time > trail; });
  std::erase_if(pad.clicks, [&](const PadClick& k) { return now - k.time > life; });
}

PadSprite pad_sprite(Ui& ui, CursorTheme theme, cursor_shapes::Shape shape, const CursorColors& colours) {
  // This window draws at one pixel a point.
  constexpr double kPixelsPerPoint = 1;
  const ui_kit::Color fill = inspector::to_color32(colours.fill), rim = inspector::to_color32(colours.rim),
                      accent = inspector::to_color32(colours.accent);
  const int pixel_size = int(std::lround(100 * 2 * kPixelsPerPoint));
  // The cache key has to name everything that alters the sprite: three colours with their alpha,
  // theme, shape and pixel size. An input left out would bring back a picture drawn for another
  // look.
  std::string key = "cursor-pad-sprite";
  for (const ui_kit::Color& k : {fill, rim, accent})
    for (std::uint8_t b : {k.r, k.g, k.b, k.a}) key += "-" + std::to_string(b);
  key += "-" + std::to_string(int(theme)) + "-" + std::to_string(int(shape)) + "-" + std::to_string(pixel_size);
  const ui_kit::Id id = ui.id(key);
  if (const PadSprite* kept = ui.host().get<PadSprite>(id)) return *kept;
  // Drawn at 2, above the largest scale the pad uses: pad_scale stops at 1.8 and breathing adds at
  // most 6 %, which makes 1.908.
  const double scale = 2 * kPixelsPerPoint;
  const cursor_shapes::Sprite s =
      cursor_shapes::draw_sprite(theme, shape, scale, rgb_of(colours.fill), rgb_of(colours.rim), rgb_of(colours.accent));
  PadSprite out;
  // The picture's name carries the same key, so sprites of different looks don't share one name.
  out.picture = ui_kit::set_picture(ui.host(), "cursor-pad:" + key, int(s.width), int(s.height), s.rgba);
  // A sprite unit is a point of a 32-point pointer.
  out.size = {float(s.size.x), float(s.size.y)};
  out.hotspot = {float(s.hotspot.x), float(s.hotspot.y)};
  ui.host().put(id, out);
  return out;
}

namespace {

// What the pad's layers read: the painter clipped to the pad, where it sits,
// the pointer, the colours shown and the pointer's scale.
struct PadFrame {
  // Several members are references to locals of try_pad, so a frame is good for one call and must
  // not be kept.
  Ui& p;
  const ui_kit::Palette& pal;
  const CursorSettings& c;
  ui_kit::Vec2 o;  // the pad's corner
  float w;
  double now;
  ui_kit::Vec2 here;  // the pointer
  // try_pad fills the struct by position. These four share one type, so reordering them here
  // without changing it there would swap colours and still compile.
  ui_kit::Color accent, click, fill, rim;
  float glow, motion, k;
  // Turns pad coordinates, in which trail and clicks are stored, into window coordinates.
  ui_kit::Vec2 at(float x, float y) const { return {o.x + x, o.y + y}; }
};

// The style's extras under the pointer.
void style_extras(const PadFrame& f) {
  Ui& p = f.p;
  const CursorSettings& c = f.c;
  const ui_kit::Vec2 here = f.here;
  const float k = f.k, w = f.w;
  const auto& a = c.animation;
  if (c.theme == CursorTheme::Spotlight) {
    // With a scale of 0.9 and a radius of 120 this is 37.8; the 0.35 brings the spotlight down to
    // the pad's size.
    const float radius = k * float(finite_or(a.spotlight_radius, 120)) * 0.35f;
    const float dim = std::clamp(float(finite_or(a.spotlight_dim, 0.45)) * f.glow * 255, 0.0f, 255.0f);
    for (int i = 0; i < 12; ++i) {
      // Twelve rings form the soft edge, from clear at the radius to 11/12 of the dimming at about
      // 1.5 times the radius. They are spaced 0.046 of the radius apart and 0.05 thick, so they
      // overlap slightly and leave no gaps.
      const float alpha = float(i) / 12 * dim / 255;
      p.circle(here, (1 + 0.55f * float(i) / 12) * radius, {}, 0.05f * radius, ui_kit::Color{0, 0, 0, 255}.scaled(alpha));
    }
    // One very thick ring darkens the rest. A stroke of twice the pad's width centred at 1.55
    // radius + w begins at 1.55 radius, where the soft edge ends, and runs past the pad, whose
    // clip cuts it off.
    p.circle(here, 1.55f * radius + w, {}, 2 * w, ui_kit::Color{0, 0, 0, 255}.scaled(dim / 255));
  } else if (c.theme == CursorTheme::Loupe) {
    // Taken from the size itself and not from the limited pad scale: 48 * 1.85 * 0.6 * 0.5 =
    // 26.64. The lens is a plain disc in the panel's colour over what the pad drew before.
    const float lens = float(finite_or(c.size, 48) * finite_or(a.loupe_size, 1.85) * 0.6 * 0.5);
    p.circle(here, lens, f.pal.panel_bg);
    p.circle(here, lens + 1.2f, {}, 0.8f, f.fill.scaled(0.55f));
    p.circle(here, lens, {}, 2, f.rim);
  } else if (c.theme == CursorTheme::Laser) {
    static constexpr float kRadii[] = {1.6f, 1.45f, 1.3f, 1.15f, 1.0f, 0.85f, 0.7f, 0.55f};
    // Eight faint discs laid from large to small add up toward the middle, which gives a glow
    // without a gradient.
    for (int i = 0; i < 8; ++i) p.circle(here, 7 * k * kRadii[i], f.accent.scaled(0.05f + 0.005f * float(i)));
  }
}

// The trail, tapering and fading toward its old end.
void pad_trail(const PadFrame& f, const PadState& state) {
  const CursorSettings& c = f.c;
  // A line needs two points, so a single leftover point draws nothing.
  if (!((c.theme == CursorTheme::Comet || c.theme == CursorTheme::Laser) && state.trail.size() >= 2)) return;
  std::vector<ui_kit::Vec2> points;
  // Laser uses the newest 80 % of the trail time, 0.128 s for 160 ms at full motion, while Comet
  // takes the points age_pad left. When motion is 0 this equals the present time, and Laser's
  // trail is empty.
  const double since = f.now - 0.8 * finite_or(c.animation.trail_ms, 160) / 1000 * double(f.motion);
  for (const PadPoint& t : state.trail)
    if (c.theme == CursorTheme::Comet || t.time > since) points.push_back(f.at(t.at.x, t.at.y));
  const float wide = c.theme == CursorTheme::Comet ? 3.4f : 1.5f;
  const float n = float(points.size());
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Grows from the old end to the new one and sets both width and opacity. Five points give 0.2,
    // 0.4, 0.6 and 0.8.
    const float share = float(i) / n;
    f.p.line(points[i - 1], points[i], float(finite_or(c.animation.trail_width, 1)) * wide * f.k * share,
             f.accent.scaled(share * f.glow));
  }
}

// The click effects; a focus ring goes round the pad's button.
void click_effects(const PadFrame& f, const PadState& state, Rect button) {
  Ui& p = f.p;
  const CursorSettings& c = f.c;
  const float k = f.k;
  const ui_kit::Color click = f.click, fill = f.fill, rim = f.rim;
  const double life = click_life(c);
  for (const PadClick& click_at : state.clicks) {
    const float age = float(std::clamp((f.now - click_at.time) / life, 0.0, 1.0));
    // `rest` falls evenly from 1 to 0 and drives the fading, while `e` starts fast and slows down
    // to drive the growth. Halfway through they are 0.5 and 0.875.
    const float rest = 1 - age, e = 1 - rest * rest * rest;
    const ui_kit::Vec2 spot = f.at(click_at.at.x, click_at.at.y);
    // Shared by Ring, Ripple and a Focus click beside the button: the radius goes from 5 to 30
    // times the scale.
    const auto ring = [&] { p.circle(spot, (25 * e + 5) * k, {}, 1.6f * k, click.scaled(rest)); };
    switch (c.click_style) {
      case ClickStyle::Circle: p.circle(spot, (16 * e + 8) * k, click.scaled(0.4f * rest)); break;
      case ClickStyle::Ripple:
      // Ripple looks like Ring on the pad, but lasts for its own length through click_life.
      case ClickStyle::Ring: ring(); break;
      case ClickStyle::Burst:
        for (int m = 0; m < 8; ++m) {
          const float angle = (22.5f + 45.0f * float(m)) * 3.14159265f / 180;
          const ui_kit::Vec2 d{std::cos(angle), std::sin(angle)};
          // The inner end travels from 6 to 15 and the outer end from 10 to 22, so the rays
          // lengthen from 4 to 7 as they fly out.
          p.line({spot.x + d.x * (6 + 9 * e) * k, spot.y + d.y * (6 + 9 * e) * k},
                 {spot.x + d.x * (10 + 12 * e) * k, spot.y + d.y * (10 + 12 * e) * k}, 2 * k, click.scaled(rest));
        }
        break;
      case ClickStyle::Focus:
        if (click_at.on_button) {
          // The frame closes in on the button, from 7 points away to 3. It keeps full strength
          // until 30 % of its life is left and fades over that rest.
          const float grow = (1 - std::min(e, 1.0f)) * 4 + 3;
          p.stroke_rect({{button.min.x - grow, button.min.y - grow}, {button.max.x + grow, button.max.y + grow}}, 9,
                        1.6f, click.scaled(std::min(rest, 0.3f) / 0.3f));
        } else {
          ring();
        }
        break;
      case ClickStyle::Label: {
        // Full strength until the last fifth of the life, then an even fade.
        const float shade = std::min(rest / 0.2f, 1.0f);
        const std::string_view text = click_at.on_button ? "CLICK  Button" : "CLICK";
        const ui_kit::Vec2 size = p.measure_text(text, 9);
        // Sized from the measured text plus 5 points at each side and 3 above and below, which is
        // why the text starts at that offset.
        const Rect tag{{spot.x - 2, spot.y - 24}, {spot.x - 2 + size.x + 10, spot.y - 24 + size.y + 6}};
        p.fill_rect(tag, 4, fill.scaled(0.94f * shade));
        p.text({tag.min.x + 5, tag.min.y + 3}, text, 9, rim.scaled(shade));
        break;
      }
      case ClickStyle::Mark: {
        // The dot stays solid for three quarters of its life and fades in the last one.
        const float shade = std::min(4 * rest, 1.0f);
        p.circle(spot, 4 * k, click.scaled(shade), 1.2f * k, rim.scaled(shade));
        break;
      }
    }
  }
}

// The pointer itself, on its hotspot: smaller while pressed, breathing when
// the dot rests, with its shadow under it.
void pad_pointer(Ui& ui, const PadFrame& f, const PadState& state, ui_kit::Vec2 local, const CursorColors& shown) {
  const CursorSettings& c = f.c;
  const ui_kit::Vec2 here = f.here;
  float k = f.k;
  if (ui.host().input().primary_down) k *= float(finite_or(c.pressed_scale, 0.9));
  if (c.theme == CursorTheme::Dot && c.animation.idle) {
    // Counts from 1.5 s after the last move. The wave starts at 0, so breathing sets in without a
    // jump, peaks at 6 % larger after 1.2 s and repeats every 2.4 s.
    const double t = f.now - state.last_move - 1.5;
    if (t > 0) k *= 1 + f.motion * 0.06f * float(0.5 - 0.5 * std::cos(2 * 3.14159265358979 * t / 2.4));
  }
  const PadSprite sprite = pad_sprite(ui, c.theme, pad_shape(local, f.w), shown);
  const float scale = k;
  // Size is scaled around the hotspot, so pressing and breathing don't shift the point the pointer
  // aims at.
  const Rect place{{here.x - sprite.hotspot.x * scale, here.y - sprite.hotspot.y * scale},
                   {here.x + (sprite.size.x - sprite.hotspot.x) * scale, here.y + (sprite.size.y - sprite.hotspot.y) * scale}};
  // Print and Laser are drawn without a shadow even when the setting is on.
  if (c.shadow && c.shadow_opacity > 0 && c.theme != CursorTheme::Print && c.theme != CursorTheme::Laser) {
    const float down = float(finite_or(c.shadow_offset_pt, 1.5)) * k;
    // Clamped before the cast, since a value beyond 255 wouldn't fit the byte. An opacity of 0.3
    // gives 48.
    const auto alpha = std::uint8_t(std::clamp(finite_or(c.shadow_opacity, 0.3) * 160, 0.0, 255.0));
    // The shadow is the sprite again, tinted black and moved down by the scaled offset. It has to
    // be painted before the pointer to lie beneath it.
    ui_kit::paint_picture(f.p, sprite.picture, {{place.min.x, place.min.y + down}, {place.max.x, place.max.y + down}},
                          {0, 0}, {1, 1}, ui_kit::Color{0, 0, 0, alpha});
  }
  ui_kit::paint_picture(f.p, sprite.picture, place);
}

}  // namespace

void try_pad(Ui& ui, const CursorSettings& c) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const float w = ui.max_rect().width();
  const Rect pad = ui.allocate({w, kPadHeight});
  // One id serves the interaction, the accessibility node and the stored pad state, so changing it
  // would also drop the trail and clicks kept under the old one.
  const ui_kit::Id id = ui.widget_id("cursor-try-pad", "Try it here");
  const ui_kit::Response r = ui.interact(pad, id, ui_kit::Sense::ClickAndDrag);
  ui_kit::AccessNode node;
  node.id = id;
  node.role = ui_kit::Role::Group;
  node.label = "Try it here";
  node.rect = pad;
  ui.access(std::move(node));
  Ui p = ui.child(pad);
  // Keeps trails, rings and the spotlight's oversized dimming ring from painting over neighbouring
  // rows.
  p.set_clip(pad);
  const ui_kit::Vec2 o = pad.min;
  auto at = [&](float x, float y) { return ui_kit::Vec2{o.x + x, o.y + y}; };
  p.fill_rect(pad, 6, pal.panel_bg);
  const Rect button{at(kPadButton.min.x, kPadButton.min.y), at(kPadButton.max.x, kPadButton.max.y)};
  p.fill_rect(button, 6, pal.surface);
  const ui_kit::Vec2 label = p.measure_text("Button", 13);
  p.text({button.center().x - label.x / 2, button.center().y - label.y / 2}, "Button", 13, pal.text);
  const ui_kit::Color line = pal.text.scaled(0.45f);
  p.fill_rect({at(14, 54), at(14 + 0.95f * 0.55f * w, 60)}, 3, line);
  p.fill_rect({at(14, 66), at(14 + 0.7f * 0.55f * w, 72)}, 3, line);

  ui_kit::Host& host = ui.host();
  // A reference to what the host keeps between frames, so points and clicks added below are still
  // there next time.
  PadState& state = host.get_or<PadState>(id, PadState{});
  const double now = host.time();
  const ui_kit::Vec2 pointer = host.input().pointer;
  const ui_kit::Vec2 local{pointer.x - o.x, pointer.y - o.y};
  const bool over = r.hovered;
  if (!over) {
    const ui_kit::Vec2 hint = p.measure_text("Try it here", 12);
    p.text({pad.max.x - 10 - hint.x, pad.max.y - 10 - hint.y}, "Try it here", 12, pal.text_muted);
  } else {
    // The pad draws the pointer itself; the system's would sit on top of it.
    host.request_cursor(ui_kit::CursorShape::Hidden);
    host.request_repaint();
    // A point is added when the pointer has moved. At rest the trail can therefore age away, and
    // last_move stays put so that the dot's breathing can begin.
    if (state.trail.empty() || state.trail.back().at.x != local.x || state.trail.back().at.y != local.y) {
      state.trail.push_back({now, local});
      state.last_move = now;
    }
    if (host.primary_pressed()) state.clicks.push_back({now, local, inside(kPadButton, local)});
  }
  // Runs before the painting and also when the pointer is away, so expired entries aren't drawn
  // and old ones don't pile up.
  age_pad(state, c, now);

  const CursorColors colours = pointer_cells::theme_colours(c.theme);
  // The user's own colours replace the theme's as a set; they are not mixed.
  const CursorColors shown = c.colors ? *c.colors : colours;
  const PadFrame f{p,
                   pal,
                   c,
                   o,
                   w,
                   now,
                   pointer,
                   inspector::to_color32(shown.accent),
                   inspector::to_color32(shown.click),
                   inspector::to_color32(shown.fill),
                   inspector::to_color32(shown.rim),
                   glow_of(c),
                   motion_of(c),
                   pad_scale(c.size)};
  // The order is the stacking: extras at the bottom, then trail, clicks and pointer. Trail and
  // clicks don't depend on hovering, so they finish fading after the pointer has left the pad.
  if (over) style_extras(f);
  pad_trail(f, state);
  if (c.click_effect) click_effects(f, state, button);
  if (over) pad_pointer(ui, f, state, local, shown);

  // Keeps moving while something is alive.
  if (over || !state.clicks.empty() || state.trail.size() > 1) host.request_repaint();
}

}  // namespace palvoro::cursor_tab
