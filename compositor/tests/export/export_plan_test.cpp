/*
 * Checks with fixed numbers how export choices become concrete outputs; nothing is rendered or
 * written. Frame sizes come from `output_size`, file names from `plan_outputs` and bit rates from
 * `planned_bitrate`. `plan_video_outputs` joins names, codecs and rates into one list, and the
 * last test runs it twice on the same settings value, changing rate mode and codec in between.
 */
#include "compositor/src/export/export_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <cmath>

#include "base/testing/testing.h"

namespace palvoro::exporting {
namespace {
namespace fs = std::filesystem;

TEST(ExportPlan, OutputSizeFitsAndKeepsTheAspect) {
  struct Case {
    std::string name;
    std::uint32_t height, scene_w, scene_h;
    OutputSize want;
  };
  // The requested height is the short side: 1080 for a 1080 × 1920 scene gives a width of 1080.
  // The long side stops at 3840, so 4000 × 1000 at 2160, which would need 8640, shrinks to 3840 ×
  // 960.
  const std::vector<Case> cases = {
      {"16:9 at 1080", 1080, 1920, 1080, {1920, 1080}},
      {"16:9 at 2160", 2160, 1920, 1080, {3840, 2160}},
      {"4:3 at 2160", 2160, 1440, 1080, {2880, 2160}},
      {"9:16 at 1080", 1080, 1080, 1920, {1080, 1920}},
      {"9:16 at 2160 fits the long side", 2160, 1080, 1920, {2160, 3840}},
      {"very wide", 2160, 4000, 1000, {3840, 960}},
      {"odd sides made even", 721, 1000, 1000, {720, 720}},
      {"height 0 counts as 2", 0, 1920, 1080, {4, 2}},
      {"height 1 counts as 2", 1, 1080, 1920, {2, 4}},
      {"never below 2", 1, 1000, 1000, {2, 2}},
      {"empty scene counts as square", 720, 0, 0, {720, 720}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(output_size(c.height, c.scene_w, c.scene_h), c.want); });
}

TEST(ExportPlan, OutputFiles) {
  using MC = palvoro::VideoCodec;
  EXPECT_EQ(plan_outputs("/out/Demo.mp4", VideoCodec::Hevc),
            (std::vector<std::pair<MC, fs::path>>{{MC::Hevc, "/out/Demo.mp4"}}));
  EXPECT_EQ(plan_outputs("/out/Demo.mp4", VideoCodec::Both),
            (std::vector<std::pair<MC, fs::path>>{{MC::H264, "/out/Demo-h264.mp4"}, {MC::Hevc, "/out/Demo-hevc.mp4"}}));
  EXPECT_EQ(plan_outputs("/out/Demo", VideoCodec::Both)[1].second, fs::path("/out/Demo-hevc.mp4"));
  // std::filesystem takes a name that only starts with a dot as a stem without an extension, so
  // `.mov` stays in the name.
  EXPECT_EQ(plan_outputs("/out/.mov", VideoCodec::Both)[0].second, fs::path("/out/.mov-h264.mp4"));
  EXPECT_EQ(plan_outputs("/out/", VideoCodec::Both)[0].second, fs::path("/out/export-h264.mp4"));
}

TEST(ExportPlan, RateSettings) {
  // 1920 × 1080 × 30 pixels a second at 0.3 bits each make 18662400; HEVC gets 0.65 of the H.264
  // rate.
  EXPECT_EQ(planned_bitrate(1920, 1080, 30, Quality::Studio, palvoro::VideoCodec::H264), 18662400u);
  EXPECT_EQ(planned_bitrate(1920, 1080, 30, Quality::Studio, palvoro::VideoCodec::Hevc), 12130560u);
  // 40 pixels a second would give next to nothing, so the lower limit of 250000 applies; the 7680
  // × 4320 case below meets the upper limit, 200000000.
  EXPECT_EQ(planned_bitrate(2, 2, 10, Quality::WebLow, palvoro::VideoCodec::H264), 250000u);
  EXPECT_EQ(planned_bitrate(3840, 2160, 60, Quality::Studio, palvoro::VideoCodec::H264), 149299200u);
  EXPECT_EQ(planned_bitrate(7680, 4320, 60, Quality::Studio, palvoro::VideoCodec::H264), 200000000u);

  ExportSettings s;
  s.codec = VideoCodec::Both;
  s.quality = Quality::Web;
  s.fps = 30;
  s.rate_mode = RateMode::ConstantQuality;
  const auto outputs = plan_video_outputs("/out/a.mp4", s, {1280, 720});
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].rate, RateControl::constant_quality(0.45f));
  // The bit rate is filled in even when constant quality governs the encode.
  EXPECT_EQ(outputs[0].bitrate, 483840u);
  EXPECT_EQ(outputs[1].codec, palvoro::VideoCodec::Hevc);
  EXPECT_EQ(outputs[1].bitrate, 314496u);
  s.rate_mode = RateMode::Bitrate;
  s.codec = VideoCodec::H264;
  const auto mean = plan_video_outputs("/out/a.mp4", s, {1280, 720});
  ASSERT_EQ(mean.size(), 1u);
  EXPECT_EQ(mean[0].rate, RateControl::mean_bitrate(483840));
}

}  // namespace
}  // namespace palvoro::exporting
