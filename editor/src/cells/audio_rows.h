#pragma once
// The Sound tab's row controls: the recorded sources' volume and voice
// clean-up, the narration summary, and the song list's rows. Each fills
// the width its row gives it, 8 px between its items.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/src/session/editor.h"
#include "project/src/audio_tracks.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::audio_tab {

// The recorded sound sources in their order: 0 the microphone, 1 the
// computer's sound, 2 an external device's sound.
struct SoundSource {
  std::string_view name;  // "Your voice", "Computer", "Phone or tablet"
  char32_t icon;
  std::string_view kind;  // the project's track key
};
std::span<const SoundSource, 3> sound_sources();
// Any number past the last is the device.
const SoundSource& sound_source(unsigned source);

// The voice clean-up choice shown for a stored preset: 0 Natural, 1
// Clearer, 2 Podcast.
std::uint8_t shown_cleanup(TrackPreset stored);
// The preset written for a chosen option: Natural and Clearer each have a
// form with noise kept and one with noise taken out, and a change keeps to
// the family of the preset it replaces; Podcast is always the same.
TrackPreset written_cleanup(std::uint8_t chosen, TrackPreset before);
// Sets one source's clean-up as one undo step; false when it already was.
bool set_track_cleanup(EditorState& s, unsigned source, TrackPreset preset);

// "1 line", "3 lines".
std::string narration_lines_text(std::size_t lines);
// 42.5s below a minute (one decimal), else 3:07; negative counts as 0.
std::string song_length_text(double seconds);

// The lines count and "Open Narrator", which queues the switch to the
// Narrator tab.
void narration_lines_row(ui_kit::Ui& ui, std::size_t lines, std::vector<EditorEffect>& actions);
// The source's mute toggle and its volume slider (0 to 200 %, disabled
// while muted); both set the volume through the editor state.
void track_volume_row(ui_kit::Ui& ui, unsigned source, double volume, bool muted, EditorState& s);
// Natural, Clearer or Podcast for one source; a change is one undo step.
void voice_cleanup_row(ui_kit::Ui& ui, TrackPreset stored, unsigned source, EditorState& s);

}  // namespace palvoro::audio_tab
