// Handlers of the narration, camera layout, track and music operations.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/fsutil.h"
#include "compositor/src/audio/device_sound.h"
#include "compositor/src/audio/music_library.h"
#include "editor/src/state/asset_stage.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/presenter_lookup.h"
#include "project/src/presenter.h"
#include "project/src/timeline.h"

namespace palvoro::agents::ops {

namespace {

using report::format_time;

// Cuts spaces, tabs and line ends from both ends and leaves those inside: in "  hi \n" the first
// kept character is at 2 and the last at 3, which gives "hi".
std::string trimmed(std::string_view text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone has to leave here, because substr throws when it starts at npos.
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

// The pointer leads into the project's own list and holds only until that list changes. It is null
// when no line has the id.
const NarrationClip* find_line(const EditorState& s, std::uint64_t id) {
  for (const auto& c : s.project.narration) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// The recorded track a word names: its index among the three (0 microphone,
// 1 system, 2 external device) and its kind.
Refd<AudioKind> read_track(std::string_view word) {
  // The word goes through parse_audio_source_word first and is then read as an AudioKind; the list
  // of words is the one offered.
  return words::read_word<AudioKind>("track", "microphone, system, device", catalog::parse_audio_source_word(word));
}

// The cast rests on the order of AudioKind's values matching the track order described above;
// putting its values in another order would send volume and presets to the wrong track.
unsigned track_index(AudioKind kind) { return static_cast<unsigned>(kind); }

// The state of the track the recording has, or why it has none.
Refd<edits::AudioTrackState> recorded_track(const EditorState& s, std::string_view word) {
  // There are two ways to be refused: the word names no kind of track, or it names one the
  // recording lacks. The second message lists the tracks there are.
  auto kind = read_track(word);
  if (auto* why = std::get_if<std::string>(&kind)) return std::move(*why);
  const auto states = edits::audio_track_states(s);
  std::string has;
  for (const auto& t : states) {
    if (t.kind == std::get<AudioKind>(kind)) return t;
    // The list is put together during the search and is complete only when nothing matched, since
    // a match returns at once. The separator goes before each name but the first.
    has += has.empty() ? "" : ", ";
    has += audio::kind_name(t.kind);
  }
  return fmt::format("the recording has no {} sound (it has: {})", word, has.empty() ? "none" : has);
}

// Only `name` is lowered here, so the first argument must already be lower case or capitals in it
// will never match.
bool same_ascii_lower(std::string_view lower, std::string_view name) {
  if (lower.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so each char becomes unsigned
    // first; bytes of UTF-8 text may be negative as plain char.
    if (lower[i] != static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])))) return false;
  }
  return true;
}

// The built-in song with this key or title (given lower-cased), if any.
const music::BuiltinSong* builtin_song(std::string_view lower) {
  // Goes over the table by reference, so the pointer returned leads to the table's own entry and
  // not to a copy.
  for (const auto& song : music::BUILTIN_SONGS) {
    if (same_ascii_lower(lower, song.id) || same_ascii_lower(lower, song.title)) return &song;
  }
  return nullptr;
}

// A camera recording, a take of the person, or an AI presenter clip made in
// the presenter's look.
bool has_any_camera(const EditorState& s) {
  // The tests run from cheap to costly: takes and recorded cameras are looked at first, and the
  // presenter's folders are fetched only when neither settled it.
  if (!s.project.camera_takes.empty()) return true;
  for (const auto& c : s.recording.cameras) {
    // An entry in the camera list may be empty, so the list having entries does not by itself mean
    // there is a camera.
    if (c) return true;
  }
  const auto& presenter = s.style.camera.presenter;
  if (!presenter) return false;
  // Fetched once outside the loop and shared by the test of every clip.
  const auto folders = presenter_folders(s);
  return std::any_of(s.project.narration.begin(), s.project.narration.end(), [&](const NarrationClip& clip) {
    return narration::presenter_clip(clip, folders, presenter->look_id).has_value();
  });
}

}  // namespace

// The text and the moment are checked before the voice is settled, so nothing is added when either
// is refused.
OpResult add_narration(EditBatch& b, EditorState& s, const Op::AddNarration& op) {
  const std::string text = trimmed(op.text);
  if (text.empty()) return std::string("a narration line needs words");
  auto at = moment_to_ms(b.read, s, op.at, false);
  if (auto* why = std::get_if<std::string>(&at)) return std::move(*why);
  // Without a voice the line speaks with the chosen narrator; with none
  // chosen, like the latest line.
  std::string voice = op.voice_id.value_or("");
  std::string model = op.model.value_or("");
  std::pair<std::string, std::string> narrator;
  // The narrator is asked only when the voice or the model was left out, and only if the batch has
  // a way to ask; calling an empty std::function would throw.
  if ((!op.voice_id || !op.model) && b.narrator) narrator = b.narrator();
  // A narrator without a voice counts as none chosen. Voice and model are filled one by one: with
  // a given voice A and a narrator (N, m1), the line gets voice A and model m1.
  if (!narrator.first.empty()) {
    if (!op.voice_id) voice = narrator.first;
    if (!op.model) model = narrator.second;
  } else if (!s.project.narration.empty()) {
    // The latest line is the last in the project's list, whatever its time. With no narrator and
    // no line yet, whatever was left out stays empty.
    if (!op.voice_id) voice = s.project.narration.back().voice_id;
    if (!op.model) model = s.project.narration.back().model_id;
  }
  const std::uint64_t id = edits::add_narration_line(s, text, voice, model, std::get<double>(at));
  report::add_created(b, "add_narration", "narration", id);
  return std::nullopt;
}

// Text and time are separate edits, each made only when given, with the text first. Blank text is
// refused here, so a line can't be emptied through an update.
OpResult update_narration(EditBatch& b, EditorState& s, const Op::UpdateNarration& op) {
  if (!find_line(s, op.id)) return fmt::format("there is no narration line {}", op.id);
  if (op.text) {
    const std::string text = trimmed(*op.text);
    if (text.empty()) return std::string("a narration line needs words (delete it instead)");
    edits::edit_narration_text(s, op.id, text);
  }
  if (op.at) {
    auto at = moment_to_ms(b.read, s, *op.at, false);
    if (auto* why = std::get_if<std::string>(&at)) return std::move(*why);
    const std::pair<std::uint64_t, double> move{op.id, std::get<double>(at)};
    // The edit takes a range of moves, so the single one is passed as a span of length 1 over the
    // local pair, which lives until the call returns.
    edits::move_narration_clips(s, std::span(&move, 1));
    // Moving a line can change how long a slide must last, so the slides are fitted again after
    // the move and not before it.
    edits::refit_slide_lengths(s, "Move narration");
  }
  return std::nullopt;
}

OpResult make_room_for_narration(EditBatch& b, EditorState& s, const Op::MakeRoomForNarration&) {
  // The edit also lets slides that follow their narration take their
  // length, and counts those too: the note counts only the holds it added.
  const std::size_t before = timeline::hold_spans(s.project.slices).size();
  edits::hold_for_narration(s);
  const std::size_t after = timeline::hold_spans(s.project.slices).size();
  // Both counts are unsigned, so a plain subtraction would wrap to a huge number if there were
  // fewer holds afterwards. Going from 3 to 5 gives 2, and from 3 to 2 gives 0.
  const std::size_t n = after > before ? after - before : 0;
  if (n == 0) {
    report::add_note(b, "No spoken line runs into the next one: no hold needed.");
  } else if (n == 1) {
    report::add_note(b, "Held the video once so a line can finish.");
  } else {
    report::add_note(b, fmt::format("Held the video {} times so the lines can finish.", n));
  }
  return std::nullopt;
}

// The layout goes to one of three places: the project's default when no time is given, the slide
// itself when the range lies on one slide, or else a new span over the recording.
OpResult camera_layout(EditBatch& b, EditorState& s, const Op::CameraLayout& op) {
  auto read = words::camera_layout_word(op.layout);
  if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
  const CameraLayout layout = std::get<CameraLayout>(read);
  // A missing camera earns only a note, and the layout is still stored.
  if (!has_any_camera(s)) {
    report::add_note(b, "The project has no camera yet; the layout applies once it has one (a camera recording, a take "
                        "of you, or the AI presenter).");
  }
  if (!op.from && !op.to) {
    edits::set_camera_default_layout(s, "Camera layout", layout);
    return std::nullopt;
  }
  double from = 0;
  // A side that is left out takes the start or the end of the video, so `from` alone runs to the
  // end.
  double to = timeline::total_ms(s.live_slices());
  if (op.from) {
    auto t = moment_to_ms(b.read, s, *op.from, false);
    if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
    from = std::get<double>(t);
  }
  if (op.to) {
    auto t = moment_to_ms(b.read, s, *op.to, true);
    if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
    to = std::get<double>(t);
  }
  // Looking half a millisecond in makes a start on a boundary find the slide that begins there.
  // The end may pass the slide's end by 1 ms: for a slide from 4000 to 7000, a range of 4000 to
  // 7001 changes the slide, while 4000 to 7500 goes on to the span below.
  if (auto slide = timeline::slide_at(s.live_slices(), from + 0.5); slide && slide->end >= to - 1) {
    std::vector<SlideItem> slides = s.project.slides;
    auto it = std::find_if(slides.begin(), slides.end(), [&](const SlideItem& i) { return i.id == slide->ref.id; });
    // What slide_at finds may have no entry in the project's slide list; the range is then handled
    // as an ordinary one below.
    if (it != slides.end()) {
      if (it->camera != layout) {
        it->camera = layout;
        edits::commit(s, "You on this slide", ProjectChange::slides(s.project, std::move(slides)));
      }
      return std::nullopt;
    }
  }
  // Written as a negated test so that a NaN on either side is refused too, since every comparison
  // with NaN is false.
  if (!(to - from >= 1)) return std::string("`to` must come after `from`");
  const auto id = edits::add_camera_layout(s, from, to, layout);
  if (!id) return fmt::format("no recording plays between {} and {}", format_time(from), format_time(to));
  report::add_created(b, "camera_layout", "camera_layouts", *id);
  return std::nullopt;
}

// What the operation leaves out keeps its present value, because the edit sets level and mute
// together: muting alone passes the old volume on.
OpResult volume(EditBatch&, EditorState& s, const Op::Volume& op) {
  auto track = recorded_track(s, op.track);
  if (auto* why = std::get_if<std::string>(&track)) return std::move(*why);
  const auto& t = std::get<edits::AudioTrackState>(track);
  double level = t.volume;
  // Levels are held between 0 and 2, so 3.5 becomes 2. One that is not finite leaves the volume as
  // it is.
  if (op.volume) level = std::isfinite(*op.volume) ? std::clamp(*op.volume, 0.0, 2.0) : t.volume;
  edits::set_track_volume(s, track_index(t.kind), level, op.muted.value_or(t.muted));
  return std::nullopt;
}

// The track is looked up before the preset word is read, so a recording without that track is
// refused first.
OpResult track_preset(EditBatch&, EditorState& s, const Op::TrackPreset& op) {
  auto track = recorded_track(s, op.track);
  if (auto* why = std::get_if<std::string>(&track)) return std::move(*why);
  auto preset = words::read_word<TrackPreset>("sound preset", "none, voice, noise_reduction, podcast, denoise", op.preset);
  if (auto* why = std::get_if<std::string>(&preset)) return std::move(*why);
  edits::set_track_preset(s, track_index(std::get<edits::AudioTrackState>(track).kind), std::get<TrackPreset>(preset));
  return std::nullopt;
}

OpResult music(EditBatch&, EditorState& s, const Op::Music& op) {
  if (op.track && op.songs) return std::string("give track or songs, not both");
  edits::MusicPatch patch;
  std::optional<std::vector<std::string>> entries;
  // A single track becomes a list of one, so both forms go through the same checks.
  if (op.track) entries = std::vector<std::string>{*op.track};
  if (op.songs) entries = *op.songs;
  if (entries) {
    std::vector<std::filesystem::path> songs;
    for (const auto& entry : *entries) {
      std::string word = trimmed(entry);
      // The lowered copy serves only for comparing; `word` keeps its capitals because it may be a
      // path, and paths can be case-sensitive.
      std::string lower = word;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // Such an entry is skipped, not refused: "none" alone yields an empty list, and "none" next
      // to a song yields that song.
      if (lower.empty() || lower == "none" || lower == "off") continue;
      if (const auto* song = builtin_song(lower)) {
        // The song's file goes into the project with the batch: it waits in
        // the stage and is published with it, or goes with a failed call or
        // a dry run.
        const projects::AgentStage* stage = s.agent_stage;
        if (!stage) return std::string("music must be staged inside an edit transaction");
        const std::string name = std::string(song->id) + ".m4a";
        const auto bytes = song->file();
        if (auto written = fsutil::write_file(
                stage->staging() / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            !written)
          return written.error().to_string();
        // The path recorded is in the destination, though the file was written to staging: the
        // project must name the place where the song lies once the stage is published.
        songs.push_back(stage->destination() / name);
        continue;
      }
      const std::filesystem::path path(word);
      if (!path.is_absolute()) {
        return fmt::format("{} isn't one of Palvoro's tracks (list_library music) or an absolute path to a music file",
                           json::Value(entry).dump());
      }
      std::error_code ec;
      // The overload with an error code gives false for a path it can't look at instead of
      // throwing, so that case gets the same refusal as a missing file.
      if (!std::filesystem::is_regular_file(path, ec)) return fmt::format("there is no file at {}", entry);
      songs.push_back(path);
    }
    patch.songs = std::move(songs);
  }
  // A volume that is not finite is left out of the patch and not refused.
  if (op.volume && std::isfinite(*op.volume)) patch.volume = std::clamp(*op.volume, 0.0, 2.0);
  patch.ducking = op.ducking;
  patch.repeat = op.repeat;
  patch.muted = op.muted;
  edits::set_music(s, "Background music", patch);
  return std::nullopt;
}

}  // namespace palvoro::agents::ops
