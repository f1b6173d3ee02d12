// The video export's frame loop judged on real files: streams, size and
// length as ffprobe reads them, the whole file decoded by ffmpeg, and what a
// cancel or a failing frame leaves behind.

#include "compositor/src/export/export_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"

namespace palvoro::exporting {
namespace {

std::string run(const std::string& command) { return test::run_command(command); }

class ExportDriver : public test::TempDirTest {
 protected:
  static constexpr std::uint32_t kW = 320, kH = 180, kFps = 30;

  static FrameJob job(double seconds) {
    FrameJob j;
    j.width = kW;
    j.height = kH;
    j.fps = kFps;
    j.frames = *frame_range(seconds, kFps, std::nullopt);
    return j;
  }
  // A bar moving across a grey picture, so every frame differs.
  static Result<std::vector<std::uint8_t>> moving_bar(double t) {
    std::vector<std::uint8_t> px(kW * kH * 4, 128);
    const auto x0 = static_cast<std::uint32_t>(t * 100) % kW;
    for (std::uint32_t y = 0; y < kH; ++y)
      for (std::uint32_t x = x0; x < std::min(x0 + 20, kW); ++x) {
        auto* p = &px[(y * kW + x) * 4];
        p[0] = 250, p[1] = 30, p[2] = 30, p[3] = 255;
      }
    return px;
  }
  static ExportAudio tone(double seconds) {
    ExportAudio a;
    const auto frames = static_cast<std::size_t>(seconds * kSoundRate);
    a.samples.resize(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
      a.samples[2 * i] = a.samples[2 * i + 1] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
    return a;
  }
  static VideoOutput h264(const std::filesystem::path& p) {
    return VideoOutput{p, RateControl::mean_bitrate(1'000'000), 1'000'000, palvoro::VideoCodec::H264};
  }
};

TEST(FrameRange, StretchToFrames) {
  EXPECT_EQ(*frame_range(1.5, 30, std::nullopt), (FrameRange{0, 45}));
  EXPECT_EQ(*frame_range(10, 30, std::pair{2.0, 4.0}), (FrameRange{60, 120}));
  EXPECT_EQ(*frame_range(10, 30, std::pair{-3.0, 40.0}), (FrameRange{0, 300}));
  EXPECT_EQ(*frame_range(10, 30, std::pair{2.0, 2.01}), (FrameRange{60, 61}));  // less than a frame: one
  EXPECT_EQ(*frame_range(2, 0, std::nullopt), (FrameRange{0, 2}));
  for (auto r : {frame_range(10, 30, std::pair{11.0, 12.0}), frame_range(0, 30, std::nullopt),
                 frame_range(10, 30, std::pair{5.0, 5.0})}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "there is nothing left in the video to export");
  }
}

TEST_F(ExportDriver, WritesAPlayableMovieWithItsSoundtrack) {
  const auto file = path("clip.mp4");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  const VideoOutput outs[] = {h264(file)};
  auto outcome = export_frames(outs, job(2.5), tone(2.5), moving_bar,
                               [&](std::uint64_t d, std::uint64_t t) { seen.emplace_back(d, t); }, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome))
      << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
  const auto& s = std::get<ExportSummary>(outcome);
  EXPECT_EQ(s.frames, 75u);
  ASSERT_EQ(seen.size(), 75u);
  EXPECT_EQ(seen.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 75}));
  EXPECT_EQ(seen.back(), (std::pair<std::uint64_t, std::uint64_t>{74, 75}));
  ASSERT_EQ(s.files.size(), 1u);
  // Where the time went: the conversion is part of handing frames over, the
  // encoding (timed on the writer's thread) is known once the file is done.
  EXPECT_GT(s.stages.convert_ms, 0.0);
  EXPECT_LE(s.stages.convert_ms, s.stages.deliver_ms);
  EXPECT_GT(s.stages.encode_ms, 0.0);

  const std::string q = "'" + file.string() + "'";
  const auto streams = run("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 " + q);
  EXPECT_NE(streams.find("h264,video,320,180"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac,audio"), std::string::npos) << streams;
  const double duration =
      std::stod(run("ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 " + q));
  EXPECT_NEAR(duration, 2.5, 1.0 / kFps + 0.03);
  const auto frames = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                          "-of csv=p=0 " + q);
  EXPECT_EQ(std::stoi(frames), 75);
  EXPECT_EQ(run("ffmpeg -v error -i " + q + " -f null - 2>&1"), "");
}

// Frames handed back once every writer has read them: a renderer that
// draws each frame into the bytes it got back writes the same movies, for
// each of two writers, as one that makes every frame afresh.
TEST_F(ExportDriver, FramesComeBackOnceEveryWriterHasReadThem) {
  auto movies = [&](const std::string& name, bool reuse) {
    const VideoOutput outs[] = {h264(path(name + "-a.mp4")), h264(path(name + "-b.mp4"))};
    FrameStages stages;
    std::vector<std::vector<std::uint8_t>> spare;
    std::size_t handed_back = 0;
    stages.submit = [&](double t) -> Result<std::optional<std::vector<std::uint8_t>>> {
      PV_TRY_ASSIGN(auto px, moving_bar(t));
      if (!reuse || spare.empty()) return std::optional(std::move(px));
      std::vector<std::uint8_t> bytes = std::move(spare.back());
      spare.pop_back();
      EXPECT_EQ(bytes.size(), px.size());
      std::copy(px.begin(), px.end(), bytes.begin());
      return std::optional(std::move(bytes));
    };
    stages.recycle = [&](std::vector<std::uint8_t> bytes) {
      ++handed_back;
      spare.push_back(std::move(bytes));
    };
    auto outcome = export_frames(outs, job(1), std::nullopt, stages, {}, CancelFlag{});
    EXPECT_TRUE(std::holds_alternative<ExportSummary>(outcome));
    EXPECT_EQ(handed_back, 30u);
    std::vector<std::string> sums;
    for (const auto& o : outs) sums.push_back(run("ffmpeg -v error -i '" + o.path.string() + "' -f md5 -"));
    return sums;
  };
  const auto fresh = movies("fresh", false);
  const auto reused = movies("reused", true);
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_NE(fresh[0].find("MD5="), std::string::npos) << fresh[0];
  EXPECT_EQ(fresh[0], fresh[1]);
  EXPECT_EQ(reused, fresh);
}

TEST_F(ExportDriver, StillPicturesAreCountedNotEncodedAgain) {
  const auto file = path("still.mp4");
  FrameJob j = job(2);
  j.variable_frame_rate = true;
  const VideoOutput outs[] = {h264(file)};
  auto outcome = export_frames(outs, j, std::nullopt, [](double) { return moving_bar(0); }, {}, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome));
  EXPECT_EQ(std::get<ExportSummary>(outcome).repeated, 59u);
  const double duration = std::stod(
      run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'"));
  EXPECT_NEAR(duration, 2.0, 1.0 / kFps + 0.03);
}

// A renderer that hands a picture over empty when it is the one before
// again: at a constant rate the encoders code it once more (nothing is
// converted), at a variable rate the picture before lasts longer. Either way
// the movie lasts as long and holds what was drawn.
TEST_F(ExportDriver, AnEmptyPictureIsTheOneBeforeItAgain) {
  for (const bool variable : {false, true}) {
    SCOPED_TRACE(variable ? "variable rate" : "constant rate");
    const auto file = path(variable ? "repeats-vfr.mp4" : "repeats.mp4");
    FrameJob j = job(2);
    j.variable_frame_rate = variable;
    FrameStages stages;
    int i = 0;
    // A new picture every tenth frame.
    stages.submit = [&](double t) -> Result<std::optional<std::vector<std::uint8_t>>> {
      if (i++ % 10 != 0) return std::optional(std::vector<std::uint8_t>{});
      PV_TRY_ASSIGN(auto px, moving_bar(t));
      return std::optional(std::move(px));
    };
    const VideoOutput outs[] = {h264(file)};
    auto outcome = export_frames(outs, j, std::nullopt, stages, {}, CancelFlag{});
    ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome))
        << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");
    EXPECT_EQ(std::get<ExportSummary>(outcome).repeated, 54u);
    const std::string q = "'" + file.string() + "'";
    EXPECT_NEAR(std::stod(run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q)), 2.0,
                1.0 / kFps + 0.03);
    if (variable) {
      // Each picture lasts its ten frames.
      const auto durations = run("ffprobe -v error -select_streams v:0 -show_entries packet=duration_time -of csv=p=0 " + q);
      std::istringstream lines(durations);
      int packets = 0;
      for (double d; lines >> d; ++packets) EXPECT_NEAR(d, 10.0 / kFps, 0.002);
      EXPECT_EQ(packets, 6);
      continue;
    }
    const auto frames = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=nb_read_frames -of csv=p=0 " + q);
    EXPECT_EQ(std::stoi(frames), 60);
    // The frame in the middle of the fourth stretch shows the bar where its
    // first frame drew it (at 1 s: x from 100 to 120, blue).
    const auto rgb = run("ffmpeg -v error -ss 1.15 -i " + q +
                         " -frames:v 1 -vf format=rgb24,crop=1:1:110:90 -f rawvideo - | od -An -tu1");
    std::istringstream values(rgb);
    int r = 0, g = 0, b = 0;
    values >> r >> g >> b;
    EXPECT_GT(b - r, 120) << rgb;
  }
  // Nothing to repeat yet: the first picture must be a picture.
  FrameStages empty_first;
  empty_first.submit = [](double) -> Result<std::optional<std::vector<std::uint8_t>>> {
    return std::optional(std::vector<std::uint8_t>{});
  };
  const VideoOutput outs[] = {h264(path("nothing.mp4"))};
  EXPECT_TRUE(std::holds_alternative<Error>(export_frames(outs, job(1), std::nullopt, empty_first, {}, CancelFlag{})));
}

TEST_F(ExportDriver, CancelFailureAndThrowingProgressLeaveNoFile) {
  const auto keep = path("earlier.mp4");
  { std::ofstream(keep) << "a person's earlier export"; }
  const VideoOutput outs[] = {h264(keep), h264(path("second.mp4"))};

  CancelFlag cancel;
  auto cancelled = export_frames(outs, job(2), std::nullopt, moving_bar,
                                 [&](std::uint64_t d, std::uint64_t) { if (d == 10) cancel.cancel(); }, cancel);
  EXPECT_TRUE(std::holds_alternative<ExportCancelled>(cancelled));
  EXPECT_FALSE(std::filesystem::exists(path("second.mp4")));

  auto failing = export_frames(
      outs, job(2), std::nullopt,
      [](double t) -> Result<std::vector<std::uint8_t>> {
        if (t > 0.5) return fail("the picture could not be drawn");
        return moving_bar(t);
      },
      {}, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(failing));
  EXPECT_EQ(std::get<Error>(failing).to_string(), "the picture could not be drawn");
  EXPECT_FALSE(std::filesystem::exists(path("second.mp4")));

  EXPECT_THROW(export_frames(outs, job(2), std::nullopt, moving_bar,
                             [](std::uint64_t d, std::uint64_t) { if (d == 3) throw std::runtime_error("stop"); },
                             CancelFlag{}),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path("second.mp4")));
  std::ifstream in(keep);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "a person's earlier export");

  auto none = export_frames({}, job(2), std::nullopt, moving_bar, {}, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(none));
  EXPECT_EQ(std::get<Error>(none).to_string(), "nothing to export to");

  // An empty renderer is refused before any file is made.
  auto no_renderer = export_frames(outs, job(2), std::nullopt, RenderFrame{}, {}, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(no_renderer));
  EXPECT_EQ(std::get<Error>(no_renderer).to_string(), "no frame renderer for the export");
  EXPECT_FALSE(std::filesystem::exists(outs[1].path));
}

}  // namespace
}  // namespace palvoro::exporting
