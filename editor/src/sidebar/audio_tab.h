#pragma once
// The Sound tab: the recording's own sources (volume, voice clean-up),
// the narration summary, the background music (its songs, level, what happens when
// it ends and whether it gets softer under speech) and the pointer's click
// sounds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/src/sidebar/blocks.h"

namespace palvoro::audio_tab {

// An icon button that mutes: the icon when sounding, a crossed speaker when
// muted; its tooltip says "Mute <what>" or "Unmute <what>". True when
// clicked.
bool mute_button(ui_kit::Ui& ui, std::string_view icon, bool muted, std::string_view what);
// A slider over `value` shown as a percentage from 0 to `max` × 100, with a
// reset mark at `reset`; drawn disabled when `enabled` is false, which
// disables the rest of `ui` too, so it comes last in its cell. True when
// the person moved it.
bool percent_slider(ui_kit::Ui& ui, bool enabled, double& value, double reset, double max);

// How a song is named in its row: a built-in song's title and mood
// ("Lo-fi Desk · Chill"), else the file's name.
std::string song_caption(const std::filesystem::path& path);

// Takes out the song at `position` and names the step: "Remove song" when
// there were several, else "Remove music".
std::string remove_song(MusicSettings& music, std::size_t position);

// The preset with noise removal switched on or off, the voice kept
// (Podcast always removes noise and stays).
TrackPreset with_noise_removal(TrackPreset preset, bool on);
// Switches one source's noise removal as one undo step, "Remove background
// noise" or "Keep background noise"; false when nothing changed.
bool set_noise_removal(EditorState& s, unsigned source, bool on);

void show(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::audio_tab
