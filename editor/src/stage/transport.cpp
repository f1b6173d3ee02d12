/*
 * Draws the playback bar afresh on each call and turns clicks into effects. The times are laid out
 * from the left edge, the steps and play button around the centre and three buttons against the
 * right edge, with some parts dropped when the bar is narrow. Playback state is read and not
 * changed: a click appends a command to the caller's list, and the bar looks different once a
 * later call passes in new state. The preview quality is the exception, written straight through
 * the caller's pointer by the popup menu.
 */
#include "editor/src/stage/transport.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/session/catalogue.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::transport {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Vec2;

namespace {

constexpr const char* kPrevEdit = "\uE5A4";
constexpr const char* kFrameBack = "\uE138";
constexpr const char* kFrameForward = "\uE13A";
constexpr const char* kNextEdit = "\uE5A6";
constexpr const char* kPlay = "\uE3D0";
constexpr const char* kPause = "\uE39E";
constexpr const char* kFullscreen = "\uE1D0";
constexpr const char* kExitFullscreen = "\uE1CE";
constexpr const char* kQuality = "\uE628";
constexpr const char* kLoop = "\uE3F6";

// Trailing zeros and a trailing point removed: 2.0 gives 2, 1.5 gives 1.5.
std::string trimmed_number(double v) {
  // Three fixed decimals put a point in the string of a finite number, so the stripping of zeros
  // stops there and whole tens survive: 10.000, then "10.", then 10.
  std::string s = fmt::format("{:.3f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Alpha is scaled along with the colour: at 0.16 a channel of 255 becomes 41. The clamp comes
// before the cast because converting an out-of-range float to an integer is undefined.
Color scaled_channels(Color c, float f) {
  auto ch = [&](std::uint8_t v) { return std::uint8_t(std::clamp(std::round(float(v) * f), 0.0f, 255.0f)); };
  return Color{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Rect square(float cx, float cy, float side) { return {{cx - side / 2, cy - side / 2}, {cx + side / 2, cy + side / 2}}; }

// The height is fixed at 20 and the radius at 10, which rounds the ends into half circles; the
// width is the text plus 6 on either side.
void pill(ui_kit::Ui& ui, float left, float cy, std::string_view text, Color fill, Color ink) {
  const FontChoice font{FontFamily::Medium, 11};
  const Vec2 size = ui.measure_text(text, font);
  const Rect r{{left, cy - 10}, {left + size.x + 12, cy + 10}};
  ui_kit::paint_rounded_rect(ui, r, 10, fill);
  ui.text({left + 6, cy - size.y / 2}, text, font, ink);
}

// With a null quality the button is still drawn, its tooltip naming Full, but the function returns
// before the menu, which dereferences the pointer.
void quality_menu(ui_kit::Ui& ui, Rect rect, editor::Quality* quality) {
  const std::string tip = fmt::format("\tPreview: {}", quality_name(quality ? *quality : editor::Quality::Full));
  ui_kit::Ui button = ui.child(rect);
  ui_kit::Response r = ui_kit::button_ui(button, ui_kit::KitButton::icon_button(kQuality, tip));
  const ui_kit::Id popup = ui_kit::make_id("preview-quality", r.id);
  ui_kit::Host& host = ui.host();
  if (r.clicked) host.toggle_popup(popup);
  if (!quality) return;
  ui_kit::PopupStyle style = ui_kit::menu::menu_popup_style(180);
  style.place = ui_kit::PopupPlace::Above;
  style.padding = {5, 5};
  // The menu reports a choice just by writing through the pointer, so the old value is kept for
  // comparison. Choosing the quality already in use does not close the popup here.
  const editor::Quality before = *quality;
  ui.popup(popup, rect, style, [&](ui_kit::Ui& list) { preview_quality::menu(quality, list); });
  if (*quality != before) host.close_popup(popup);
}

}  // namespace

std::string format_time(double ms) {
  // NaN and infinities become 0, since casting them to an integer below would be undefined.
  const double clamped = std::isfinite(ms) ? std::max(ms, 0.0) : 0.0;
  // Whole hundredths, rounded down: 83456 ms gives 8345, which splits into 1 minute, 83 % 60 = 23
  // seconds and 45. Minutes are not carried into hours, so one hour reads 60:00.00.
  const auto c = static_cast<std::uint64_t>(std::floor(clamped / 10.0));
  return fmt::format("{}:{:02}.{:02}", c / 6000, (c / 100) % 60, c % 100);
}

std::string shuttle_text(double rate) {
  if (rate < 0) return "\u25C0 " + trimmed_number(-rate);
  return trimmed_number(rate) + " \u25B6";
}

std::string_view quality_name(editor::Quality q) { return editor::label(q); }

bool command_button(ui_kit::Ui& ui, Rect rect, std::string_view glyph, std::string_view tooltip,
                    EditorCommand command) {
  // The command is looked up for its shortcut alone. Nothing is run here: the caller has to act on
  // the returned click.
  const CommandInfo info = commands::describe(command);
  ui_kit::KitButton b = ui_kit::KitButton::icon_button(std::string(glyph), std::string(tooltip));
  if (info.shortcut) b.shortcut = info.shortcut;
  ui_kit::Ui child = ui.child(rect);
  return ui_kit::button_ui(child, std::move(b)).clicked;
}

void show(ui_kit::Ui& ui, Rect bar, const TransportState& s, editor::Quality* quality, bool fullscreen,
          std::vector<EditorEffect>& out) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const float w = bar.width();
  const float cy = bar.center().y;
  const float cx = bar.center().x;
  auto run = [&](CommandTag tag) { out.push_back(EditorEffect::run(EditorCommand::of(tag))); };

  // Times.
  const FontChoice mono{FontFamily::MonoMedium, 13};
  const std::string now = format_time(s.current_ms);
  Vec2 size = ui.measure_text(now, mono);
  ui.text({bar.min.x + 4, cy - size.y / 2}, now, mono, p.text);
  // Right edge of the times drawn so far; the accessibility rectangle and the previewing pill both
  // depend on it, so it must grow with the total.
  float end_x = bar.min.x + 4 + size.x;
  if (w >= 520) {
    const FontChoice plain{FontFamily::Monospace, 13};
    const std::string total = " / " + format_time(s.total_ms);
    const Vec2 ts = ui.measure_text(total, plain);
    ui.text({end_x, cy - ts.y / 2}, total, plain, p.text_muted);
    end_x += ts.x;
  }
  {
    // Read as it shows: where the playhead is, and of how long.
    // One object while the time changes under it, whatever is drawn
    // before it in the preview.
    ui_kit::AccessNode time;
    time.id = ui.id("playhead time");
    time.role = ui_kit::Role::Label;
    time.label = w >= 520 ? now + " / " + format_time(s.total_ms) : now;
    time.rect = {{bar.min.x + 4, cy - size.y / 2}, {end_x, cy + size.y / 2}};
    ui.access(std::move(time));
  }
  if (s.previewing) pill(ui, end_x + 10, cy, "Previewing " + *s.previewing, p.surface_hover, p.text);

  // Steps.
  if (w >= 440 && command_button(ui, square(cx - 72, cy, 28), kPrevEdit, "Previous edit point",
                                 EditorCommand::of(CommandTag::PrevEdit)))
    run(CommandTag::PrevEdit);
  if (command_button(ui, square(cx - 38, cy, 28), kFrameBack, "Previous frame", EditorCommand::of(CommandTag::FrameBack)))
    run(CommandTag::FrameBack);
  if (command_button(ui, square(cx + 38, cy, 28), kFrameForward, "Next frame",
                     EditorCommand::of(CommandTag::FrameForward)))
    run(CommandTag::FrameForward);
  // The width test comes first, so below 440 the button is neither drawn nor clickable.
  if (w >= 440 && command_button(ui, square(cx + 72, cy, 28), kNextEdit, "Next edit point",
                                 EditorCommand::of(CommandTag::NextEdit)))
    run(CommandTag::NextEdit);

  // Play. Both of its glyphs are in the atlas before the first press: a
  // glyph met at Play rebuilds the atlas and redraws the whole window on
  // the play's first frames, which then come late.
  static constexpr FontChoice kPlayFace[] = {{FontFamily::IconsFill, 17}};
  // The same code points as kPlay and kPause, and the size above is the 17 used to paint them.
  // Change them together, or the glyph prepared is not the one drawn.
  static constexpr char32_t kPlayGlyphs[] = {0xE3D0, 0xE39E};
  ui.host().prepare_fonts(kPlayFace, std::u32string_view(kPlayGlyphs, std::size(kPlayGlyphs)));
  const Rect play = square(cx, cy, 36);
  ui_kit::Response r = ui.interact(play, ui.id("play"), ui_kit::Sense::Click);
  const ui_kit::Interaction in = ui_kit::interaction_for(ui, r);
  ui_kit::paint_shadow(ui, play, 18, 2, 8, Color{0, 0, 0, 90});
  ui.circle(play.center(), 18, in.blend(p.strong, p.strong_hover, p.strong_pressed));
  if (r.has_focus) ui_kit::paint_focus_ring(ui, play, 18, 1, p);
  ui_kit::paint_text_centered(ui, s.playing ? kPause : kPlay, cx + (s.playing ? 0.0f : 1.5f), cy, 17, p.on_strong, true);
  (void)ui_kit::hover_tooltip(ui, r, s.playing ? "Pause" : "Play", commands::describe(EditorCommand::of(CommandTag::Play)).shortcut);
  // The same command goes out whether playing or paused; just the glyph and label differ.
  if (r.clicked) run(CommandTag::Play);
  {
    // This button is painted by hand instead of through button_ui, so its role and label are
    // supplied here, under the id that takes the clicks.
    ui_kit::AccessNode button;
    button.id = r.id;
    button.role = ui_kit::Role::Button;
    button.label = s.playing ? "Pause" : "Play";
    button.rect = play;
    ui.access(std::move(button));
  }

  // Shuttle rate.
  if (s.rate != 0) pill(ui, cx + 100, cy, shuttle_text(s.rate), scaled_channels(p.accent, 0.16f), p.accent);

  // Right end: full screen, quality, loop.
  const float item = (120 - 2 * 2) / 3.0f;
  float x = bar.max.x - 120;
  const Rect full{{x, cy - 14}, {x + item, cy + 14}};
  x += item + 2;
  const Rect qual{{x, cy - 14}, {x + item, cy + 14}};
  x += item + 2;
  const Rect loop{{x, cy - 14}, {x + item, cy + 14}};
  if (command_button(ui, full, fullscreen ? kExitFullscreen : kFullscreen,
                     fullscreen ? "Exit full screen" : "Full-screen preview", EditorCommand::of(CommandTag::Fullscreen)))
    run(CommandTag::Fullscreen);
  quality_menu(ui, qual, quality);
  {
    ui_kit::Ui child = ui.child(loop);
    ui_kit::KitButton b = ui_kit::KitButton::icon_button(kLoop, "Loop playback").as_toggle(s.looping);
    if (ui_kit::button_ui(child, std::move(b)).clicked) run(CommandTag::Loop);
  }
}

}  // namespace palvoro::transport

namespace palvoro::preview_quality {

// `quality` must not be null. The popup is closed by the caller, once it sees the value changed.
void menu(editor::Quality* quality, ui_kit::Ui& ui) {
  ui.set_spacing({ui.spacing().x, 0});
  (void)ui_kit::menu::heading(ui, "Preview quality");
  for (editor::Quality q : {editor::Quality::Full, editor::Quality::Half, editor::Quality::Quarter}) {
    ui_kit::menu::MenuItem it{std::string(transport::quality_name(q))};
    // Compared row by row, so after a click the rows below it are already checked against the new
    // value.
    it.check = *quality == q ? 1 : 0;
    if (ui_kit::menu::item_ui(ui, it).clicked) *quality = q;
  }
}

}  // namespace palvoro::preview_quality
