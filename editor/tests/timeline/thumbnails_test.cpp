// The clips lane's small pictures: key pictures of a real recording decoded
// on the worker and matched against FFmpeg's own decode, neighbours standing
// in while a picture is on its way, sessions that cannot be read asked for
// again only after 10 s, and the scaling and turning rules as tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "editor/src/timeline/thumbs.h"
#include "editor/tests/timeline/timeline_recording.h"
#include "ui-kit/src/host/picture.h"

namespace palvoro::timeline {
namespace {

// The luma of the picture during second `s` of the recording.
int luma_of_second(int s) { return 40 + 40 * s; }

class ThumbnailsOfARecording : public test::TempDirTest {
 protected:
  void SetUp() override {
    session = dir() / "session-0";
    test::write_camera_recording(session, 320, 180, 10, 40, [](double t, std::vector<std::uint8_t>& nv12) {
      std::fill(nv12.begin(), nv12.begin() + 320 * 180, static_cast<std::uint8_t>(luma_of_second(int(t))));
    });
    ASSERT_FALSE(HasFatalFailure());
  }

  // Pumps until `key_ms` has its own picture; that picture.
  const ui_kit::Picture* wait_for(Thumbnails& t, double key_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      t.pump(host);
      (void)t.get(key_ms);
      if (t.waiting() == 0) {
        if (auto id = t.get(key_ms)) return ui_kit::find_picture(host, *id);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }

  // FFmpeg's RGBA of the picture shown at `seconds`, scaled to w × h.
  std::vector<std::uint8_t> ffmpeg_picture(double seconds, int w, int h) {
    const auto whole = dir() / "whole.mp4";
    std::ofstream out(whole, std::ios::binary);
    out << test::read_text(session / "init.mp4");
    for (int i = 0;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "seg-%05d.m4s", i);
      if (!std::filesystem::exists(session / name)) {
        if (i > 1) break;
        continue;
      }
      out << test::read_text(session / name);
    }
    out.close();
    const auto raw = dir() / "frame.rgba";
    test::run_command("ffmpeg -v error -y -ss " + std::to_string(seconds) + " -i '" + whole.string() +
                      "' -frames:v 1 -vf scale=" + std::to_string(w) + ":" + std::to_string(h) +
                      " -f rawvideo -pix_fmt rgba '" + raw.string() + "'");
    const std::string bytes = test::read_text(raw);
    return {bytes.begin(), bytes.end()};
  }

  std::filesystem::path session;
  ui_kit::Host host;
};

TEST_F(ThumbnailsOfARecording, AKeyPictureMatchesFfmpegAndNeighboursStandInMeanwhile) {
  Thumbnails thumbs({{session, 0}}, thumb_aspect(320, 180), {});
  EXPECT_FALSE(thumbs.get(-5));  // before the first session: nothing, and nothing asked for
  EXPECT_EQ(thumbs.waiting(), 0u);

  // 1.6 s is served by the key picture at 1 s.
  EXPECT_FALSE(thumbs.get(1600));
  const ui_kit::Picture* pic = wait_for(thumbs, 1600);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->height, 112);
  EXPECT_EQ(pic->width, 199);
  const auto want = ffmpeg_picture(1.0, pic->width, pic->height);
  if (want.size() != pic->rgba.size()) GTEST_SKIP() << "FFmpeg gave no picture";
  double diff = 0;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (i % 4 != 3) diff += std::abs(int(want[i]) - int(pic->rgba[i]));
  EXPECT_LE(diff / (double(want.size()) * 3 / 4), 2.0);
  EXPECT_GT(pic->rgba[0], 50);  // the second second's grey, not the first's
  EXPECT_LT(pic->rgba[0], 110);

  // Until the next pump a bucket up to 12 steps (3 s) away stands in, and
  // nothing further away does.
  const auto own = thumbs.get(1600);
  ASSERT_TRUE(own);
  EXPECT_FALSE(thumbs.get(1600 + 13 * 250));
  EXPECT_EQ(thumbs.get(1600 + 12 * 250), own);
  EXPECT_EQ(thumbs.get(1600 + 11 * 250), own);
  ASSERT_TRUE(wait_for(thumbs, 1600 + 11 * 250));
  EXPECT_NE(thumbs.get(1600 + 11 * 250), own);  // its own picture once it came
}

// At rest only the pictures the frame showed stay: its own ones and those
// standing in for a missing neighbour.
TEST_F(ThumbnailsOfARecording, AtRestThePicturesOutOfViewAreFreed) {
  Thumbnails thumbs({{session, 0}}, thumb_aspect(320, 180), {});
  ASSERT_TRUE(wait_for(thumbs, 1600));
  ASSERT_TRUE(wait_for(thumbs, 3600));
  const ui_kit::Id out_of_view = *thumbs.get(3600);
  ASSERT_EQ(thumbs.cached(), 2u);

  thumbs.pump(host);  // a frame that shows 1.6 s alone
  const auto shown = thumbs.get(1600);
  ASSERT_TRUE(shown);
  thumbs.release_unshown(host);
  EXPECT_EQ(thumbs.cached(), 1u);
  EXPECT_FALSE(ui_kit::find_picture(host, out_of_view));
  EXPECT_EQ(thumbs.get(1600), shown);

  thumbs.pump(host);  // a frame whose one picture is a stand-in
  EXPECT_EQ(thumbs.get(1600 + 12 * 250), shown);
  thumbs.release_unshown(host);
  EXPECT_TRUE(ui_kit::find_picture(host, *shown));
}

TEST_F(ThumbnailsOfARecording, ASessionThatCannotBeReadIsAskedForAgainOnlyAfterTenSeconds) {
  auto now = std::make_shared<std::atomic<double>>(0.0);
  const auto broken = dir() / "session-1";
  std::filesystem::create_directories(broken);  // no init.mp4
  Thumbnails thumbs({{session, 0}, {broken, 4}}, 16.f / 9, {}, [now] { return now->load(); });
  EXPECT_FALSE(thumbs.get(4500));
  EXPECT_EQ(thumbs.waiting(), 1u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (thumbs.waiting() > 0 && std::chrono::steady_clock::now() < deadline) {
    thumbs.pump(host);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(thumbs.waiting(), 0u);  // answered with a failure
  *now = 9.5;
  thumbs.pump(host);
  EXPECT_FALSE(thumbs.get(4500));
  EXPECT_EQ(thumbs.waiting(), 0u);  // not asked for again yet
  *now = 10.0;
  thumbs.pump(host);
  EXPECT_FALSE(thumbs.get(4500));
  EXPECT_EQ(thumbs.waiting(), 1u);  // asked for again
  // The first session still answers while the second fails.
  EXPECT_TRUE(wait_for(thumbs, 500));
}

ThumbPicture picture(std::uint32_t w, std::uint32_t h, std::initializer_list<std::uint8_t> grey) {
  ThumbPicture p{{}, w, h};
  for (std::uint8_t g : grey) p.rgba.insert(p.rgba.end(), {g, g, g, 255});
  return p;
}

TEST(ThumbnailRules, ScalingFittingAndTurning) {
  // A 9:16 frame at 16:9: the picture centred between transparent bars.
  std::vector<std::uint8_t> tall(90 * 160 * 4, 200);
  const ThumbPicture fitted = thumbs::fit_aspect(tall.data(), tall.size(), 90 * 4, 90, 160, 16.f / 9);
  EXPECT_EQ(fitted.height, 112u);
  EXPECT_EQ(fitted.width, 199u);
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return fitted.rgba[(y * fitted.width + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 56), 0);
  EXPECT_EQ(alpha(198, 56), 0);
  EXPECT_EQ(alpha(99, 56), 255);
  // Within 1 % of the aspect: scaled straight, no bars.
  std::vector<std::uint8_t> wide(321 * 180 * 4, 90);
  const ThumbPicture direct = thumbs::fit_aspect(wide.data(), wide.size(), 321 * 4, 321, 180, 16.f / 9);
  EXPECT_EQ(direct.width, 199u);
  for (std::size_t i = 3; i < direct.rgba.size(); i += 4) ASSERT_EQ(direct.rgba[i], 255);
  EXPECT_EQ(direct.rgba[0], 90);
  // A short buffer: only whole pixels inside it are averaged, never read past.
  const ThumbPicture cut = thumbs::downsample(wide.data(), 321 * 4 * 10, 321 * 4, 321, 180, 16.f / 9);
  EXPECT_EQ(cut.rgba[0], 90);

  // Turns of a 2 × 1 picture [a b].
  const ThumbPicture ab = picture(2, 1, {10, 20});
  struct Case {
    int q;
    std::uint32_t w, h;
    std::vector<std::uint8_t> greys;
  };
  for (const Case& c : {Case{1, 1, 2, {10, 20}}, Case{2, 2, 1, {20, 10}}, Case{3, 1, 2, {20, 10}}, Case{4, 2, 1, {10, 20}}}) {
    const ThumbPicture t = thumbs::rotate_quarters(ab, c.q);
    EXPECT_EQ(t.width, c.w) << c.q;
    EXPECT_EQ(t.height, c.h) << c.q;
    std::vector<std::uint8_t> greys;
    for (std::size_t i = 0; i < t.rgba.size(); i += 4) greys.push_back(t.rgba[i]);
    EXPECT_EQ(greys, c.greys) << c.q;
  }
  // Cover: a 4 × 1 strip filling 2 × 2 keeps its middle.
  const ThumbPicture covered = thumbs::cover_resize(picture(4, 1, {1, 2, 3, 4}), 2, 2);
  EXPECT_EQ(covered.rgba[0], 2);
  EXPECT_EQ(covered.rgba[4], 3);
  EXPECT_EQ(covered.rgba[8], 2);
  EXPECT_FLOAT_EQ(thumb_aspect(100, 0), 4.f);
  EXPECT_FLOAT_EQ(thumb_aspect(90, 1600), 0.3f);
}

}  // namespace
}  // namespace palvoro::timeline
