/*
 * Draws the record and mute buttons of the voiceover lane's header and words the toast for
 * microphone dropouts. The record button only queues a command, whereas the mute button edits the
 * project at once. Its click passes the ids of all takes to set_voiceover_muted, which applies
 * them as a single project change.
 */
#include "editor/src/recording/voiceover_buttons.h"

#include <algorithm>

#include <fmt/format.h>

#include "editor/src/session/editor.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::voiceover_lane {

void set_voiceover_muted(EditorState& s, std::span<const std::uint64_t> ids, bool mute) {
  // Works on a copy, so the project stays untouched when every named take already has the wanted
  // state. Ids that match no take are ignored.
  std::vector<VoiceoverTake> next = s.project.voiceovers;
  bool changed = false;
  for (VoiceoverTake& v : next)
    if (std::find(ids.begin(), ids.end(), v.id) != ids.end() && v.muted != mute) {
      v.muted = mute;
      changed = true;
    }
  if (!changed) return;
  s.pending_label = mute ? "Mute voiceover" : "Unmute voiceover";
  s.apply_change(ProjectChange::voiceovers(s.project, std::move(next)), s.now_ms());
}

void header_buttons(ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions, ui_kit::Rect header) {
  const ui_kit::Vec2 mid = header.center();
  const float record_x = header.max.x - 14;
  ui_kit::Ui record = ui.child(ui_kit::Rect::from_size({record_x - 11, mid.y - 11}, {22, 22}));
  auto button = ui_kit::KitButton::icon_button("\uE3EE", "Record a voiceover from the playhead (3-2-1, then the edit plays)");
  button.size = ui_kit::ButtonSize::Small;
  if (ui_kit::button_ui(record, std::move(button)).clicked)
    actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::RecordVoiceover)));

  if (s.project.voiceovers.empty()) return;
  // One unmuted take is enough to make the button mute. With takes muted, muted and unmuted, the
  // first click mutes all three and the next unmutes all three; the earlier mix isn't restored.
  const bool any_playing = std::any_of(s.project.voiceovers.begin(), s.project.voiceovers.end(),
                                       [](const VoiceoverTake& v) { return !v.muted; });
  ui_kit::Ui mute = ui.child(ui_kit::Rect::from_size({record_x - 26 - 11, mid.y - 11}, {22, 22}));
  auto toggle = ui_kit::KitButton::icon_button(any_playing ? "\uE450" : "\uE45A",
                                               any_playing ? "Mute voiceover" : "Unmute voiceover");
  toggle.selected = !any_playing;
  toggle.size = ui_kit::ButtonSize::Small;
  if (ui_kit::button_ui(mute, std::move(toggle)).clicked) {
    std::vector<std::uint64_t> ids;
    for (const VoiceoverTake& v : s.project.voiceovers) ids.push_back(v.id);
    set_voiceover_muted(s, ids, any_playing);
    // An open journal group is left unsealed, so the mute stays part of it.
    if (!s.journal.group_open()) s.seal();
  }
}

}  // namespace palvoro::voiceover_lane

namespace palvoro::take_recorder {

std::optional<EditorEffect> dropout_notice(double seconds) {
  // Written as a negated comparison so that NaN gives no toast either.
  if (!(seconds > 0.1)) return std::nullopt;
  return EditorEffect::toast(ToastLevel::Warning, fmt::format("The microphone cut out for {:.1f} s", seconds),
                             "That part of the take is silent. The rest stays in time.", 4.5);
}

}  // namespace palvoro::take_recorder
