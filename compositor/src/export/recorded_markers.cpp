#include "compositor/src/export/recorded_markers.h"

#include <algorithm>

#include "recording-format/src/metadata.h"

namespace palvoro::markers {

Result<std::vector<RecordingSpan>> session_spans(const std::filesystem::path& recording_folder,
                                                 std::span<const SessionPlacement> placements) {
  PV_TRY_ASSIGN(const Metadata meta, Metadata::read(recording_folder));
  std::vector<RecordingSpan> spans;
  const std::size_t n = std::min(meta.sessions.size(), placements.size());
  for (std::size_t i = 0; i < n; ++i) {
    spans.push_back(RecordingSpan{meta.sessions[i].start_process_ms, placements[i].length_s * 1000,
                                  placements[i].source_start_s * 1000});
  }
  return spans;
}

Result<std::vector<Marker>> import_recorded(Project& project, std::span<const SessionPlacement> placements) {
  PV_TRY_ASSIGN(const MarkerLog log, MarkerLog::read(project.recording));
  PV_TRY_ASSIGN(const auto spans, session_spans(project.recording, placements));
  std::uint64_t next = project.next_zoom_id;
  auto list = merge_recorded(project.markers, log.markers, spans, next);
  project.next_zoom_id = next;
  return list;
}

}  // namespace palvoro::markers
