#pragma once
// What an export will weigh, told before it starts: how much the framed
// picture moves over the exported stretch (from the zoom and the screen's
// placement alone, without drawing), and the file size estimate built on it.

#include <cstdint>
#include <utility>

#include "compositor/src/export/export_settings.h"

namespace palvoro {
class Scene;
}

namespace palvoro::exporting {

// The share of sampled moments of output seconds [start, end) in which the
// framed picture moves by more than half a pixel, and how many such moments
// there were. A long stretch is looked at in about 2000 places, a short one
// every 0.1 s; an empty stretch gives (0, 0).
std::pair<double, std::uint64_t> motion_share(const Scene& scene, double start, double end);

struct SizeEstimate {
  std::uint64_t total = 0;  // bytes
  std::uint64_t video = 0;
  std::uint64_t audio = 0;
  double seconds = 0;      // the exported stretch
  double uncertainty = 0;  // the relative error the estimate admits
};

// The size of the files an export of these (normalised) settings writes.
SizeEstimate estimate_size(const ExportSettings& settings, const Scene& scene, bool include_audio);

}  // namespace palvoro::exporting
