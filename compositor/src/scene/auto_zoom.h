#pragma once
// Automatic zooms at the clicks, and the default project of a recording
// that has no project yet.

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

// The project of a recording without one: one slice over the recording (one
// per session when there are several) and automatic zooms when the settings
// ask for them.
Project default_project_for_recording(const LoadedRecording& recording, const ZoomSettings& settings);

}  // namespace compositor
}  // namespace palvoro
