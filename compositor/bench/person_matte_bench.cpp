// The person matte of one 1280 × 720 camera frame (NV12 in, a 320 × 180
// matte out) through OpenCV's DNN module. The network is the one
// PALVORO_MATTE_NETWORK names (an ONNX file, fed as the default model is:
// 512 × 288) or else the test network scripts/deps makes (1024 × 1024). The
// anchor is a plain OpenCV pass over the same frame: colour conversion, a
// resize to the network's input and a 5 × 5 Gaussian blur. The goal is the
// matte in at most 15 ms; the analysis mattes five frames a second.

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compositor/bench/portrait_camera.h"
#include "compositor/src/camera/person_matte.h"
#include "compositor/src/camera/portrait.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 1280, kHeight = 720;

struct Network {
  fs::path file;
  platform::matte::NetworkShape shape;
};

Network network() {
  if (const char* chosen = std::getenv("PALVORO_MATTE_NETWORK")) return {chosen, webcam::default_matte_model().shape};
  platform::matte::NetworkShape s;
  s.input_width = s.input_height = 1024;
  s.mean = 128.0f;
  s.scale = 1.0f / 256.0f;
  return {PALVORO_MATTE_TEST_NETWORK, s};
}

// The drawn portrait as a video-range NV12 frame.
const std::vector<std::uint8_t>& frame() {
  static const std::vector<std::uint8_t> nv12 = [] {
    const auto p = portrait::render(kWidth, kHeight);
    std::vector<std::uint8_t> out(std::size_t{kWidth} * kHeight * 3 / 2, 128);
    for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
      const double l = (0.299 * p.picture[i * 4] + 0.587 * p.picture[i * 4 + 1] + 0.114 * p.picture[i * 4 + 2]) / 255.0;
      out[i] = static_cast<std::uint8_t>(16 + 219 * l);
    }
    return out;
  }();
  return nv12;
}

platform::matte::CameraPicture picture() {
  platform::matte::CameraPicture p;
  p.bytes = frame();
  p.width = kWidth;
  p.height = kHeight;
  p.stride = kWidth;
  return p;
}

void BM_PersonMatte720p(benchmark::State& state) {
  const Network n = network();
  auto matter = platform::matte::create_person_matter(n.file, n.shape);
  if (!matter) {
    state.SkipWithError(matter.error().to_string().c_str());
    return;
  }
  const auto [w, h] = webcam::matte_size(kWidth, kHeight);
  for (auto _ : state) {
    auto m = (*matter)->matte(picture(), w, h);
    if (!m) {
      state.SkipWithError(m.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(m->pixels.data());
  }
  state.counters["input"] = n.shape.input_width * n.shape.input_height;
}
BENCHMARK(BM_PersonMatte720p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ResizeBlur720pAnchor(benchmark::State& state) {
  const Network n = network();
  const cv::Mat y(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(frame().data()));
  const cv::Mat uv(kHeight / 2, kWidth / 2, CV_8UC2, const_cast<std::uint8_t*>(frame().data()) + kWidth * kHeight);
  for (auto _ : state) {
    cv::Mat rgb, small, blurred;
    cv::cvtColorTwoPlane(y, uv, rgb, cv::COLOR_YUV2RGB_NV12);
    cv::resize(rgb, small, cv::Size(static_cast<int>(n.shape.input_width), static_cast<int>(n.shape.input_height)));
    cv::GaussianBlur(small, blurred, cv::Size(5, 5), 0);
    benchmark::DoNotOptimize(blurred.data);
  }
}
BENCHMARK(BM_ResizeBlur720pAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace palvoro
