// How much the framed picture moves over a stretch, and the size estimate
// built on it, over a small recorded project with and without a zoom.

#include "compositor/src/export/size_estimate.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "base/testing/testing.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/testing/screen_content.h"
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
  EXPECT_GT(whole.video, g_still.video);
  // A stretch this short is weighed by writing every frame: the estimate is
  // the file's size.
  test::TempDir out("gif-weighed");
  for (const ExportSettings& s : {gif, [&] {
                                    ExportSettings o = gif;
                                    o.gif_optimize = true;
                                    return o.normalized();
                                  }()}) {
    const auto file = out.path() / "short.gif";
    auto outcome = run_export(still, file, s, nullptr, CancelFlag{});
    ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome));
    EXPECT_EQ(estimate_size(s, still, false).total, std::filesystem::file_size(file))
        << (s.gif_optimize ? "optimised" : "whole frames");
  }
}

}  // namespace
}  // namespace palvoro::exporting

// ---- Written GIFs against their estimates

namespace palvoro::exporting {
namespace {

using test::Content;
using test::kContents;
constexpr std::uint32_t kRecW = test::kContentW, kRecH = test::kContentH, kRecFps = test::kContentFps;
constexpr double kRecSeconds = 1.5;

// Recordings of each kind of content, written once per test, and their
// projects.
class RecordedContent : public test::DeviceTest {
 protected:
  explicit RecordedContent(double seconds) : seconds_(seconds) {}

  // The project of the recording of `content`, zoomed 2× over the source
  // span `zoom` (ms) when given.
  Scene scene(Content content, std::optional<std::pair<double, double>> zoom) {
    const LoadedRecording* rec = recorded(recordings_[int(content)], dir_.path() / std::to_string(int(content)),
                                          content, false, 6'000'000);
    if (!rec) return Scene();
    return parts(*rec, style(), {Slice::source(0, seconds_ * 1000)}, zoom);
  }

  // A take of `content` as it opens: the pointer moving and clicking every
  // few seconds, recorded at the recorder's own rate for this size (8 Mb/s),
  // its project the one a fresh take gets (with the clicks' zooms).
  Scene take(Content content) {
    const LoadedRecording* rec = recorded(takes_[int(content)], dir_.path() / ("take-" + std::to_string(int(content))),
                                          content, true, 8'000'000);
    if (!rec) return Scene();
    const Style style = this->style();
    Project p = compositor::project_for_recording(*rec, {style.zoom});
    ConstructionInputs in;
    in.recording = rec;
    in.project = &p;
    return Scene::from_project(in, style);
  }

  // The recording of `content` in `folder`, made once into `slot`: one
  // session (a take's, with its pointer and clicks, when `as_take`) whose
  // pictures are painted and encoded at `bit_rate`.
  const LoadedRecording* recorded(std::optional<LoadedRecording>& slot, const std::filesystem::path& folder,
                                  Content content, bool as_take, std::uint32_t bit_rate) {
    if (!slot) {
      if (as_take) test::write_take_session(folder, kRecW, kRecH, seconds_);
      else test::write_one_session(folder, kRecW, kRecH, seconds_);
      test::write_camera_recording(folder / "session-0", kRecW, kRecH, kRecFps, std::uint32_t(seconds_ * kRecFps),
                                   [&](double t, std::vector<std::uint8_t>& nv12) { test::paint_content(content, t, nv12); }, bit_rate);
      auto loaded = LoadedRecording::load(folder);
      EXPECT_TRUE(loaded) << loaded.error().to_string();
      if (!loaded) return nullptr;
      slot = std::move(*loaded);
    }
    return &*slot;
  }

  Style style() const {
    Style style;
    style.width = kRecW;
    style.height = kRecH;
    style.fps = kRecFps;
    return style;
  }

  const double seconds_;
  test::TempDir dir_;
  std::optional<LoadedRecording> recordings_[test::kContentKinds];
  std::optional<LoadedRecording> takes_[test::kContentKinds];
};

// The settings a fresh GIF export starts with.
ExportSettings starting_gif() {
  ExportSettings gif;
  gif.format = ExportFormat::Gif;
  gif.fps = 15;
  gif.height = 480;
  gif.quality = Quality::Studio;
  return gif.normalized();
}

// Exports `sc` as the GIF of `s` into `file` and holds the file against
// its estimate and spread, printing both after `label`.
void expect_gif_within_estimate(const Scene& sc, const ExportSettings& s, const std::filesystem::path& file,
                                const std::string& label) {
  auto outcome = run_export(sc, file, s, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome));
  const double written = double(std::filesystem::file_size(file));
  const SizeEstimate e = estimate_size(s, sc, false);
  const std::string what = fmt::format("{}: written {} bytes, estimated {} ±{:.0f} % (ratio {:.2f})", label, written,
                                       e.total, e.uncertainty * 100, written / double(e.total));
  EXPECT_GE(written, (1 - e.uncertainty) * double(e.total)) << what;
  EXPECT_LE(written, (1 + e.uncertainty) * double(e.total)) << what;
  std::printf("%s\n", what.c_str());
}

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
                        test::kContentNames[int(content)], zoomed ? " zoomed" : "", int(s.quality),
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

// A desktop of plain windows (a list, a terminal being typed into) and typed
// and scrolled pages of text, as takes open (the pointer moving, the clicks'
// zooms), at the settings a fresh GIF export starts with and in whole
// frames. The plain desktop's GIF weighs a third of the text's.
TEST_F(GifSizeEstimate, ATakeAtTheStartingSettingsFallsWithinTheEstimateAndItsSpread) {
  if (!ready()) return;
  const ExportSettings gif = starting_gif();
  ExportSettings whole = gif;
  whole.gif_optimize = false;
  whole = whole.normalized();
  for (Content content : {Content::Desktop, Content::Typing, Content::Scrolling}) {
    const Scene sc = take(content);
    for (const ExportSettings& s : {gif, whole}) {
      expect_gif_within_estimate(
          sc, s, dir_.path() / "take.gif",
          fmt::format("{} take, {}", test::kContentNames[int(content)], s.gif_optimize ? "optimised" : "whole frames"));
    }
  }
}

// A plain desktop (a list and a terminal, hardly an edge in it) for twelve
// seconds as a take opens, in whole frames: each frame costs the dither's
// speckle on its grey surfaces, more than its few edges tell (the line
// alone said two thirds of what was written).
class LongerTake : public RecordedContent {
 protected:
  LongerTake() : RecordedContent(12) {}
};

TEST_F(LongerTake, APlainDesktopInWholeFramesFallsWithinTheGifEstimate) {
  if (!ready()) return;
  ExportSettings gif = starting_gif();
  gif.gif_optimize = false;
  gif = gif.normalized();
  expect_gif_within_estimate(take(Content::Desktop), gif, dir_.path() / "desktop.gif", "desktop");
}

// Takes long enough that the estimate writes only some of their frames,
// each as it opens (the pointer gliding and clicking, the clicks' zooms
// moving the framing), at the settings a fresh GIF export starts with: a
// white terminal that commands fill with output now and then (whole pages
// jumping a line a frame, then still but for the cursor), a plain desktop
// being typed into, a page being typed and a page scrolling. Twenty seconds
// let the terminal's bursts come round five times: the screen's measured
// change and detail said two and a half times its GIF.
class TakesOfEveryKind : public RecordedContent {
 protected:
  TakesOfEveryKind() : RecordedContent(20) {}
};

TEST_F(TakesOfEveryKind, EachGifFallsWithinItsEstimate) {
  if (!ready()) return;
  const ExportSettings gif = starting_gif();
  for (Content content : {Content::Output, Content::Desktop, Content::Typing, Content::Scrolling}) {
    expect_gif_within_estimate(take(content), gif, dir_.path() / "take.gif",
                               fmt::format("{} take", test::kContentNames[int(content)]));
  }
}

// ---- Written MP4s against their estimates

class Mp4SizeEstimate : public RecordedContent {
 protected:
  Mp4SizeEstimate() : RecordedContent(4) {}
};

// Draws `sc` once into a movie of each of `settings` (all of one frame
// rate and height) through the export's own frame loop and encoders, and
// checks each movie against its estimate and spread.
void expect_movies_within_estimate(const Scene& sc, const std::vector<ExportSettings>& settings,
                                   const std::filesystem::path& dir, const std::string& name) {
  const OutputSize size = output_size(settings[0].height, sc.style.width, sc.style.height);
  std::vector<VideoOutput> outputs;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    for (VideoOutput& o : plan_video_outputs(dir / fmt::format("out-{}.mp4", i), settings[i], size)) {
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
        "{} at {} fps, quality {}, {}, {}: written {} bytes, estimated {} ±{:.0f} % (ratio {:.2f})", name, s.fps,
        int(s.quality), s.rate_mode == RateMode::Bitrate ? "bitrate" : "constant quality",
        s.codec == VideoCodec::Hevc ? "HEVC" : "H.264", written, e.total, e.uncertainty * 100,
        written / double(e.total));
    EXPECT_GE(written, (1 - e.uncertainty) * double(e.total)) << what;
    EXPECT_LE(written, (1 + e.uncertainty) * double(e.total)) << what;
  }
}

ExportSettings movie(std::uint32_t fps, Quality q, RateMode mode, VideoCodec codec = VideoCodec::H264) {
  ExportSettings s;
  s.fps = fps;
  s.height = 720;
  s.quality = q;
  s.rate_mode = mode;
  s.codec = codec;
  s.audio = false;
  return s.normalized();
}

// Each recording, and the still and the scrolled one zoomed 2× over 0.8-3.2 s,
// drawn once into a movie of every quality and rate mode (H.264) and one of
// HEVC. The frame rate is the lowest offered, so that the test stays quick.
TEST_F(Mp4SizeEstimate, TheWrittenMovieFallsWithinTheEstimateAndItsSpread) {
  if (!ready()) return;
  std::vector<ExportSettings> settings;
  for (RateMode mode : {RateMode::Bitrate, RateMode::ConstantQuality}) {
    for (Quality q : {Quality::Studio, Quality::Social, Quality::Web, Quality::WebLow}) {
      settings.push_back(movie(10, q, mode));
      if (mode == RateMode::Bitrate && q == Quality::Social) settings.push_back(movie(10, q, mode, VideoCodec::Hevc));
    }
  }
  for (Content content : kContents) {
    for (bool zoomed : {false, true}) {
      if (zoomed && content != Content::Still && content != Content::Scrolling) continue;
      const Scene sc = scene(content, zoomed ? std::optional(std::pair(800.0, 3200.0)) : std::nullopt);
      expect_movies_within_estimate(sc, settings, dir_.path(),
                                    fmt::format("{}{}", test::kContentNames[int(content)], zoomed ? " zoomed" : ""));
    }
  }
}

// Takes as they open (the pointer moving, the clicks' zooms) at the highest
// frame rate, where a movie at a mean bit rate weighs twice what it weighs at
// 30 frames a second and six times what it weighs at 10: a typed and a
// scrolled screen, at the qualities people share with and both codecs.
TEST_F(Mp4SizeEstimate, ATakeAt60FramesASecondFallsWithinTheEstimateAndItsSpread) {
  if (!ready()) return;
  const std::vector<ExportSettings> settings{
      movie(60, Quality::Studio, RateMode::Bitrate), movie(60, Quality::Social, RateMode::Bitrate),
      movie(60, Quality::Web, RateMode::Bitrate), movie(60, Quality::Social, RateMode::Bitrate, VideoCodec::Hevc),
      movie(60, Quality::Social, RateMode::ConstantQuality)};
  for (Content content : {Content::Typing, Content::Scrolling}) {
    expect_movies_within_estimate(take(content), settings, dir_.path(),
                                  fmt::format("{} take", test::kContentNames[int(content)]));
  }
}

}  // namespace
}  // namespace palvoro::exporting
