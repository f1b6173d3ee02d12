#pragma once
// Automatic zooms at the clicks, and the default project of a recording
// that has no project yet.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compositor/src/scene/recording.h"
#include "compositor/src/style/zoom.h"
#include "project/src/document.h"

namespace palvoro {

// A run of clicks that one automatic zoom covers (source seconds).
struct ZoomGroup {
  std::vector<NormalizedClick> clicks;
  double start = 0;
  double end = 0;
  double level = 2;
};

namespace zoom {

std::vector<ZoomGroup> click_groups(std::span<const NormalizedClick> clicks, const ZoomSettings& settings,
                                    double range_end);

// The automatic zoom spans of a recording, (start, end) in source ms, each
// inside one session.
std::vector<std::pair<double, double>> auto_spans(const LoadedRecording& recording, const ZoomSettings& settings);

}  // namespace zoom

namespace compositor {

// What a project made from a recording takes from whoever makes it (the
// take just finished, a bare recording opened, a scene drawn straight from a
// recording); all else is the same for every new project.
struct NewProjectChoices {
  NewProjectChoices() = default;
  // The look's zoom settings, the one thing most callers choose.
  NewProjectChoices(const ZoomSettings& look_zoom) : zoom(look_zoom) {}  // NOLINT: taken as it is

  // The zoom settings of the look it starts with; none: the default look's.
  std::optional<ZoomSettings> zoom;
  // The person's setting for automatic zooms: off, the project starts with
  // none whatever the look says.
  bool auto_zooms = true;
  // The sessions a restart threw away: their clips are left out (a project
  // that would keep no clip of the recording keeps them all).
  std::vector<std::uint64_t> thrown_away;
};

// The project of a recording that has none yet, made here alone: one slice
// over the recording (each take once when there are several, a retake in
// place of the take it records again), automatic zooms at the clicks when
// the look and the person ask for them, and the recording's folder as an
// absolute path.
Project project_for_recording(const LoadedRecording& recording, const NewProjectChoices& choices = {});

}  // namespace compositor
}  // namespace palvoro
