/*
 * Checks whether the pointer will be easy to see and offers a one-press fix, edits the spring
 * behind its movement, and applies and saves pointer looks. Offers are plain data: a check answers
 * a FixOffer, fix_card draws it and reports a press, and the Fix it carries is what apply_fix
 * takes. The rules edit CursorSettings or SpringConfig in place, separate from the drawing
 * functions, which read and change those same settings while they draw. What must outlast a frame
 * sits in the UI host (the captured cursors, the last state of the secondary button) or in the
 * static map of look stores.
 */
#include "editor/src/sidebar/pointer_controls.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <fmt/format.h>

#include "compositor/src/cards/callout_colors.h"
#include "compositor/src/scene/cursor_shape_classes.h"
#include "compositor/src/scene/spring.h"
#include "compositor/src/style/gallery.h"
#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro {

namespace cursor_tab {

using compositor::cursor::RecordedCursor;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

// Starts at 1, so no zooms, or only levels below 1, answer 1. Levels 1.5 and 2 with a disabled 3
// answer 2.
double deepest_zoom(std::span<const ZoomItem> zooms) {
  double z = 1.0;
  for (const ZoomItem& item : zooms)
    if (!item.disabled && std::isfinite(item.level)) z = std::max(z, item.level);
  return z;
}

// Only the first warning becomes an offer, so the order size_warnings gives decides which one
// shows. `zoom` is the magnification the sizes are judged at.
std::optional<FixOffer> visibility_offer(const Style& style, std::span<const RecordedCursor> captured, double zoom) {
  const CursorSettings& c = style.cursor;
  const auto found = compositor::cursor::size_warnings(c, captured, style.width, style.height, zoom);
  if (found.empty()) return std::nullopt;
  // One recorded cursor with a drawn shape is enough to offer vector cursors; the others need not
  // have one.
  const bool vector_somewhere =
      std::any_of(captured.begin(), captured.end(), [](const RecordedCursor& r) { return r.has_vector_shape; });
  using K = compositor::cursor::SizeWarning;
  const auto& w = found.front();
  FixOffer o;
  switch (w.kind) {
    case K::Upscaled:
      o.title = "The recorded cursor will look soft";
      o.text = fmt::format(
          "It was captured with too few pixels and is drawn up to {:.1f}× larger in this video (at the deepest zoom).",
          w.value);
      // With vector cursors already set to Always, that button would change nothing, so the offer
      // falls back to a smaller size.
      if (vector_somewhere && c.vector_cursors != VectorCursors::Always) {
        o.button = "Use crisp vector cursors";
        o.fix = Fix::VectorAlways;
      } else {
        o.button = "Make the cursor smaller";
        o.fix = Fix::Smaller;
      }
      break;
    case K::TooSmall:
      o.title = "The cursor is hard to see";
      o.text = fmt::format("Its body is only {:.1f} % of the frame height.", w.value);
      o.button = "Use the standard size";
      o.fix = Fix::StandardSize;
      break;
    case K::LargeRecording:
      o.title = "A large pointer was recorded";
      o.text = ui_kit::words::in_desktop_words_owned(fmt::format(
          "The pointer was enlarged in the desktop's accessibility settings (cursor size) while recording: captured "
          "cursors are {:.1f}× the usual size.",
          w.value));
      // Without a drawn shape the offer keeps its title and text but has no button, and fix_card
      // then shows a plain notice.
      if (vector_somewhere) {
        o.button = "Use vector cursors at your size";
        o.fix = Fix::VectorAlways;
      }
      break;
  }
  return o;
}

namespace {

// Packs red, green and blue as 0xRRGGBB. Each channel is made finite and clamped before rounding,
// so it fits its 8 bits and cannot spill into its neighbour: 0.5 gives 127.5, rounded to 128
// (0x80).
std::uint32_t colour_bytes(const Color& c) {
  const auto byte = [](float v) {
    if (!std::isfinite(v)) v = 0;
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

}  // namespace

// The order of the two colours does not matter: the brighter goes on top, so equal colours give 1
// and the ratio grows from there. Luminances 1 and 0 give 1.05 / 0.05 = 21; the 0.05 also keeps a
// black colour from dividing by zero.
double contrast_ratio(const Color& a, const Color& b) {
  const double la = cards::luminance(colour_bytes(a)), lb = cards::luminance(colour_bytes(b));
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Judges only colours the person set: a hidden pointer or one in its style's colours gets no
// offer. Luminances 0.5 and 0.3 give 0.55 / 0.35, about 1.57, which is under 1.8 and brings the
// offer.
std::optional<FixOffer> contrast_offer(const CursorSettings& c) {
  if (!c.colors || !c.visible) return std::nullopt;
  if (contrast_ratio(c.colors->fill, c.colors->rim) >= 1.8) return std::nullopt;
  return FixOffer{"The cursor's colours are too alike",
                  "Its body and outline are close in brightness, so it can get lost on busy screens.",
                  "Use the style's colours", Fix::ThemeColours};
}

// Changes the settings in place and answers a label for the change; an empty label means nothing
// was touched.
std::string_view apply_fix(CursorSettings& c, Fix fix) {
  switch (fix) {
    case Fix::None: return {};
    case Fix::VectorAlways: c.vector_cursors = VectorCursors::Always; break;
    // A quarter smaller, but the result does not go under 24: size 48 becomes 36, while size 30
    // would become 22.5 and gets 24.
    case Fix::Smaller: c.size = std::max(0.75 * c.size, 24.0); break;
    case Fix::StandardSize: c.size = 48; break;
    // Returns here because the shared label below speaks of size.
    case Fix::ThemeColours: c.colors.reset(); return "Cursor colours";
  }
  return "Fix cursor size";
}

namespace {

// Pointer shapes the compositor draws itself when asked for crisp cursors.
bool drawn_shape(cursor_shapes::CursorShapeClass k) {
  using C = cursor_shapes::CursorShapeClass;
  switch (k) {
    case C::Arrow:
    case C::Hand:
    case C::Beam:
    case C::Cross:
    case C::Wide:
    case C::Tall:
    case C::DiagonalDown:
    case C::DiagonalUp: return true;
    default: return false;
  }
}

// The last list read and what it was read for. A null `list` means nothing has been read yet; a
// recording without cursor images still gets a list, an empty one.
struct CapturedMemo {
  std::filesystem::path folder;
  std::size_t count = 0;
  std::shared_ptr<const std::vector<RecordedCursor>> list;
};

}  // namespace

// One entry per cursor image, in the map's order, with sizes in pixels. Classifies files on each
// call, so drawing code goes through captured_cursors instead.
std::vector<RecordedCursor> read_captured_cursors(const LoadedRecording& recording) {
  std::vector<RecordedCursor> out;
  out.reserve(recording.cursor_images.size());
  for (const auto& [name, info] : recording.cursor_images) {
    RecordedCursor r;
    // A missing or unusable scale counts as 1, so the sizes below stay those of the recording.
    r.scale = std::isfinite(info.scale) && info.scale > 0 ? info.scale : 1;
    // Logical size to whole pixels: 24 at scale 1.5 gives 36. A size that is not finite or not
    // above zero becomes 0, which keeps it out of the cast to unsigned.
    const auto px = [&](double logical) {
      const double v = logical * r.scale;
      return std::isfinite(v) && v > 0 ? static_cast<std::uint32_t>(std::min(std::lround(v), 1L << 20)) : 0u;
    };
    r.width = px(info.width);
    r.height = px(info.height);
    const std::filesystem::path file = recording.cursor_folder / info.file;
    const std::string_view named = info.name ? std::string_view(*info.name) : std::string_view();
    // An entry with a slash could lead out of the cursor folder (an absolute path replaces the
    // folder when joined), so the name test stands first and && keeps such a file from
    // classify_file. The classifier gets the logical width and hotspot, not the pixel sizes above.
    r.has_vector_shape =
        info.file.find('/') == std::string::npos &&
        drawn_shape(cursor_shapes::classify_file(file, {info.width, info.hotspot_x, info.hotspot_y, named}));
    out.push_back(r);
  }
  return out;
}

// Keeps one list in the UI host and reads again only when the folder or the number of images
// changes, so the files are not classified each frame. The span points into that list: use it
// within the frame and do not store it, as the next read replaces the list.
std::span<const RecordedCursor> captured_cursors(Ui& ui, const LoadedRecording& recording) {
  const ui_kit::Id id = ui_kit::make_id("cursor-captured", 0);
  CapturedMemo& memo = ui.host().get_or<CapturedMemo>(id, {});
  if (!memo.list || memo.folder != recording.folder || memo.count != recording.cursor_images.size()) {
    memo.folder = recording.folder;
    memo.count = recording.cursor_images.size();
    memo.list = std::make_shared<const std::vector<RecordedCursor>>(read_captured_cursors(recording));
  }
  return *memo.list;
}

// Draws the offer as a tinted box and answers true in the frame its button is clicked. It applies
// nothing itself; an offer without a button answers false.
bool fix_card(Ui& ui, const FixOffer& offer) {
  const auto p = ui_kit::theme(ui);
  const ui_kit::Color warn = p.dark ? ui_kit::Color::rgb(0xF2C14E) : ui_kit::Color::rgb(0xB8860B);
  const float W = ui_kit::available_width(ui);
  ui.allocate({W, 12});
  const Vec2 at = ui.cursor();
  // Holds a place in the paint order for the box, whose height is known only after the text has
  // wrapped. Taking it later would put the tint over the text.
  ui_kit::PainterSlot wash(ui);
  Ui inner = ui.child({{at.x + 12 + 8, at.y + 8}, {at.x + W - 12 - 8, ui.max_rect().max.y}});
  inner.set_spacing({6, 6});
  bool pressed = false;
  // Title row: the warning sign and the title.
  {
    const Rect row = inner.allocate({ui_kit::available_width(inner), 18});
    const Rect sign = inner.glyph({row.min.x + 8, row.center().y}, ui_kit::icons::kWarning, ui_kit::font(0, 15), 0, warn);
    inner.text({sign.max.x + 6, row.center().y - 8}, offer.title, ui_kit::font(2, 13), p.text);
    inner.access({inner.id("fix-card-title"), ui_kit::Role::Label, offer.title, offer.text, false, false, false, false,
                  row});
  }
  ui_kit::wrapped_text(inner, offer.text, ui_kit::font(0, 12), warn);
  if (offer.button) {
    // The title goes into the button's id, so different offers do not share one button's state.
    inner.push_id(offer.title);
    pressed = ui_kit::button_ui(inner, ui_kit::KitButton(*offer.button).with_size(ui_kit::ButtonSize::Small)).clicked;
  }
  // 8 of padding above and 8 below: content 60 high gives a box of 76, and 80 is taken from the
  // column with the gap under it.
  const float h = inner.used().height() + 16;
  const Rect box{{at.x + 12, at.y}, {at.x + W - 12, at.y + h}};
  wash.paint_behind(ui, [&](Ui& u) {
    u.fill_rect(box, 12, warn.scaled(0.12f));
    u.stroke_rect(box, 12, 1, warn.scaled(0.45f));
  });
  ui.allocate({W, h + 4});
  return pressed;
}

// Runs the spring from rest toward 1 for one second in 120 equal steps. Index 0 holds the start,
// so index i is the position after i / 120 s.
SpringAnswer step_response(const SpringConfig& spring) {
  SpringAnswer a;
  Spring s;
  a.positions[0] = s.position;
  for (int i = 1; i <= 120; ++i) {
    s.step_default(spring, 1.0, 1.0 / 120);
    a.positions[std::size_t(i)] = s.position;
    // Both tests are needed: a spring that overshoots passes through 1 at speed, and position
    // alone would call that settled. Only the first step that passes is kept.
    if (!a.settled_step && std::abs(s.position - 1) < 0.02 && std::abs(s.velocity) < 0.05) a.settled_step = i;
  }
  return a;
}

// Step 60 reads "settles in 500 ms". No settled step means the one simulated second was not
// enough, hence the other text.
std::string settle_text(const SpringAnswer& a) {
  if (!a.settled_step) return "slower than 1 s";
  return fmt::format("settles in {} ms", std::lround(*a.settled_step * 1000.0 / 120));
}

namespace {

// A slider row that writes straight into `v` through the captured reference; the spec lives only
// for this call. `reset` is the slider's reset value.
bool number_row(Ui& ui, std::string label, std::string hint, double& v, double min, double max, double reset,
                unsigned decimals) {
  SettingSpec spec{label, hint,
                   SettingControl{SettingControl::Float64Slider{[&v]() -> double& { return v; }, 1, min, max, reset, "",
                                                                std::nullopt, decimals}}};
  return inspector::setting_row_with_hint(ui, spec.label, spec.hint, [&](Ui& cell) {
    return cells::setting_control_cell(spec, cell, ui_kit::available_width(cell));
  });
}

}  // namespace

// The three reset values (340, 60, 3) are those of the "Medium" preset; change them together.
bool spring_rows(Ui& ui, SpringConfig& spring) {
  bool changed = false;
  // `|=` does not short-circuit as || would, so the later rows are still drawn in a frame where an
  // earlier one changed.
  changed |= number_row(ui, "Stiffness", "How hard the cursor is pulled toward the pointer", spring.stiffness, 20, 1500,
                        340, 0);
  changed |= number_row(ui, "Damping", "How quickly motion settles (low values overshoot)", spring.damping, 1, 150, 60,
                        0);
  changed |= number_row(ui, "Mass", "Heavier cursors start and stop more slowly", spring.mass, 0.2, 6, 3, 1);
  // Five presets do not fit beside a label: they take a line of their own.
  inspector::note_text(ui, "Presets");
  changed |= spring_presets::row(ui, spring);
  return changed;
}

// Draws the step response with a line at the target, and the settling time in the lower right
// corner.
void spring_plot(Ui& ui, const SpringConfig& spring) {
  const auto p = ui_kit::theme(ui);
  const float W = ui_kit::available_width(ui);
  const Rect r = ui.allocate({W, 64});
  const Rect box{{r.min.x + 16, r.min.y + 4}, {r.min.x + W - 16, r.min.y + 56}};
  ui.fill_rect(box, 6, p.panel_bg);
  ui.line({box.min.x, r.min.y + 16}, {box.max.x, r.min.y + 16}, 1, p.text_muted);
  const SpringAnswer a = step_response(spring);
  std::vector<Vec2> pts;
  pts.reserve(a.positions.size());
  for (std::size_t i = 0; i < a.positions.size(); ++i) {
    // The clamp holds the curve inside the box. Position 0 lies 48 below the top of the row and 1
    // lies 16 below, on the target line; 1.3 reaches 6.4 and -0.1 reaches 51.2, within the box's 4
    // to 56. A value that is not finite is drawn as 0.
    const double v = std::isfinite(a.positions[i]) ? std::clamp(a.positions[i], -0.1, 1.3) : 0.0;
    pts.push_back({r.min.x + 16 + float(i) * (W - 32) / 120, r.min.y + 48 - 32 * float(v)});
  }
  ui.polyline(std::move(pts), 1.6f, p.accent);
  const std::string label = settle_text(a);
  const ui_kit::FontChoice f = ui_kit::font(0, 11);
  const Vec2 sz = ui.measure_text(label, f);
  ui.text({box.max.x - 8 - sz.x, box.max.y - 10 - sz.y}, label, f, p.text_muted);
  ui.access({ui.id("cursor-spring-plot"), ui_kit::Role::Label, label, {}, false, false, false, false, r});
}

// The index in the "Feel" menu. A custom spring wins over `smoothing`; without one the enum's
// value is used as the index, so its order must match the menu's names.
std::size_t movement_feel(const CursorSettings& c) {
  if (c.movement_spring) return 3;
  return static_cast<std::size_t>(c.smoothing);
}

// Inverse of movement_feel. Choosing custom keeps a spring that is already there; choosing any
// other feel drops the spring with its values.
void set_movement_feel(CursorSettings& c, std::size_t feel) {
  if (feel >= 3) {
    if (!c.movement_spring) {
      // A new custom spring starts from the preset at index 1, "Medium", so the order of presets()
      // matters here.
      const auto& m = spring_presets::presets()[1];
      SpringConfig s;
      s.stiffness = m.stiffness, s.damping = m.damping, s.mass = m.mass;
      c.movement_spring = s;
    }
    return;
  }
  c.movement_spring.reset();
  c.smoothing = static_cast<CursorSmoothing>(feel);
}

// Answers a label when anything in the settings changed during the call, else nothing.
std::optional<std::string> movement_section(Ui& ui, CursorSettings& c) {
  // The whole settings are compared with this copy at the end, so the rows below need not pass on
  // their own results.
  const CursorSettings before = c;
  inspector::inspector_section(ui, "Movement", true, {}, [&](Ui& body) -> std::optional<std::string> {
    SettingSpec smooth{"Smooth", std::string("Spring-smooth the pointer (off: exactly as recorded)"),
                       SettingControl{SettingControl::Toggle{[&c]() -> bool& { return c.smooth_movement; }}}};
    inspector::setting_row_with_hint(body, smooth.label, smooth.hint, [&](Ui& cell) {
      return cells::setting_control_cell(smooth, cell, ui_kit::available_width(cell));
    });
    // Switching "Smooth" off only hides the feel and the spring; both stay in the settings and
    // return with it.
    if (c.smooth_movement) {
      // A menu: four choices side by side leave "Custom spring" no room in
      // the inspector's width.
      inspector::setting_row_with_hint(body, "Feel", std::string_view("How closely the pointer follows the recorded one"),
                                       [&](Ui& cell) {
                                         // The menu works on a local index, because the feel is
                                         // spread over two fields; set_movement_feel writes them
                                         // back only when the index changed.
                                         std::size_t chosen = movement_feel(c);
                                         // This `before` is the menu's index and hides the
                                         // settings copy of the same name inside this row.
                                         const std::size_t before = chosen;
                                         auto sel = ui_kit::menu::select(chosen);
                                         std::size_t i = 0;
                                         for (const char* name : {"Smooth", "Medium", "Rapid", "Custom spring"})
                                           sel = ui_kit::menu::select_option(std::move(sel), i++, std::string(name));
                                         sel = ui_kit::menu::select_placeholder(std::move(sel), std::string("Select\u2026"));
                                         cell.push_id("pointer-feel");
                                         (void)ui_kit::menu::select_button_labelled(std::move(sel), "Feel", cell);
                                         if (chosen == before) return false;
                                         set_movement_feel(c, chosen);
                                         return true;
                                       });
      // Tested after the menu has run, so picking "Custom spring" shows its sliders and plot in
      // the same frame.
      if (c.movement_spring) {
        spring_rows(body, *c.movement_spring);
        spring_plot(body, *c.movement_spring);
      }
    }
    // Lone jumps of the recorded pointer are dropped whether or not it is
    // smoothed.
    const SettingSpec shake{"Shake removal", std::string("Drop lone pointer glitches farther than this (0 keeps everything)"),
                            SettingControl{SettingControl::Float64Slider{
                                [&c]() -> double& { return c.remove_shake_threshold; }, 1, 0, 600, 250, "pt", std::nullopt, 0}}};
    inspector::setting_row_with_hint(body, shake.label, shake.hint, [&](Ui& cell) {
      return cells::setting_control_cell(shake, cell, ui_kit::available_width(cell));
    });
    return std::nullopt;
  });
  if (c == before) return std::nullopt;
  return std::string("Cursor movement");
}

}  // namespace cursor_tab

namespace spring_presets {

using ui_kit::Ui;

// Each entry is label, stiffness, damping, mass. The order is also that of the buttons, and
// set_movement_feel picks by index.
const std::array<Preset, 5>& presets() {
  static const std::array<Preset, 5> kPresets{{
      {"Smooth", 470, 70, 3},
      {"Medium", 340, 60, 3},
      {"Rapid", 530, 40, 1},
      {"Floaty", 120, 14, 1.5},
      {"Snappy", 900, 60, 1},
  }};
  return kPresets;
}

// Exact comparison works because row() copies a preset's numbers unchanged. Moving one slider, say
// stiffness from 470 to 471, leaves no preset matching and no button selected.
std::optional<std::size_t> matching(const SpringConfig& s) {
  for (std::size_t i = 0; i < presets().size(); ++i) {
    const Preset& p = presets()[i];
    if (s.stiffness == p.stiffness && s.damping == p.damping && s.mass == p.mass) return i;
  }
  return std::nullopt;
}

// `:g` drops needless decimals: "Stiffness 120, damping 14, mass 1.5".
std::string hover_text(const Preset& p) {
  return fmt::format("Stiffness {:g}, damping {:g}, mass {:g}", p.stiffness, p.damping, p.mass);
}

bool row(Ui& ui, SpringConfig& spring) {
  bool changed = false;
  // Found before the buttons are drawn, so a click shows as selected from the next frame. An empty
  // `on` equals no index.
  const std::optional<std::size_t> on = matching(spring);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& line) {
    line.set_spacing({4, 4});
    for (std::size_t i = 0; i < presets().size(); ++i) {
      const Preset& p = presets()[i];
      ui_kit::KitButton b{std::string(p.label)};
      b.size = ui_kit::ButtonSize::Small;
      b.selected = on == i;
      b.tooltip = hover_text(p);
      if (ui_kit::button_ui(line, std::move(b)).clicked) {
        // Clicking the preset already in force also answers true; movement_section still reports
        // no change, since it compares values.
        spring.stiffness = p.stiffness, spring.damping = p.damping, spring.mass = p.mass;
        changed = true;
      }
    }
  }, "spring-presets");
  return changed;
}

}  // namespace spring_presets

namespace cursor_looks {

using ui_kit::Ui;

// Compares the four fields a look carries. The name does not count, nor do settings outside the
// look such as size or movement.
bool same_look(const editor::SavedLook& look, const CursorSettings& c) {
  return look.theme == c.theme && look.colors == c.colors && look.animation == c.animation &&
         look.click_style == c.click_style;
}

// Size, movement and visibility stay as they are. Afterwards same_look holds, which is what marks
// the chip as selected.
void apply(const editor::SavedLook& look, CursorSettings& c) {
  c.theme = look.theme;
  c.colors = look.colors;
  c.animation = look.animation;
  c.click_style = look.click_style;
  c.vector_cursors = VectorCursors::Always;
}

// A look equal to a saved one is refused whatever its name, and so is any look once kMostLooks are
// stored.
bool can_save(std::span<const editor::SavedLook> looks, const CursorSettings& c) {
  if (std::any_of(looks.begin(), looks.end(), [&](const editor::SavedLook& l) { return same_look(l, c); }))
    return false;
  return looks.size() < kMostLooks;
}

// Builds the look without storing it. The number counts the saved looks of the same style: with
// two already there, the new one ends in 3.
editor::SavedLook new_look(std::span<const editor::SavedLook> looks, const CursorSettings& c) {
  const auto same_style =
      std::count_if(looks.begin(), looks.end(), [&](const editor::SavedLook& l) { return l.theme == c.theme; });
  editor::SavedLook look;
  look.name = fmt::format("{} {}", cursor_gallery::display_name(c.theme), same_style + 1);
  look.theme = c.theme;
  look.colors = c.colors;
  look.animation = c.animation;
  look.click_style = c.click_style;
  return look;
}

// Answers the store for the current looks file. The reference stays good while other stores are
// added, since the map holds each through a unique_ptr. Having no path is a key too, with a store
// of its own.
editor::CursorLooks& library() {
  // One store per looks file, read when first asked for; the file is the
  // per-user data folder's, so a changed data folder gets its own.
  static std::map<std::optional<std::filesystem::path>, std::unique_ptr<editor::CursorLooks>> stores;
  const std::optional<std::filesystem::path> file = editor::looks_path();
  std::unique_ptr<editor::CursorLooks>& store = stores[file];
  // A null pointer means this file is asked for the first time; it is loaded once, before anyone
  // gets the store.
  if (!store) {
    store = std::make_unique<editor::CursorLooks>(file);
    store->load();
  }
  return *store;
}

// Applies and saves looks itself, but a deletion is only reported: `remove` holds the index into
// `looks`, and the list is left as it is while its chips are drawn.
ChipRowResult chip_row(Ui& ui, std::span<const editor::SavedLook> looks, CursorSettings& c,
                       editor::CursorLooks& store) {
  ChipRowResult out;
  const bool down = ui.host().input().secondary_down;
  bool& was_down = ui.host().get_or<bool>(ui.id("saved-looks-secondary"), false);
  // True only in the frame the button goes down. The old state must be read before it is
  // overwritten, and written each frame; otherwise holding the button would count as a new press
  // again and again.
  const bool secondary_pressed = down && !was_down;
  was_down = down;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& line) {
    line.set_spacing({4, 4});
    for (std::size_t i = 0; i < looks.size(); ++i) {
      // Ids follow the index, so two chips with the same name remain separate buttons.
      line.push_id(ui_kit::make_id("saved-look", i));
      ui_kit::KitButton b{looks[i].name};
      b.size = ui_kit::ButtonSize::Small;
      b.selected = same_look(looks[i], c);
      const ui_kit::Response r = ui_kit::button_ui(line, std::move(b));
      // A click on the look already in force does nothing, so `applied` means the settings really
      // changed.
      if (r.clicked && !same_look(looks[i], c)) {
        apply(looks[i], c);
        out.applied = true;
      }
      // A secondary press on a chip opens its menu with "Delete".
      const ui_kit::Id menu = ui_kit::sub_id(r.id, "menu");
      if (r.hovered && secondary_pressed) line.host().open_popup(menu);
      line.popup(menu, r.rect, ui_kit::menu::menu_popup_style(120), [&](Ui& m) {
        if (ui_kit::menu::item_ui(m, ui_kit::menu::MenuItem("Delete")).clicked) {
          out.remove = i;
          m.host().close_popup(menu);
        }
      });
    }
    // Asked after the chips have run: a look applied in this frame now matches the settings, so
    // "Save look" is gone at once.
    if (!can_save(looks, c)) return;
    ui_kit::KitButton save{"Save look"};
    save.size = ui_kit::ButtonSize::Small;
    save.icon = segmented::icon_glyph(0xE3D4);
    save.tooltip = "Keep this style, its colours and animation for other projects";
    if (ui_kit::button_ui(line, std::move(save)).clicked) {
      // save_all takes the complete list, so the new look is added to a copy of the present ones.
      std::vector<editor::SavedLook> next(looks.begin(), looks.end());
      next.push_back(new_look(looks, c));
      out.saved = store.save_all(std::move(next));
    }
  }, "saved-looks");
  return out;
}

}  // namespace cursor_looks

}  // namespace palvoro
