#include "editor/src/state/edits/video_part_edits.h"

#include <algorithm>

#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

Status reload_recording(EditorState& s) {
  PV_TRY_ASSIGN(auto recording, LoadedRecording::load(s.project.recording));
  s.recording = std::move(recording);
  // The edit covers the recording's own length; a refit is no undo step.
  s.project.source_duration_ms = s.recording.duration_s * 1000.0;
  s.start_waveform();
  s.after_change();
  return {};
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
