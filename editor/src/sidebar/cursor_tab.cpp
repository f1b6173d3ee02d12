#include "editor/src/sidebar/cursor_tab.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/style/gallery.h"
#include "editor/src/cells/pointer_pieces.h"
#include "editor/src/sidebar/pointer_cards.h"
#include "editor/src/sidebar/pointer_controls.h"
#include "ui-kit/src/host/fonts.h"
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

SettingSpec slider(std::string label, double& v, double min, double max, double reset, std::string unit,
                   unsigned decimals = 0, double scale = 1, std::optional<std::string> hint = std::nullopt) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Float64Slider{[&v]() -> double& { return v; }, scale, min, max, reset,
                                                       std::move(unit), std::nullopt, decimals}}};
}
SettingSpec percent(std::string label, double& v, double min, double max, double reset,
                    std::optional<std::string> hint = std::nullopt) {
  return slider(std::move(label), v, min, max, reset, "%", 0, 100, std::move(hint));
}
SettingSpec toggle(std::string label, bool& v, std::optional<std::string> hint = std::nullopt) {
  return {std::move(label), std::move(hint), SettingControl{SettingControl::Toggle{[&v]() -> bool& { return v; }}}};
}
SettingSpec optional_number(std::string label, std::optional<double>& v, double start, double min, double max,
                            std::string hint) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::OptionalNumber{[&v]() -> std::optional<double>& { return v; }, start, min,
                                                        max, "ms"}}};
}
template <class E>
SettingSpec choice(std::string label, E& v, std::vector<std::string> labels, std::string hint) {
  const std::size_t last = labels.size() - 1;
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Choice{[&v] { return static_cast<std::size_t>(v); }, std::move(labels),
                                                [&v, last](std::size_t i) { v = static_cast<E>(std::min(i, last)); }}}};
}

bool has_trail(CursorTheme t) { return t == CursorTheme::Comet || t == CursorTheme::Laser; }

}  // namespace

std::vector<SettingGroup> setting_groups(CursorSettings& c, std::int32_t& keys) {
  std::vector<SettingGroup> groups;
  {
    std::vector<SettingSpec> rows;
    rows.push_back(choice("Mode", c.rotation_mode, {"Velocity", "Directional"},
                          "Velocity tilts with horizontal speed; directional turns the tip toward travel"));
    if (c.rotation_mode == RotationMode::Velocity) {
      rows.push_back(slider("Max tilt", c.max_tilt_deg, 0, 45, 20, "°"));
      rows.push_back(slider("Sensitivity", c.tilt_per_speed, 2, 40, 12, "", 0, 1,
                            "How much horizontal speed tilts the cursor"));
    }
    rows.push_back(slider("Resting angle", c.base_rotation_deg, -30, 30, 0, "°", 0, 1,
                          "The cursor's angle when it isn't moving"));
    groups.push_back({std::move(rows), "Tilt", [&c]() -> bool& { return c.tilt; }, false});
  }
  {
    std::vector<SettingSpec> rows;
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
    CursorAnimation& a = c.animation;
    std::vector<SettingSpec> rows;
    rows.push_back(percent("Intensity", a.intensity, 0, 1, 1.0, "How much the cursor moves and glows; 0 % keeps it still"));
    rows.push_back(toggle("Calm", a.calm,
                          "Keep the colours and clicks but drop the motion: no trail, breathing or morphing"));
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
  if (!t.style) return !c.click_effect;
  return c.click_effect && c.click_style == *t.style;
}

void pick_click_tile(CursorSettings& c, const ClickTile& t) {
  c.click_effect = t.style.has_value();
  if (t.style) c.click_style = *t.style;
}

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
  const Rect s{t.min, {t.max.x, t.max.y - 18}};
  ui.fill_rect(s, 6, rgb(0xF1, 0xEF, 0xEB));
  ui.fill_rect({{s.min.x + 7 * u, s.min.y + 9 * u}, {s.min.x + 51 * u, s.min.y + 14 * u}}, 2.5f * u, rgb(0xD9, 0xD5, 0xCF));
  return s;
}

void tile_name(Ui& ui, Rect t, std::string_view name, bool on, float hover) {
  const auto p = ui_kit::theme(ui);
  const ui_kit::FontChoice f = on ? ui_kit::font(2, 12) : ui_kit::font(1, 12);
  const auto sz = ui.measure_text(name, f);
  ui.text({t.center().x - sz.x * 0.5f, t.max.y - 8 - sz.y * 0.5f}, name, f,
          on ? p.text : ui_kit::mix_color(p.text_muted, p.text, hover));
}

void arrow(Ui& ui, ui_kit::Vec2 tip, float u) {
  const float k = 0.85f * u;
  std::vector<ui_kit::Vec2> pts{tip, {tip.x + 3 * k, tip.y + 13 * k}, {tip.x + 6.2f * k, tip.y + 8.4f * k},
                                {tip.x + 11.6f * k, tip.y + 7.6f * k}, tip};
  // Filled by a fan of strokes from the tip, then outlined.
  for (float f = 0; f <= 1.0f; f += 0.125f) {
    const ui_kit::Vec2 a = pts[1], b = pts[2], m{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    const ui_kit::Vec2 d = pts[3], n{b.x + (d.x - b.x) * f, b.y + (d.y - b.y) * f};
    ui.line(tip, m, 1.5f * u, rgb(0x1E, 0x1E, 0x1E));
    ui.line(tip, n, 1.5f * u, rgb(0x1E, 0x1E, 0x1E));
  }
  ui.polyline(std::move(pts), 1.2f * u, rgb(0xF7, 0xF5, 0xF2));
}

}  // namespace

// One click effect tile: the button just clicked, the effect frozen.
void click_effect_tile(Ui& ui, Rect t, const ClickTile& tile, ui_kit::Color k, bool on, float h) {
  const float u = t.width() / 84, g = 1 + 0.12f * h;
  const Rect s = scene(ui, t, u);
  const ui_kit::Vec2 c{s.min.x + 42 * u, s.min.y + 33 * u};
  ui.fill_rect({{c.x - 14 * u, c.y - 6 * u}, {c.x + 14 * u, c.y + 6 * u}}, 3.5f * u, rgb(0x2F, 0x6F, 0xEB));
  ui_kit::Vec2 tip{c.x + 2 * u, c.y + 1 * u};
  if (tile.style) switch (*tile.style) {
      case ClickStyle::Circle:
        ui.circle(c, 16 * u * g, k.scaled(0.3f));
        ui.circle(c, 16 * u * g, {}, 1.2f * u, k.scaled(0.6f));
        break;
      case ClickStyle::Ripple:
        for (int i = 0; i < 3; ++i) {
          ui.circle(c, (12 + 7 * float(i)) * u * g, {}, (3 - 0.6f * float(i)) * u, ui_kit::Color{255, 255, 255, 255}.scaled(0.95f - 0.25f * float(i)));
        }
        break;
      case ClickStyle::Ring: ui.circle(c, 16 * u * g, {}, 1.6f * u, k); break;
      case ClickStyle::Burst:
        for (int r = 0; r < 8; ++r) {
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
        tip = {s.min.x + 64 * u, s.min.y + 14 * u};
        break;
    }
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
  arrow(ui, {s.min.x + 44 * u, s.min.y + 18 * u - 1.5f * h}, u);
  inspector::paint_tile_ring(ui, t, on, h);
  tile_name(ui, t, cursor_gallery::display_name(theme), on, h);
}

void saved_looks_row(Ui& ui, StyleTab& tab) {
  inspector::setting_row_with_hint(ui, "Saved looks", std::string_view("Looks you saved, for every project. Right-click one to delete it."),
                                   [](Ui&) { return false; });
  editor::CursorLooks& store = cursor_looks::library();
  const editor::CursorLooks::List list = store.list();
  const std::span<const editor::SavedLook> looks = list ? std::span(*list) : std::span<const editor::SavedLook>{};
  const cursor_looks::ChipRowResult r = cursor_looks::chip_row(ui, looks, tab.working.cursor, store);
  if (r.applied) tab.label = "Cursor colours";
  if (r.remove && *r.remove < looks.size()) {
    std::vector<editor::SavedLook> rest(looks.begin(), looks.end());
    rest.erase(rest.begin() + std::ptrdiff_t(*r.remove));
    (void)store.save_all(std::move(rest));
  }
}

void show(Ui& ui, StyleTab& tab, Editor&) {
  CursorSettings& pointer = tab.working.cursor;
  // A pointer that will be hard to see in this video comes first, with its fix.
  const auto captured = captured_cursors(ui, tab.state.recording);
  if (auto offer = visibility_offer(tab.working, captured, deepest_zoom(tab.state.project.zooms));
      offer && fix_card(ui, *offer))
    tab.label = std::string(apply_fix(pointer, offer->fix));
  if (auto offer = contrast_offer(pointer); offer && fix_card(ui, *offer))
    tab.label = std::string(apply_fix(pointer, offer->fix));
  inspector::card(ui, [&](Ui& c) {
    style_card(c, tab);
  });
  if (pointer.visible) inspector::card(ui, [&](Ui& c) { clicks_card(c, tab); });
  inspector::card(ui, [&](Ui& c) { keys_card(c, tab); });
  inspector::more_settings(ui, tab, InspectorTab::Pointer, 10, [&](Ui& c) {
    CursorSettings& cur = tab.working.cursor;
    std::int32_t keys = 3;
    std::vector<SettingGroup> groups = setting_groups(cur, keys);
    if (auto colours = colours_section(c, tab)) tab.label = std::move(colours);
    // Animation, then how the pointer moves, then the finer groups.
    const auto animation = std::find_if(groups.begin(), groups.end(), [](const SettingGroup& g) { return g.title == "Animation"; });
    if (animation != groups.end()) {
      std::vector<SettingGroup> first;
      first.push_back(std::move(*animation));
      groups.erase(animation);
      inspector::setting_groups(c, tab, std::move(first));
    }
    if (auto moved = movement_section(c, cur)) tab.label = std::move(moved);
    inspector::setting_groups(c, tab, std::move(groups));
    if (auto sounds = click_sounds_section(c, tab.working.audio.clicks)) tab.label = std::move(sounds);
    if (auto keys_label = keys_more_section(c, tab.working.overlays.shortcuts, tab.state.recording.keys))
      tab.label = std::move(keys_label);
    const auto kept = static_cast<std::size_t>(keys);
    if (cur.hide_while_typing && kept != std::clamp<std::size_t>(cur.hide_after_keystrokes, 1, 10))
      cur.hide_after_keystrokes = kept;
  });
}

}  // namespace palvoro::cursor_tab
