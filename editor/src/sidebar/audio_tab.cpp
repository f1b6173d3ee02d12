/*
 * Draws the Sound tab of the inspector and plays sound samples on a background job. Style controls
 * write straight into tab.working and put the step's name in tab.label; changes to the recording's
 * own tracks go through edits on the EditorState, and the file chooser is asked for through
 * tab.requests. What the music rows must remember between frames, such as which library is open,
 * is kept in the host's store under an id. The player's state sits behind a mutex with a
 * generation counter: a new press raises the counter, and a running job stops once it differs from
 * the number the job was given.
 */
#include "editor/src/sidebar/audio_tab.h"

#include "editor/src/sidebar/noise_notice.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compositor/src/audio/music_library.h"
#include "compositor/src/audio/song.h"
#include "editor/src/cells/audio_rows.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/cells/value_slider.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/sidebar/voiceover_row.h"
#include "editor/src/state/edits/voiceover_edits.h"
#include "ui-kit/src/widgets/words.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/button.h"
#include "media/src/audio_output.h"
#include "media/src/runtime.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/common/song_lengths.h"

namespace palvoro::voice_sample {

SamplePlayer::~SamplePlayer() {
  // Whatever plays is overtaken, and the set's going tells it to stop; it
  // ends behind the window.
  std::lock_guard lock(state->mutex);
  // The running job holds its own shared pointer to the state, so it can still read this counter
  // after the player is gone. The raised number makes its next check of `current` fail.
  ++state->generation;
  state->playing_key.reset();
}

// One player serves every caller of this function, so starting a sample in one place overtakes one
// started in another. It is built on the first call.
SamplePlayer& shared() {
  static SamplePlayer player;
  return player;
}

// Blocks until the samples have been heard or `current` turns false, so it belongs on a job and
// not in a frame. The samples are interleaved in pairs, two floats to a frame; an odd float at the
// end is dropped, so 1001 floats play as 500 frames.
Status play_on_output(std::span<const float> samples, const std::function<bool()>& current) {
  PV_TRY(media_runtime::ensure_started());
  PV_TRY_ASSIGN(auto out, AudioOutput::open());
  PV_TRY(out.start());
  const std::size_t frames = samples.size() / 2;
  std::size_t at = 0;
  while (current()) {
    (void)out.wait(50);
    PV_TRY_ASSIGN(const std::uint32_t queued, out.padding());
    // Once the last frame is handed over, the loop keeps turning until the output's queue is
    // empty. Leaving at once would reach the stop below with the tail still unheard.
    if (at >= frames) {
      if (queued == 0) break;  // everything was heard
      continue;
    }
    // The inner min keeps the unsigned subtraction from wrapping if more is reported queued than
    // the buffer holds. With a buffer of 960 frames and 480 queued there is room for 480.
    const std::uint32_t room = out.buffer_frames() - std::min(queued, out.buffer_frames());
    // The smaller of the two is picked in size_t, before narrowing, so a very long sample can't be
    // cut to a wrong 32-bit count. With room for 480 and 100 frames left, n is 100.
    const auto n = std::uint32_t(std::min<std::size_t>(room, frames - at));
    if (n == 0) continue;
    PV_TRY_ASSIGN(std::uint8_t* buffer, out.render_client().get_buffer(n));
    // Positions and counts are in frames and the span is in floats, hence the factor of two on
    // both the offset and the length.
    std::copy_n(samples.begin() + std::ptrdiff_t(2 * at), 2 * std::size_t(n), reinterpret_cast<float*>(buffer));
    PV_TRY(out.render_client().release_buffer(n, 0));
    at += n;
  }
  out.stop();
  return {};
}

// True from the press onwards, also while the source is still being loaded, because `toggle` sets
// the key before the job starts.
bool is_playing(SamplePlayer& player, std::string_view key) {
  std::lock_guard lock(player.state->mutex);
  return player.state->playing_key && *player.state->playing_key == key;
}

// Does nothing when no sample is set as playing. Otherwise it raises the generation, which the job
// notices at its next check; it doesn't wait for the job to end. An error left by an earlier
// sample stays until the next `toggle`.
void stop(SamplePlayer& player) {
  std::lock_guard lock(player.state->mutex);
  if (!player.state->playing_key) return;
  ++player.state->generation;
  player.state->playing_key.reset();
}

// A press on the playing key stops it; a press on another key overtakes whatever plays. `source`
// and `play` both run on the job, so loading a sample doesn't hold up the caller. `wake` may be
// empty; otherwise it is called from the job when that ends, overtaken or not.
void toggle(SamplePlayer& player, std::string key, SampleSource source, std::function<void()> wake, PlaySamples play) {
  // `is_playing` locks the mutex itself, so it is asked before the lock below and not inside it.
  // If the sample ends between the two, the press still counts as a stop.
  const bool was_playing = is_playing(player, key);
  const std::shared_ptr<SamplePlayer::State> state = player.state;
  std::uint64_t mine = 0;
  {
    std::lock_guard lock(state->mutex);
    // Raised for a stop as well as a start, since this is what tells the earlier job that it is no
    // longer wanted. `mine` keeps the number for the new job to compare with.
    mine = ++state->generation;
    if (was_playing)
      state->playing_key.reset();
    else
      state->playing_key = key;
    state->error.reset();
  }
  if (was_playing) return;
  if (!player.jobs) player.jobs = std::make_unique<WindowJobs>();
  // The output is fed a stretch at a time and the job looks at its flag
  // between two: the quit stops it.
  const bool started = player.jobs->run(
      "sample-player", AtQuit::Stop,
      [state, mine, source = std::move(source), wake, play = std::move(play)](const CancelFlag& stop) {
        // Two things end the playing: the window's jobs being cancelled, or a newer press. The
        // lock is held just for the comparison, so the interface isn't kept waiting while sound
        // plays.
        const auto current = [&] {
          if (stop.is_cancelled()) return false;
          std::lock_guard lock(state->mutex);
          return state->generation == mine;
        };
        std::optional<std::string> failure;
        if (auto samples = source()) {
          if (auto played = play(*samples, current); !played) failure = played.error().to_string();
        } else {
          failure = samples.error().to_string();
        }
        {
          std::lock_guard lock(state->mutex);
          // An overtaken job must leave the shared state alone. If sample A runs as generation 4
          // and a press on B makes it 5, A ends, sees 5 instead of 4 and leaves B's key in place;
          // without the check B would show as stopped while it plays.
          if (state->generation == mine) {
            state->playing_key.reset();
            state->error = std::move(failure);
          }
        }
        // Called after the lock is released, so a frame that this sets off can ask `is_playing`
        // without waiting for the job.
        if (wake) wake();
      });
  // With no job running, nothing else would clear the key set above, and the button would go on
  // showing the sample as playing. The generation is compared again in case another press came in
  // between.
  if (!started) {
    std::lock_guard lock(state->mutex);
    if (state->generation == mine) {
      state->playing_key.reset();
      state->error = "the sample couldn\u2019t start";
    }
  }
}

}  // namespace palvoro::voice_sample

namespace palvoro::audio_tab {

using inspector::StyleTab;
using ui_kit::Ui;

namespace {
const std::string kMusicIcon = segmented::icon_glyph(0xE340);
const std::string kMutedIcon = segmented::icon_glyph(0xE45A);
const std::string kAddIcon = segmented::icon_glyph(0xE3D4);
const std::string kClickIcon = segmented::icon_glyph(0xE7C8);
const std::string kRemoveIcon = segmented::icon_glyph(0xE4F6);
}  // namespace

// Reports the click and changes nothing itself: the caller flips its own setting. The label names
// what a click will do, so a muted "the music" reads "Unmute the music".
bool mute_button(Ui& ui, std::string_view icon, bool muted, std::string_view what) {
  auto b = ui_kit::KitButton::icon_button(muted ? kMutedIcon : std::string(icon),
                                          (muted ? "Unmute " : "Mute ") + std::string(what));
  b.selected = muted;
  return ui_kit::button_ui(ui, std::move(b)).clicked;
}

// Edits a fraction as a percentage: a value of 0.35 with a max of 2.0 shows as 35 on a range of 0
// to 200, and moving it to 50 stores 0.5. `reset` and `max` are fractions too.
bool percent_slider(Ui& ui, bool enabled, double& value, double reset, double max) {
  cells::SliderSpec slider;
  slider.min = 0;
  slider.max = max * 100;
  slider.suffix = "%";
  slider.reset = reset * 100;
  slider.width = std::max(ui_kit::available_width(ui) - 8, 100.0f);
  slider.box_width = 60;
  // A value that isn't finite is shown as the reset value. The stored one is left as it is until
  // the slider is moved.
  double shown = (std::isfinite(value) ? value : reset) * 100;
  // The slider is the last control of its cell: disabling the cell's area
  // disables it alone.
  ui.set_enabled(enabled);
  const bool changed = cells::value_slider(ui, slider, shown).changed;
  if (changed) value = std::clamp(shown / 100, 0.0, max);
  return changed;
}

// The highest finite gain on the music's volume line: gains of 0.5 and 1.2 give 1.2. With no
// points, or all of them at zero, it gives 1.0, so the caller can divide by the result.
double music_level_scale(std::span<const VolumeLine> lines) {
  double peak = 0;
  for (const VolumePoint& p : volume::line_points(lines, VolumeTrack::Music))
    if (std::isfinite(p.gain)) peak = std::max(peak, p.gain);
  return peak > 0 ? peak : 1.0;
}

std::string song_caption(const std::filesystem::path& path) {
  if (const auto* song = music::builtin_song_or_copy(path))
    return std::string(song->title) + " · " + std::string(music::mood_label(song->mood));
  return path.filename().string();
}

// Empty while no length is cached, in which case the row leaves the length out. The callback
// handed along wakes the window, so a later frame can ask again. Frames are counted at 48000 a
// second: 7728000 of them make 161 seconds.
std::optional<std::string> song_length(const std::filesystem::path& path) {
  const auto frames = pieces::cached_song_length(path, [] { ui_kit::Window::wake(); });
  if (!frames) return std::nullopt;
  return song_length_text(static_cast<double>(*frames) / 48000.0);
}

// Removes the song and returns the name for the step. The songs are counted before the removal: of
// two songs one is left afterwards, and counting then would name the step "Remove music" although
// music remains.
std::string remove_song(MusicSettings& music, std::size_t position) {
  const bool several = music::songs(music).size() >= 2;
  music::remove_song(music, position);
  return several ? "Remove song" : "Remove music";
}

namespace {

// A switch row; flipping it names the step `step`.
void toggle_row(Ui& ui, StyleTab& tab, std::string_view label, bool& on, std::string_view step) {
  inspector::setting_row_with_hint(ui, label, std::nullopt, [&](Ui& cell) {
    ui_kit::Toggle t;
    t.on = &on;
    t.accessibility_label = std::string(label);
    if (!ui_kit::toggle(cell, t).changed) return false;
    tab.label = std::string(step);
    return true;
  });
}

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;

// A colour between two, `t` of the way from `a` to `b`.
Color mixed(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Worked out in floats because the step from x to y may be downwards, then rounded: from 200 to
  // 100 at a quarter of the way gives 175.
  auto at = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(float(x) + (float(y) - float(x)) * t));
  };
  return Color{at(a.r, b.r), at(a.g, b.g), at(a.b, b.b), at(a.a, b.a)};
}

// "2:41" of a song's length in whole seconds.
std::string track_length(float seconds) {
  // Rounds down, so 161.9 seconds reads "2:41". Lengths that are negative or not finite read
  // "0:00", and the cap on the next line keeps the conversion to an integer within range.
  const double s = std::isfinite(seconds) ? std::max(0.0, std::floor(double(seconds))) : 0.0;
  const auto whole = static_cast<std::uint64_t>(std::min(s, 4294967295.0));
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

// The music library: the built-in tracks by mood, each with a button to
// listen to it, for the song at `position`; a last row for a file of the
// person's own. True when a choice was made.
bool song_list(Ui& ui, StyleTab& tab, std::size_t position) {
  MusicSettings& music = tab.working.audio.music;
  const auto songs = style_media::song_files(tab.working, tab.state.folder);
  // Stays empty when `position` is past the last song, as when adding one, or when the song there
  // is a file of the person's own. No row is then marked as current.
  std::optional<std::string_view> current;
  if (position < songs.size())
    if (const auto* s = music::builtin_song_or_copy(songs[position])) current = s->id;
  voice_sample::SamplePlayer& player = voice_sample::shared();
  const ui_kit::Palette pal = ui_kit::theme(ui);

  // The mood filter outlives the frame: it stays as the person left it.
  const ui_kit::Id mood_id = ui.id("music-library-mood");
  // A stored index is held to the six chips below. Zero stands for all moods, and chip n for the
  // mood with value n - 1.
  std::size_t mood = std::min<std::size_t>(ui.host().get_or<std::size_t>(mood_id, 0), 5);
  ui.allocate({1, 2});
  // The names after "All" must keep the order of the SongMood values, because the loop below
  // matches them by number: "Focus" is chip 3 and lets through m == 2 alone.
  static const std::string kMoods[] = {"All", "Upbeat", "Chill", "Focus", "Cinematic", "Ambient"};
  if (inspector::chip_row(ui, "music-mood", kMoods, mood)) ui.host().put(mood_id, mood);

  // A failed install's note stays under the list until the next choice.
  const ui_kit::Id failed_id = ui.id("music-library-failed");
  std::string failed = ui.host().get_or<std::string>(failed_id, std::string());
  bool chose = false;
  // The test of `chose` ends this outer loop after a choice; the break further down leaves just
  // the inner one.
  for (int m = 0; m < 5 && !chose; ++m) {
    if (mood != 0 && mood != std::size_t(m) + 1) continue;
    std::vector<const music::BuiltinSong*> of_mood;
    for (const auto& song : music::BUILTIN_SONGS)
      if (int(song.mood) == m) of_mood.push_back(&song);
    if (of_mood.empty()) continue;
    if (mood == 0) inspector::section_heading(ui, music::mood_label(music::SongMood(m)));
    for (const music::BuiltinSong* song : of_mood) {
      const bool is_current = current && *current == song->id;
      const Rect row = ui.allocate({ui_kit::available_width(ui), 30});
      const ui_kit::Id row_id = ui.id(fmt::format("music-row-{}", song->id));
      const ui_kit::Response r = ui.interact(row, row_id, ui_kit::Sense::Click);
      const float hover = ui.host().animate_bool(ui.id(fmt::format("music-row-hover-{}", song->id)), r.hovered, 0.12f);
      if (is_current) {
        ui.fill_rect(row, 6, pal.surface);
        ui.stroke_rect(row, 6, 1, pal.surface_hover);
      } else {
        ui.fill_rect(row, 6, pal.surface_hover.scaled(hover));
      }
      // Listen: a square of its own at the row's left.
      const bool playing = voice_sample::is_playing(player, song->id);
      // A square of 22 centred 15 from the row's left edge. For a row starting at 10 it spans 14
      // to 36, clear of the title, which starts at 42.
      const Rect play = Rect::from_size({row.min.x + 15 - 11, row.center().y - 11}, {22, 22});
      const ui_kit::Response pr = ui.interact(play, ui.id(fmt::format("music-play-{}", song->id)), ui_kit::Sense::Click);
      ui_kit::hover_tooltip(ui, pr, playing ? "Stop" : "Listen");
      const float play_hover = ui.host().animate_bool(ui.id(fmt::format("music-play-hover-{}", song->id)), pr.hovered, 0.12f);
      ui.glyph(play.center(), segmented::icon_glyph(playing ? 0xE46C : 0xE3D0), FontChoice{FontFamily::Icons, 13}, 0,
               mixed(pal.text_secondary, pal.text, playing ? 1.0f : play_hover));
      ui.access({pr.id, ui_kit::Role::Button, std::string(playing ? "Stop " : "Listen to ") + std::string(song->title),
                 {}, false, false, false, pr.has_focus, play});
      // The title, and the length at the right.
      const FontChoice title_font{FontFamily::Medium, 12};
      const ui_kit::Vec2 title_size = ui.measure_text(song->title, title_font);
      ui.text({row.min.x + 32, row.center().y - title_size.y / 2}, song->title, title_font, pal.text);
      const std::string length = track_length(song->seconds);
      const FontChoice length_font{FontFamily::MonoMedium, 11};
      const ui_kit::Vec2 length_size = ui.measure_text(length, length_font);
      ui.text({row.max.x - 10 - length_size.x, row.center().y - length_size.y / 2}, length, length_font, pal.text_muted);
      ui.access({row_id, ui_kit::Role::ListItem, std::string(song->title), {}, false, is_current, false, r.has_focus, row});

      // Looked at before the row's own click. The square lies inside the row, and the `continue`
      // keeps a press on it from also choosing the song.
      if (pr.clicked) {
        // The job outlives this frame and with it `of_mood`, so it captures a pointer to the entry
        // in the table of built-in songs. Installing and decoding both happen on the job.
        const music::BuiltinSong* heard = song;
        voice_sample::toggle(
            player, std::string(song->id),
            [heard]() -> Result<std::vector<float>> {
              PV_TRY_ASSIGN(auto path, heard->install());
              return music::decode_song(path);
            },
            [] { ui_kit::Window::wake(); });
        continue;
      }
      if (!r.clicked) continue;
      // Unlike listening, choosing installs the track within the frame. On failure the music
      // settings stay untouched and the loop goes on, so the remaining rows are still drawn.
      auto installed = song->install();
      if (!installed) {
        failed = "Couldn\u2019t add this track: " + installed.error().message();
        continue;
      }
      voice_sample::stop(player);
      const auto present_songs = music::songs(music);
      // Tells a replacement from an addition, and so has to be counted before `set_song` changes
      // the list. With two songs, position 1 is a replacement and position 2 an addition; with
      // none, position 0 is an addition.
      const std::size_t present = std::size_t(
          std::count_if(present_songs.begin(), present_songs.end(), [](const auto& p) { return !p.empty(); }));
      tab.label = position < present ? "Background music" : "Add a song";
      music::set_song(music, position, *installed);
      failed.clear();
      chose = true;
      break;
    }
  }
  if (!failed.empty() && !chose) inspector::note_text(ui, failed);
  ui.host().put(failed_id, chose ? std::string() : failed);
  if (chose) return true;
  // Or a file of the person's own, through the desktop's chooser.
  bool own = false;
  inspector::setting_row_with_hint(ui, "", std::nullopt, [&](Ui& cell) {
    cell.set_spacing({8, cell.spacing().y});
    own = ui_kit::button_ui(cell, ui_kit::KitButton("Your own file\u2026").with_icon(segmented::icon_glyph(0xE256)))
              .clicked;
    return false;
  });
  if (own) {
    voice_sample::stop(player);
    ui.host().put(failed_id, std::string());
    // The song's position travels with the request, because the file is picked after this frame.
    // The function returns true at once, so the caller closes the library without waiting for the
    // file.
    tab.requests.push_back(EditorEffect::choose_media(FileChoicePurpose::Song, std::nullopt, 0, position));
  }
  return own;
}

// What a song's row says of it: a missing file, or where it plays.
std::string_view song_hover(bool present, std::size_t position, std::size_t count) {
  if (!present) return "This file is missing, so the export leaves it out. Choose it again.";
  if (count < 2) return "Plays under the whole video";
  return position == 0 ? "Plays first" : "Plays after the song above, fading into it";
}

// `library` says which list is open: empty for none, a song's position to replace that song, or
// the number of songs to add one at the end. It is read from the host's store at the start and
// written back near the end.
void music_section(Ui& ui, StyleTab& tab) {
  inspector::section_heading(ui, "Music");
  MusicSettings& music = tab.working.audio.music;
  const ui_kit::Id state_id = ui.id("music-library-for");
  std::optional<std::size_t> library = ui.host().get_or<std::optional<std::size_t>>(state_id, std::nullopt);
  const auto songs = music::songs(music);
  const auto files = style_media::song_files(tab.working, tab.state.folder);
  // A second press on the same button closes the list; a press on another button moves it there.
  auto toggle_library = [&](std::size_t at) { library = library == at ? std::nullopt : std::optional(at); };
  if (songs.empty()) {
    inspector::setting_row_with_hint(ui, "Music", std::nullopt, [&](Ui& cell) {
      auto b = ui_kit::KitButton("Add music").with_icon(kMusicIcon)
                   .with_tooltip("Pick a built-in track; plays under the whole video, softer while someone talks");
      if (ui_kit::button_ui(cell, std::move(b)).clicked) toggle_library(0);
      return false;
    });
  } else {
    inspector::setting_row_with_hint(
        ui, "Music",
        "100% is as loud as your voice. The music line on the timeline moves with this; drag it there to change the "
        "music in places.",
        [&](Ui& cell) {
          if (mute_button(cell, kMusicIcon, music.muted, "the music")) {
            music.muted = !music.muted;
            tab.label = "Mute music";
          }
          // The slider shows the music at the loudest point of its volume
          // line, which scales with it.
          const double scale = music_level_scale(tab.state.project.volume_lines);
          // The slider's range and its reset of 35% apply to the product of volume and peak. With
          // a volume of 0.35 and a peak of 2 it shows 70%; setting it to 100% stores 1.0 / 2 =
          // 0.5.
          double shown = music.volume * scale;
          if (percent_slider(cell, !music.muted, shown, 0.35, 2.0)) {
            music.volume = shown / scale;
            tab.label = "Music volume";
          }
          return false;
        });
    // A removal is just noted inside the loop and carried out after it, so the positions in
    // `songs` and `files` still match while the rows are drawn.
    std::optional<std::size_t> remove;
    for (std::size_t i = 0; i < songs.size(); ++i) {
      inspector::setting_row_with_hint(ui, "", std::nullopt, [&](Ui& cell) {
        // `files` is read with the index of `songs`, so the two lists must run in step.
        const bool ready = music::song_file_ready(files[i]);
        const auto length = ready ? song_length(files[i]) : std::nullopt;
        const std::string caption =
            song_caption(files[i]) + (ready ? (length ? " · " + *length : std::string()) : std::string(" · missing"));
        if (ui_kit::button_ui(cell, ui_kit::KitButton(caption).with_kind(ui_kit::ButtonKind::Ghost)
                                        .with_tooltip(std::string(song_hover(ready, i, songs.size()))))
                .clicked)
          toggle_library(i);
        const auto gone = ui_kit::KitButton::icon_button(kRemoveIcon, songs.size() >= 2 ? "Remove this song" : "Remove the music");
        if (ui_kit::button_ui(cell, gone).clicked) remove = i;
        return false;
      });
      if (library == i && song_list(ui, tab, i)) library.reset();
    }
    inspector::setting_row_with_hint(ui, "", std::nullopt, [&](Ui& cell) {
      auto b = ui_kit::KitButton("Add another song").with_icon(kAddIcon)
                   .with_tooltip("Plays after the last song, so long videos don’t hear the same one again");
      if (ui_kit::button_ui(cell, std::move(b)).clicked) toggle_library(songs.size());
      return false;
    });
    if (remove) {
      tab.label = remove_song(music, *remove);
      // The positions after a removed song move down by one, so an open list would belong to a
      // different song.
      library.reset();
    }
  }
  // Draws the list for adding a song. A remembered position beyond the end counts as adding too:
  // if 3 is stored and one song is left, the list opens for position 1.
  if (library && *library >= songs.size() && song_list(ui, tab, songs.size())) library.reset();
  // Written before the return below, so that a library opened while there are no songs yet is
  // still open in the next frame.
  ui.host().put(state_id, library);
  if (songs.empty()) return;

  const bool several = songs.size() >= 2;
  const SettingSpec repeat{
      "When the music ends",
      several ? "When the last song ends before the video does: start again from the first song, or leave the rest quiet"
              : "When the song ends before the video does: play it again, or leave the rest quiet",
      SettingControl{SettingControl::Choice{[&] { return music.repeat ? std::size_t{0} : std::size_t{1}; },
                                            {"Repeat", "Stop"},
                                            [&](std::size_t i) { music.repeat = i == 0; }}}};
  if (inspector::setting_row_with_hint(ui, repeat.label, repeat.hint, [&](Ui& cell) {
        return cells::setting_control_cell(repeat, cell, ui_kit::available_width(cell));
      }))
    tab.label = music.repeat ? "Repeat the music" : "Music stops at its end";
  toggle_row(ui, tab, "Softer when someone talks", music.ducking, "Music softer under speech");
}

// Clicks have no separate muted flag: muting turns `enabled` off. The row then gives way to a
// plain switch, which is why the mute button here is passed false.
void clicks_section(Ui& ui, StyleTab& tab) {
  ClickSettings& clicks = tab.working.audio.clicks;
  inspector::section_heading(ui, "Clicks");
  if (!clicks.enabled) {
    toggle_row(ui, tab, "Click sounds", clicks.enabled, "Click sounds on");
    return;
  }
  inspector::setting_row_with_hint(ui, "Clicks", "The pointer's click sounds (pick the sound in Pointer)", [&](Ui& cell) {
    if (mute_button(cell, kClickIcon, false, "the clicks")) {
      clicks.enabled = false;
      tab.label = "Click sounds off";
    }
    if (percent_slider(cell, true, clicks.volume, 0.5, 1.0)) tab.label = "Click volume";
    return false;
  });
}

}  // namespace

// Switches noise removal within the kind of clean-up already chosen: None pairs with Denoise, and
// Voice with NoiseReduction, so turning it on and off again returns to the same preset. Podcast
// stays as it is either way.
TrackPreset with_noise_removal(TrackPreset preset, bool on) {
  switch (preset) {
    case TrackPreset::None:
    case TrackPreset::Denoise: return on ? TrackPreset::Denoise : TrackPreset::None;
    case TrackPreset::Voice:
    case TrackPreset::NoiseReduction: return on ? TrackPreset::NoiseReduction : TrackPreset::Voice;
    case TrackPreset::Podcast: return TrackPreset::Podcast;
  }
  return preset;
}

// Returns false without touching the project when the preset would stay the same, as with Podcast,
// so the row reports no change.
bool set_noise_removal(EditorState& s, unsigned source, bool on) {
  const TrackPreset before = edits::track_preset(s, source);
  const TrackPreset after = with_noise_removal(before, on);
  if (after == before) return false;
  // The step is named "Remove background noise" or "Keep background noise".
  edits::set_track_preset(s, source, after);
  return true;
}

namespace {

void noise_row(Ui& ui, TrackPreset preset, unsigned source, EditorState& s) {
  inspector::setting_row_with_hint(
      ui, "Remove background noise",
      ui_kit::words::in_desktop_words(
          "Takes out an AC, fans, hum and room noise, on this computer. Your voice stays. Play to hear it; switch it off to compare."),
      [&](Ui& cell) {
        // The switch flips this local copy. The project changes through `set_noise_removal`, which
        // works from the track's preset at that moment.
        bool on = edits::removes_noise(preset);
        const bool podcast = preset == TrackPreset::Podcast;
        cell.set_enabled(!podcast);
        ui_kit::Toggle t;
        t.on = &on;
        t.accessibility_label = "Remove background noise";
        const ui_kit::Response r = ui_kit::toggle(cell, t);
        (void)ui_kit::hover_tooltip(cell, r,
                                    podcast ? "The Podcast voice always removes background noise"
                                    : on    ? "On: background noise is taken out"
                                            : "Off: the background sounds as recorded");
        if (!r.changed) return false;
        return set_noise_removal(s, source, on);
      });
}

}  // namespace

// The recording's own sound: a volume row for each source it holds and the
// voice's clean-up; then the narration summary when there is narration.
void sources_section(Ui& ui, StyleTab& tab, EditorState& s) {
  inspector::section_heading(ui, "Your recording");
  if (s.audio_sources.empty()) inspector::note_text(ui, "This recording has no sound of its own.");
  // The index does double duty: it is the place in `sound_sources()` and also the numeric value of
  // the AudioKind, so the two orders must agree.
  for (unsigned source = 0; source < sound_sources().size(); ++source) {
    const SoundSource& src = sound_sources()[source];
    const bool recorded = std::any_of(s.audio_sources.begin(), s.audio_sources.end(), [&](AudioKind k) {
      return static_cast<unsigned>(k) == source;
    });
    if (!recorded) continue;
    const auto& tracks = s.project.audio_tracks;
    const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrackSettings& t) { return t.kind == src.kind; });
    // A copy, so the rows below work from the same values even if one of them edits the tracks in
    // this frame. A source without an entry of its own gets the default settings.
    const AudioTrackSettings settings = it == tracks.end() ? AudioTrackSettings{} : *it;
    inspector::setting_row_with_hint(ui, src.name, "To change one part only, select its clips and press V", [&](Ui& cell) {
      track_volume_row(cell, source, settings.volume, settings.muted, s);
      return false;
    });
    if (const auto kind = static_cast<AudioKind>(source);
        noise_notice::wanted(kind, settings.preset, noise_notice::measure(s, kind), s.project.dismissed_suggestions)) {
      ui.allocate({1, 2});
      noise_notice::show(ui, kind, s, tab.requests);
      ui.allocate({1, 2});
    }
    // The computer's sound as recorded has nothing more to set.
    if (source == 1 && settings.preset == TrackPreset::None) continue;
    noise_row(ui, settings.preset, source, s);
    if (source == 0)
      inspector::setting_row_with_hint(ui, "Voice", std::nullopt, [&](Ui& cell) {
        voice_cleanup_row(cell, settings.preset, source, s);
        return false;
      });
  }
  if (!s.project.narration.empty())
    inspector::setting_row_with_hint(ui, "Narrator", std::nullopt, [&](Ui& cell) {
      narration_lines_row(cell, s.project.narration.size(), tab.requests);
      return false;
    });
}

// The Sound tab's finer settings: overall volume and even loudness, and,
// once a song is chosen, how the music gives way to talking and fades.
void more_contents(Ui& ui, StyleTab& tab) {
  AudioStyle& a = tab.working.audio;
  // The groups are built afresh at each call, so flipping "Even loudness" or the ducking switch
  // adds or drops the dependent rows the next time this is drawn.
  std::vector<inspector::SettingGroup> groups;
  inspector::SettingGroup overall{
      {inspector::real_row("Volume", a.master_volume, 0, 2, 1, "%", 100,
                           std::string("Everything together: recorded sound, voiceover, narration, music and clicks")),
       {"Even loudness", std::string("Bring the export to the same loudness as other videos online"),
        SettingControl{SettingControl::Toggle{[&a]() -> bool& { return a.normalize; }}}}},
      "Overall",
      {},
      false};
  // Target and ceiling only mean something while the loudness is evened.
  if (a.normalize) {
    overall.rows.push_back(inspector::real_row("Target", a.target_lufs, -30, -8, -16, "LUFS", 1,
                                               std::string("How loud the export is overall (EBU R128)")));
    overall.rows.push_back(inspector::with_decimals(
        inspector::real_row("Ceiling", a.true_peak_db, -6, 0, -1, "dBTP", 1, std::string("The loudest any moment may be")), 1));
  }
  groups.push_back(std::move(overall));
  MusicSettings& m = a.music;
  // The details appear once a song path is set, and "Softer by" just while ducking is on, as it
  // has no effect otherwise.
  if (m.path) {
    inspector::SettingGroup music{{}, "Music details", {}, false};
    if (m.ducking)
      music.rows.push_back(inspector::real_row("Softer by", m.duck_db, -24, 0, -10, "dB", 1,
                                               std::string("How much quieter the music gets while someone talks")));
    music.rows.push_back(inspector::real_row("Fade in", m.fade_in_ms, 0, 6000, 1500, "ms"));
    music.rows.push_back(inspector::real_row("Fade out", m.fade_out_ms, 0, 8000, 2500, "ms"));
    groups.push_back(std::move(music));
  }
  inspector::setting_groups(ui, tab, std::move(groups));
}

// Draws the cards from top to bottom. The recording's card needs an open project, since it reads
// and edits the EditorState; the music and click cards and the finer settings work on the style in
// `tab` and are drawn regardless.
void show(Ui& ui, StyleTab& tab, Editor& e) {
  // A recording without sound says so here rather than leaving a gap.
  if (e.project)
    inspector::card(ui, [&](Ui& c) { sources_section(c, tab, *e.project); });
  inspector::card(ui, [&](Ui& c) {
    inspector::setting_row_with_hint(c, "Voiceover", std::nullopt, [&](Ui& cell) {
      takes_ui::voiceover_row(cell, e, cell.max_rect().width(), ui_kit::theme(cell).text_secondary);
      return false;
    });
  });
  inspector::card(ui, [&](Ui& c) { music_section(c, tab); });
  inspector::card(ui, [&](Ui& c) { clicks_section(c, tab); });
  inspector::more_settings(ui, tab, InspectorTab::Sound, 2, [&](Ui& c) { more_contents(c, tab); });
}

}  // namespace palvoro::audio_tab
