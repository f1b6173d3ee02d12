/*
 * Works out how a timeline part moves at a given time, and remembers camera motions, screen
 * placements and the part list while a frame is in progress. A `FrameScope` gives the current
 * thread an empty memo and puts the previous one back when it ends. Outside a scope the lookups
 * simply compute their value each time.
 */
#include "compositor/src/scene/frame_memo.h"

#include "compositor/src/scene/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace palvoro {
namespace part {

// Entrance, pop and exit can overlap: offsets add up, while scale and opacity multiply. If
// entrance and pop both run, `progress` is the pop's.
PartMotion motion(const TimelinePart& part, Feel feel, double tm) {
  PartMotion m;
  auto apply = [&](const PartTransform& t) {
    m.offset.x += t.x;
    m.offset.y += t.y;
    m.scale *= t.scale;
    m.opacity *= t.opacity;
  };
  const double in = part.entrance_ms;
  if (in > 0 && tm < part.start_ms + in) {
    const double p = std::clamp((tm - part.start_ms) / in, 0.0, 1.0);
    m.progress = p;
    apply(transitions::part_transform(part.entrance, feel, p, true));
  }
  // The pop: the part comes in with the join transition in front of it.
  if (part.pop && part.pop->length_ms > 0 && tm < part.start_ms + part.pop->length_ms) {
    const double p = std::clamp((tm - part.start_ms) / part.pop->length_ms, 0.0, 1.0);
    m.progress = p;
    const JoinMotion j = joins::join_motion(part.pop->kind, feel, p);
    apply(PartTransform{j.in_x, j.in_y, j.in_scale, j.in_opacity});
  }
  const double out = part.exit_ms;
  if (out > 0 && tm > part.end_ms - out) {
    // Runs from 1 down to 0: with an end at 5000, an exit of 500 and `tm` at 4900, p is 0.2.
    const double p = std::clamp((part.end_ms - tm) / out, 0.0, 1.0);
    apply(transitions::part_transform(part.exit, feel, p, false));
  }
  return m;
}

}  // namespace part

namespace memo {
namespace {

thread_local std::unique_ptr<FrameMemo> t_memo;

// Compares bits, so only the exact same time matches; 0.0 and -0.0 count as different.
bool same_time(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <class T>
const T* find(const std::vector<std::pair<double, T>>& list, double t) {
  for (const auto& [time, value] : list) {
    if (same_time(time, t)) return &value;
  }
  return nullptr;
}

}  // namespace

FrameScope::FrameScope() : previous_(std::exchange(t_memo, std::make_unique<FrameMemo>())) {}
FrameScope::~FrameScope() { t_memo = std::move(previous_); }

bool in_frame() { return t_memo != nullptr; }

// Time is the only key, so everything else `compute` depends on must stay unchanged within a
// scope. An empty result is stored too and not computed again.
std::optional<CameraMotion> motion_at(double t, FunctionRef<std::optional<CameraMotion>()> compute) {
  if (t_memo) {
    if (const auto* hit = find(t_memo->motions, t)) return *hit;
  }
  std::optional<CameraMotion> value = compute();
  if (t_memo) t_memo->motions.emplace_back(t, value);
  return value;
}

ScreenPlacement placement_at(double t, FunctionRef<ScreenPlacement()> compute) {
  if (t_memo) {
    if (const auto* hit = find(t_memo->placements, t)) return *hit;
  }
  ScreenPlacement value = compute();
  if (t_memo) t_memo->placements.emplace_back(t, value);
  return value;
}

// There is no key: the first list built in a scope answers every later call, whatever `build` is
// passed.
std::shared_ptr<const std::vector<TimelinePart>> parts(FunctionRef<std::vector<TimelinePart>()> build) {
  if (t_memo && t_memo->parts) return t_memo->parts;
  auto value = std::make_shared<const std::vector<TimelinePart>>(build());
  if (t_memo) t_memo->parts = value;
  return value;
}

}  // namespace memo

}  // namespace palvoro
