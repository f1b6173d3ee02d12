#include "editor/src/state/edits/batch_edits.h"

#include <algorithm>

#include "base/src/unicode.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/marker_edits.h"
#include "project/src/callout_words.h"
#include "project/src/speaker_notes/notes.h"

namespace palvoro::edits {
namespace {

bool among(std::span<const std::uint64_t> ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

void delete_camera_takes(EditorState& s, std::span<const std::uint64_t> ids) {
  std::vector<CameraTake> kept;
  for (const auto& take : s.project.camera_takes) {
    if (!among(ids, take.id)) kept.push_back(take);
  }
  if (kept.size() == s.project.camera_takes.size()) return;
  const std::string label =
      ids.size() == 1 ? std::string("Delete camera take") : "Delete " + std::to_string(ids.size()) + " camera takes";
  commit(s, label, ProjectChange::camera_takes(s.project, std::move(kept)));
  seal_unless_grouped(s);
}

void delete_voiceover_takes(EditorState& s, std::span<const std::uint64_t> ids) {
  std::vector<VoiceoverTake> kept;
  for (const auto& take : s.project.voiceovers) {
    if (!among(ids, take.id)) kept.push_back(take);
  }
  commit(s, ids.size() == 1 ? "Delete voiceover take" : "Delete voiceover takes",
         ProjectChange::voiceovers(s.project, std::move(kept)));
  seal_unless_grouped(s);
}

TrackPreset track_preset(const EditorState& s, unsigned track) {
  const auto key = track_key(track);
  for (const auto& t : s.project.audio_tracks) {
    if (t.kind == key) return t.preset;
  }
  return TrackPreset::None;
}

bool removes_noise(TrackPreset preset) {
  return preset == TrackPreset::NoiseReduction || preset == TrackPreset::Podcast || preset == TrackPreset::Denoise;
}

std::string_view voice_name(TrackPreset preset) {
  switch (preset) {
    case TrackPreset::Voice:
    case TrackPreset::NoiseReduction:
      return "Clearer";
    case TrackPreset::Podcast:
      return "Podcast";
    case TrackPreset::None:
    case TrackPreset::Denoise:
      break;
  }
  return "Natural";
}

std::string track_preset_label(TrackPreset from, TrackPreset to) {
  if (!removes_noise(from) && removes_noise(to)) return "Remove background noise";
  if (removes_noise(from) && !removes_noise(to)) return "Keep background noise";
  return "Voice: " + std::string(voice_name(to));
}

void set_track_preset(EditorState& s, unsigned track, TrackPreset preset) {
  const TrackPreset old = track_preset(s, track);
  const auto key = track_key(track);
  auto tracks = s.project.audio_tracks;
  auto it = std::find_if(tracks.begin(), tracks.end(), [&](const AudioTrackSettings& t) { return t.kind == key; });
  if (it == tracks.end()) {
    tracks.push_back(AudioTrackSettings{std::string(key), 1.0, false, preset});
  } else {
    it->preset = preset;
  }
  commit(s, track_preset_label(old, preset), ProjectChange::audio_tracks(s.project, std::move(tracks)));
  seal_unless_grouped(s);
}

std::size_t count_wordless(std::span<const Callout> callouts, CalloutLook look) {
  if (!look_shows_words(look)) return 0;
  return static_cast<std::size_t>(std::count_if(callouts.begin(), callouts.end(), [](const Callout& c) {
    return unicode::trim(callouts::display_text(c.text)).empty();
  }));
}

TidyResult tidy_up(EditorState& s) {
  TidyResult plan = tidy::tidy_up(s.project);
  if (plan.layouts_removed == 0 && plan.zooms_removed == 0) return plan;
  if (!s.journal.group_open()) s.seal();
  {
    EditGroup group(s);
    if (plan.layouts_removed > 0) commit(s, "Tidy up", ProjectChange::camera_layouts(s.project, plan.camera_layouts));
    if (plan.zooms_removed > 0) commit(s, "Tidy up", ProjectChange::zooms(s.project, plan.zooms));
  }
  seal_unless_grouped(s);
  return plan;
}

void reload_speaker_notes(EditorState& s) {
  const auto folder = s.recording.folder.empty() ? s.project.recording : s.recording.folder;
  s.speaker_notes = speaker_notes::load_all(folder);
  ++s.notes_revision;
}

}  // namespace palvoro::edits
