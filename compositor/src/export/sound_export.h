#pragma once
// The soundtrack of a scene alone, as an AAC file in an MP4 container
// (.m4a): the same mix a video export hands its writers.

#include <filesystem>
#include <optional>
#include <utility>

#include "base/src/cancel.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

// The stretch (output seconds; none: the whole edit) of the scene's sound,
// 48 kHz stereo at the project's audio bit rate. Progress counts encoded
// seconds of sound. The file appears under its name only when complete.
ExportOutcome export_sound(const Scene& scene, const std::filesystem::path& path,
                           std::optional<std::pair<double, double>> range, const Progress& progress,
                           const CancelFlag& cancel);

}  // namespace palvoro::exporting
