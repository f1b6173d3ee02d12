#pragma once
// The Sound tab: the recording's own sources (volume, voice clean-up),
// the narration summary, the background music (its songs, level, what happens when
// it ends and whether it gets softer under speech) and the pointer's click
// sounds.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/src/cells/blocks.h"
#include "project/src/volume.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "base/src/window_jobs.h"

namespace palvoro::voice_sample {

// Which sample plays now, so that one plays at a time and every play
// button can show whether it is the one. The state is shared by the UI and
// the playing jobs under its lock; `generation` rises with every start and
// stop, so a job that was overtaken leaves the state alone.
struct SamplePlayer {
  struct State {
    std::mutex mutex;
    std::optional<std::string> playing_key;
    std::optional<std::string> error;  // why the last sample could not play
    std::uint64_t generation = 0;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  // The playing jobs ("sample-player"), made with the first, each joined
  // behind the window as it ends.
  std::unique_ptr<WindowJobs> jobs;
  SamplePlayer() = default;
  SamplePlayer(const SamplePlayer&) = delete;
  SamplePlayer& operator=(const SamplePlayer&) = delete;
  ~SamplePlayer();  // stops what plays, without waiting for it
};
// The editor's one player.
SamplePlayer& shared();

// What a sample sounds like: interleaved stereo floats at 48 kHz.
using SampleSource = std::function<Result<std::vector<float>>()>;
// Plays samples on the default output until they end or `current` turns false.
using PlaySamples = std::function<Status(std::span<const float> samples, const std::function<bool()>& current)>;
Status play_on_output(std::span<const float> samples, const std::function<bool()>& current);

bool is_playing(SamplePlayer& player, std::string_view key);
// Stops whatever plays.
void stop(SamplePlayer& player);
// Stops the sample when `key` plays, else starts it (overtaking any other)
// as a job of its own; `wake` is called when it ends. A job that cannot
// start clears `playing_key` and sets `error`.
void toggle(SamplePlayer& player, std::string key, SampleSource source, std::function<void()> wake,
            PlaySamples play = play_on_output);

}  // namespace palvoro::voice_sample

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

// What the music slider's 100 % stands for: the loudest gain of the music's
// volume line, 1 without one.
double music_level_scale(std::span<const VolumeLine> lines);

// How a song is named in its row: a built-in song's title and mood
// ("Lo-fi Desk · Chill"), else the file's name.
std::string song_caption(const std::filesystem::path& path);
// The song's length as measured once per version of its file (trimmed of
// silent ends), none until measured or when it does not decode.
std::optional<std::string> song_length(const std::filesystem::path& path);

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
