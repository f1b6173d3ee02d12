#include "compositor/src/export/size_estimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositor/src/export/export_plan.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {
namespace {

// The framed picture's corners at t, in output pixels.
struct Corners {
  Vec2 top_left;
  Vec2 bottom_right;
};

Corners corners_at(const Scene& scene, double t) {
  const ScreenPlacement p = memo::placement_at(scene, t);
  return {{p.view_centre.x - p.view_size.x / 2, p.view_centre.y - p.view_size.y / 2},
          {p.view_centre.x + p.view_size.x / 2, p.view_centre.y + p.view_size.y / 2}};
}

double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::uint64_t to_bytes(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

bool picture_background(const Scene& scene) {
  const auto& c = scene.style.background.choice;
  return std::holds_alternative<Background::Image>(c) || std::holds_alternative<Background::Wallpaper>(c) ||
         std::holds_alternative<Background::System>(c);
}

}  // namespace

std::pair<double, std::uint64_t> motion_share(const Scene& scene, double start, double end) {
  const double d = std::max(start, 0.0), e = std::min(end, scene.duration_s);
  if (!(d < e)) return {0, 0};
  const double fps = std::max<double>(scene.style.fps, 1);
  // One moment per output frame from d to a frame past e.
  const double first = std::ceil(d * fps - 1e-6), last = std::floor((e + 1 / fps) * fps + 1e-6);
  if (first > last) return {0, 0};
  std::vector<double> times;
  for (double k = first; k <= last; ++k) times.push_back(k / fps);
  const auto stride =
      static_cast<std::size_t>(std::max(std::round(std::max((e - d) / 2000, 0.1) * fps), 1.0));
  std::uint64_t pairs = 0, moving = 0;
  for (std::size_t i = 0; i + 1 < times.size(); i += stride) {
    if (times[i] >= e) break;
    const Corners a = corners_at(scene, times[i]), b = corners_at(scene, times[i + 1]);
    ++pairs;
    if (distance(a.top_left, b.top_left) > 0.5 || distance(a.bottom_right, b.bottom_right) > 0.5) ++moving;
  }
  return {double(moving) / double(std::max<std::uint64_t>(pairs, 1)), moving};
}

SizeEstimate estimate_size(const ExportSettings& settings, const Scene& given, bool include_audio) {
  const OutputSize size = output_size(settings.height, given.style.width, given.style.height);
  const double w = size.width, h = size.height;
  const double duration = std::max(given.duration_s, 0.0);
  const double from = settings.range ? std::max(settings.range->first, 0.0) : 0.0;
  const double to = settings.range ? std::min(settings.range->second, duration) : duration;
  const double seconds = settings.range ? std::max(to - from, 0.0) : duration;

  Scene scene = given;
  scene.style.width = size.width;
  scene.style.height = size.height;
  scene.style.fps = settings.fps;

  SizeEstimate out;
  out.seconds = seconds;
  const std::size_t q = static_cast<std::size_t>(settings.quality);
  if (settings.format == ExportFormat::Gif) {
    constexpr double kG[] = {0.24, 0.21, 0.18, 0.15};
    const double frames = std::max(1.0, std::round(double(settings.fps) * seconds));
    double share = 1;
    out.uncertainty = 0.35;
    if (settings.gif_optimize) {
      const double m = motion_share(scene, from, to).first;
      share = std::min(1.9 * m + 0.05, 1.0) / (settings.gif_lossy / 22.0 + 1);
      out.uncertainty = 0.6;
    }
    out.video = to_bytes(w * h * frames * kG[q] * share);
    out.total = out.video;
    return out;
  }

  const double motion = motion_share(scene, from, to).first;
  double backdrop = 0;
  if (picture_background(scene)) {
    const ScreenPlacement p = memo::placement_at(scene, from);
    backdrop = std::clamp(1 - (p.screen.size.x * p.screen.size.y) / (w * h), 0.0, 1.0);
  }
  double rate = estimate_bitrate(settings, size.width, size.height, motion, backdrop);
  if (settings.rate_mode == RateMode::ConstantQuality) {
    constexpr double kK[] = {0.7, 1.1, 1.0, 0.92};
    rate *= kK[q] * (0.6 * std::clamp(motion, 0.0, 1.0) + 0.45);
    out.uncertainty = 0.4;
  } else {
    out.uncertainty = 0.15;
  }
  const double files = settings.codec == VideoCodec::Both ? 2 : 1;
  const double video = rate * seconds * 0.125;
  const double audio =
      include_audio && settings.audio ? double(scene.style.audio.bitrate) * files * seconds * 0.125 : 0.0;
  out.video = to_bytes(video);
  out.audio = to_bytes(audio);
  out.total = to_bytes(files * 4096 + (video + audio) * 1.004);
  return out;
}

}  // namespace palvoro::exporting
