#include "compositor/src/export/export_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace palvoro::exporting {
namespace fs = std::filesystem;
namespace {

std::uint32_t even_side(double v) {
  double r = std::round(v);
  if (!(r >= 0)) r = 0;
  r = std::min(r, 4294967295.0);
  auto n = static_cast<std::uint32_t>(r) & ~1u;
  return n < 3 ? 2 : n;
}

constexpr double kQualityShare[] = {0.3, 0.05, 0.0175, 0.0075};
constexpr float kConstantQuality[] = {0.8f, 0.6f, 0.45f, 0.3f};

std::size_t q_index(Quality q) { return std::min<std::size_t>(static_cast<std::size_t>(q), 3); }

}  // namespace

OutputSize output_size(std::uint32_t height, std::uint32_t scene_width, std::uint32_t scene_height) {
  const double w = scene_width == 0 ? 1.0 : scene_width;
  const double hh = scene_height == 0 ? 1.0 : scene_height;
  const double a = w / hh;
  const double h = height < 3 ? 2.0 : height;
  const double cw = std::max(a, 1.0) * h;
  const double ch = h / std::min(a, 1.0);
  const double s = std::min({3840.0 / std::max(cw, ch), 2160.0 / std::min(cw, ch), 1.0});
  return {even_side(cw * s), even_side(ch * s)};
}

std::vector<std::pair<palvoro::VideoCodec, fs::path>> plan_outputs(const fs::path& path, VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      return {{palvoro::VideoCodec::H264, path}};
    case VideoCodec::Hevc:
      return {{palvoro::VideoCodec::Hevc, path}};
    case VideoCodec::Both:
      break;
  }
  std::string stem = path.stem().string();
  if (stem.empty()) stem = "export";
  std::string ext = path.extension().string();
  ext = ext.empty() ? "mp4" : ext.substr(1);
  const fs::path folder = path.parent_path();
  return {{palvoro::VideoCodec::H264, folder / (stem + "-h264." + ext)},
          {palvoro::VideoCodec::Hevc, folder / (stem + "-hevc." + ext)}};
}

std::uint64_t planned_bitrate(std::uint32_t width, std::uint32_t height, std::uint32_t fps, Quality quality,
                              palvoro::VideoCodec codec) {
  const double c = codec == palvoro::VideoCodec::Hevc ? 0.65 : 1.0;
  const double b = double(width) * height * fps * kQualityShare[q_index(quality)] * c;
  return static_cast<std::uint64_t>(std::clamp(b, 250000.0, 200000000.0));
}

std::vector<VideoOutput> plan_video_outputs(const fs::path& path, const ExportSettings& settings, OutputSize size) {
  std::vector<VideoOutput> out;
  for (auto& [codec, file] : plan_outputs(path, settings.codec)) {
    VideoOutput o;
    o.path = file;
    o.codec = codec;
    o.bitrate = planned_bitrate(size.width, size.height, settings.fps, settings.quality, codec);
    o.rate = settings.rate_mode == RateMode::ConstantQuality
                 ? RateControl::constant_quality(kConstantQuality[q_index(settings.quality)])
                 : RateControl::mean_bitrate(o.bitrate);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace palvoro::exporting
