#pragma once
// Camera analyses shared across the process, the face track of the scene's
// camera, and the background analysis that runs while a project is open.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/spans.h"
#include "project/src/timeline.h"

namespace palvoro {

struct PlacedFace;

namespace camera_analysis {

// The one analysis of a camera video in this process: the first request
// opens its cache (with `length` seconds of video), later requests for the
// same path share it.
std::shared_ptr<webcam::CameraAnalysis> shared(const std::filesystem::path& video, double length);

// Every face of the sources' analyses on the output timeline, by time. A
// source shows from its `from` up to the next source's; a face at a source
// time that is cut away is left out, and one at a pseudo time of a take on
// a slide (1,000,000 s and more) is kept only inside `direct_spans`.
std::vector<PlacedFace> faces(std::span<const CameraSource> sources, const timeline::Layout& layout,
                              std::span<const Span> direct_spans);

// The background analysis of the recording's cameras: the missing block
// nearest the focus time first. The editor moves the focus with its
// playhead; dropping the job cancels it.
webcam::AnalysisThread start(std::span<const std::pair<CameraSource, std::shared_ptr<webcam::CameraAnalysis>>> pairs,
                             std::function<void()> wake = {});
// The editor's focus: the source time under the playhead, 0 when the
// recording is not shown there.
void set_focus(webcam::AnalysisThread& job, double source_s);

}  // namespace camera_analysis
}  // namespace palvoro
