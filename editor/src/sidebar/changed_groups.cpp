// Which "More settings" groups of a tab differ from a new project's look.
#include <functional>
#include <string_view>
#include <vector>

#include "editor/src/cells/blocks.h"
#include "editor/src/sidebar/motion_feel.h"

namespace palvoro::inspector {

namespace {

// One row ties a group's title to the test that decides whether the group counts as changed. The
// test is a plain function pointer, so the lambdas below can't capture anything: whatever they
// compare has to come from `s`, the style being looked at, or `d`, the defaults.
struct MoreGroupCheck {
  std::string_view title;
  bool (*differs)(const Style& s, const Style& d);
};

// Exact comparison where a value that is not a number always differs.
template <class T>
bool ne(const T& a, const T& b) {
  // T needs nothing more than ==, which lets whole structs such as the crop or the cursor
  // animation go through here as easily as numbers. There is no tolerance: 0.30001 against 0.3
  // counts as changed.
  return !(a == b);
}

// The tables are function-local statics. The first call builds the whole set, whichever tab it
// asks for, and they then live until the program ends, so the returned reference stays valid. The
// order of the rows is the order in which changed_groups reports the titles.
const std::vector<MoreGroupCheck>& checks(InspectorTab tab) {
  static const std::vector<MoreGroupCheck> kNone;
  static const std::vector<MoreGroupCheck> kCamera = {
      {"Shape and place",
       [](const Style& s, const Style& d) {
         const auto& c = s.camera;
         const auto& e = d.camera;
         // The split and cutout layouts count here too, whichever layout the camera uses at the
         // moment, since nothing in the test looks at the layout in use.
         return ne(c.roundness, e.roundness) || ne(c.margin, e.margin) || ne(c.shadow, e.shadow) ||
                ne(c.zoomed_scale, e.zoomed_scale) || ne(c.crop, e.crop) || ne(c.split.padding, e.split.padding) ||
                ne(c.split.corner_radius, e.split.corner_radius) || ne(c.cutout.aspect, e.cutout.aspect) ||
                ne(c.cutout.zoomed_scale, e.cutout.zoomed_scale);
       }},
      {"Hide during pauses",
       [](const Style& s, const Style& d) {
         // This group spans two parts of the style. A change to the silence settings under audio
         // marks it even when the camera's own pause setting is untouched.
         return ne(s.camera.hide_during_silence_ms, d.camera.hide_during_silence_ms) ||
                ne(s.audio.silence, d.audio.silence);
       }},
      {"Animation", [](const Style& s, const Style&) { return motion_feel::camera_spring_modified(s); }},
      {"Hide everywhere", [](const Style& s, const Style&) { return !s.camera.enabled; }},
  };
  static const std::vector<MoreGroupCheck> kSound = {
      {"Overall",
       [](const Style& s, const Style& d) {
         return ne(s.audio.master_volume, d.audio.master_volume) || ne(s.audio.normalize, d.audio.normalize) ||
                ne(s.audio.target_lufs, d.audio.target_lufs) || ne(s.audio.true_peak_db, d.audio.true_peak_db);
       }},
      {"Music details",
       [](const Style& s, const Style& d) {
         // Just the ducking and the two fades belong to this group. Another music setting that
         // differs leaves it unmarked.
         const auto& m = s.audio.music;
         const auto& e = d.audio.music;
         return ne(m.duck_db, e.duck_db) || ne(m.fade_in_ms, e.fade_in_ms) || ne(m.fade_out_ms, e.fade_out_ms);
       }},
  };
  static const std::vector<MoreGroupCheck> kFrame = {
      {"Background blur", [](const Style& s, const Style& d) { return ne(s.background_blur, d.background_blur); }},
      {"Edges", [](const Style& s, const Style& d) { return ne(s.corner_smoothing, d.corner_smoothing); }},
      {"Shadow",
       [](const Style& s, const Style& d) {
         return ne(s.shadow.distance, d.shadow.distance) || ne(s.shadow.angle_deg, d.shadow.angle_deg) ||
                ne(s.shadow.blur, d.shadow.blur) || ne(s.shadow.directional, d.shadow.directional);
       }},
      {"Inset", [](const Style& s, const Style& d) { return ne(s.inset, d.inset); }},
      {"Motion blur", [](const Style& s, const Style& d) { return ne(s.motion_blur, d.motion_blur); }},
  };
  static const std::vector<MoreGroupCheck> kZoom = {
      {"Timing",
       [](const Style& s, const Style& d) {
         return ne(s.zoom.group_size, d.zoom.group_size) || ne(s.zoom.lead_in_ms, d.zoom.lead_in_ms) ||
                ne(s.zoom.hold_ms, d.zoom.hold_ms) || ne(s.zoom.merge_gap_ms, d.zoom.merge_gap_ms);
       }},
      {"Behaviour",
       [](const Style& s, const Style& d) {
         // The last value lives under `output` rather than `zoom`, so resetting `s.zoom` alone
         // would not clear this group.
         return ne(s.zoom.start_animation_early, d.zoom.start_animation_early) ||
                ne(s.zoom.padding, d.zoom.padding) || ne(s.zoom.background_parallax, d.zoom.background_parallax) ||
                ne(s.zoom.background_zoom_blur, d.zoom.background_zoom_blur) ||
                ne(s.output.avoid_empty_zoom_area, d.output.avoid_empty_zoom_area);
       }},
      {"Zooms' own spring", [](const Style& s, const Style&) { return motion_feel::zoom_spring_modified(s); }},
  };
  // Tilt, Click details, Hide, Shadow and Animation are spelled as in cursor_tab::setting_groups.
  // They are plain strings, so the compiler won't notice when a title is renamed in one place and
  // not in the other.
  static const std::vector<MoreGroupCheck> kPointer = {
      {"Colours and looks",
       [](const Style& s, const Style& d) {
         // Having colours of one's own is enough to count, even if they equal the theme's colours.
         // The defaults are not asked.
         return ne(s.cursor.contrast_guard, d.cursor.contrast_guard) || s.cursor.colors.has_value();
       }},
      {"Animation", [](const Style& s, const Style& d) { return ne(s.cursor.animation, d.cursor.animation); }},
      {"Movement",
       [](const Style& s, const Style& d) {
         // Smoothing is measured against the preset of the style's own motion feel, not against
         // the defaults. A feel that brings its own smoothing therefore doesn't mark Movement; a
         // smoothing that departs from the chosen feel does. A movement spring counts by being
         // set, whatever its values.
         return ne(s.cursor.smooth_movement, d.cursor.smooth_movement) ||
                ne(s.cursor.remove_shake_threshold, d.cursor.remove_shake_threshold) ||
                s.cursor.movement_spring.has_value() ||
                s.cursor.smoothing != motion_feel::preset(s.motion.feel).smoothing;
       }},
      {"Tilt",
       [](const Style& s, const Style& d) {
         // The switch and the values behind it are compared side by side, so a changed maximum
         // angle counts even while tilt is off.
         const auto& c = s.cursor;
         const auto& e = d.cursor;
         return ne(c.tilt, e.tilt) || ne(c.rotation_mode, e.rotation_mode) || ne(c.tilt_per_speed, e.tilt_per_speed) ||
                ne(c.max_tilt_deg, e.max_tilt_deg) || ne(c.base_rotation_deg, e.base_rotation_deg);
       }},
      {"Click details",
       [](const Style& s, const Style& d) {
         // The ripple values and the general effect length are compared whatever click style is
         // picked, while setting_groups shows the rows of the current style.
         const auto& c = s.cursor;
         const auto& e = d.cursor;
         return ne(c.pressed_scale, e.pressed_scale) || ne(c.click_effect_ms, e.click_effect_ms) ||
                ne(c.ripple_ms, e.ripple_ms) || ne(c.ripple_amplitude, e.ripple_amplitude) ||
                ne(c.ripple_size, e.ripple_size);
       }},
      {"Hide",
       [](const Style& s, const Style& d) {
         const auto& c = s.cursor;
         const auto& e = d.cursor;
         return ne(c.hide_while_typing, e.hide_while_typing) || ne(c.hide_after_keystrokes, e.hide_after_keystrokes) ||
                ne(c.hide_when_idle_ms, e.hide_when_idle_ms) || ne(c.loop_before_end_ms, e.loop_before_end_ms) ||
                ne(c.stop_before_end_ms, e.stop_before_end_ms);
       }},
      {"Shadow",
       [](const Style& s, const Style& d) {
         const auto& c = s.cursor;
         const auto& e = d.cursor;
         return ne(c.shadow, e.shadow) || ne(c.shadow_opacity, e.shadow_opacity) ||
                ne(c.shadow_offset_pt, e.shadow_offset_pt) || ne(c.shadow_blur_pt, e.shadow_blur_pt);
       }},
      {"Click sounds",
       [](const Style& s, const Style& d) {
         return ne(s.audio.clicks.volume, d.audio.clicks.volume) || ne(s.audio.clicks.moments, d.audio.clicks.moments);
       }},
      {"Keys on screen",
       [](const Style& s, const Style& d) {
         // Hidden keys count as soon as the list has an entry. The other values are compared with
         // the defaults.
         const auto& k = s.overlays.shortcuts;
         const auto& e = d.overlays.shortcuts;
         return ne(k.show_single_keys, e.show_single_keys) || ne(k.size, e.size) || ne(k.margin, e.margin) ||
                ne(k.hold_ms, e.hold_ms) || ne(k.fade_in_ms, e.fade_in_ms) || ne(k.fade_out_ms, e.fade_out_ms) ||
                ne(k.group_ms, e.group_ms) || !k.hidden.empty();
       }},
  };
  static const std::vector<MoreGroupCheck> kCallouts = {
      {"Fine-tune callouts",
       [](const Style& s, const Style& d) {
         // Works on copies so that the palette and the look can be made equal before the rest is
         // compared in one go. A style that differs in its palette alone gives false here; one
         // that also differs in another compared card value gives true.
         CardStyle a = s.cards, b = d.cards;
         a.palette = b.palette;
         a.look = b.look;
         return ne(a, b);
       }},
      {"Highlights and blurs", [](const Style& s, const Style& d) { return ne(s.overlays.masks, d.overlays.masks); }},
      {"Loupe glass",
       [](const Style& s, const Style& d) { return ne(s.overlays.magnifier, d.overlays.magnifier); }},
  };
  // Tabs without a table share the empty one, so changed_groups returns an empty list for them.
  // The default branch also takes in a newly added tab without a compiler warning, so its table
  // has to be wired up here by hand.
  switch (tab) {
    case InspectorTab::Camera: return kCamera;
    case InspectorTab::Sound: return kSound;
    case InspectorTab::Frame: return kFrame;
    case InspectorTab::Zoom: return kZoom;
    case InspectorTab::Pointer: return kPointer;
    case InspectorTab::Callouts: return kCallouts;
    default: return kNone;
  }
}

}  // namespace

// The returned views point at the string literals in the tables, not into `style`, so they may
// outlive the style passed in.
std::vector<std::string_view> changed_groups(InspectorTab tab, const Style& style) {
  // The defaults are built once, at the first call, and serve as `d` for each check after that.
  static const Style kDefaults = Style::defaults();
  std::vector<std::string_view> out;
  for (const MoreGroupCheck& c : checks(tab))
    if (c.differs(style, kDefaults)) out.push_back(c.title);
  return out;
}

}  // namespace palvoro::inspector
