// How much the framed picture moves over a stretch, and the size estimate
// built on it, over a small recorded project with and without a zoom.

#include "compositor/src/export/size_estimate.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "base/testing/testing.h"
#include "compositor/src/export/video_export.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"

namespace palvoro::exporting {
namespace {

// The project of a recording as the parts of `slices` (source ms), zoomed
// 2× over the source span `zoom` (ms) when given, as a scene.
Scene parts(const LoadedRecording& recording, const Style& style, std::vector<Slice> slices,
            std::optional<std::pair<double, double>> zoom) {
  Project p;
  p.slices = std::move(slices);
  if (zoom) {
    ZoomItem z;
    z.id = 1;
    z.source_start_ms = zoom->first;
    z.source_end_ms = zoom->second;
    z.level = 2;
    p.zooms.push_back(z);
  }
  ConstructionInputs in;
  in.recording = &recording;
  in.project = &p;
  return Scene::from_project(in, style);
}

class SizeEstimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sc = test::write_scene_recording(dir_.path(), 320, 180, 30, 90);  // 3 s
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << rec.error().to_string();
    recording_ = std::move(*rec);
    style_ = sc->style;
  }
  // The recording as one part, zoomed in over 1-2 s when asked.
  Scene scene(bool zoomed) {
    return parts(recording_, style_, {Slice::source(0, 3000)},
                 zoomed ? std::optional(std::pair(1000.0, 2000.0)) : std::nullopt);
  }

  test::TempDir dir_;
  LoadedRecording recording_;
  Style style_;
};

TEST_F(SizeEstimateTest, OnlyAMovingPictureCountsAsMotion) {
  const Scene still = scene(false), zoomed = scene(true);
  EXPECT_EQ(motion_share(still, 0, 3), (std::pair<double, std::uint64_t>(0, 0)));
  EXPECT_EQ(motion_share(zoomed, 2, 2), (std::pair<double, std::uint64_t>(0, 0)));
  EXPECT_EQ(motion_share(zoomed, 5, 9), (std::pair<double, std::uint64_t>(0, 0)));
  // Before the zoom the picture stands; while it zooms in and out it moves.
  EXPECT_EQ(motion_share(zoomed, 0, 0.5).second, 0u);
  const auto [share, count] = motion_share(zoomed, 0, 3);
  EXPECT_GT(count, 3u);
  EXPECT_GT(share, 0.1);
  EXPECT_LT(share, 1.0);
}

TEST_F(SizeEstimateTest, AScreenThatStaysAlikeChangesOnlyAtACut) {
  // Each recorded frame is two steps of luma brighter than the one before,
  // which is no change to the eye.
  const Scene still = scene(false);
  EXPECT_EQ(picture_change(still, 0, 3), 0);
  EXPECT_EQ(picture_change(still, 2, 1), 0);
  // Two parts that do not join: the one frame after the cut (of 60) shows
  // a new screen.
  const Scene cut = parts(recording_, style_, {Slice::source(0, 1000), Slice::source(2000, 3000)}, std::nullopt);
  const ScreenPlacement p = memo::placement_at(cut, 1);
  const double screen = p.view_size.x * p.view_size.y / (double(style_.width) * style_.height);
  EXPECT_NEAR(picture_change(cut, 0, 2), screen / 60, 1e-9);
  EXPECT_EQ(picture_change(cut, 0, 0.9), 0);
}

TEST_F(SizeEstimateTest, EstimatesFollowMotionLengthAndSound) {
  const Scene still = scene(false), zoomed = scene(true);
  ExportSettings mp4;
  mp4.fps = 30;
  mp4 = mp4.normalized();
  const SizeEstimate a = estimate_size(mp4, still, true);
  EXPECT_DOUBLE_EQ(a.seconds, 3);
  EXPECT_GT(a.uncertainty, 0);
  EXPECT_LT(a.uncertainty, 1);
  EXPECT_EQ(a.audio, std::uint64_t(still.style.audio.bitrate * 3 / 8));
  EXPECT_GT(a.total, a.video + a.audio);
  EXPECT_EQ(estimate_size(mp4, still, false).audio, 0u);
  // A range, "both" files, and a moving picture under constant quality.
  ExportSettings part = mp4;
  part.range = std::pair(1.0, 10.0);
  EXPECT_DOUBLE_EQ(estimate_size(part, still, true).seconds, 2);
  ExportSettings both = mp4;
  both.codec = VideoCodec::Both;
  EXPECT_EQ(estimate_size(both, still, true).audio, 2 * a.audio);
  ExportSettings cq = mp4;
  cq.rate_mode = RateMode::ConstantQuality;
  EXPECT_GT(estimate_size(cq, zoomed, false).video, estimate_size(cq, still, false).video);

  // GIF: the optimiser's share grows with the motion; without it every
  // frame is whole.
  ExportSettings gif;
  gif.format = ExportFormat::Gif;
  gif.fps = 15;
  gif.height = 480;
  gif = gif.normalized();
  const SizeEstimate g_still = estimate_size(gif, still, true), g_zoom = estimate_size(gif, zoomed, true);
  EXPECT_EQ(g_still.audio, 0u);
  EXPECT_LT(g_still.video, g_zoom.video);
  gif.gif_optimize = false;
  const SizeEstimate whole = estimate_size(gif, still, true);
  EXPECT_DOUBLE_EQ(whole.uncertainty, 0.35);  // 852 x 480 (even sides), 45 frames
  EXPECT_EQ(whole.video, std::uint64_t(852.0 * 480 * 45 * 0.25));
}

}  // namespace
}  // namespace palvoro::exporting

// ---- Written GIFs against their estimates

namespace palvoro::exporting {
namespace {

// What the recorded screen shows: a text window on a plain desktop, still,
// being typed into, scrolled, or with a film playing in part of it.
enum class Content { Still, Typing, Scrolling, Film };

constexpr std::uint32_t kRecW = 852, kRecH = 480, kRecFps = 30;
constexpr double kRecSeconds = 1.5;

std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Whether text pixel (x, y) of the page is ink, with `shown` characters of
// the page typed (reading order, 9 × 18 pixel cells, ragged lines).
bool ink(int x, int y, std::uint64_t shown) {
  if (x < 0 || y < 0) return false;
  const int line = y / 18, col = x / 9, dx = x % 9, dy = y % 18;
  if (dx < 1 || dx > 6 || dy < 4 || dy > 14) return false;
  const int length = 30 + int(mix(std::uint32_t(line), 1) % 50);
  if (col >= length) return false;
  if (std::uint64_t(line) * 80 + std::uint64_t(col) >= shown) return false;
  const std::uint32_t glyph = mix(std::uint32_t(line), std::uint32_t(col));
  if (glyph % 6 == 0) return false;  // a space
  // Letters of strokes: two upright, three across, as their bits say.
  const std::uint32_t g = glyph >> 3;
  return (dx == 1 && (g & 1)) || (dx == 6 && (g & 2)) || (dy == 4 && (g & 4)) || (dy == 9 && (g & 8)) ||
         (dy == 14 && (g & 16)) || (dx == 3 && dy > 6 && (g & 32));
}

void paint(Content c, double t, std::vector<std::uint8_t>& nv12) {
  const int w = kRecW, h = kRecH;
  const auto frame = static_cast<std::uint32_t>(std::lround(t * kRecFps));
  std::uint8_t* y_plane = nv12.data();
  std::uint8_t* uv = nv12.data() + std::size_t(w) * h;
  const int wx0 = 40, wx1 = 812, wy0 = 30, wy1 = 450, title = 22;
  const int fx0 = 220, fx1 = 632, fy0 = 110, fy1 = 380;
  const int scroll = c == Content::Scrolling ? int(t * 120) : 0;
  const std::uint64_t shown = c == Content::Typing ? 40 * 80 + std::uint64_t(t * 8) : ~std::uint64_t{0};
  const std::uint64_t typed_line = c == Content::Typing ? 40 + std::uint64_t(t * 8) / 80 : 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 70 + (x + y) / 40;
      if (x >= wx0 && x < wx1 && y >= wy0 && y < wy1) {
        if (y < wy0 + title) {
          v = 200;
        } else {
          // Typing fills the page from line 40 on; the page is shown so that
          // the line being typed sits near the window's foot.
          const int py = y - wy0 - title + scroll + (c == Content::Typing ? int(typed_line - 18) * 18 : 0);
          v = ink(x - wx0 - 8, py, shown) ? 45 : 238;
        }
      }
      if (c == Content::Film && x >= fx0 && x < fx1 && y >= fy0 && y < fy1) {
        v = int(120 + 70 * std::sin(0.05 * x + 3 * t) * std::cos(0.07 * y - 2 * t) + mix(std::uint32_t(x * 977 + y), frame) % 24);
      }
      y_plane[std::size_t(y) * w + x] = static_cast<std::uint8_t>(std::clamp(v, 16, 235));
    }
  }
  if (c != Content::Film) return;
  for (int y = fy0 / 2; y < fy1 / 2; ++y) {
    for (int x = fx0 / 2; x < fx1 / 2; ++x) {
      uv[std::size_t(y) * w + 2 * x] = static_cast<std::uint8_t>(128 + 50 * std::sin(0.09 * x + 2 * t));
      uv[std::size_t(y) * w + 2 * x + 1] = static_cast<std::uint8_t>(128 + 50 * std::cos(0.11 * y - 3 * t));
    }
  }
}

// Recordings of each kind of content, written once per test, and their
// projects.
class RecordedContent : public test::DeviceTest {
 protected:
  explicit RecordedContent(double seconds) : seconds_(seconds) {}

  // The project of the recording of `content`, zoomed 2× over the source
  // span `zoom` (ms) when given.
  Scene scene(Content content, std::optional<std::pair<double, double>> zoom) {
    const std::filesystem::path folder = dir_.path() / std::to_string(int(content));
    auto& rec = recordings_[int(content)];
    if (!rec) {
      test::write_one_session(folder, kRecW, kRecH, seconds_);
      test::write_camera_recording(folder / "session-0", kRecW, kRecH, kRecFps, std::uint32_t(seconds_ * kRecFps),
                                   [&](double t, std::vector<std::uint8_t>& nv12) { paint(content, t, nv12); }, 6'000'000);
      auto loaded = LoadedRecording::load(folder);
      EXPECT_TRUE(loaded) << loaded.error().to_string();
      if (!loaded) return Scene();
      rec = std::move(*loaded);
    }
    Style style;
    style.width = kRecW;
    style.height = kRecH;
    style.fps = kRecFps;
    return parts(*rec, style, {Slice::source(0, seconds_ * 1000)}, zoom);
  }

  static constexpr const char* kNames[] = {"still", "typing", "scrolling", "film"};
  static constexpr Content kContents[] = {Content::Still, Content::Typing, Content::Scrolling, Content::Film};
  const double seconds_;
  test::TempDir dir_;
  std::optional<LoadedRecording> recordings_[4];
};

class GifSizeEstimate : public RecordedContent {
 protected:
  GifSizeEstimate() : RecordedContent(kRecSeconds) {}
  // The project of `content`, zoomed 2× over 0.2-1.3 s when asked.
  Scene scene(Content content, bool zoomed) {
    return RecordedContent::scene(content, zoomed ? std::optional(std::pair(200.0, 1300.0)) : std::nullopt);
  }
};

// Each recording with and without the zoom, at the studio quality without
// lossiness and the web quality with some; the unzoomed ones also without the
// optimiser. Every GIF is exported for real.
TEST_F(GifSizeEstimate, TheWrittenGifFallsWithinTheEstimateAndItsSpread) {
  if (!ready()) return;
  struct Setting {
    Quality quality;
    bool optimize;
    std::uint8_t lossy;
    bool zoomed_too;
  };
  const Setting settings[] = {
      {Quality::Studio, true, 0, true}, {Quality::Web, true, 60, true}, {Quality::Web, false, 0, false}};
  double change[4] = {};
  for (Content content : kContents) {
    for (bool zoomed : {false, true}) {
      const Scene sc = scene(content, zoomed);
      if (!zoomed) change[int(content)] = picture_change(sc, 0, kRecSeconds);
      for (const Setting& s : settings) {
        if (zoomed && !s.zoomed_too) continue;
        ExportSettings gif;
        gif.format = ExportFormat::Gif;
        gif.fps = 10;
        gif.height = 480;
        gif.quality = s.quality;
        gif.gif_optimize = s.optimize;
        gif.gif_lossy = s.lossy;
        gif = gif.normalized();
        const auto file = dir_.path() / "out.gif";
        auto outcome = run_export(sc, file, gif, nullptr, CancelFlag{});
        ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome));
        const double written = double(std::filesystem::file_size(file));
        const SizeEstimate e = estimate_size(gif, sc, false);
        const std::string what =
            fmt::format("{}{}, quality {}, {}, lossy {}: written {} bytes, estimated {} (ratio {:.2f})",
                        kNames[int(content)], zoomed ? " zoomed" : "", int(s.quality),
                        s.optimize ? "optimised" : "whole frames", s.lossy, written, e.total, written / double(e.total));
        EXPECT_DOUBLE_EQ(e.uncertainty, s.optimize ? 0.6 : 0.35);
        EXPECT_GE(written, (1 - e.uncertainty) * double(e.total)) << what;
        EXPECT_LE(written, (1 + e.uncertainty) * double(e.total)) << what;
      }
    }
  }
  // The encoder's noise on a still screen is no change; a scrolled window
  // changes more of the picture than a film in part of it, and that far
  // more than a line being typed.
  EXPECT_EQ(change[0], 0);
  EXPECT_LT(change[1], 0.02);
  EXPECT_GT(change[3], 0.1);
  EXPECT_GT(change[2], 2 * change[3]);
}


// ---- Written MP4s against their estimates

class Mp4SizeEstimate : public RecordedContent {
 protected:
  Mp4SizeEstimate() : RecordedContent(4) {}
};

// Each recording, and the still and the scrolled one zoomed 2× over 0.8-3.2 s,
// drawn once into a movie of every quality and rate mode (H.264) and one of
// HEVC, all through the export's own frame loop and encoders. The frame rate
// is the lowest offered, so that the test stays quick.
TEST_F(Mp4SizeEstimate, TheWrittenMovieFallsWithinTheEstimateAndItsSpread) {
  if (!ready()) return;
  std::vector<ExportSettings> settings;
  for (RateMode mode : {RateMode::Bitrate, RateMode::ConstantQuality}) {
    for (Quality q : {Quality::Studio, Quality::Social, Quality::Web, Quality::WebLow}) {
      ExportSettings s;
      s.fps = 10;
      s.height = 720;
      s.quality = q;
      s.rate_mode = mode;
      s.audio = false;
      settings.push_back(s.normalized());
      if (mode == RateMode::Bitrate && q == Quality::Social) {
        s.codec = VideoCodec::Hevc;
        settings.push_back(s.normalized());
      }
    }
  }
  for (Content content : kContents) {
    for (bool zoomed : {false, true}) {
      if (zoomed && content != Content::Still && content != Content::Scrolling) continue;
      const Scene sc = scene(content, zoomed ? std::optional(std::pair(800.0, 3200.0)) : std::nullopt);
      const OutputSize size = output_size(settings[0].height, sc.style.width, sc.style.height);
      std::vector<VideoOutput> outputs;
      for (std::size_t i = 0; i < settings.size(); ++i) {
        for (VideoOutput& o : plan_video_outputs(dir_.path() / fmt::format("out-{}.mp4", i), settings[i], size)) {
          outputs.push_back(std::move(o));
        }
      }
      ASSERT_EQ(outputs.size(), settings.size());
      Scene copy = sc;
      copy.style.width = size.width;
      copy.style.height = size.height;
      copy.style.fps = settings[0].fps;
      VideoExportOptions options;
      options.audio = false;
      auto outcome = export_video(copy, outputs, options, nullptr, CancelFlag{});
      ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome));
      StretchMeasures measures;
      for (std::size_t i = 0; i < settings.size(); ++i) {
        const ExportSettings& s = settings[i];
        const double written = double(std::filesystem::file_size(outputs[i].path));
        const SizeEstimate e = estimate_size(s, sc, false, measures);
        const std::string what = fmt::format(
            "{}{}, quality {}, {}, {}: written {} bytes, estimated {} ±{:.0f} % (ratio {:.2f})", kNames[int(content)],
            zoomed ? " zoomed" : "", int(s.quality), s.rate_mode == RateMode::Bitrate ? "bitrate" : "constant quality",
            s.codec == VideoCodec::Hevc ? "HEVC" : "H.264", written, e.total, e.uncertainty * 100,
            written / double(e.total));
        EXPECT_GE(written, (1 - e.uncertainty) * double(e.total)) << what;
        EXPECT_LE(written, (1 + e.uncertainty) * double(e.total)) << what;
      }
    }
  }
}

}  // namespace
}  // namespace palvoro::exporting
