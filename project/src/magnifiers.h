#pragma once
// Magnifiers (loupes): a round lens over the picture for a stretch of
// recording time. Where the lens sits is the renderer's business.

#include <cstdint>
#include <span>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {

struct MagnifierItem {
  std::uint64_t id = 0;
  double source_start_ms = 0;
  double source_end_ms = 0;
  double magnification = 2.0;  // 1.25..6
  double radius = 0.16;        // fraction of the frame, 0.05..0.45
  bool disabled = false;
  bool operator==(const MagnifierItem&) const = default;
};
PV_JSON(MagnifierItem);

namespace magnifiers {

std::vector<MagnifierItem> normalized(std::vector<MagnifierItem> list);
std::vector<MagnifierItem> upsert(std::span<const MagnifierItem> list, const MagnifierItem& item);
std::vector<MagnifierItem> remove(std::span<const MagnifierItem> list, std::uint64_t id);
std::vector<MagnifierItem> set_span(std::span<const MagnifierItem> list, std::uint64_t id, double start_ms, double end_ms);
std::vector<MagnifierItem> set_magnification(std::span<const MagnifierItem> list, std::uint64_t id, double value);
std::vector<MagnifierItem> set_radius(std::span<const MagnifierItem> list, std::uint64_t id, double value);
std::vector<MagnifierItem> toggle_disabled(std::span<const MagnifierItem> list, std::uint64_t id);

}  // namespace magnifiers
}  // namespace palvoro
