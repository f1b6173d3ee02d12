/*
 * Draws the sound popover anew on each call while its flag in the view is set, and edits the
 * project directly. Rows read their values from the editor state, and a click or a slider move
 * goes back through an edit function, so no copy of a volume or mute is kept between calls. The
 * popover's own flag and the host's popup are closed together, whichever of the two ends first.
 */
#include "editor/src/timeline/mixer.h"

#include <algorithm>

#include "editor/src/cells/value_slider.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/recording/voiceover_buttons.h"
#include "editor/src/timeline/lanes.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::timeline::mixer {
namespace {

constexpr const char* kTrackNames[3] = {"Microphone", "System audio", "Device audio"};

struct Setting {
  double volume = 1;
  bool muted = false;
};

// The first stored entry for the track wins; a track with no entry yet reads as full volume,
// unmuted.
Setting setting_of(const EditorState& s, unsigned kind) {
  const auto key = edits::track_key(kind);
  for (const AudioTrackSettings& t : s.project.audio_tracks)
    if (t.kind == key) return {t.volume, t.muted};
  return {};
}

// While a journal group is open the seal is skipped, so these edits stay part of that group
// instead of cutting it short.
void seal(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

void track_row(ui_kit::Ui& ui, EditorState& s, unsigned kind) {
  const Setting st = setting_of(s, kind);
  // The kind is capped at 2 to stay inside the three names; a kind of 5 would read the last one.
  const std::string name = kTrackNames[std::min(kind, 2u)];
  const Rect row = ui.allocate({ui.max_rect().width(), 22});
  ui_kit::Ui b = ui.child(Rect::from_size({row.min.x, row.min.y}, {22, 22}));
  auto mute = ui_kit::KitButton::icon_button(glyph(st.muted ? 0xE45A : 0xE450), st.muted ? "Unmute track" : "Mute track");
  mute.size = ui_kit::ButtonSize::Small;
  mute.selected = st.muted;
  // Each track's button is told apart by its track.
  mute.access_name = (st.muted ? "Unmute " : "Mute ") + name;
  if (ui_kit::button_ui(b, std::move(mute)).clicked) {
    // Mute and volume are stored together, so the current volume is passed along and returns
    // unchanged on unmuting.
    edits::set_track_volume(s, kind, st.volume, !st.muted);
    seal(s);
  }
  ui_kit::paint_text(ui, name, FontChoice{FontFamily::Proportional, 12}, ui_kit::theme(ui).text, row.min.x + 28,
                     row.center().y, 0);
  ui.access({0, ui_kit::Role::Label, name, {}, false, false, false, false,
             Rect::from_size({row.min.x + 28, row.min.y + 1}, {96, 20})});
  // The slider starts after the 28 px button column, the 96 px name and a 6 px gap, at 130, and
  // ends at 240.
  ui_kit::Ui sl = ui.child(Rect::from_size({row.min.x + 28 + 96 + 6, row.min.y + 1}, {110, 20}));
  double volume = st.volume;
  const ui_kit::Response r = cells::enabled_slider_with_tip(sl, volume, name + " volume", st.muted);
  // Moves are applied live but sealed only when the drag stops, so one drag is not split into a
  // step per frame. A muted track ignores them.
  if (r.changed && !st.muted) edits::set_track_volume(s, kind, volume, st.muted);
  if (r.drag_stopped) seal(s);
}

// The popover's rows; true when it closes itself.
bool body(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  ui.set_spacing({4, 4});
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect title = ui.allocate({ui.max_rect().width(), 18});
  ui_kit::paint_text(ui, "Sound", FontChoice{FontFamily::SemiBold, 12}, pal.text, title.min.x, title.center().y, 0);
  ui.access({0, ui_kit::Role::Heading, "Sound", {}, false, false, false, false, title});
  for (AudioKind kind : s.audio_sources)
    track_row(ui, s, kind == AudioKind::Microphone ? 0 : kind == AudioKind::System ? 1 : 2);

  MusicSettings& music = s.style.audio.music;
  // A queue without a current path still counts as music, so the row shows for either.
  if (music.path || !music.queue.empty()) {
    bool on = !music.muted;
    if (ui_kit::checkbox(ui, {std::string("Music"), &on}).changed) {
      // The whole style is copied, changed and handed to set_style, rather than written in place,
      // so the change goes through the editor's own edit path.
      Style next = s.style;
      next.audio.music.muted = !on;
      s.set_style(std::move(next), on ? "Unmute music" : "Mute music");
      seal(s);
    }
  }
  if (!s.project.voiceovers.empty()) {
    // The box is ticked while at least one take is heard. With one take muted and one not, a click
    // passes true for both and silences them; the next click finds none playing and passes false
    // for both.
    const bool playing = std::any_of(s.project.voiceovers.begin(), s.project.voiceovers.end(),
                                     [](const VoiceoverTake& t) { return !t.muted; });
    bool on = playing;
    if (ui_kit::checkbox(ui, {std::string("Voiceover"), &on}).changed) {
      std::vector<std::uint64_t> ids;
      for (const VoiceoverTake& t : s.project.voiceovers) ids.push_back(t.id);
      voiceover_lane::set_voiceover_muted(s, ids, playing);
    }
  }
  ui_kit::separator(ui);
  const Rect bottom = ui.allocate({ui.max_rect().width(), 26});
  ui_kit::Ui left = ui.child(Rect::from_size(bottom.min, {112, 26}));
  if (ui_kit::button_ui(left, ui_kit::KitButton("Volume lines").with_icon(glyph(0xE154)).with_size(ui_kit::ButtonSize::Small))
          .clicked) {
    v.volume_lines = true;
    return true;
  }
  ui_kit::Ui right = ui.child(Rect::from_size({bottom.min.x + 118, bottom.min.y}, {142, 26}));
  if (ui_kit::button_ui(right, ui_kit::KitButton("More sound settings").with_size(ui_kit::ButtonSize::Small)).clicked) {
    actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, 4)));
    return true;
  }
  return false;
}

}  // namespace

void show(TimelineView& v, ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = ui_kit::make_id("timeline-mixer");
  // Opening is refused as well as ended here: a flag set while all tracks show, or without audio
  // sources, is cleared before anything is drawn.
  if (!v.mixer_open || v.all_tracks || s.audio_sources.empty()) {
    v.mixer_open = false;
    host.close_popup(id);
    return;
  }
  host.open_popup(id);
  bool close = false;
  ui_kit::PopupStyle style = ui_kit::menu::menu_popup_style(268);
  style.place = ui_kit::PopupPlace::Right;
  const bool shown = ui.popup(id, v.mixer_anchor, style, [&](ui_kit::Ui& m) { close = body(v, m, s, actions); });
  // The popup reports false once something other than a row closed it; clearing the flag then
  // keeps the next call from opening it again.
  if (!shown || close) {
    v.mixer_open = false;
    host.close_popup(id);
  }
}

}  // namespace palvoro::timeline::mixer
