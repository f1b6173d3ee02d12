/*
 * Draws the launcher panel, turns clicks and keys into changed choices or posted actions, and
 * keeps the microphone meter, camera preview and device list running. LauncherView is the state
 * they share: draw reads it and writes back the row rectangles, the preview's place and the
 * content height, which on_command and pump use afterwards. When a control changes the choices,
 * the whole set is posted as one value. Launcher::open builds, measures and shows the panel, and
 * each later pump brings the running parts and the window's height in line with the state.
 */
#include "app/src/capture/launcher.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/capture/geometry.h"
#include "app/src/capture/keys.h"
#include "app/src/capture/meter.h"
#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"
#include "platform/src/screen/screen_grabber.h"
#include "recorder/src/audio_track.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::launcher {
namespace {

using settings::TargetKind;
// The drawing code places things by fixed numbers that assume this width: cards start at x 16 and
// are 308 wide, which leaves 16 on the right. A new width means new numbers there too.
constexpr double kWidth = 340;

// The countdowns the launcher offers, in seconds (0 for none): the person's
// four, and the one a take asked for when it is none of them (an agent's
// take may count 1 s), in order.
std::vector<std::uint32_t> countdown_choices(std::uint32_t current) {
  std::vector<std::uint32_t> secs{0, 3, 5, 10};
  // A current value of 7 gives 0, 3, 5, 7, 10. At most one value is added, so the list never
  // outgrows the five zones 30 to 34 that on_command answers.
  if (std::find(secs.begin(), secs.end(), current) == secs.end())
    secs.insert(std::upper_bound(secs.begin(), secs.end(), current), current);
  return secs;
}

// Each thread has a set of its own, so set_services must run on the thread that later opens and
// pumps the launcher; elsewhere the set is empty.
Services& services() {
  thread_local Services s;
  return s;
}

void post_choices(const LauncherView& v) { posting::post(v.choices); }

// Queues the post instead of doing it now. The choices are copied here, so the action carries them
// as they were at this click or key, even if the view changes before the effect runs.
void defer_choices(const std::shared_ptr<LauncherView>& v, ViewResponse& r) {
  r.effects.push_back([c = v->choices] { posting::post(c); });
}

// Wraps a change to the choices as a menu callback that applies it and then posts the result. It
// holds the view weakly: a menu entry does not keep a closed launcher's state alive, and when that
// state is gone the callback does nothing.
std::shared_ptr<std::function<void()>> command(std::weak_ptr<LauncherView> weak,
                                               std::function<void(LauncherView&)> change) {
  return std::make_shared<std::function<void()>>([weak = std::move(weak), change = std::move(change)] {
    if (auto v = weak.lock()) {
      change(*v);
      post_choices(*v);
    }
  });
}

MenuItem item(std::string text, bool checked, std::shared_ptr<std::function<void()>> cb) {
  return {MenuItem::Item{std::move(text), std::move(cb), checked}};
}
MenuItem label(std::string text) { return {MenuItem::Label{std::move(text)}}; }
MenuItem separator() { return {MenuItem::Separator{}}; }

// Builds the microphone or the camera menu from the same steps; `mic` picks the list, the flag and
// the stored id. The callbacks take `mic` by value because they run after this function has
// returned.
std::vector<MenuItem> device_menu(const std::shared_ptr<LauncherView>& view, bool mic) {
  const LauncherView& v = *view;
  const bool on = mic ? v.choices.capture_microphone : v.choices.capture_camera;
  const auto& id = mic ? v.choices.microphone_id : v.choices.camera_id;
  const auto& list = mic ? v.microphones : v.cameras;
  std::vector<MenuItem> items;
  items.push_back(label(mic ? "Microphone" : "Camera"));
  // Switching off clears only the flag. The device's id stays, so the earlier device is still
  // known when the source is switched on again.
  items.push_back(item(mic ? "No microphone" : "No camera", !on, command(view, [mic](LauncherView& lv) {
                         (mic ? lv.choices.capture_microphone : lv.choices.capture_camera) = false;
                       })));
  items.push_back(separator());
  if (list.empty()) items.push_back(label(mic ? "No microphones found" : "No cameras found"));
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Without a stored id the first device is ticked, the same one chosen_name shows in the row. A
    // stored id that is not in the list ticks no device.
    const bool checked = on && ((id && *id == list[i].id) || (!id && i == 0));
    // The entry keeps the device's id and not its index, so it still means the same device if the
    // list has changed by the time it is chosen.
    items.push_back(item(list[i].name, checked, command(view, [mic, dev = list[i].id](LauncherView& lv) {
                           if (mic) {
                             lv.choices.capture_microphone = true;
                             lv.choices.microphone_id = dev;
                           } else {
                             lv.choices.capture_camera = true;
                             lv.choices.camera_id = dev;
                           }
                         })));
  }
  return items;
}

}  // namespace

// Replaces the whole set. The launcher tests each function before it calls it, so one left empty
// just turns its part off: without list_cable_devices, for instance, the device list is never
// refreshed.
void set_services(Services s) { services() = std::move(s); }

// ---- pure rules ---------------------------------------------------------------

std::string apps_summary(const std::vector<settings::AudioApp>& apps) {
  // An empty list stands for every app, not for none. From three apps on only the number is given,
  // such as "Only 3 apps", to keep the row's second line short.
  if (apps.empty()) return "Every app\u2019s sound";
  if (apps.size() == 1) return "Only " + apps[0].name;
  if (apps.size() == 2) return "Only " + apps[0].name + " and " + apps[1].name;
  return fmt::format("Only {} apps", apps.size());
}

// Fills each line with as many words as fit. Runs of spaces, tabs and line breaks all count as one
// gap, so breaks in the text are not kept. The width comes from `measure`, in whatever unit the
// caller uses for both.
std::vector<std::string> wrap_words(std::string_view text, double width,
                                    const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    // Reached when only white space was left; without it an empty word would be added at the end.
    if (start == i) break;
    const std::string word(text.substr(start, i - start));
    const std::string grown = line.empty() ? word : line + " " + word;
    // The first word of a line is taken without measuring. A word wider than the line therefore
    // stands alone and sticks out, and no empty line is put before it.
    if (!line.empty() && measure(grown) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = grown;
    }
  }
  if (!line.empty()) lines.push_back(line);
  // Text beyond the sixth line is dropped, which bounds the height of the panel: a notice box is
  // at most 16 * 6 + 18 = 114 points high.
  if (lines.size() > 6) lines.resize(6);
  return lines;
}

// Steps through the targets in a circle: area, window, display, then area again. A device target
// is not part of the circle and goes to area, so the arrow keys can leave it but not reach it.
TargetKind target_left(TargetKind t) {
  switch (t) {
    case TargetKind::window: return TargetKind::display;
    case TargetKind::area: return TargetKind::window;
    default: return TargetKind::area;
  }
}

// The opposite circle: window, area, display, window. From a device it goes to window.
TargetKind target_right(TargetKind t) {
  switch (t) {
    case TargetKind::window: return TargetKind::area;
    case TargetKind::area: return TargetKind::display;
    default: return TargetKind::window;
  }
}

// Without an id the first device's name is used, which matches the tick in device_menu. An id that
// is not in the list, as for a device since unplugged, gives the fallback and not some other
// device's name.
std::string chosen_name(const std::vector<CaptureDevice>& list, const std::optional<std::string>& id,
                        std::string_view fallback) {
  if (!id) return list.empty() ? std::string(fallback) : list.front().name;
  for (const CaptureDevice& d : list)
    if (d.id == *id) return d.name;
  return std::string(fallback);
}

// Places the panel for a height `h` in coordinates where y points up, and says through `grows_up`
// which edge must stay put when the height changes. Without an anchor it goes to the lower right
// corner of the work area, 12 points in, and its bottom edge is the fixed one.
Rect place(const Rect& v, const std::optional<Rect>& anchor, double h, bool* grows_up) {
  if (!anchor) {
    *grows_up = true;
    return {v.x + v.width - kWidth - 12, v.y + 12, kWidth, h};
  }
  // The panel is centred on the anchor and then kept 8 points inside the work area. For a work
  // area from 0 to 1920 and an anchor centred at 1900, 1900 - 170 = 1730 is pulled back to 1920 -
  // 340 - 8 = 1572.
  const Rect& a = *anchor;
  // A work area narrower than the panel and its margins centres the panel.
  const double x = capture::clamp_or_centre(a.x + a.width / 2 - kWidth / 2, v.x + 8, v.x + v.width - kWidth - 8);
  // An anchor in the lower half has the panel above it. With the anchor at y 0 and 48 high over a
  // work area that starts at 48, the larger of 54 and 56 is taken, so the 8-point margin wins.
  if (a.y + a.height / 2 < v.y + v.height / 2) {
    *grows_up = true;
    return {x, std::max(a.y + a.height + 6, v.y + 8), kWidth, h};
  }
  *grows_up = false;
  // For an anchor in the upper half the panel hangs 6 points below it. Here y depends on `h`, so a
  // height that changes later must move y as well; pump does that.
  return {x, a.y - 6 - h, kWidth, h};
}

// Whether a menu is open, and how long ago the last one closed. The time is empty until a first
// menu has closed, so the caller can tell "never" from "just now".
std::pair<bool, std::optional<Clock::duration>> menu_state(const LauncherView& v) {
  std::optional<Clock::duration> since;
  if (v.menu_closed_at) since = Clock::now() - *v.menu_closed_at;
  return {v.menu_open, since};
}

// ---- menus --------------------------------------------------------------------

std::vector<MenuItem> mic_menu(const std::shared_ptr<LauncherView>& v) { return device_menu(v, true); }
std::vector<MenuItem> camera_menu(const std::shared_ptr<LauncherView>& v) { return device_menu(v, false); }

// Lists the apps whose sound can be picked. Several can be ticked, and each click switches one of
// them; a click on any app or on "Every app" also turns system sound on.
std::vector<MenuItem> sound_menu(const std::shared_ptr<LauncherView>& view) {
  const auto& chosen = view->choices.system_audio_apps;
  std::vector<MenuItem> items;
  items.push_back(label("Record the sound of"));
  items.push_back(item("Every app", chosen.empty(), command(view, [](LauncherView& v) {
                         v.choices.capture_system_audio = true;
                         // An empty list is how "every app" is stored, so clearing it is the
                         // choice itself.
                         v.choices.system_audio_apps.clear();
                       })));
  items.push_back(separator());
  std::vector<settings::AudioApp> apps = services().window_apps ? services().window_apps() : std::vector<settings::AudioApp>{};
  // Chosen apps that the service does not list are added at the end. Without this they would stay
  // chosen with no entry to untick them.
  for (const settings::AudioApp& c : chosen) {
    if (std::none_of(apps.begin(), apps.end(), [&](const auto& a) { return a.bundle_id == c.bundle_id; }))
      apps.push_back(c);
  }
  for (const settings::AudioApp& app : apps) {
    const bool checked =
        std::any_of(chosen.begin(), chosen.end(), [&](const auto& c) { return c.bundle_id == app.bundle_id; });
    items.push_back(item(app.name, checked, command(view, [app](LauncherView& v) {
                           v.choices.capture_system_audio = true;
                           auto& list = v.choices.system_audio_apps;
                           // Looks the app up again at the click and does not rely on the tick
                           // drawn earlier, so it switches the list as it is now. Taking out the
                           // last app leaves the list empty, which reads as every app.
                           auto it = std::find_if(list.begin(), list.end(),
                                                  [&](const auto& c) { return c.bundle_id == app.bundle_id; });
                           if (it != list.end()) {
                             list.erase(it);
                           } else {
                             list.push_back(app);
                           }
                         })));
  }
  items.push_back(separator());
  items.push_back(label("Chosen apps join in when they start"));
  return items;
}

std::vector<MenuItem> window_size_menu(const std::shared_ptr<LauncherView>& view) {
  std::vector<MenuItem> items;
  items.push_back(label("Before recording, resize the window to"));
  items.push_back(item("Keep its size", !view->choices.window_size,
                       command(view, [](LauncherView& v) { v.choices.window_size.reset(); })));
  items.push_back(separator());
  for (const settings::WindowSize& s : view->window_sizes) {
    // The stored size is optional, and an empty one equals no size; then "Keep its size" is the
    // one ticked.
    items.push_back(item(fmt::format("{} \u00d7 {}", s.width, s.height), view->choices.window_size == s,
                         command(view, [s](LauncherView& v) { v.choices.window_size = s; })));
  }
  items.push_back(separator());
  // Built without command(), since opening the settings changes no choice and so has none to post.
  items.push_back(item("Edit Sizes in Settings\u2026", false, std::make_shared<std::function<void()>>([] {
                         posting::post(actions::OpenSettingsPage{1});
                       })));
  return items;
}

// Marks a menu as open and queues an effect that clears the mark and notes the time, which
// menu_state reports. The effect holds the view weakly, as the launcher may be gone when it runs.
void menu_opened(LauncherView& v, ViewResponse& r) {
  v.menu_open = true;
  r.effects.push_back([weak = v.self] {
    if (auto lv = weak.lock()) {
      lv->menu_open = false;
      lv->menu_closed_at = Clock::now();
    }
  });
}

// ---- input --------------------------------------------------------------------

void LauncherPanelView::on_command(std::uint32_t zone, ViewResponse& r) {
  LauncherView& v = *view_;
  auto& c = v.choices;
  auto open_menu = [&](std::vector<MenuItem> items, const Rect& anchor) {
    menu_opened(v, r);
    r.set_menu(anchor, std::move(items));
  };
  // Moves a menu's anchor 48 points to the right and makes it 6 lower in height: a row at x 16
  // gives 64, about where the row's text starts at 66.
  auto shifted = [](const Rect& row) { return Rect{row.x + 48, row.y, row.width, row.height - 6}; };
  switch (zone) {
    case 1: r.effects.push_back([] { posting::post(actions::CloseLauncher{}); }); return;
    case 2: r.effects.push_back([] { posting::post(actions::OpenSettings{}); }); return;
    case 3: r.effects.push_back([] { posting::post(actions::ShowProjects{}); }); return;
    case 10: case 11: case 12:
      // Zones 10, 11 and 12 are the segments Display, Window and Area. The cast needs TargetKind
      // to number them 0, 1 and 2 in that order, as do the digit keys and the focus in on_key.
      c.target = static_cast<TargetKind>(zone - 10);
      defer_choices(view_, r);
      return;
    case 20:
      // A microphone that is on but lacks access leads to the privacy settings, as the row's text
      // offers. While it is off the menu opens whatever the access, so that one can still be
      // chosen.
      if (c.capture_microphone && v.mic_consent != 0) {
        r.effects.push_back([] { posting::post(actions::OpenMicrophonePrivacy{}); });
      } else {
        open_menu(mic_menu(view_), shifted(v.mic_row_rect));
      }
      return;
    case 21:
      if (c.capture_camera && v.camera_consent != 0) {
        r.effects.push_back([] { posting::post(actions::OpenCameraPrivacy{}); });
      } else {
        open_menu(camera_menu(view_), shifted(v.camera_row_rect));
      }
      return;
    // The switch alone, or the whole row for a device target. Zone 23 is the rest of the row and
    // opens the app menu.
    case 22:
      c.capture_system_audio = !c.capture_system_audio;
      defer_choices(view_, r);
      return;
    case 23: open_menu(sound_menu(view_), shifted(v.sound_hit_rect)); return;
    case 24: {
      const Rect& row = v.window_size_row_rect;
      // The menu's anchor is the last 160 points of the row, under the size shown there: for a row
      // at 16 that is 308 wide, x = 164.
      open_menu(window_size_menu(view_), {row.x + row.width - 160, row.y, 160, row.height});
      return;
    }
    case 30: case 31: case 32: case 33: case 34: {
      const std::vector<std::uint32_t> secs = countdown_choices(c.countdown_secs);
      // The list is rebuilt from the same value draw_options used, so index and segment agree.
      // With the usual four entries zone 34 gives index 4 and is ignored.
      if (zone - 30 >= secs.size()) return;
      c.countdown_secs = secs[zone - 30];
      defer_choices(view_, r);
      return;
    }
    case 40:
      // Repeats the conditions under which draw_options enables the switch, so the stored choice
      // cannot change while it is drawn as disabled. Zones 41 and 43 do the same with theirs.
      if (c.target == TargetKind::window || c.target == TargetKind::device) return;
      if (!platform::screen::desktop_icons_can_be_left_out()) return;
      c.hide_desktop_icons = !c.hide_desktop_icons;
      defer_choices(view_, r);
      return;
    case 41:
      if (!c.capture_camera) return;
      c.camera_bubble = !c.camera_bubble;
      defer_choices(view_, r);
      return;
    case 42:
      c.speaker_notes = !c.speaker_notes;
      defer_choices(view_, r);
      return;
    case 43:
      if (c.target != TargetKind::window && c.target != TargetKind::area) return;
      if (platform::screen::pictures_from_stream()) return;
      c.highlight_area = !c.highlight_area;
      defer_choices(view_, r);
      return;
    case 50:
      if (c.target == TargetKind::device && v.devices.empty()) return;
      // Presses before start_from are dropped without an action.
      if (Clock::now() < v.start_from) return;
      r.effects.push_back([] { posting::post(actions::StartRecording{}); });
      return;
    // The notice is not one of the choices, so nothing is posted.
    case 80: v.notice.reset(); return;
    case 81:
      v.notice.reset();
      // The notice is about the keyboard and mouse: their row shows.
      r.effects.push_back([] { posting::post(actions::ShowPermissions{actions::kKeysPermissionRow}); });
      return;
    default:
      // Zone 60 + i is the device in row i. The index is checked against the list as it is now,
      // because pump may have put in a shorter one since the row was drawn.
      if (zone >= 60 && zone <= 75 && zone - 60 < v.devices.size()) {
        c.device_id = v.devices[zone - 60].id;
        defer_choices(view_, r);
      }
      return;
  }
}

// Handles a key and returns true when it was used; on false nothing has been changed or queued.
bool LauncherPanelView::on_key(const KeyEvent& e, ViewResponse& r) {
  LauncherView& v = *view_;
  auto& c = v.choices;
  using namespace capture::keys;
  if (is_confirm(e.key)) {
    // The start button is disabled in this same case, so Return is left unhandled too.
    if (c.target == TargetKind::device && v.devices.empty()) return false;
    r.effects.push_back([] { posting::post(actions::StartRecording{}); });
    return true;
  }
  if (e.key == kEscape) {
    r.effects.push_back([] { posting::post(actions::CloseLauncher{}); });
    return true;
  }
  // The keyboard's focus follows the target the keys choose.
  const auto focus_target = [&] {
    // The segments are zones 10 to 12, so Window, number 1, gets the focus on 11. A device has no
    // segment, and the focus then stays where it is.
    if (c.target != TargetKind::device) r.focus = 10 + static_cast<std::uint32_t>(c.target);
  };
  if (e.key == kLeft || e.key == kRight) {
    c.target = e.key == kLeft ? target_left(c.target) : target_right(c.target);
    focus_target();
    defer_choices(view_, r);
    return true;
  }
  if (e.text == "1" || e.text == "2" || e.text == "3") {
    // "2" gives '2' - '1' = 1, the Window segment. The test above lets only 1 to 3 through, so the
    // cast gets 0 to 2.
    c.target = static_cast<TargetKind>(e.text[0] - '1');
    focus_target();
    defer_choices(view_, r);
    return true;
  }
  if (e.ctrl && e.text == ",") {
    r.effects.push_back([] { posting::post(actions::OpenSettings{}); });
    return true;
  }
  // Both letters are tested, since Shift or Caps Lock turns the text into a capital.
  if (e.ctrl && (e.text == "o" || e.text == "O")) {
    r.effects.push_back([] { posting::post(actions::ShowProjects{}); });
    return true;
  }
  return false;
}

// ---- drawing ------------------------------------------------------------------

namespace {

// The tile colour at half strength for a hover of 1; the cap holds the factor at 1 from a hover of
// 2 on.
Colour hover_fill(double h) { return widgets::scaled(palette::kTile, std::min(1.0, h / 2)); }

// Takes one reading and moves the displayed level towards it, by an amount that depends on the
// time since the last one. It runs from the drawing of the microphone row, so the meter advances
// only while that row shows a level. The first reading after pump has reset the time uses 0 s, and
// a reading that is not finite counts as silence.
void meter(LauncherView& v) {
  if (!v.level_reader) return;
  const Clock::time_point now = Clock::now();
  const double dt = v.level_read_at ? std::chrono::duration<double>(now - *v.level_read_at).count() : 0.0;
  const float a = v.level_reader();
  const float reading = level_to_meter(std::isfinite(a) ? a : 0.0f);
  v.displayed_level = capture::meter_follow(v.displayed_level, reading, dt);
  v.level_read_at = now;
}

}  // namespace

namespace {

// Words the panel shows that no control says, read as labels: their ids
// lie above every zone's.
constexpr std::uint32_t kTitleWords = 900, kTargetWords = 901, kSourcesWords = 902, kOptionsWords = 903;

// Describes words to a screen reader without registering a zone, so they can be read but not
// clicked.
void read_as_label(Frame& f, std::uint32_t id, std::string words, Rect where) {
  canvas::describe(f, id, {ZoneAccess::Kind::Label, std::move(words), false, true, where});
}

// The panel, its title, the buttons beside it and the choice of target.
void draw_header(Frame& f, const LauncherView& v) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  const double w = f.body.width;
  using widgets::glyph;

  style::fill_round_rect(p, f.body, 12, palette::kPanel);
  style::stroke_round_rect(p, f.body, 12, 1, palette::kOutline);
  style::with_clip(p, f.body, 12, [&] { style::stroke_line(p, 12, 0.5, w - 12, 0.5, 1, palette::kFaint); });
  // About 12 points high; its top at 30 - mark_h / 2 puts its middle on y 30, level with the
  // title.
  const double mark_h = 40.0 * 146 / 487;
  style::draw_mark(p, 16, 30 - mark_h / 2, mark_h, palette::kText, palette::kText);
  style::draw_text(p, "New recording", Font::sans(15, Font::kSemiBold), palette::kText, 68, 30, kAlignLeft);
  read_as_label(f, kTitleWords, "New recording", {68, 20, 150, 20});
  widgets::icon_button(f, 1, {296, 16, 28, 28}, glyph(0xE4F6), std::string("Close  esc"), false, true);
  widgets::icon_button(f, 2, {264, 16, 28, 28}, glyph(0xE272),
                       std::string(ui_kit::words::in_desktop_words("Settings…  Ctrl+,")), false, true);
  widgets::icon_button(f, 3, {232, 16, 28, 28}, glyph(0xE256),
                       std::string(ui_kit::words::in_desktop_words("Projects…  Ctrl+O")), false, true);

  const std::vector<widgets::SegmentItem> targets{{glyph(0xE32E), "Display"}, {glyph(0xE5DA), "Window"},
                                                  {glyph(0xE69A), "Area"}};
  const std::size_t selected = c.target == TargetKind::window ? 1 : c.target == TargetKind::area ? 2 : 0;
  widgets::segmented(f, 10, {16, 58, 308, 56}, targets, selected, true, {}, "What to record");
}

// The iPhone and iPad rows, or how to connect one while none is: the
// sources' top.
double draw_devices(Frame& f, LauncherView& v) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  using widgets::glyph;
  double s = 152;
  // Four rows at most are drawn, which limits the panel's height; further devices stay in the list
  // without a row.
  const std::size_t n = std::min<std::size_t>(v.devices.size(), 4);
  if (n > 0) {
    // Each row takes 48 points and a line. Two rows give a card from 124 to 221, and the sources
    // start 16 below it at 139 + 98 = 237.
    s = 139 + 49.0 * n;
    const Rect card{16, 124, 308, 49.0 * n - 1};
    style::fill_round_rect(p, card, 8, palette::kCard);
    style::stroke_round_rect(p, card, 8, 1, palette::kHairline);
    for (std::size_t i = 0; i < n; ++i) {
      const double y = 124 + 49.0 * i;
      const CableDevice& d = v.devices[i];
      const bool chosen = c.device_id && *c.device_id == d.id;
      // on_command takes 60 away again to find the device, so the zone has to follow the index in
      // v.devices.
      const canvas::ZoneState z = canvas::hit_zone(f, 60 + static_cast<std::uint32_t>(i), {16, y, 308, 48});
      canvas::describe(f, 60 + static_cast<std::uint32_t>(i),
                       {ZoneAccess::Kind::Choice, d.name, chosen, true, {16, y, 308, 48}});
      if (!chosen) style::fill_round_rect(p, {18, y + 2, 304, 44}, 6, hover_fill(z.hover));
      const char* kind = d.kind == DeviceKind::iphone ? "Phone" : d.kind == DeviceKind::ipad ? "Tablet" : "Device";
      const std::string sub = std::string(kind) + " \u00b7 connected by cable";
      widgets::list_row(f, {16, y, 308, 48}, glyph(d.kind == DeviceKind::ipad ? 0xE1E6 : 0xE1E0), chosen, d.name,
                        sub, 218);
      if (chosen) style::draw_glyph(p, glyph(0xE184), 18, 1, palette::kAccentLight, 302, y + 24);
      if (i + 1 < n) widgets::separator(f, 28, 312, y + 48);
    }
  } else {
    // The card ends at 124 + 132 = 256, and the same 16-point gap gives 272.
    s = 272;
    const Rect card{16, 124, 308, 132};
    style::fill_round_rect(p, card, 8, palette::kCard);
    style::stroke_round_rect(p, card, 8, 1, palette::kHairline);
    style::stroke_round_rect(p, {34, 144, 38, 70}, 8, 1.5, palette::kMuted);
    style::fill_round_rect(p, {47, 149, 12, 3}, 1.5, palette::kMuted);
    style::stroke_line(p, 53, 214, 53, 230, 1.5, palette::kMuted);
    // Swings between 0 and 1, so the dot's radius runs from 3 to 4 and its opacity from 0.4 to 1.
    const double t = f.time, pulse = 0.5 + 0.5 * std::sin(3 * t);
    style::fill_circle(p, 53, 179, 3 + pulse,
                       style_common::with_alpha(palette::kAccentLight, std::clamp(0.4 + 0.6 * pulse, 0.0, 1.0)));
    style::draw_text(p, "Connect a phone or tablet", Font::sans(13, Font::kSemiBold), palette::kText, 90, 146,
                     kAlignLeft);
    const char* steps[] = {"Connect it with a cable", "Unlock it", "Tap Trust, then enter the passcode"};
    for (int i = 0; i < 3; ++i) {
      style::fill_circle(p, 97, 170 + 20.0 * i, 7, palette::kTile);
      style::draw_text(p, std::to_string(i + 1), Font::mono(10, Font::kMedium), palette::kSecondary, 97,
                       170 + 20.0 * i, kAlignCentre);
      style::draw_text(p, steps[i], Font::sans(12), palette::kSecondary, 110, 170 + 20.0 * i, kAlignLeft);
    }
    style::stroke_arc(p, 96, 236, 5, 4 * t, 4 * t + 4.2, 1.5, palette::kAccentLight);
    style::draw_text(p, "Looking for devices\u2026", Font::sans(11), palette::kMuted, 108, 236, kAlignLeft);
    // Only this card moves by itself, through the pulse and the spinner; the device rows need no
    // steady redraw.
    f.wants_another_frame = true;
  }
  return s;
}

// What the chosen target records (the display, the last area, the window's
// size or the devices); where the sources start.
double draw_target(Frame& f, LauncherView& v) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  using widgets::glyph;

  // Where the sources start below a single line of text or the window size row. The device card is
  // taller and returns a start of its own.
  double s = 152;
  const Font hint_font = Font::sans(12);
  // Emptied on each draw and filled only where the row is drawn, so no place is kept from an
  // earlier target.
  v.window_size_row_rect = {};
  if (c.target == TargetKind::display || c.target == TargetKind::area) {
    std::string hint;
    if (c.target == TargetKind::display) {
      hint = v.displays.size() == 1
                 ? fmt::format("{} \u00b7 {} \u00d7 {}", v.displays[0].name, v.displays[0].width, v.displays[0].height)
                 : fmt::format("{} displays \u00b7 click the one to record", v.displays.size());
    } else if (v.asked_area) {
      // Rounding NaN or an infinity to an integer has no defined result, so such a size reads as
      // 0.
      auto whole = [](double x) { return std::isfinite(x) ? std::llround(x) : 0LL; };
      hint = fmt::format("Area {} \u00d7 {} \u00b7 the desktop asks to share it", whole(v.asked_area->width),
                         whole(v.asked_area->height));
    } else if (v.last_area) {
      auto whole = [](double x) { return std::isfinite(x) ? std::llround(x) : 0LL; };
      hint = fmt::format("Last area {} \u00d7 {} \u00b7 adjust it, then press Return", whole(v.last_area->rect.width),
                         whole(v.last_area->rect.height));
    } else {
      hint = "Drag to select the part of the screen to record";
    }
    // Only the drawn text is cut to the 304 points there are; the screen reader gets the whole
    // hint.
    style::draw_text(p, style_common::ellipsize(hint, hint_font, 304), hint_font, palette::kMuted, 18, 132, kAlignLeft);
    read_as_label(f, kTargetWords, hint, {18, 124, 304, 16});
  } else if (c.target == TargetKind::window && v.window_from_desktop) {
    // No size row is drawn here, so zone 24 does not exist and the size menu cannot be opened.
    style::draw_text(p, "The desktop asks which window to record", hint_font, palette::kMuted, 18, 132, kAlignLeft);
    read_as_label(f, kTargetWords, "The desktop asks which window to record", {18, 124, 304, 16});
  } else if (c.target == TargetKind::window) {
    const Rect row{16, 122, 308, 24};
    const canvas::ZoneState z = canvas::hit_zone(f, 24, row, std::string("Resize the window before recording it"));
    style::fill_round_rect(p, row, 6, hover_fill(z.hover));
    style::draw_glyph(p, glyph(0xE0A6), 13, 0, palette::kMuted, 26, 134);
    style::draw_text(p, "Window size", hint_font, palette::kMuted, 38, 134, kAlignLeft);
    const std::string size =
        c.window_size ? fmt::format("{} \u00d7 {}", c.window_size->width, c.window_size->height) : "Keep its size";
    style::draw_text(p, size, Font::sans(12, Font::kMedium), palette::kSecondary, 298, 134, kAlignRight);
    widgets::chevron(f, 310, 134, palette::kMuted);
    // Kept for on_command, which anchors the size menu to it.
    v.window_size_row_rect = row;
  } else {
    return draw_devices(f, v);
  }
  return s;
}

// The microphone row: its name, access or level meter.
void draw_microphone_row(Frame& f, LauncherView& v, double t0) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  using widgets::glyph;
  const Rect row{16, t0, 308, 48};
  // Stored on each draw, because the row moves down when the target needs more room above it and
  // the menu must open beside it.
  v.mic_row_rect = row;
  const canvas::ZoneState z = canvas::hit_zone(f, 20, row, std::string("Choose a microphone"));
  // Read with the microphone chosen now; the hint says what a press does.
  canvas::describe(f, 20, {ZoneAccess::Kind::Button,
                           "Microphone: " + (c.capture_microphone
                                                 ? chosen_name(v.microphones, c.microphone_id, "Default microphone")
                                                 : std::string("No microphone")),
                           false, true, row});
  style::fill_round_rect(p, {18, t0 + 2, 304, 44}, 6, hover_fill(z.hover));
  const double cy = t0 + 24;
  const bool on = c.capture_microphone;
  style::fill_round_rect(p, {28, cy - 14, 28, 28}, 7, on ? palette::kAccentTile : palette::kFaint);
  style::draw_glyph(p, glyph(on ? 0xE326 : 0xE328), 16, on ? 1 : 0, on ? palette::kAccentLight : palette::kMuted, 42, cy);
  if (!on) {
    style::draw_text(p, "No microphone", Font::sans(13, Font::kMedium), palette::kSecondary, 66, cy - 8, kAlignLeft);
    style::draw_text(p, "Your voice won\u2019t be recorded", Font::sans(11), palette::kMuted, 66, cy + 9, kAlignLeft);
  } else {
    const Font name_font = Font::sans(13, Font::kMedium);
    style::draw_text(p, style_common::ellipsize(chosen_name(v.microphones, c.microphone_id, "Default microphone"), name_font, 218),
                     name_font, palette::kText, 66, cy - 8, kAlignLeft);
    // Here any value but 0 means the meter has no access to show. The value 1 is worded as
    // switched off, the others as still to be allowed.
    if (v.mic_consent != 0) {
      style::draw_text(p, v.mic_consent == 1 ? "Microphone access is off \u00b7 open Settings\u2026" : "Allow microphone access\u2026",
                       Font::sans(11, Font::kMedium), palette::kAccentLight, 66, cy + 9, kAlignLeft);
    } else {
      meter(v);
      // A level of 0.5 lights 20 of the 40 bars. Bars 0 to 25 are green, 26 to 33 yellow (26 / 40
      // = 0.65) and 34 to 39 red (34 / 40 = 0.85), so those 20 are all green.
      const auto lit = static_cast<int>(std::lround(std::clamp<double>(v.displayed_level, 0.0, 1.0) * 40));
      for (int i = 0; i < 40; ++i) {
        Colour col = palette::kTrack;
        if (i < lit) col = i / 40.0 >= 0.85 ? palette::kRed : i / 40.0 >= 0.65 ? palette::kYellow : palette::kGreen;
        style::fill_round_rect(p, {66 + 5.05 * i, cy + 6, 3.05, 5}, 1, col);
      }
      // Asked for only while the level shows; with the microphone off or without access the row
      // stands still.
      f.wants_another_frame = true;
    }
  }
  widgets::chevron(f, 302, cy, style_common::mix_color(palette::kMuted, palette::kSecondary, z.hover));
  widgets::separator(f, 28, 312, t0 + 48);
}

// The camera row: its name, access or live preview.
void draw_camera_row(Frame& f, LauncherView& v, double t0) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  using widgets::glyph;
  // One point below the 48 of the microphone row, which leaves room for the line between them.
  const Rect row{16, t0 + 49, 308, 48};
  v.camera_row_rect = row;
  const canvas::ZoneState z = canvas::hit_zone(f, 21, row, std::string("Choose a camera"));
  style::fill_round_rect(p, {18, t0 + 51, 304, 44}, 6, hover_fill(z.hover));
  const double cy = t0 + 73;
  const std::string name = chosen_name(v.cameras, c.camera_id, "Default camera");
  // pump starts a preview only while this has a width. Clearing it first means that a camera that
  // is off or has no access leaves no place for one.
  v.preview_rect = {};
  if (!c.capture_camera) {
    style::fill_round_rect(p, {28, cy - 14, 28, 28}, 7, palette::kFaint);
    style::draw_glyph(p, glyph(0xE4DC), 16, 0, palette::kMuted, 42, cy);
    style::draw_text(p, "No camera", Font::sans(13, Font::kMedium), palette::kSecondary, 66, cy - 8, kAlignLeft);
    style::draw_text(p, "Add your face in a bubble later", Font::sans(11), palette::kMuted, 66, cy + 9, kAlignLeft);
  } else if (v.camera_consent != 0) {
    // The row is drawn without a second line, so that the words about access can be put there in
    // the accent colour.
    widgets::list_row(f, row, glyph(0xE4DA), true, name, std::nullopt, 188);
    style::draw_text(p, v.camera_consent == 1 ? "Camera access is off \u00b7 open Settings\u2026" : "Allow camera access\u2026",
                     Font::sans(11, Font::kMedium), palette::kAccentLight, 66, cy + 9, kAlignLeft);
  } else {
    // Only the ground and outline are drawn here. pump gives the preview the area one point
    // inside, 52 × 32, so the outline stays visible.
    v.preview_rect = {26, cy - 17, 54, 34};
    style::fill_round_rect(p, v.preview_rect, 6, palette::kGround);
    style::stroke_round_rect(p, v.preview_rect, 6, 1, palette::kOutline);
    const Font name_font = Font::sans(13, Font::kMedium);
    style::draw_text(p, style_common::ellipsize(name, name_font, 188), name_font, palette::kText, 90, cy - 8, kAlignLeft);
    style::fill_round_rect(p, {90, cy + 6, 6, 6}, 3, palette::kGreen);
    style::draw_text(p, "Live preview", Font::sans(11), palette::kMuted, 101, cy + 9, kAlignLeft);
  }
  widgets::chevron(f, 302, cy, style_common::mix_color(palette::kMuted, palette::kSecondary, z.hover));
  widgets::separator(f, 28, 312, t0 + 97);
}

// The system (or device) sound row and its switch.
void draw_sound_row(Frame& f, LauncherView& v, double t0) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  using widgets::glyph;
  // Two rows of 48 with a line after each come to 98, and 44 more for this row make the card's
  // 142.
  const double q = t0 + 98;
  const bool device = c.target == TargetKind::device;
  canvas::ZoneState z;
  // With the computer's sound the row has two parts: up to x 264 it opens the app menu, and the
  // switch starts at 278. A device has no apps to choose from, so there the whole row acts as the
  // switch.
  if (!device) {
    v.sound_hit_rect = {16, q, 248, 44};
    z = canvas::hit_zone(f, 23, v.sound_hit_rect, std::string("Choose which apps\u2019 sound to record"));
  } else {
    v.sound_hit_rect = {};
    z = canvas::hit_zone(f, 22, {16, q, 308, 44});
  }
  style::fill_round_rect(p, {18, q + 2, 304, 40}, 6, hover_fill(z.hover));
  const bool on = c.capture_system_audio;
  widgets::list_row(f, {16, q, 308, 44}, glyph(on ? 0xE44A : 0xE45A), on, device ? "Device audio" : "System audio",
                    std::string(device ? "Sound from the phone or tablet" : apps_summary(c.system_audio_apps)), 188);
  if (!device) widgets::chevron(f, 260, q + 22, style_common::mix_color(palette::kMuted, palette::kSecondary, z.hover));
  widgets::toggle_switch(f, 22, {278, q, 34, 44}, on, true,
                         std::string("Record system audio"));
  // Gives the switch the name that the row shows, which depends on the target.
  f.access[22].name = device ? "Device audio" : "System audio";
}

// The microphone, camera and sound rows from `s` down.
void draw_sources(Frame& f, LauncherView& v, double s) {
  Painter& p = f.painter;
  // Sources.
  widgets::section_label(f, "Sources", 18, s + 6);
  read_as_label(f, kSourcesWords, "Sources", {18, s - 1, 120, 14});
  // The card runs from s + 20 to s + 162. draw counts on this when it puts the options at s + 198.
  const double t0 = s + 20;
  const Rect sources{16, t0, 308, 142};
  style::fill_round_rect(p, sources, 8, palette::kCard);
  style::stroke_round_rect(p, sources, 8, 1, palette::kHairline);
  draw_microphone_row(f, v, t0);
  draw_camera_row(f, v, t0);
  draw_sound_row(f, v, t0);
}

// The countdown and the four switches below the sources.
void draw_options(Frame& f, const LauncherView& v, double o) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  using widgets::glyph;

  widgets::section_label(f, "Options", 18, o - 14);
  read_as_label(f, kOptionsWords, "Options", {18, o - 21, 120, 14});
  // The countdown takes 38 points and each of the four switches a line and 38 more: 38 + 4 * 39 =
  // 194.
  const Rect options{16, o, 308, 194};
  style::fill_round_rect(p, options, 8, palette::kCard);
  style::stroke_round_rect(p, options, 8, 1, palette::kHairline);
  style::draw_glyph(p, glyph(0xE492), 16, 0, palette::kSecondary, 38, o + 19);
  style::draw_text(p, "Countdown", Font::sans(13), palette::kText, 56, o + 19, kAlignLeft);
  const std::vector<std::uint32_t> secs = countdown_choices(c.countdown_secs);
  std::vector<widgets::SegmentItem> counts;
  std::size_t count_sel = 0;
  for (std::size_t i = 0; i < secs.size(); ++i) {
    counts.push_back({"", secs[i] == 0 ? std::string("Off") : fmt::format("{}s", secs[i])});
    // There is always a match, because countdown_choices adds the current value when it is not one
    // of the four.
    if (secs[i] == c.countdown_secs) count_sel = i;
  }
  widgets::segmented(f, 30, {156, o + 7, 156, 24}, counts, count_sel, false, {}, "Countdown");
  // The segments show short text such as "3s"; a screen reader gets "Countdown 3 seconds" for it.
  for (std::uint32_t i = 0; i < secs.size(); ++i)
    f.access[30 + i].name = secs[i] == 0   ? std::string("No countdown")
                            : secs[i] == 1 ? std::string("Countdown 1 second")
                                           : fmt::format("Countdown {} seconds", secs[i]);
  widgets::separator(f, 28, 312, o + 38);
  struct Option {
    std::uint32_t zone;
    char32_t glyph;
    const char* label;
    bool enabled;
    bool on;
    std::optional<std::string> tip;
  };
  const bool hide_here = platform::screen::desktop_icons_can_be_left_out();
  const bool hide_ok = hide_here && (c.target == TargetKind::display || c.target == TargetKind::area);
  // A desktop that composes every window into its pictures would put an
  // outline drawn over the screen into the video: it is not offered there.
  const bool highlight_here = !platform::screen::pictures_from_stream();
  const bool highlight_ok = highlight_here && (c.target == TargetKind::window || c.target == TargetKind::area);
  // What is drawn as on is the stored choice and whether it applies here. A choice that does not
  // fit the target shows as off but is kept, and it shows again once the target allows it.
  const Option opts[] = {
      {40, 0xE224, "Hide desktop icons", hide_ok, hide_ok && c.hide_desktop_icons,
       hide_ok     ? std::nullopt
       : hide_here ? std::optional<std::string>("Only for display and area recordings")
                   : std::optional<std::string>(platform::screen::kDesktopIconsStayHere)},
      {41, 0xE4C4, "Show camera while recording", c.capture_camera, c.capture_camera && c.camera_bubble,
       std::string(c.capture_camera ? "A floating preview only you see; it\u2019s not in the video" : "Choose a camera first")},
      {42, 0xE348, "Speaker notes", true, c.speaker_notes,
       std::string("A scrolling prompter only you see; it\u2019s not in the video")},
      {43, 0xE626, "Highlight what\u2019s recorded", highlight_ok, highlight_ok && c.highlight_area,
       std::string(highlight_ok     ? "Outline the window or area while recording (not in the video)"
                   : highlight_here ? "For window and area recordings"
                                    : "Not offered on this desktop: it puts an outline over the screen into the video")},
  };
  for (int i = 0; i < 4; ++i) {
    const Option& op = opts[i];
    const double top = o + 39 + 39.0 * i;
    // Where this desktop keeps its icons in the picture, hovering the row
    // says so; a click on it does nothing.
    const bool icons_stay = (op.zone == 40 && !hide_here) || (op.zone == 43 && !highlight_here);
    // A row that is disabled only by the target or the camera gets no zone over its full width.
    // The two calls never both run for one row, since icons_stay holds only where `enabled` is
    // false.
    if (op.enabled) canvas::hit_zone(f, op.zone, {16, top, 308, 38});
    if (icons_stay) canvas::hit_zone(f, op.zone, {16, top, 308, 38}, op.tip);
    const bool dim = (op.zone == 43 && !op.enabled) || icons_stay;
    style::draw_glyph(p, glyph(op.glyph), 16, 0, dim ? palette::kMuted : palette::kSecondary, 38, top + 19);
    style::draw_text(p, op.label, Font::sans(13), dim ? palette::kMuted : palette::kText, 56, top + 19, kAlignLeft);
    if (i < 3) widgets::separator(f, 28, 312, top + 38);
    widgets::toggle_switch(f, op.zone, {278, top, 34, 38}, op.on, op.enabled, op.tip);
    f.access[op.zone].name = op.label;
  }
}

// The notice at `z`, when there is one; where the start button goes.
double draw_notice(Frame& f, const LauncherView& v, double z) {
  Painter& p = f.painter;
  using widgets::glyph;
  if (v.notice) {
    const Font font = Font::sans(12);
    // The text starts at x 50, so 244 points end at 294, just short of the dismiss button at 296.
    const auto lines = wrap_words(*v.notice, 244, [&](std::string_view t) { return style::measure_text(t, font).width; });
    const double n = static_cast<double>(lines.size());
    // Two lines make a box 16 * 2 + 18 = 50 points high.
    const Rect box{16, z, 308, 16 * n + 18};
    style::fill_round_rect(p, box, 8, style_common::with_alpha(palette::kYellow, 0.12));
    style::stroke_round_rect(p, box, 8, 1, style_common::with_alpha(palette::kYellow, 0.35));
    style::draw_glyph(p, glyph(0xE4E2), 16, 1, palette::kYellow, 34, z + 17);
    // Ends at x 292, so that a click on the dismiss button at 296 does not also fall on this zone.
    if (v.notice_opens_permissions) canvas::hit_zone(f, 81, {16, z, 276, box.height}, std::string("Open Permissions"));
    for (std::size_t k = 0; k < lines.size(); ++k)
      style::draw_text(p, lines[k], font, palette::kText, 50, z + 17 + 16.0 * k, kAlignLeft);
    widgets::icon_button(f, 80, {296, z + 5, 24, 24}, glyph(0xE4F6), std::string("Dismiss"), false, true);
    // Moves past the box and a gap of 12. Without a notice `z` goes back as it came, and the parts
    // below close up.
    z += 16 * n + 18 + 12;
  }
  return z;
}

}  // namespace

// Lists the ways to stop a take, with the shortcut always last. An area with the indicator "the
// tray icon" and the shortcut "F9" gives "the control bar outside it, the tray icon or F9". An
// empty indicator is left out, and for a display the shortcut may be the only entry.
std::string stop_ways_list(settings::TargetKind target, const std::string& shortcut, const std::string& indicator) {
  std::vector<std::string> ways;
  if (target == TargetKind::window) ways.push_back("the control bar");
  if (target == TargetKind::area) ways.push_back("the control bar outside it");
  if (!indicator.empty()) ways.push_back(indicator);
  ways.push_back(shortcut);
  std::string joined;
  for (std::size_t k = 0; k < ways.size(); ++k) {
    // The last entry is joined with "or" and earlier ones with a comma; a single entry gets
    // neither.
    if (k > 0) joined += k + 1 == ways.size() ? " or " : ", ";
    joined += ways[k];
  }
  return joined;
}

std::string stop_ways(settings::TargetKind target, const std::string& shortcut, const std::string& indicator) {
  // The window's sentence names its control bar on its own.
  const std::string joined =
      target == TargetKind::window ? stop_ways_list(TargetKind::display, shortcut, indicator)
                                   : stop_ways_list(target, shortcut, indicator);
  switch (target) {
    case TargetKind::window:
      return "While it records, the control bar stays on screen; you can also stop with " + joined + ".";
    case TargetKind::area:
      return "While it records, nothing of Palvoro shows over the area. Stop with " + joined + ".";
    default:
      return "While it records, nothing of Palvoro shows on the recorded screen. Stop with " + joined + ".";
  }
}

namespace {

// How a take on this desktop is stopped, at `z`; where the start button
// goes.
double draw_stop_ways(Frame& f, const LauncherView& v, double z) {
  // Without ways to name, or while the desktop's own dialog is up, nothing is drawn and the start
  // button moves up.
  if (!v.stop_ways || v.desktop_asking) return z;
  const Font font = Font::sans(11);
  // wrap_words gives at most six lines, so this text adds no more than 15 * 6 + 8 = 98 points.
  const auto lines = wrap_words(stop_ways(v.choices.target, *v.stop_ways, v.sharing_indicator), 300,
                                [&](std::string_view t) { return style::measure_text(t, font).width; });
  for (std::size_t k = 0; k < lines.size(); ++k)
    style::draw_text(f.painter, lines[k], font, palette::kMuted, 20, z + 8 + 15.0 * k, kAlignLeft);
  return z + 15.0 * static_cast<double>(lines.size()) + 8;
}

// The start button at `z`, its label following the target.
void draw_start(Frame& f, const LauncherView& v, double z) {
  Painter& p = f.painter;
  const auto& c = v.choices;
  const Rect start{16, z, 308, 44};
  // The same test as in on_command and on_key; a target kind that can start without a device must
  // be let through in all three.
  const bool enabled = !(c.target == TargetKind::device && v.devices.empty());
  // The desktop's dialog comes before the target. Only the words change with it: a press on zone
  // 50 posts StartRecording in either case.
  const char* label = v.desktop_asking                                          ? "Give up"
                      : c.target == TargetKind::window                            ? "Choose window"
                      : c.target == TargetKind::area                            ? "Select area"
                      : c.target == TargetKind::display && v.displays.size() > 1 ? "Choose display"
                                                                                 : "Start recording";
  // Named as it is drawn, with its key after it.
  canvas::ZoneState sz;
  // While disabled no zone is registered, so no click arrives and `sz` keeps its default values
  // for the colours below.
  if (enabled)
    sz = canvas::hit_zone(f, 50, start,
                          v.desktop_asking ? std::string("Stop waiting for the desktop\u2019s dialog")
                                          : ui_kit::words::in_desktop_words_owned(std::string(label) + "  \u21a9"));
  const Colour fill = !enabled    ? style_common::with_alpha(palette::kAccent, 0.35)
                      : sz.pressed ? palette::kAccentDark
                                   : style_common::mix_color(palette::kAccent, palette::kAccentLight, sz.hover);
  style::with_shadow(p, 4, 14, enabled ? style_common::with_alpha(palette::kAccent, 0.35) : 0,
                     [&] { style::fill_round_rect_shaded(p, start, 8, fill); });
  style::with_clip(p, start, 8, [&] {
    const ColourStop stops[] = {{0, style_common::with_alpha(palette::kWhite, 0.10)}, {1, 0}};
    style::fill_linear_gradient(p, start, stops, 90);
  });
  const Colour fg = enabled ? palette::kInk : style_common::with_alpha(palette::kInk, 0.5);
  style::stroke_round_rect(p, {30, z + 14, 16, 16}, 8, 1.5, fg);
  style::fill_round_rect(p, {33.5, z + 17.5, 9, 9}, 4.5, fg);
  style::draw_text(p, label, Font::sans(15, Font::kSemiBold), fg, 56, z + 22, kAlignLeft);
  // The key caps are placed from the right: they end at x 312, 12 points inside the button's edge
  // at 324.
  const double caps_w = style_common::keycaps_width(v.keycaps);
  if (!v.keycaps.empty() && !v.desktop_asking)
    style::draw_keycaps(p, v.keycaps, 312 - caps_w, z + 22, style_common::with_alpha(palette::kInk, 0.9),
                        style_common::with_alpha(palette::kInk, 0.14));
}

}  // namespace

// Draws from top to bottom, each part returning where the next one starts. The header has to come
// first, since it paints the panel's ground under everything else. The row rectangles and the
// height that come out of this pass are what clicks and pump go by until the next one.
void LauncherPanelView::draw(Frame& f) {
  LauncherView& v = *view_;
  draw_header(f, v);
  const double s = draw_target(f, v);
  draw_sources(f, v, s);
  // Options.
  const double o = s + 198;
  // The sources card ends at s + 162, which leaves 36 points for a gap and the heading that
  // draw_options puts above its card.
  draw_options(f, v, o);
  // The options end at o + 194, and 16 points further is o + 210. The notice is drawn first, being
  // the argument, and the ways to stop go below it.
  const double z = draw_stop_ways(f, v, draw_notice(f, v, o + 210));
  draw_start(f, v, z);
  // The button's 44 points and a margin of 16 below it. open and pump size the window by this.
  v.content_height = z + 44 + 16;
}

// ---- the launcher ---------------------------------------------------------------

std::unique_ptr<Launcher> Launcher::open(LauncherView view, std::optional<Rect> anchor) {
  std::unique_ptr<Launcher> l(new Launcher());
  const Display d = panel::display_under_cursor();
  auto shared = std::make_shared<LauncherView>(std::move(view));
  // A weak link from the state to itself lets menu_opened hold it weakly when it has only a
  // reference. A strong link would keep the state alive for good.
  shared->self = shared;
  // The height passed in is a first guess, good enough to create the canvas; the real one is known
  // after the first paint.
  Rect frame = place(d.visible_frame, anchor, shared->content_height, &l->grows_up_);
  auto canvas = canvas::create(frame, std::make_shared<LauncherPanelView>(shared));
  panel::CreateOptions options;
  options.name = "Palvoro launcher";
  // Reached again by Alt+Tab once another window has the keyboard.
  options.managed = true;
  auto p = panel::create(frame, 1, true, canvas, options);
  canvas->set_shadow(true);
  l->window_ = {p, canvas, shared};
  // Painted before the panel is shown, because draw works out content_height. The panel is then
  // placed again with that height, so it does not jump once it is visible.
  canvas->paint(1.0);
  frame = place(d.visible_frame, anchor, shared->content_height, &l->grows_up_);
  panel::set_frame(p, frame);
  // The canvas still has the first guess's size, and what it painted is of that size too, so a new
  // size needs a new paint.
  if (canvas->width() != kWidth || canvas->height() != frame.height) {
    canvas->set_size(kWidth, frame.height);
    canvas->request_repaint();
  }
  // Beside the desktop's own dialog it leaves that dialog the keyboard: the
  // person answers there, and Alt+Tab reaches the launcher's Give up.
  panel::show(p, !shared->desktop_asking);
  if (services().watch_presses) l->press_watch_ = services().watch_presses(p, anchor);
  // Set 10 s back so that the first pump, which wants more than 1 s since the last scan, looks for
  // devices right away when a device is the target.
  l->last_scan_ = Clock::now() - std::chrono::seconds(10);
  l->pump();
  return l;
}

// Lets go of the press watch and then the preview while the window's members still exist; those
// are destroyed after this body has run.
Launcher::~Launcher() {
  press_watch_.reset();
  preview_.reset();
}

// Compares what the choices ask for with what is running and starts or stops only on a difference,
// so it can be called again and again. open calls it once itself, and later calls keep the
// launcher live.
void Launcher::pump() {
  LauncherView& v = *window_.state;
  const actions::LauncherChoices c = v.choices;
  const Services& sv = services();

  // Microphone monitor.
  std::optional<std::optional<std::string>> wanted_mic;
  // The outer optional says whether a monitor is wanted at all and the inner one which device.
  // Present but empty inside means no particular device was chosen, which is not the same as off.
  if (c.capture_microphone && v.mic_consent == 0) wanted_mic = c.microphone_id;
  if (wanted_mic != mic_for_) {
    // The monitor ends with its reader.
    mic_for_ = wanted_mic;
    // The old level goes with the old reader, so the next microphone starts from an empty meter
    // and a time step of 0.
    v.level_reader = nullptr;
    v.level_read_at.reset();
    v.displayed_level = 0;
    // mic_for_ is already set, so a monitor that could not be started is not tried again on each
    // pass, only after the choice or the access changes.
    if (wanted_mic && sv.start_mic_monitor) {
      if (auto m = sv.start_mic_monitor(*wanted_mic)) v.level_reader = m->level;
    }
  }

  // Camera preview.
  std::optional<std::optional<std::string>> wanted_cam;
  // Waits for a draw that has made room for the picture: before the camera row has been painted
  // the width is 0.
  if (c.capture_camera && v.camera_consent == 0 && v.preview_rect.width > 0) wanted_cam = c.camera_id;
  const Rect r = v.preview_rect;
  // One point in on each side, for the outline. Without the lower bound an empty rectangle would
  // give a width of -2.
  const Rect inset{r.x + 1, r.y + 1, std::max(r.width - 2, 0.0), std::max(r.height - 2, 0.0)};
  if (wanted_cam != preview_for_) {
    // The old preview is let go before the next one is started, so the launcher never holds two at
    // a time.
    preview_.reset();
    preview_for_ = wanted_cam;
    if (wanted_cam && sv.start_camera_preview) preview_ = sv.start_camera_preview(*wanted_cam, window_.canvas, inset);
    if (preview_ && sv.move_camera_preview) sv.move_camera_preview(preview_, inset);
  } else if (preview_ && sv.move_camera_preview) {
    // Runs on each pass, because the row moves when the target changes and the picture has to
    // follow it.
    sv.move_camera_preview(preview_, inset);
  }

  // Cable devices.
  const Clock::time_point now = Clock::now();
  // Looks for devices only while they are the target, and with more than a second between two
  // scans.
  if (c.target == settings::TargetKind::device && now - last_scan_ > std::chrono::seconds(1)) {
    last_scan_ = now;
    if (sv.list_cable_devices) {
      auto found = sv.list_cable_devices();
      if (found != v.devices) v.devices = std::move(found);
    }
  }

  // Shows whatever this pass or the program has changed. A different layout gives a new
  // content_height only when it is painted, so the window may follow on a later pass.
  window_.canvas->request_repaint();

  const std::shared_ptr<Panel>& p = window_.panel;
  // Differences up to half a point are left alone, so rounding does not resize the window over and
  // over.
  if (p && std::abs(p->frame.height - v.content_height) > 0.5) {
    const Rect old = p->frame;
    // y is the lower edge. Growing up keeps it; otherwise the upper edge stays: with y 300 and a
    // height of 500 the top is 800, and a new height of 550 gives y = 250.
    const Rect next{old.x, grows_up_ ? old.y : old.y + old.height - v.content_height, old.width, v.content_height};
    panel::set_frame(p, next);
    if (window_.canvas->height() != next.height) {
      window_.canvas->set_size(next.width, next.height);
      window_.canvas->request_repaint();
    }
  }
}

}  // namespace palvoro::launcher
