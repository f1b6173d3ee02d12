/*
 * Covers the displays with panels on which the user chooses a display, a window or an area to
 * record, and posts the choice as an action. open() makes one PickerState and one PickerView per
 * display; the views share that state, so a change made through one is followed by repaint_all.
 * Input reaches the views as pointer, key and zone calls, where zones are the numbered regions
 * registered while drawing. pick() and cancel() are the two ways out, and the `closing` flag lets
 * just one of them post. The area is stored in desktop coordinates and turned into a display's own
 * for drawing and dragging.
 */
#include "app/src/capture/picker.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/capture/keys.h"
#include "app/src/capture/window_choices.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"
#include "base/src/unicode.h"

namespace palvoro::picker {
namespace {

constexpr Colour kAccent = 0xff5c8aff;
constexpr Colour kAccentLight = 0xff6c97ff;
constexpr Colour kAccentDark = 0xff4e7cf2;
constexpr Colour kText = 0xfff2f5f7;
constexpr Colour kSecondary = 0xffa4abb0;
constexpr Colour kMuted = 0xff747a7f;
constexpr Colour kInk = 0xff1e1e1e;
constexpr Colour kPanel = 0xff1d1b1b;
// The translucent colours have red, green and blue already multiplied by the alpha: kAccent08 has
// alpha 0x14, 20 of 255, so kAccent's 0x5c (92) becomes 0x07. To change an alpha, scale the other
// three bytes with it.
constexpr Colour kPanel97 = 0xf71c1a1a;
constexpr Colour kPanel94 = 0xf01b1919;
constexpr Colour kPanel92 = 0xeb1b1919;
constexpr Colour kWhite05 = 0x0d0d0d0d;
constexpr Colour kWhite12 = 0x1f1f1f1f;
constexpr Colour kWhite18 = 0x2e2e2e2e;
constexpr Colour kWhite35 = 0x59595959;
constexpr Colour kWhite92 = 0xebebebeb;
constexpr Colour kAccent08 = 0x14070b14;
constexpr Colour kAccent16 = 0x290f1629;
constexpr Colour kAccent25 = 0x40172340;
constexpr Colour kAccent90 = 0xe6537ce6;
constexpr Colour kBlack35 = 0x59000000;
constexpr Colour kBlack42 = 0x6b000000;
constexpr Colour kBlack50 = 0x80000000;

constexpr std::uint64_t kHoverDisplayKey = 1;

// One lister per thread: set_window_lister affects only the thread that calls it, and setting an
// empty one brings back window_choices::list.
WindowLister& lister() {
  thread_local WindowLister l;
  return l;
}

std::vector<WindowChoice> list_windows(bool show_own) {
  if (!lister()) return window_choices::list(show_own);
  return lister()(show_own);
}

std::string return_key() { return "\u21b5"; }  // the Return key's cap

// std::llround has no defined result for NaN or infinity, so those show as 0.
long long whole(double v) { return std::isfinite(v) ? std::llround(v) : 0; }

// An area's size as the picker shows it and a screen reader says it: in
// the display's points, then in its pixels.
std::string size_words(const Rect& r, double scale) {
  // 800 by 600 at scale 1.5 reads "800 × 600, 1200 × 900 px". on_key compares these strings to
  // decide whether to speak.
  return fmt::format("{} \u00d7 {}, {} \u00d7 {} px", whole(r.width), whole(r.height), whole(r.width * scale),
                     whole(r.height * scale));
}

std::vector<saved_areas::DisplayBox> boxes(const std::vector<Display>& displays) {
  std::vector<saved_areas::DisplayBox> out;
  for (const Display& d : displays) out.push_back({d.id, {d.origin.x, d.origin.y, d.size.x, d.size.y}});
  return out;
}

void apply_preset_on(PickerState& state, const Display& d, const settings::AreaPreset& preset) {
  const saved_areas::DisplayBox box{d.id, {d.origin.x, d.origin.y, d.size.x, d.size.y}};
  const std::optional<Rect> r = saved_areas::apply_preset(preset, box);
  // A preset that gives no rectangle for this display leaves the current area alone.
  if (!r) return;
  state.area = AreaOnDisplay{*r, d.id};
  // The preset brings its own shape; a ratio left set would bend it at the next resize.
  state.aspect = area::Aspect::free;
  repaint_all(state);
}

}  // namespace

void set_window_lister(WindowLister l) { lister() = std::move(l); }

// Asks each display's canvas, since the hover, pointer and area in the shared state show on more
// than one. Canvases already gone are skipped.
void repaint_all(PickerState& state) {
  for (const auto& weak : state.panels)
    if (auto c = weak.lock()) c->request_repaint();
}

// The first match wins, so the list must run from the topmost window down. The far edges are
// excluded: a frame at x = 100, 50 wide, holds 149 but not 150.
std::optional<std::size_t> window_at(const std::vector<WindowChoice>& windows, Point p) {
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Rect& f = windows[i].frame;
    if (p.x >= f.x && p.x < f.x + f.width && p.y >= f.y && p.y < f.y + f.height) return i;
  }
  return std::nullopt;
}

std::optional<Display> display_at(const std::vector<Display>& displays, Point p) {
  for (const Display& d : displays)
    if (p.x >= d.origin.x && p.x < d.origin.x + d.size.x && p.y >= d.origin.y && p.y < d.origin.y + d.size.y) return d;
  return std::nullopt;
}

// A window across two displays belongs to the one holding its centre. If the centre is on none,
// the first display is used, and 0 when there are no displays.
std::uint32_t display_for_window(const std::vector<Display>& displays, const Rect& f) {
  if (auto d = display_at(displays, {f.x + f.width / 2, f.y + f.height / 2})) return d->id;
  return displays.empty() ? 0 : displays.front().id;
}

// The rectangle comes back relative to its display's origin. The result is empty when there is no
// area or its display isn't in the list.
std::optional<std::pair<Rect, Display>> area_with_display(const PickerState& s) {
  if (!s.area) return std::nullopt;
  for (const Display& d : s.displays) {
    if (d.id != s.area->display_id) continue;
    const Rect& r = s.area->rect;
    return std::pair{Rect{r.x - d.origin.x, r.y - d.origin.y, r.width, r.height}, d};
  }
  return std::nullopt;
}

void pick(PickerState& s, actions::PickedTarget target) {
  if (s.closing) return;
  // Set before posting, so a second click or key while the picker closes posts nothing more.
  s.closing = true;
  // Must come before the move in the next statement, which empties `target`.
  s.choice = target;
  posting::post(actions::TargetPicked{std::move(target)});
}

void cancel(PickerState& s) {
  if (s.closing) return;
  s.closing = true;
  s.choice.reset();
  posting::post(actions::PickerCancelled{});
}

// ---- the view ---------------------------------------------------------------

std::optional<Rect> PickerView::local_area() const {
  // Empty for an area on another display, so just one view draws the area and its toolbar.
  if (!state_->area || state_->area->display_id != display_.id) return std::nullopt;
  const Rect& r = state_->area->rect;
  return Rect{r.x - display_.origin.x, r.y - display_.origin.y, r.width, r.height};
}

// Takes coordinates of this display and makes it the area's owner; an area on another display is
// replaced, since the state holds only one.
void PickerView::set_local_area(const Rect& r) {
  state_->area = AreaOnDisplay{{r.x + display_.origin.x, r.y + display_.origin.y, r.width, r.height}, display_.id};
  repaint_all(*state_);
}

// Moves the shared pointer state on; an empty point means the pointer has left this view. The old
// values are kept first, so that a call which changes nothing repaints nothing.
void PickerView::track(std::optional<std::pair<double, double>> point) {
  PickerState& s = *state_;
  const auto before_hovered = s.hovered_window;
  const auto before_display = s.hover_display;
  const bool before_known = s.pointer_known;
  const Point before_pointer = s.pointer;
  if (point) {
    s.pointer_known = true;
    s.pointer = {point->first + display_.origin.x, point->second + display_.origin.y};
  } else {
    s.pointer_known = false;
  }
  // Not cleared when the pointer leaves, so Return still has a display to record.
  if (s.mode == Mode::display && point) s.hover_display = display_.id;
  if (s.mode == Mode::window) {
    const Clock::time_point now = Clock::now();
    // The list is refreshed at most once in 400 ms, and only while the pointer is being tracked.
    if (now - s.listed_at > std::chrono::milliseconds(400)) {
      s.windows = list_windows(s.show_own_windows);
      s.listed_at = now;
      // The index refers to the old list and could name a different window in the new one.
      s.hovered_window.reset();
    }
    // Any tracked pointer event sets this again, and so overrides a window chosen with the arrows.
    s.hovered_window = point && s.pointer_known ? window_at(s.windows, s.pointer) : std::nullopt;
  }
  if (s.hovered_window != before_hovered || s.hover_display != before_display || s.pointer_known != before_known ||
      !(s.pointer == before_pointer))
    repaint_all(s);
}

void PickerView::on_hover(std::optional<std::pair<double, double>> point, ViewResponse&) { track(point); }

CursorKind PickerView::cursor() const { return state_->mode == Mode::area ? CursorKind::Cross : CursorKind::Hand; }

void PickerView::pick_window() {
  PickerState& s = *state_;
  // The index is checked again because the list can have been replaced since it was set.
  if (!s.hovered_window || *s.hovered_window >= s.windows.size()) return;
  const WindowChoice& w = s.windows[*s.hovered_window];
  pick(s, actions::PickedWindow{w.window, display_for_window(s.displays, w.frame), w.process_id,
                                capture::to_settings(w.frame)});
}

void PickerView::confirm_area() {
  PickerState& s = *state_;
  // Looks the area up by its own display rather than with local_area(), so Return works from
  // whichever panel has the keyboard.
  const auto found = area_with_display(s);
  if (!found) return;
  const auto& [local, d] = *found;
  const std::optional<Rect> r = area::recorded_rect(local, {d.origin.x, d.origin.y});
  // An area that yields no recordable rectangle does nothing; the picker stays open.
  if (!r) return;
  pick(s, actions::PickedArea{capture::to_settings(*r), d.id});
}


// Returns true only where a drag begins, which is in area mode. Display and window mode act on the
// press itself.
bool PickerView::on_press(double x, double y, std::uint32_t clicks, ViewResponse&) {
  PickerState& s = *state_;
  switch (s.mode) {
    case Mode::display: pick(s, actions::PickedDisplay{display_.id}); return false;
    case Mode::window:
      // Brings the hovered window up to date with the press point, so that the click takes the
      // window under it and not one left over from an earlier move.
      track(std::pair{x, y});
      pick_window();
      return false;
    default: break;
  }
  const Point p{x, y};
  drag_ = Drag{};
  drag_.press = p;
  if (const std::optional<Rect> a = local_area()) {
    // Tested before the handles, so a double click inside the area confirms it even close to an
    // edge or corner.
    if (clicks >= 2 && area::contains_inclusive(*a, p)) {
      confirm_area();
      return false;
    }
    // Tested before the move, because handles sit on the area's edge and would otherwise be taken
    // as part of its inside.
    if (const auto handle = area::handle_at(*a, p)) {
      drag_.kind = Drag::Kind::resize;
      drag_.handle = *handle;
      drag_.start = *a;
      return true;
    }
    if (area::contains_inclusive(*a, p)) {
      drag_.kind = Drag::Kind::move;
      drag_.start = *a;
      return true;
    }
  }
  drag_.kind = Drag::Kind::new_area;
  // Replaces any earlier area with an empty one at the press point; on_drag gives it a size and
  // on_release drops it if it stays too small.
  set_local_area({x, y, 0, 0});
  return true;
}

// Works from the area and point stored at the press, not from the last step, so clamping at an
// edge doesn't build up: dragging back returns the area to where it was.
void PickerView::on_drag(double x, double y, ViewResponse&) {
  if (state_->mode != Mode::area) return;
  const Rect b = body();
  const std::optional<double> ratio = area::ratio_of(state_->aspect);
  Rect r;
  switch (drag_.kind) {
    case Drag::Kind::new_area: r = area::span(drag_.press, {x, y}, ratio, b); break;
    case Drag::Kind::move:
      r = area::move_within(drag_.start, x - drag_.press.x, y - drag_.press.y, b.width, b.height);
      break;
    case Drag::Kind::resize:
      r = area::resize(drag_.start, drag_.handle, x - drag_.press.x, y - drag_.press.y, ratio, b);
      break;
    case Drag::Kind::none: return;
  }
  set_local_area(r);
}

void PickerView::on_release(double, double, ViewResponse&) {
  if (state_->mode != Mode::area) return;
  // Kept before drag_ is cleared, as the size check below needs it. The clearing also makes
  // draw_area_mode leave out the thirds lines.
  const Drag::Kind kind = drag_.kind;
  drag_ = Drag{};
  if (kind == Drag::Kind::new_area) {
    // Only a newly drawn area is dropped for being too small; moves and resizes keep what on_drag
    // set.
    if (const auto a = local_area(); a && (a->width < area::kMinSide || a->height < area::kMinSide))
      state_->area.reset();
  }
  repaint_all(*state_);
}

bool PickerView::on_key(const KeyEvent& e, ViewResponse& response) {
  PickerState& s = *state_;
  using namespace capture::keys;
  if (is_confirm(e.key)) {
    switch (s.mode) {
      // Records the display the pointer was last on, or this panel's own if none is known.
      case Mode::display: pick(s, actions::PickedDisplay{s.hover_display.value_or(display_.id)}); break;
      case Mode::window: pick_window(); break;
      default: confirm_area(); break;
    }
    return true;
  }
  if (e.key == kEscape) {
    cancel(s);
    return true;
  }
  const bool arrow = e.key == kLeft || e.key == kRight || e.key == kUp || e.key == kDown;
  if (!arrow) return false;
  if (s.mode == Mode::window) {
    // The arrows walk the windows on offer, topmost first, as the pointer
    // would; Return records the one they are on.
    if (s.windows.empty()) return true;
    const std::size_t n = s.windows.size();
    const bool back = e.key == kLeft || e.key == kUp;
    std::size_t next = back ? n - 1 : 0;
    // Wraps round at both ends: with 5 windows, going back from 0 gives (0 + 4) % 5 = 4. With none
    // chosen yet, forward starts at 0 and back at the last.
    if (s.hovered_window && *s.hovered_window < n) next = (*s.hovered_window + (back ? n - 1 : 1)) % n;
    s.hovered_window = next;
    // Keyboard focus follows the choice, using the same zone ids that draw_window_mode registers.
    response.focus = kFirstWindowZone + static_cast<std::uint32_t>(next);
    repaint_all(s);
    return true;
  }
  if (s.mode != Mode::area) return false;
  const double step = e.shift ? 10 : 1;
  const double dx = e.key == kLeft ? -step : e.key == kRight ? step : 0;
  // Up is negative: y grows downwards in the picker.
  const double dy = e.key == kUp ? -step : e.key == kDown ? step : 0;
  // With no area yet, the keys start one in the middle of this display, so
  // that an area can be chosen without a pointer.
  // The size the keys give is said as it changes: the pill that shows it
  // never has the keyboard.
  if (!area_with_display(s)) {
    const Rect b = body();
    // A quarter in from each side and half as large: a 1920 by 1080 display gives 480, 270, 960 by
    // 540. This first key press only creates the area; the next one moves or sizes it.
    const Rect started{std::round(b.width / 4), std::round(b.height / 4), std::round(b.width / 2), std::round(b.height / 2)};
    set_local_area(started);
    panel::announce(size_words(started, display_.scale));
    return true;
  }
  // The area may be on another display than the panel with the keyboard, so its own display gives
  // the limits and the scale.
  if (const auto found = area_with_display(s)) {
    const auto& [local, d] = *found;
    // Ctrl with the arrows sizes the area from its bottom-right corner;
    // the arrows alone move it.
    const Rect r = e.ctrl ? area::resize(local, area::Handle::bottom_right, dx, dy, area::ratio_of(s.aspect), {0, 0, d.size.x, d.size.y})
                          : area::move_within(local, dx, dy, d.size.x, d.size.y);
    s.area = AreaOnDisplay{{r.x + d.origin.x, r.y + d.origin.y, r.width, r.height}, d.id};
    repaint_all(s);
    const std::string before = size_words(local, d.scale), after = size_words(r, d.scale);
    // Speaks only when the wording changes, so a step that leaves the size as it was is silent.
    if (after != before) panel::announce(after);
  }
  return true;
}

std::vector<MenuItem> PickerView::saved_areas_menu() {
  std::vector<MenuItem> items;
  items.push_back({MenuItem::Label{"Saved areas"}});
  const std::optional<Rect> a = state_->area ? std::optional(state_->area->rect) : std::nullopt;
  const std::uint32_t area_display = state_->area ? state_->area->display_id : 0;
  // The menu entries hold the state weakly: choosing one after the picker has gone does nothing,
  // and an open menu doesn't keep the state alive.
  std::weak_ptr<PickerState> weak = state_;
  const Display display = display_;
  if (state_->area_presets.empty()) items.push_back({MenuItem::Label{"None yet"}});
  for (const settings::AreaPreset& preset : state_->area_presets) {
    // The display and preset are copied, as the callback can run after this function and its loop
    // have ended.
    auto cb = std::make_shared<std::function<void()>>([weak, display, preset] {
      if (auto s = weak.lock()) apply_preset_on(*s, display, preset);
    });
    items.push_back({MenuItem::Item{saved_areas::preset_label(preset), cb,
                                    a && saved_areas::preset_matches(preset, *a, area_display)}});
  }
  items.push_back({MenuItem::Separator{}});
  if (a) {
    // Taken by value when the menu is built, so the entry saves the area as it was then. Without
    // an area the same words appear as a plain label that can't be chosen.
    const actions::SaveArea save{capture::to_settings(*a), area_display};
    items.push_back({MenuItem::Item{"Save This Area", std::make_shared<std::function<void()>>([save] {
                                      posting::post(save);
                                    }),
                                    false}});
  } else {
    items.push_back({MenuItem::Label{"Save This Area"}});
  }
  items.push_back({MenuItem::Item{"Manage in Settings\u2026", std::make_shared<std::function<void()>>([] {
                                    posting::post(actions::OpenSettingsPage{1});
                                  }),
                                  false}});
  return items;
}

// Acts on the zone ids given out while drawing: 120 on the display card, 100 to 104, 110, 111 and
// 112 on the toolbar, and window zones from kFirstWindowZone up. The fixed ids are tested first,
// so window ids must stay clear of them.
void PickerView::on_command(std::uint32_t zone, ViewResponse& response) {
  PickerState& s = *state_;
  if (zone == 120 && s.mode == Mode::display) {
    pick(s, actions::PickedDisplay{display_.id});
  } else if (zone >= 100 && zone <= 104) {
    // The order of area::Aspect must match the toolbar's segments: zone 102 is value 2, the third
    // segment, "4:3".
    s.aspect = static_cast<area::Aspect>(zone - 100);
    // A free aspect has no shape to fit, so the area keeps its form and `ratio_of` isn't
    // dereferenced.
    if (const auto a = local_area(); a && s.aspect != area::Aspect::free) {
      set_local_area(area::fit_aspect(*a, *area::ratio_of(s.aspect), body()));
    }
    repaint_all(s);
  } else if (zone == 110) {
    cancel(s);
  } else if (zone == 111) {
    confirm_area();
  } else if (zone == 112) {
    response.set_menu(saved_areas_button_, saved_areas_menu());
  } else if (s.mode == Mode::window && zone >= kFirstWindowZone && zone - kFirstWindowZone < s.windows.size()) {
    // The range test above uses the current list, so a zone whose window has since dropped off its
    // end is ignored.
    s.hovered_window = zone - kFirstWindowZone;
    pick_window();
  }
}

// ---- drawing ----------------------------------------------------------------

void PickerView::draw(Frame& f) {
  switch (state_->mode) {
    case Mode::display: draw_display_mode(f); break;
    case Mode::window: draw_window_mode(f); break;
    default: draw_area_mode(f); break;
  }
}

void PickerView::draw_display_mode(Frame& f) {
  Painter& p = f.painter;
  const double w = f.body.width, h = f.body.height;
  const bool hovered = state_->hover_display == display_.id;
  const double t = canvas::animate(f, kHoverDisplayKey, hovered ? 1 : 0, 0.15);
  const double tc = std::clamp(t, 0.0, 1.0);
  // The dimming goes from 0.5 at rest to 0.2 under the pointer, so the hovered display looks
  // brightest.
  style::fill_round_rect(p, f.body, 0, style_common::with_alpha(palette::kBlack, std::clamp(0.5 - 0.3 * t, 0.0, 1.0)));
  if (t > 0)
    style::stroke_round_rect(p, {3, 3, std::max(w - 6, 0.0), std::max(h - 6, 0.0)}, 10, 4,
                             style_common::with_alpha(kAccent, std::min(t, 1.0)));
  const double cx = w / 2;
  const Rect card{cx - 180, h / 2 - 98, 360, 196};
  style::with_shadow(p, 12, 40, style_common::with_alpha(palette::kBlack, std::clamp(0.2 + 0.3 * t, 0.0, 1.0)),
                     [&] { style::fill_round_rect(p, card, 12, kPanel97); });
  style::stroke_round_rect(p, card, 12, 1, kWhite12);
  const Rect tile{cx - 26, card.y + 22, 52, 52};
  style::fill_round_rect(p, tile, 12, style_common::mix_color(kWhite05, kAccent16, std::min(t, 1.0)));
  style::draw_glyph(p, widgets::glyph(0xE32E), 28, t > 0.5 ? 1 : 0, style_common::mix_color(kMuted, kAccentLight, tc),
                    cx, tile.y + 26);
  const Font name_font = Font::sans(17, Font::kSemiBold);
  const std::string name = style_common::ellipsize(display_.name, name_font, 320);
  style::draw_text(p, name, name_font, kText, cx, card.y + 96, kAlignCentre);
  // Converting a negative, huge or NaN double to an unsigned integer is undefined, so the value is
  // brought into range first. A width of 1512 at scale 2 shows as 3024.
  auto px = [](double v) { return std::isfinite(v) ? std::clamp(std::round(v), 0.0, 4294967295.0) : 0.0; };
  const std::string second =
      fmt::format("{} \u00d7 {}  \u00b7  {} Hz", static_cast<std::uint64_t>(px(display_.size.x * display_.scale)),
                  static_cast<std::uint64_t>(px(display_.size.y * display_.scale)), whole(display_.refresh_hz));
  style::draw_text(p, second, Font::mono(13), kSecondary, cx, card.y + 120, kAlignCentre);

  const Rect button{cx - 110, card.y + 144, 220, 34};
  // Registered before the button is painted, because its hover and press state decide the fill.
  const canvas::ZoneState z = canvas::hit_zone(f, 120, button);
  // The stronger of two hovers decides: the display's alone gives the full accent, the button's
  // own at most 0.8 of it.
  const Colour fill = z.hovered && z.pressed ? kAccentDark
                                              : style_common::mix_color(kAccent25, kAccent,
                                                                        std::clamp(std::max(t, 0.8 * z.hover), 0.0, 1.0));
  style::fill_round_rect_shaded(p, button, 6, fill);
  const double by = button.y + button.height / 2;
  style::fill_circle(p, button.x + 22, by, 5, kInk);
  style::stroke_arc(p, button.x + 22, by, 7.25, 0, 6.283185307179586, 1.5, kInk);
  style::draw_text(p, "Record this display", Font::sans(13, Font::kSemiBold), kInk, button.x + 40, by, kAlignLeft);
  const std::vector<std::string> caps{return_key()};
  style::draw_keycaps(p, caps, button.x + button.width - 30, by, kInk, kWhite18);
  // Only the hovered display shows the hint, so it appears once rather than on each screen.
  if (hovered) {
    const std::vector<widgets::PillItem> items{
        {"Click a display or press", false}, {return_key(), true}, {"to record it", false}, {"esc", true}, {"to cancel", false}};
    hint(f, cx, items);
  }
}

void PickerView::draw_window_mode(Frame& f) {
  Painter& p = f.painter;
  const double w = f.body.width, h = f.body.height;
  const PickerState& s = *state_;
  bool drawn = false;
  if (s.hovered_window && *s.hovered_window < s.windows.size()) {
    const WindowChoice& win = s.windows[*s.hovered_window];
    const Rect fr{win.frame.x - display_.origin.x, win.frame.y - display_.origin.y, win.frame.width, win.frame.height};
    // A window across two displays passes this test on both, and each draws the part and the card
    // it can show.
    if (fr.x + fr.width > 0 && fr.x < w && fr.y + fr.height > 0 && fr.y < h) {
      drawn = true;
      style::fill_with_hole(p, f.body, fr, 10, kBlack42);
      style::fill_round_rect(p, fr, 10, kAccent08);
      style::stroke_round_rect(p, {fr.x - 3, fr.y - 3, fr.width + 6, fr.height + 6}, 13, 3, kAccent);
      // The card follows the window's width within limits: a window 200 wide gets 240, one 1000
      // wide gets 340.
      const double b = std::clamp(fr.width, 240.0, 340.0);
      const double cx = fr.x + fr.width / 2, cy = fr.y + fr.height / 2;
      const Rect card{capture::clamp_or_centre(cx - b / 2, 12, w - b - 12),
                      capture::clamp_or_centre(cy - 64, 12, h - 128 - 12), b, 128};
      style::with_shadow(p, 10, 30, kBlack50, [&] { style::fill_round_rect(p, card, 12, kPanel97); });
      style::stroke_round_rect(p, card, 12, 1, kWhite12);
      const Rect icon{card.x + 18, card.y + 18, 44, 44};
      if (win.icon) {
        style::draw_image(p, *win.icon, icon);
      } else {
        style::with_clip(p, icon, 10, [&] {
          const ColourStop stops[] = {{0, 0xff4c4646}, {1, 0xff2e2a2a}};
          style::fill_linear_gradient(p, icon, stops, 90);
        });
        std::string first;
        if (!win.app_name.empty()) {
          std::size_t pos = 0;
          // Reads a whole character, so a first letter of several bytes stays intact. Only a to z
          // are made capitals.
          char32_t c = unicode::next_code_point(win.app_name, pos);
          if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
          unicode::append_utf8(first, c);
        }
        style::draw_text(p, first, Font::sans(22, Font::kSemiBold), palette::kWhite, icon.x + 22, icon.y + 22,
                         kAlignCentre);
      }
      const double text_x = icon.x + 44 + 14;
      // Room left for text with 16 points free at the right: a 340-point card has 340 - 16 - 76 =
      // 248.
      const double limit = card.x + card.width - 16 - text_x;
      style::draw_text_ellipsized(p, win.title.empty() ? win.app_name : win.title, Font::sans(15, Font::kSemiBold),
                                  kText, text_x, icon.y + 12, limit);
      const std::string second = fmt::format("{}  \u00b7  {} \u00d7 {}", win.app_name, whole(win.frame.width),
                                             whole(win.frame.height));
      style::draw_text_ellipsized(p, second, Font::mono(12), kSecondary, text_x, icon.y + 33, limit);
      const Rect button{icon.x, card.y + 128 - 46, b - 36, 30};
      style::fill_round_rect_shaded(p, button, 6, kAccent);
      const double by = button.y + 15;
      style::draw_glyph(p, widgets::glyph(0xE7C8), 15, 1, kInk, button.x + 20, by);
      style::draw_text(p, "Click to record this window", Font::sans(13, Font::kSemiBold), kInk, button.x + 34, by,
                       kAlignLeft);
    }
  }
  if (!drawn) style::fill_round_rect(p, f.body, 0, kBlack35);
  // Each window on offer is a zone of its own where it shows on this
  // display, the lowest first so that the topmost takes the pointer: the
  // keyboard and assistive technology reach and press them by name.
  for (std::size_t i = std::min<std::size_t>(s.windows.size(), kMostWindowZones); i-- > 0;) {
    const WindowChoice& win = s.windows[i];
    const double left = std::max(0.0, win.frame.x - display_.origin.x);
    // Cut to this display: a window starting 50 points left of it and 200 wide becomes a zone from
    // 0 to 150.
    const double top = std::max(0.0, win.frame.y - display_.origin.y);
    const double right = std::min(w, win.frame.x - display_.origin.x + win.frame.width);
    const double bottom = std::min(h, win.frame.y - display_.origin.y + win.frame.height);
    // Windows not on this display are skipped without renumbering: the id stays kFirstWindowZone
    // plus the list index, which on_command subtracts again.
    if (right <= left || bottom <= top) continue;
    const Rect shown{left, top, right - left, bottom - top};
    const std::uint32_t id = kFirstWindowZone + static_cast<std::uint32_t>(i);
    (void)canvas::hit_zone(f, id, shown);
    const std::string& title = win.title.empty() ? win.app_name : win.title;
    // The app's name is added only where it says something new, so a window titled like its app
    // isn't read out twice.
    canvas::describe(f, id, {ZoneAccess::Kind::Row, win.app_name.empty() || title == win.app_name ? title : title + " \u2014 " + win.app_name,
                             s.hovered_window == i, true, shown});
  }
  const std::vector<widgets::PillItem> items{{"Click a window, or choose one with the arrows and", false},
                                             {return_key(), true},
                                             {"to record it", false},
                                             {"esc", true},
                                             {"to cancel", false}};
  hint(f, w / 2, items);
}

void PickerView::hint(Frame& f, double centre_x, const std::vector<widgets::PillItem>& items) {
  const Rect pill = widgets::hint_pill(f, centre_x, 64, items);
  // Read as words: a key by its name, each key's part said apart.
  std::string line;
  for (const widgets::PillItem& item : items) {
    // The display hint becomes "Click a display or press Return to record it, Escape to cancel".
    if (!line.empty()) line += item.is_key && item.text == "esc" ? ", " : " ";
    line += !item.is_key ? item.text : item.text == return_key() ? "Return" : item.text == "esc" ? "Escape" : item.text;
  }
  canvas::describe(f, kHintZone, {ZoneAccess::Kind::Label, std::move(line), false, true, pill});
}

void PickerView::draw_area_mode(Frame& f) {
  Painter& p = f.painter;
  const double w = f.body.width, h = f.body.height;
  const std::optional<Rect> a = local_area();
  // A press starts with an empty area, so the plain dimming and crosshair stay until the drag has
  // given it at least one point each way.
  if (a && a->width >= 1 && a->height >= 1) {
    const Rect& r = *a;
    style::fill_with_hole(p, f.body, r, 0, kBlack50);
    if (drag_.kind != Drag::Kind::none) {
      for (double k : {1.0, 2.0}) {
        style::stroke_line(p, r.x + r.width * k / 3, r.y, r.x + r.width * k / 3, r.y + r.height, 1, kWhite18);
        style::stroke_line(p, r.x, r.y + r.height * k / 3, r.x + r.width, r.y + r.height * k / 3, 1, kWhite18);
      }
    }
    style::stroke_round_rect(p, {r.x - 1, r.y - 1, r.width + 2, r.height + 2}, 0, 1.5, kWhite92);
    const double xs[] = {r.x, r.x + r.width / 2, r.x + r.width};
    const double ys[] = {r.y, r.y + r.height / 2, r.y + r.height};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // The middle of the 3 by 3 grid is left out, which leaves the four corners and four edge
        // centres.
        if (i == 1 && j == 1) continue;
        const Rect handle{xs[i] - 4.5, ys[j] - 4.5, 9, 9};
        style::with_shadow(p, 1, 3, kBlack50, [&] { style::fill_round_rect(p, handle, 2.5, palette::kWhite); });
        style::stroke_round_rect(p, handle, 2.5, 1, kAccent90);
      }
    }
    const std::string size_text = fmt::format("{} \u00d7 {}", whole(r.width), whole(r.height));
    const std::string px_text =
        fmt::format("{} \u00d7 {} px", whole(r.width * display_.scale), whole(r.height * display_.scale));
    const Font first = Font::mono(12, Font::kMedium), second = Font::mono(10);
    const double w1 = style::measure_text(size_text, first).width, w2 = style::measure_text(px_text, second).width;
    // The 30 is three gaps of 10: before the first text, between the two, and after the second.
    // The drawing offsets below depend on it.
    const double pill_w = w1 + w2 + 30;
    // Sits 32 above the area, leaving 8 points under its 24 of height, or 8 inside the top edge
    // when there is no room above. The inner std::max keeps the clamp's bounds in order on a
    // narrow display.
    const Rect pill{std::clamp(r.x, 8.0, std::max(8.0, w - pill_w - 8)), r.y > 34 ? r.y - 32 : r.y + 8, pill_w, 24};
    style::fill_round_rect(p, pill, 6, kPanel94);
    style::stroke_round_rect(p, pill, 6, 1, kWhite12);
    style::draw_text(p, size_text, first, kText, pill.x + 10, pill.y + 12, kAlignLeft);
    style::draw_text(p, px_text, second, kMuted, pill.x + 20 + w1, pill.y + 12, kAlignLeft);
    canvas::describe(f, kSizeZone, {ZoneAccess::Kind::Label, size_words(r, display_.scale), false, true, pill});
    draw_toolbar(f, r);
    return;
  }
  style::fill_round_rect(p, f.body, 0, kBlack50);
  const PickerState& s = *state_;
  // The pointer is shared by all views, so each turns it into its own coordinates and draws the
  // crosshair only if it falls inside.
  const double bx = s.pointer.x - display_.origin.x, by = s.pointer.y - display_.origin.y;
  if (s.pointer_known && bx >= 0 && bx < w && by >= 0 && by < h) {
    // The half point centres a 1-point line on a pixel row at scale 1, instead of spreading it
    // over two.
    style::stroke_line(p, 0, std::round(by) + 0.5, w, std::round(by) + 0.5, 1, kWhite35);
    style::stroke_line(p, std::round(bx) + 0.5, 0, std::round(bx) + 0.5, h, 1, kWhite35);
    const std::string coords = fmt::format("{}, {}", whole(bx), whole(by));
    const Font font = Font::mono(11, Font::kMedium);
    const Rect pill{bx + 12, by + 12, style::measure_text(coords, font).width + 14, 22};
    style::fill_round_rect(p, pill, 5, kPanel92);
    style::draw_text(p, coords, font, kText, pill.x + 7, pill.y + 11, kAlignLeft);
  }
  const std::vector<widgets::PillItem> items{{"Drag to select an area, or press the arrows", false}, {"esc", true}, {"to cancel", false}};
  hint(f, w / 2, items);
}

void PickerView::draw_toolbar(Frame& f, const Rect& a) {
  Painter& p = f.painter;
  const Point o = area::toolbar_origin(a, f.body.width, f.body.height);
  const Rect bar{o.x, o.y, area::kToolbarWidth, area::kToolbarHeight};
  style::with_shadow(p, 8, 24, kBlack50, [&] { style::fill_round_rect(p, bar, 12, kPanel); });
  style::stroke_round_rect(p, bar, 12, 1, kWhite12);
  const std::vector<widgets::SegmentItem> aspects{{"", "Free"}, {"", "16:9"}, {"", "4:3"}, {"", "1:1"}, {"", "9:16"}};
  widgets::segmented(f, 100, {bar.x + 8, bar.y + 8, 236, 32}, aspects, static_cast<std::size_t>(state_->aspect), false,
                     {}, "Aspect ratio");
  const bool saved = state_->area && saved_areas::is_saved(state_->area->rect, state_->area_presets);
  // Remembered for on_command, which opens the saved areas menu at this rectangle.
  saved_areas_button_ = {bar.x + 252, bar.y + 8, 32, 32};
  widgets::icon_button(f, 112, saved_areas_button_, widgets::glyph(0xE0EA),
                       std::string(saved ? "Saved areas (this one is saved)" : "Saved areas"), saved, true);
  widgets::icon_button(f, 110, {bar.x + 288, bar.y + 8, 32, 32}, widgets::glyph(0xE4F6), std::string("Cancel  esc"),
                       false, true);
  const Rect rec{bar.x + 328, bar.y + 8, 170, 32};
  const canvas::ZoneState z = canvas::hit_zone(f, 111, rec, "Record this area  " + return_key());
  style::fill_round_rect(p, rec, 6, z.pressed ? kAccentDark : style_common::mix_color(kAccent, kAccentLight, std::clamp(z.hover, 0.0, 1.0)));
  const double cy = rec.y + 16;
  style::stroke_arc(p, rec.x + 19, cy, 6.25, 0, 6.283185307179586, 1.5, kInk);
  style::fill_circle(p, rec.x + 19, cy, 4, kInk);
  style::draw_text(p, "Record area", Font::sans(13, Font::kSemiBold), kInk, rec.x + 34, cy, kAlignLeft);
  const std::vector<std::string> caps{return_key()};
  style::draw_keycaps(p, caps, rec.x + rec.width - 28, cy, kInk, kWhite18);
}

// ---- opening ----------------------------------------------------------------

PickerSession open(Mode mode, const std::optional<settings::SavedArea>& last_area,
                   std::vector<settings::AreaPreset> presets, bool show_own_windows) {
  auto state = std::make_shared<PickerState>();
  state->mode = mode;
  state->displays = panel::displays();
  // Counts as a fresh listing, so track() leaves the list made below alone for its first 400 ms.
  state->listed_at = Clock::now();
  state->area_presets = std::move(presets);
  state->show_own_windows = show_own_windows;
  if (mode == Mode::window) state->windows = list_windows(show_own_windows);
  if (last_area) {
    const auto b = boxes(state->displays);
    // An area that can't be restored on the present displays is left out, and the picker opens
    // without one.
    if (auto restored = saved_areas::restore_last(*last_area, b))
      state->area = AreaOnDisplay{capture::from_settings(restored->rect), restored->display_id};
  }
  const Display under = panel::display_under_cursor();
  state->hover_display = under.id;
  // The keyboard goes to the display with the restored area in area mode, otherwise to the one
  // under the pointer.
  const std::uint32_t focus = mode == Mode::area && state->area ? state->area->display_id : panel::display_under_cursor().id;

  PickerSession session;
  session.state = state;
  std::vector<std::pair<bool, PanelWindow<PickerState>>> made;
  for (const Display& d : state->displays) {
    // The variable has the same name as the namespace; this compiles because a name before :: is
    // looked up among namespaces and types, not variables.
    auto canvas = canvas::create(d.frame, std::make_shared<PickerView>(d, state));
    panel::CreateOptions options;
    options.covers_display = true;
    options.name = "Palvoro picker";
    auto p = panel::create(d.frame, 2, true, canvas, options);
    // The state refers to the canvases weakly while the views hold the state, so the two don't
    // keep each other alive; the session owns the panels.
    state->panels.push_back(canvas);
    made.push_back({d.id == focus, {p, canvas, state}});
  }
  // The focus display's panel comes last, so it is shown activated and gets the keys.
  std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return !a.first && b.first; });
  for (auto& [is_focus, w] : made) session.panels.push_back(std::move(w));
  for (std::size_t i = 0; i < session.panels.size(); ++i)
    panel::show(session.panels[i].panel, i + 1 == session.panels.size());
  return session;
}

}  // namespace palvoro::picker
