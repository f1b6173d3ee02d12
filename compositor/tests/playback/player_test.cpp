#include "compositor/src/playback/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "base/testing/testing.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "compositor/testing/export_fixture.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/src/scene/joins.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/recorded_camera.h"
#include "base/src/retire.h"
#include "base/src/waits.h"
#include "compositor/src/export/render_context.h"
#include "compositor/src/export/source_frames.h"
#include "compositor/src/export/stills.h"

namespace palvoro::player {
namespace {
using namespace std::chrono_literals;

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

// A one-session project over a real 2.5 s recording, drawn on the GPU.
class PreviewPlayer : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path(), kW, kH, kFps, kFrames);
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto c = compositor::Compositor::create(*device_, kW, kH);
    ASSERT_TRUE(c) << c.error().to_string();
    auto sources = PlayerSources::open(*sc, std::make_unique<compositor::Compositor>(std::move(*c)));
    ASSERT_TRUE(sources) << sources.error().to_string();
    player_.emplace(std::move(*sc), std::move(*sources), [this] { return now_; });
  }

  test::TempDir dir_;
  double now_ = 100;
  std::optional<Player> player_;
};

TEST_F(PreviewPlayer, PausedFrameWaitsForItsPictureAndDraws) {
  if (!ready()) return;
  auto r = player_->render_to_bytes(1.0, 5s);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(r->first.exact);
  EXPECT_GE(r->first.samples, 1u);
  EXPECT_EQ(r->second.size(), std::size_t{kW} * kH * 4);
  ASSERT_TRUE(player_->shown_source_time());
  EXPECT_NEAR(*player_->shown_source_time(), 1.0, 0.5 / kFps);

  // A later time in another group of pictures shows its own picture.
  auto later = player_->compose_frame(2.2, false, 5s, 1);
  PV_ASSERT_OK(later);
  EXPECT_TRUE(later->exact);
  EXPECT_NEAR(*player_->shown_source_time(), 2.2, 1.0 / kFps);

  // Drawn into a stage texture instead of read back.
  auto target = gpu::create_texture(*device_, "stage", kW, kH, gpu::TextureFormat::Bgra8UnormSrgb,
                                    gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding);
  PV_ASSERT_OK(target);
  auto drawn = player_->render(1.5, target->view, 5s);
  PV_ASSERT_OK(drawn);
  EXPECT_TRUE(drawn->exact);
  EXPECT_GE(drawn->samples, 1u);
}

TEST_F(PreviewPlayer, NothingIsDrawnBeforeTheFirstPictureArrives) {
  if (!ready()) return;
  // Playing without a wait: the decoder has had no time yet.
  auto first = player_->compose_frame(0.5, true, 0ms, 2);
  PV_ASSERT_OK(first);
  EXPECT_EQ(first->samples, 0u);
  EXPECT_FALSE(first->exact);
  auto bytes = player_->render_to_bytes(0.5, 0ms);
  PV_ASSERT_OK(bytes);
  if (bytes->first.samples == 0) {
    EXPECT_TRUE(bytes->second.empty());
  }
  // Once decoded, the exact picture is shown.
  PV_ASSERT_OK(player_->screen_decoder().wait_frame(player_->scene().source_time_at(0.5), 5s));
  auto later = player_->compose_frame(0.5, true, 0ms, 2);
  PV_ASSERT_OK(later);
  EXPECT_EQ(later->samples, 2u);
  EXPECT_TRUE(later->exact);
}

TEST_F(PreviewPlayer, PlayheadRunsOnTheWallClock) {
  if (!ready()) return;
  EXPECT_FALSE(player_->current_time().playing);
  player_->play_from(1.5);
  now_ += 0.25;
  auto t = player_->current_time();
  EXPECT_TRUE(t.playing);
  EXPECT_NEAR(t.seconds, 1.75, 1e-9);
  // A seek while playing restarts the clock at the new time.
  player_->play_from(0.5);
  now_ += 0.1;
  EXPECT_NEAR(player_->current_time().seconds, 0.6, 1e-9);
  EXPECT_NEAR(player_->time_at_instant(now_ - 0.05).seconds, 0.55, 1e-9);
  player_->pause();
  EXPECT_FALSE(player_->current_time().playing);
}


}  // namespace
}  // namespace palvoro::player

namespace palvoro::player {
namespace {

// What the stage holds stays held over a new scene after an edit, and a
// set equal to the held one changes nothing.
TEST_F(PreviewPlayer, HeldItemsChangeOnlyWhenTheyDifferAndOutliveANewScene) {
  if (!ready()) return;
  EXPECT_FALSE(player_->set_held({}));
  const HeldItems held{{4}, {9}};
  EXPECT_TRUE(player_->set_held(held));
  EXPECT_FALSE(player_->set_held(held));
  Scene next = player_->scene();
  next.held = {};
  player_->set_scene(std::move(next));
  EXPECT_EQ(player_->held(), held);
  EXPECT_EQ(player_->scene().held, held);
  EXPECT_TRUE(player_->set_held({}));
  EXPECT_TRUE(player_->scene().held.empty());
}

class PreviewWarmUp : public test::DeviceTest {};

TEST_F(PreviewWarmUp, FirstFrameIsReadyAfterTheWarmUp) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = test::write_scene_recording(dir.path(), kW, kH, kFps, kFrames);
  PV_ASSERT_OK(scene);
  auto c = compositor::Compositor::create(*device_, kW, kH);
  PV_ASSERT_OK(c);
  auto sources = PlayerSources::open(*scene, std::make_unique<compositor::Compositor>(std::move(*c)));
  PV_ASSERT_OK(sources);
  // No wait on a cold decoder: nothing to draw yet, and no error.
  PV_ASSERT_OK(sources->warm_up(*scene, 1.0, 0ms));
  PV_ASSERT_OK(sources->warm_up(*scene, 1.0, 5s));
  EXPECT_GE(sources->screen->cached_count(), 1u);

  // The player built over the warmed sources shows the picture at once,
  // even while playing without a wait.
  Player p(std::move(*scene), std::move(*sources));
  auto first = p.compose_frame(1.0, true, 0ms, 2);
  PV_ASSERT_OK(first);
  EXPECT_TRUE(first->exact);
  EXPECT_EQ(first->samples, 2u);
}

TEST_F(PreviewWarmUp, OpeningAndEachNewSceneWarmUpTheRenderersTheyNeed) {
  if (!ready()) return;
  test::TempDir dir;
  auto scene = test::write_scene_recording(dir.path(), kW, kH, kFps, kFrames);
  PV_ASSERT_OK(scene);
  scene->style.captions.enabled = true;
  scene->captions = {CaptionCue{{{"Hello", 0, 900}}, std::nullopt, false, false}};
  scene->key_presses.clear();
  auto c = compositor::Compositor::create(*device_, kW, kH);
  PV_ASSERT_OK(c);
  auto sources = PlayerSources::open(*scene, std::make_unique<compositor::Compositor>(std::move(*c)));
  PV_ASSERT_OK(sources);
  EXPECT_EQ(sources->compositor->counters().warm_up_threads, 1u);
  EXPECT_FALSE(sources->compositor->caption_layer().renderer_slot().empty());

  // An edit that puts keys on screen warms the keycaps; the captions are
  // not warmed a second time.
  Player p(*scene, std::move(*sources));
  EXPECT_EQ(p.compositor().counters().warm_up_threads, 1u);  // the player over the same scene adds none
  Scene keys = *scene;
  keys.style.overlays.shortcuts.enabled = true;
  PlacedKeyPress press;
  press.key.characters = "k";
  press.key.modifiers = {"command"};
  press.t = 0.5;
  keys.key_presses = {press};
  p.set_scene(keys);
  EXPECT_EQ(p.compositor().counters().warm_up_threads, 2u);
  EXPECT_FALSE(p.compositor().keycap_renderer_slot().empty());
  // The first frame collects them and draws.
  auto bytes = p.render_to_bytes(0.6, 5s);
  PV_ASSERT_OK(bytes);
  EXPECT_TRUE(p.compositor().caption_layer().renderer_slot().has_value());
  EXPECT_TRUE(p.compositor().keycap_renderer_slot().has_value());
}

}  // namespace
}  // namespace palvoro::player

namespace palvoro::player {
namespace {

// A real 2.5 s recording; its 0-1 s, then its 1.5-2.5 s coming in with a
// push over 400 ms, after a theme slide or after the recording.
class PreviewJoin : public test::DeviceTest {
 protected:
  std::optional<Player> make(bool slide_first) {
    test::write_one_session(dir_.path(), kW, kH, kFrames / double(kFps));
    test::write_test_recording(dir_.path() / "session-0", kW, kH, kFps, kFrames);
    auto rec = LoadedRecording::load(dir_.path(), {});
    EXPECT_TRUE(rec) << test::error_text(rec);
    if (!rec) return std::nullopt;
    rec_ = std::move(*rec);
    Project p;
    if (slide_first) {
      Slice first;
      first.slide = SlideRef{1, 1000, false};
      SlideItem item;
      item.id = 1;
      item.title = "Before";
      p.slides.push_back(item);
      p.slices.push_back(first);
    } else {
      p.slices.push_back(Slice::source(0, 1000));
    }
    Slice next = Slice::source(1500, 2500);
    next.transition = Transition{Move::SlideOver, 400};
    p.slices.push_back(next);
    Style style;
    style.width = kW;
    style.height = kH;
    style.fps = kFps;
    style.motion = MotionStyle::defaults();
    ConstructionInputs in;
    in.recording = &rec_;
    in.project = &p;
    in.project_folder = dir_.path();
    Scene scene = Scene::from_project(in, style);
    auto c = compositor::Compositor::create(*device_, kW, kH);
    EXPECT_TRUE(c) << test::error_text(c);
    if (!c) return std::nullopt;
    auto sources = PlayerSources::open(scene, std::make_unique<compositor::Compositor>(std::move(*c)));
    EXPECT_TRUE(sources) << test::error_text(sources);
    if (!sources) return std::nullopt;
    return std::optional<Player>(std::in_place, std::move(scene), std::move(*sources));
  }

  test::TempDir dir_;
  LoadedRecording rec_;
};

TEST_F(PreviewJoin, TheOutgoingRecordingIsHeldDuringTheJoin) {
  if (!ready()) return;
  auto p = make(false);
  ASSERT_TRUE(p);
  ASSERT_TRUE(motion::join_at(p->scene(), 1.2));
  auto r = p->render_to_bytes(1.2, 5s);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(r->first.exact);
  EXPECT_FALSE(r->first.held_missing);
  EXPECT_EQ(p->compositor().counters().held_uploads, 1u);
  // The same held picture is not uploaded again for the next frame.
  PV_ASSERT_OK(p->render_to_bytes(1.25, 5s));
  EXPECT_EQ(p->compositor().counters().held_uploads, 1u);
  EXPECT_GE(p->compositor().counters().held_pictures, 1u);
}

// What the preview lets go of at rest comes back with the next frame: a
// frame in a join drawn again after a rest is the frame drawn before it.
TEST_F(PreviewJoin, AFrameAfterARestEqualsTheFrameBeforeIt) {
  if (!ready()) return;
  auto p = make(false);
  ASSERT_TRUE(p);
  auto before = p->render_to_bytes(1.2, 5s);
  PV_ASSERT_OK(before);
  ASSERT_FALSE(before->second.empty());
  p->release_at_rest();
  EXPECT_FALSE(p->compositor().screen_layer().held_texture().base.texture);
  EXPECT_FALSE(p->compositor().screen_layer().has_frame());
  auto after = p->render_to_bytes(1.2, 5s);
  PV_ASSERT_OK(after);
  EXPECT_FALSE(after->first.held_missing);
  EXPECT_EQ(p->compositor().counters().held_uploads, 2u);
  EXPECT_TRUE(after->second == before->second);
}

TEST_F(PreviewJoin, LeavingAThemeSlideNeedsNoRecordedPicture) {
  if (!ready()) return;
  auto p = make(true);
  ASSERT_TRUE(p);
  ASSERT_TRUE(motion::join_at(p->scene(), 1.2));
  auto r = p->compose_frame(1.2, false, 5s, 1);
  PV_ASSERT_OK(r);
  EXPECT_TRUE(r->exact);
  EXPECT_EQ(p->compositor().counters().held_uploads, 0u);
}

// The stage's preview (690 × 388) of a 1080p page of text scrolling up by
// 12 rows a frame: every new picture differs from the one before all over.
class PreviewOfAMovingScreen : public test::DeviceTest {
 protected:
  static constexpr std::uint32_t kRecW = 1920, kRecH = 1080, kStageW = 690, kStageH = 388;
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    test::write_one_session(dir_.path(), kRecW, kRecH, 0.2);
    test::write_camera_recording(dir_.path() / "session-0", kRecW, kRecH, 30, 6, [](double t, std::vector<std::uint8_t>& nv12) {
      const std::uint32_t shift = std::uint32_t(std::lround(t * 30)) * 12;
      for (std::uint32_t y = 0; y < kRecH; ++y) {
        const std::uint32_t row = (y + shift) % kRecH;
        for (std::uint32_t x = 0; x < kRecW; ++x) {
          // Lines of characters: dark strokes on a light page, a coloured band.
          const bool stroke = row % 18 < 11 && (x * 7 + row * 3) % 11 < 3 && x % 90 < 80;
          nv12[std::size_t(y) * kRecW + x] = stroke ? 35 : 225;
        }
      }
      for (std::uint32_t y = 0; y < kRecH / 2; ++y)
        for (std::uint32_t x = 0; x < kRecW / 2; ++x)
          if (((2 * y + shift) % kRecH) / 200 == 2) nv12[std::size_t(kRecW) * kRecH + y * kRecW + 2 * x + 1] = 170;
    }, 20'000'000);
    Style style;
    style.width = kStageW;
    style.height = kStageH;
    style.fps = 30;
    auto sc = Scene::for_recording(dir_.path(), style);
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto c = compositor::Compositor::create(*device_, kStageW, kStageH);
    ASSERT_TRUE(c) << c.error().to_string();
    auto sources = PlayerSources::open(*sc, std::make_unique<compositor::Compositor>(std::move(*c)));
    ASSERT_TRUE(sources) << sources.error().to_string();
    player_.emplace(std::move(*sc), std::move(*sources), [this] { return now_; });
  }

  test::TempDir dir_;
  double now_ = 100;
  std::optional<Player> player_;
};

TEST_F(PreviewOfAMovingScreen, PlayingDrawsEachPictureAtTheStageSizeAndLooksAsAtRest) {
  if (!ready()) return;
  Player& p = *player_;
  auto key_at = [&](double t) {
    auto f = p.prepare(t, 2s);
    return f ? f->key : 0;
  };
  for (const double t : {0.1, 0.134}) {
    p.play_from(t);
    auto playing = p.render_to_bytes(t, 2s);
    PV_ASSERT_OK(playing);
    ASSERT_EQ(playing->second.size(), std::size_t{kStageW} * kStageH * 4);
    // Drawn from its picture reduced to the stage's size.
    const std::uint64_t reduced = p.compositor().counters().reduced_screens;
    EXPECT_GE(reduced, 1u) << t;
    const std::uint64_t playing_key = key_at(t);
    p.pause();
    auto still = p.render_to_bytes(t, 2s);
    PV_ASSERT_OK(still);
    const std::string at = std::to_string(int(std::lround(t * 1000)));
    test::write_golden_bgra("moving_screen_playing_" + at + ".png", kStageW, kStageH, playing->second);
    test::write_golden_bgra("moving_screen_still_" + at + ".png", kStageW, kStageH, still->second);
    // At rest the frame is drawn from the levels: another frame, told apart.
    EXPECT_NE(key_at(t), playing_key);
    ASSERT_EQ(still->second.size(), playing->second.size());
    double sum = 0, squares = 0;
    double channel[3] = {0, 0, 0};
    for (std::size_t i = 0; i < still->second.size(); ++i) {
      if (i % 4 == 3) continue;
      const int d = int(playing->second[i]) - int(still->second[i]);
      sum += std::abs(d);
      squares += double(d) * d;
      channel[i % 4] += d;
    }
    const double n = double(still->second.size()) * 3 / 4;
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / n, 1e-9));
    // The same page in the same colours (a frame shifted in brightness or
    // hue moves a channel's mean), its strokes' edges a little softer or
    // sharper (the characters are finer than the stage's pixels).
    for (double c : channel) EXPECT_LT(std::abs(c / (n / 3)), 2.0) << t;
    EXPECT_LT(sum / n, 3.5) << t;
    EXPECT_GT(psnr, 30) << t;
    // At rest the screen is drawn from its levels.
    EXPECT_EQ(p.compositor().counters().reduced_screens, reduced) << t;
  }
}

}  // namespace
}  // namespace palvoro::player

namespace palvoro::player {
namespace {

// A bright bar that moves 12 pixels a recorded frame across a dark 640 × 360
// screen (2 s at 30 frames a second), shown in a 320 × 180 frame and played
// four times as fast for its first 1.2 s and at its own speed after: in the
// fast part every output frame passes four recorded pictures.
class PreviewOfASpedUpPassage : public test::DeviceTest {
 protected:
  static constexpr std::uint32_t kRecW = 640, kRecH = 360, kOutW = 320, kOutH = 180, kBarFrames = 60;
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    test::write_one_session(dir_.path(), kRecW, kRecH, kBarFrames / 30.0);
    test::write_camera_recording(dir_.path() / "session-0", kRecW, kRecH, 30, kBarFrames,
                                 [](double t, std::vector<std::uint8_t>& nv12) {
                                   const auto x0 = std::uint32_t(std::lround(t * 30)) * 12 % kRecW;
                                   for (std::uint32_t y = 0; y < kRecH; ++y)
                                     for (std::uint32_t x = 0; x < kRecW; ++x)
                                       nv12[std::size_t(y) * kRecW + x] = x >= x0 && x < x0 + 32 ? 235 : 30;
                                 });
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << test::error_text(rec);
    rec_ = std::move(*rec);
    Slice fast = Slice::source(0, 1200);
    fast.time_scale = 0.25;
    const Slice slices[] = {fast, Slice::source(1200, 2000)};
    Style style;
    style.width = kOutW;
    style.height = kOutH;
    style.fps = 30;
    scene_ = Scene::build_base(rec_, style, slices, {});
  }

  Status open_player() {
    PV_TRY_ASSIGN(auto c, compositor::Compositor::create(*device_, kOutW, kOutH));
    PV_TRY_ASSIGN(auto sources, PlayerSources::open(scene_, std::make_unique<compositor::Compositor>(std::move(c))));
    p.emplace(scene_, std::move(sources), [this] { return now_; });
    return ok();
  }

  // The export's frame at t: its pictures as the video export brings them
  // (the frame before first), drawn by a compositor of its own.
  Result<std::vector<std::uint8_t>> exported_frame(double t, bool blend = true) {
    PV_TRY_ASSIGN(auto comp, compositor::Compositor::create(*device_, kOutW, kOutH));
    PV_TRY(exporting::prepare_compositor(comp, scene_));
    exporting::SourceFrames sources(scene_, exporting::decode_mode(comp));
    sources.set_blend(blend);
    if (t >= 1.0 / 30) PV_TRY(sources.supply(comp, scene_, t - 1.0 / 30));
    PV_TRY(sources.supply(comp, scene_, t));
    PV_TRY_ASSIGN(auto blocks, comp.prepare_frame(scene_, t));
    return comp.render_to_bytes(blocks);
  }

  struct Difference {
    int most = 0;      // the largest of one channel
    double mean = 0;   // over the colour channels
    double psnr = 0;
  };
  static Difference difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    Difference out;
    double sum = 0, squares = 0, n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      if (i % 4 == 3) continue;
      const int d = std::abs(int(a[i]) - int(b[i]));
      out.most = std::max(out.most, d);
      sum += d;
      squares += double(d) * d;
      ++n;
    }
    out.mean = sum / std::max(n, 1.0);
    out.psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / std::max(n, 1.0), 1e-9));
    return out;
  }

  test::TempDir dir_;
  LoadedRecording rec_;
  Scene scene_;
  double now_ = 100;
  std::optional<Player> p;
};

// Paused and scrubbed back and forth, the preview shows at each time the
// picture the export makes there: the mean of the pictures that pass in the
// fast part, the one picture at the recording's own speed.
TEST_F(PreviewOfASpedUpPassage, EachFrameIsTheExportsFrameAtThatTime) {
  if (!ready()) return;
  PV_ASSERT_OK(open_player());
  const double fast = 6.0 / 30, normal = 0.7;
  ASSERT_TRUE(exporting::blended_source_span(scene_, fast));
  ASSERT_FALSE(exporting::blended_source_span(scene_, normal));

  auto exported = exported_frame(fast);
  PV_ASSERT_OK(exported);
  auto single = exported_frame(fast, false);
  PV_ASSERT_OK(single);
  // The fixture shows the difference: the mean smears the bar.
  ASSERT_GT(difference(*exported, *single).most, 100);
  auto exported_normal = exported_frame(normal);
  PV_ASSERT_OK(exported_normal);

  struct Case {
    double t;
    const std::vector<std::uint8_t>* want;
  };
  for (const Case c : {Case{normal, &*exported_normal}, Case{fast, &*exported}, Case{normal, &*exported_normal},
                       Case{fast, &*exported}}) {
    auto shown = p->render_to_bytes(c.t, 5s);
    PV_ASSERT_OK(shown);
    EXPECT_TRUE(shown->first.exact) << c.t;
    const Difference d = difference(shown->second, *c.want);
    EXPECT_LE(d.most, 2) << c.t;
    EXPECT_LT(d.mean, 0.1) << c.t;
  }
  if (auto again = p->render_to_bytes(fast, 5s)) {
    test::write_golden_bgra("sped_up_preview_paused.png", kOutW, kOutH, again->second);
    test::write_golden_bgra("sped_up_one_picture.png", kOutW, kOutH, *single);
  }

  // After a rest the mean is made again.
  p->release_at_rest();
  auto after = p->render_to_bytes(fast, 5s);
  PV_ASSERT_OK(after);
  EXPECT_LE(difference(after->second, *exported).most, 2);
}

// Playing, the mean is made at the size the screen shows at, from the
// pictures' planes, and looks as the export's frame does; at rest again
// the frame is the export's.
TEST_F(PreviewOfASpedUpPassage, PlayingShowsTheMeanReducedToTheStage) {
  if (!ready()) return;
  PV_ASSERT_OK(open_player());
  const double fast = 6.0 / 30;
  auto exported = exported_frame(fast);
  PV_ASSERT_OK(exported);
  auto single = exported_frame(fast, false);
  PV_ASSERT_OK(single);

  p->play_from(fast);
  auto playing = p->render_to_bytes(fast, 5s);
  PV_ASSERT_OK(playing);
  EXPECT_TRUE(playing->first.exact);
  EXPECT_GE(p->compositor().counters().reduced_screens, 1u);
  const Difference d = difference(playing->second, *exported);
  EXPECT_LT(d.mean, 1.5);
  EXPECT_GT(d.psnr, 30);
  // Not the one picture.
  EXPECT_GT(difference(playing->second, *single).most, 100);
  test::write_golden_bgra("sped_up_preview_playing.png", kOutW, kOutH, playing->second);

  p->pause();
  auto still = p->render_to_bytes(fast, 5s);
  PV_ASSERT_OK(still);
  EXPECT_LE(difference(still->second, *exported).most, 2);
}

// Stills draw the export's frames too (an agent's frames, thumbnails, a
// frame saved from the editor all go through them): at a sped-up moment the
// mean of the pictures passed, at the recording's own speed the one picture.
TEST_F(PreviewOfASpedUpPassage, StillsAreTheExportsFrames) {
  if (!ready()) return;
  // Frame sets are drawn at 60 frames a second; so is this export.
  scene_.style.fps = 60;
  const double fast = 6.0 / 30, normal = 0.7;
  ASSERT_TRUE(exporting::blended_source_span(scene_, fast));
  auto exported = exported_frame(fast);
  PV_ASSERT_OK(exported);
  auto single = exported_frame(fast, false);
  PV_ASSERT_OK(single);
  auto exported_normal = exported_frame(normal);
  PV_ASSERT_OK(exported_normal);

  // The stills come out as RGBA, the export's frames as BGRA.
  auto as_rgba = [](std::vector<std::uint8_t> px) {
    px.resize(std::size_t(kOutW) * kOutH * 4);
    for (std::size_t k = 0; k + 3 < px.size(); k += 4) std::swap(px[k], px[k + 2]);
    return px;
  };
  const double times[] = {normal, fast};
  auto got = exporting::render_frames(scene_, times, kOutH, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<std::vector<exporting::Picture>>(got));
  const auto& pictures = std::get<std::vector<exporting::Picture>>(got);
  ASSERT_EQ(pictures.size(), 2u);
  ASSERT_EQ(pictures[1].width, kOutW);
  ASSERT_EQ(pictures[1].height, kOutH);

  const Difference blended = difference(pictures[1].rgba, as_rgba(*exported));
  EXPECT_LE(blended.most, 3);
  EXPECT_LT(blended.mean, 0.2);
  // Not the one picture at that time.
  EXPECT_GT(difference(pictures[1].rgba, as_rgba(*single)).most, 50);
  test::write_golden_bgra("sped_up_still.png", kOutW, kOutH, as_rgba(pictures[1].rgba));
  const Difference plain = difference(pictures[0].rgba, as_rgba(*exported_normal));
  EXPECT_LE(plain.most, 3);
  EXPECT_LT(plain.mean, 0.2);
}

// Without motion blur the export shows single pictures, and so does the
// preview.
TEST_F(PreviewOfASpedUpPassage, WithoutMotionBlurOnePictureShows) {
  if (!ready()) return;
  scene_.style.motion_blur.enabled = false;
  PV_ASSERT_OK(open_player());
  const double fast = 6.0 / 30;
  auto single = exported_frame(fast, false);
  PV_ASSERT_OK(single);
  auto shown = p->render_to_bytes(fast, 5s);
  PV_ASSERT_OK(shown);
  EXPECT_LE(difference(shown->second, *single).most, 2);
}


// A recording of one second of a dark screen, to which a second part of one
// second of a bright screen is recorded later, in a session of its own.
class PreviewOfTwoParts : public test::DeviceTest {
 protected:
  static constexpr std::uint8_t kFirstLuma = 40, kSecondLuma = 200;
  static constexpr std::uint32_t kPartFrames = 30;
  static constexpr double kLastOfFirst = (kPartFrames - 1) / double(kFps);
  static constexpr double kLastOfSecond = 1.0 + kLastOfFirst;

  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    test::write_one_session(dir_.path(), kW, kH, 1.0);
    write_flat(dir_.path() / "session-0", kFirstLuma);
  }

  void add_second_part() {
    auto f = test::one_session_of_size(kW, kH, 1.0);
    Session second = f.meta.sessions[0];
    second.index = 1;
    second.dir = "session-1";
    second.start_process_ms = 5000;
    second.end_process_ms = 6000;
    second.start_unix_ms += 4000;
    second.end_unix_ms = second.start_unix_ms + 1000;
    f.meta.sessions.push_back(second);
    f.write(dir_.path());
    write_flat(dir_.path() / "session-1", kSecondLuma);
  }

  static void write_flat(const std::filesystem::path& folder, std::uint8_t luma) {
    test::write_camera_recording(folder, kW, kH, kFps, kPartFrames, [&](double, std::vector<std::uint8_t>& nv12) {
      std::fill(nv12.begin(), nv12.begin() + std::size_t{kW} * kH, luma);
    });
  }

  Result<Scene> scene() const {
    Style style;
    style.width = kW;
    style.height = kH;
    style.fps = kFps;
    return Scene::for_recording(dir_.path(), style);
  }

  Result<Player> open_player() {
    PV_TRY_ASSIGN(Scene s, scene());
    PV_TRY_ASSIGN(auto c, compositor::Compositor::create(*device_, kW, kH));
    PV_TRY_ASSIGN(auto sources, PlayerSources::open(s, std::make_unique<compositor::Compositor>(std::move(c))));
    return Player(std::move(s), std::move(sources));
  }

  // Draws t and checks that the recorded screen shown is that time's own
  // part: the dark one before 1 s, the bright one after.
  static void expect_own_part_at(Player& p, double t) {
    SCOPED_TRACE(t);
    auto r = p.render_to_bytes(t, 5s);
    PV_ASSERT_OK(r);
    EXPECT_TRUE(r->first.exact);
    ASSERT_TRUE(p.shown_source_time());
    EXPECT_NEAR(*p.shown_source_time(), t, 0.5 / kFps);
    const std::size_t at = (std::size_t{kH} / 2 * kW + kW / 2) * 4;  // BGRA, the middle
    ASSERT_LT(at + 1, r->second.size());
    if (t < 1.0) {
      EXPECT_LT(r->second[at + 1], 90);
    } else {
      EXPECT_GT(r->second[at + 1], 150) << "the first part's picture shows";
    }
  }

  test::TempDir dir_;
};

// The preview that showed the first part takes in the new one with the new
// scene: each part's frames, its last among them, are its own pictures.
TEST_F(PreviewOfTwoParts, ANewSceneWithANewPartShowsThatPartsOwnPictures) {
  if (!ready()) return;
  auto p = open_player();
  PV_ASSERT_OK(p);
  expect_own_part_at(*p, kLastOfFirst);
  add_second_part();
  auto both = scene();
  PV_ASSERT_OK(both);
  ASSERT_EQ(both->sessions.size(), 2u);
  p->set_scene(std::move(*both));
  for (double t : {kLastOfSecond, 1.5, kLastOfFirst, kLastOfSecond}) expect_own_part_at(*p, t);

  // A preview opened on both parts shows the same.
  auto fresh = open_player();
  PV_ASSERT_OK(fresh);
  for (double t : {kLastOfSecond, kLastOfFirst}) expect_own_part_at(*fresh, t);
}

// A scene that no longer shows the camera is taken in on the window thread
// without a wait there: the camera decoder's thread ends behind, as the
// screen decoder's does when a part is added.
class PreviewWithCamera : public test::DeviceTest {
 protected:
  static constexpr std::uint32_t kW = 320, kH = 180;
  Result<Scene> scene() const {
    Style style;
    style.width = kW;
    style.height = kH;
    style.fps = 10;
    return Scene::for_recording(dir_.path(), style);
  }
  test::TempDir dir_;
};

TEST_F(PreviewWithCamera, ACameraLeftOutOfTheSceneEndsBehindTheWindow) {
  if (!ready()) return;
  test::write_recording_with_camera(dir_.path(), 1.0, 10);
  auto with_camera = scene();
  PV_ASSERT_OK(with_camera);
  ASSERT_TRUE(with_camera->camera);
  auto c = compositor::Compositor::create(*device_, kW, kH);
  PV_ASSERT_OK(c);
  auto sources = PlayerSources::open(*with_camera, std::make_unique<compositor::Compositor>(std::move(*c)));
  PV_ASSERT_OK(sources);
  ASSERT_TRUE(sources->camera);
  Player p(std::move(*with_camera), std::move(*sources));
  PV_ASSERT_OK(p.render_to_bytes(0.5, 5s));

  auto without = scene();
  PV_ASSERT_OK(without);
  without->camera.reset();
  waits::enter_frame();  // a wait from here on ends a checked run
  p.set_scene(std::move(*without));
  waits::leave_frame();
  PV_ASSERT_OK(p.render_to_bytes(0.5, 5s));
  retire::process().drain();
}

}  // namespace
}  // namespace palvoro::player
