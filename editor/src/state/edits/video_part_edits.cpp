#include "editor/src/state/edits/video_part_edits.h"

#include <algorithm>
#include <system_error>

#include "compositor/src/export/recorded_markers.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

Result<std::vector<TakeSpan>> reload_recording(EditorState& s) {
  std::vector<std::uint64_t> known;
  for (const TakeSpan& t : s.take_spans()) known.push_back(t.id);
  PV_TRY_ASSIGN(auto recording, LoadedRecording::load(s.project.recording));
  s.recording = std::move(recording);
  // Markers dropped while the new takes recorded join the project's list at
  // once, as they do when a recording opens.
  std::vector<markers::SessionPlacement> placements;
  for (const auto& span : s.recording.sessions) placements.push_back({span.start, span.length});
  if (auto merged = markers::import_recorded(s.project, placements); merged && *merged != s.project.markers)
    s.project.markers = std::move(*merged);
  s.start_waveform();
  refresh_recording_lists(s);
  reload_speaker_notes(s);
  // The edit covers the recording's own length; a refit is no undo step.
  sync_recording_length(s);
  ++s.clip_revision;
  ++s.edit_revision;
  s.after_change();
  std::vector<TakeSpan> added;
  for (const TakeSpan& t : s.take_spans()) {
    if (std::find(known.begin(), known.end(), t.id) == known.end()) added.push_back(t);
  }
  return added;
}

std::optional<std::filesystem::path> moved_with(const std::filesystem::path& path, const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
  auto rel = path.lexically_relative(from);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  return to / rel;
}

Status reread_moved_recording(EditorState& s, const std::filesystem::path& from, const std::filesystem::path& to) {
  // Not an edit: no undo step, no change to save, only a new scene for the
  // preview, whose readers then open the files where they are now. A
  // current slide defaults preview stays current.
  const auto new_scene = [&] {
    if (s.defaults_preview && s.defaults_preview->stamp == s.edit_revision) ++s.defaults_preview->stamp;
    ++s.edit_revision;
  };
  auto recording = LoadedRecording::load(s.project.recording);
  if (!recording) {
    // What was read before still holds: it is pointed at the new place.
    const auto moved = [&](std::filesystem::path& p) {
      if (auto there = moved_with(p, from, to)) p = *there;
    };
    LoadedRecording& r = s.recording;
    moved(r.folder);
    moved(r.cursor_folder);
    for (SessionSpan& span : r.sessions) moved(span.folder);
    for (auto& camera : r.cameras)
      if (camera) moved(camera->folder);
    new_scene();
    return tl::unexpected(recording.error());
  }
  // A finished waveform is the same sound wherever its files lie.
  const bool measuring = s.waveform_job.pending();
  s.recording = std::move(*recording);
  if (measuring) s.start_waveform();
  new_scene();
  return ok();
}

bool add_video_part(EditorState& s) {
  const std::vector<TakeSpan> spans = s.take_spans();
  const auto newest = std::max_element(spans.begin(), spans.end(),
                                       [](const TakeSpan& a, const TakeSpan& b) { return a.id < b.id; });
  if (newest == spans.end() || !(newest->source_end_ms > newest->source_start_ms)) return false;
  const TakeSpan take = *newest;
  s.place_parts(PartPlacement::end(), std::span<const TakeSpan>(&take, 1), "Add video", std::nullopt);
  return true;
}

}  // namespace palvoro::edits

namespace palvoro::import {

bool is_video_path(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext != "mp4" && ext != "mov" && ext != "m4v") return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace palvoro::import
