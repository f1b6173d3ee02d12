#pragma once
// The voiceover lane's header buttons (record a voiceover from the
// playhead; mute or unmute every voiceover take at once) and the notice
// after a recording in which the microphone stopped delivering sound.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorState;
struct EditorEffect;
}  // namespace palvoro

namespace palvoro::voiceover_lane {

// Mutes or unmutes the named voiceover takes as one undo step ("Mute
// voiceover" / "Unmute voiceover"); nothing when none changes.
void set_voiceover_muted(EditorState& s, std::span<const std::uint64_t> ids, bool mute);

// The buttons at the right end of the lane's header; a click on the
// record button queues the "record-voiceover" command.
void header_buttons(ui_kit::Ui& ui, EditorState& s, std::vector<EditorEffect>& actions, ui_kit::Rect header);

}  // namespace palvoro::voiceover_lane

namespace palvoro::take_recorder {

// The toast for this many seconds of microphone dropouts, none for 0.1 s
// or less.
std::optional<EditorEffect> dropout_notice(double seconds);

}  // namespace palvoro::take_recorder
