#pragma once
// Markers dropped while recording, brought into a project's marker list at
// the source time where each was dropped.

#include <filesystem>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "project/src/document.h"
#include "project/src/markers.h"

namespace palvoro::markers {

// Where one recording session lies on the project's source timeline.
struct SessionPlacement {
  double source_start_s = 0;
  double length_s = 0;
};

// One span per session of the folder's metadata.json (as many as both lists
// have), on the recorder's process clock.
Result<std::vector<RecordingSpan>> session_spans(const std::filesystem::path& recording_folder,
                                                 std::span<const SessionPlacement> placements);

// The project's markers with every recorded marker it does not know yet
// (removed ones included) added; advances the project's id counter. Errors
// of reading markers.json or metadata.json leave the project as it was.
Result<std::vector<Marker>> import_recorded(Project& project, std::span<const SessionPlacement> placements);

}  // namespace palvoro::markers
