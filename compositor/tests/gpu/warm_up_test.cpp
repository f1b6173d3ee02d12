// The warm-up of the compositor's renderers: one "warm-up" thread per
// renderer at most, its result taken at first use, a renderer built on the
// spot when no thread could start, and the same pictures either way.

#include "compositor/src/gpu/warm_up.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/testing/scene_fixture.h"
#include "compositor/tests/device_fixture.h"
#include "compositor/tests/gpu/golden_png.h"
#include "compositor/tests/pictures/picture_files.h"
#include "compositor/tests/scene/project_scene.h"

namespace palvoro::compositor {
namespace {

TEST(WarmUpSlotRules, OneWarmUpAtATimeAndTheFirstUseTakesItsValue) {
  WarmUpSlot<int> slot;
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::atomic<int> warm_runs = 0;
  std::string name;
  ASSERT_TRUE(slot.start([&, gate] {
    gate.wait();
    name = thread_name();
    ++warm_runs;
    return 42;
  }));
  EXPECT_TRUE(slot.pending());
  EXPECT_FALSE(slot.empty());
  // Still running: a second start is refused and its work never runs.
  EXPECT_FALSE(slot.start([&] {
    ++warm_runs;
    return 1;
  }));
  go.set_value();
  int here = 0;
  auto build_here = [&] {
    ++here;
    return 7;
  };
  EXPECT_EQ(slot.take(build_here), 42);
  EXPECT_EQ(here, 0);
  EXPECT_EQ(warm_runs, 1);
  EXPECT_EQ(name, "warm-up");
  EXPECT_FALSE(slot.pending());
  // Built: nothing starts any more and the value stays.
  EXPECT_FALSE(slot.start([] { return 1; }));
  EXPECT_EQ(slot.take(build_here), 42);
  EXPECT_EQ(here, 0);
}

TEST(WarmUpSlotRules, AThreadThatCannotStartLeavesTheSlotToTheFirstUse) {
  WarmUpSlot<std::vector<int>> slot;
  const SpawnThread refuse = [](std::string, std::function<void()>) -> Result<Thread> {
    return fail("the system has no thread to give");
  };
  bool ran = false;
  EXPECT_FALSE(slot.start_with(refuse, [&] {
    ran = true;
    return std::vector<int>{1};
  }));
  EXPECT_TRUE(slot.empty());
  EXPECT_FALSE(ran);
  EXPECT_EQ(slot.take([] { return std::vector<int>{7, 7}; }), (std::vector<int>{7, 7}));
  EXPECT_FALSE(ran);
}

constexpr std::uint32_t kW = 320, kH = 180;

// A compositor over a 10 s one-session recording with a grey screen frame.
class CompositorWarmUp : public test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!ready()) return;
    test::RecordingFixture::one_session(10).write(dir_.path());
    auto rec = LoadedRecording::load(dir_.path());
    ASSERT_TRUE(rec) << test::error_text(rec);
    rec_ = std::move(*rec);
  }

  Result<Compositor> compositor() {
    PV_TRY_ASSIGN(Compositor c, Compositor::create(*device_, kW, kH));
    std::vector<std::uint8_t> grey(std::size_t{192} * 108 * 4, 140);
    PV_TRY(c.upload_screen_frame(BgraFrame{grey, 192, 108, 192 * 4}));
    return c;
  }

  Scene scene() {
    Style st;
    st.width = kW;
    st.height = kH;
    st.fps = 30;
    st.captions.enabled = true;
    st.captions.size = 90;
    st.motion_blur.enabled = false;
    Scene sc = test::project_scene(rec_, st);
    sc.captions.clear();
    sc.key_presses.clear();
    return sc;
  }

  test::TempDir dir_{"warm-up"};
  LoadedRecording rec_;
};

TEST_F(CompositorWarmUp, EachRendererWarmsUpOnceAndOnlyWhenTheSceneNeedsIt) {
  if (!ready()) return;
  auto c = compositor();
  ASSERT_TRUE(c) << test::error_text(c);

  // Nothing to warm: no captions, slides or keys on screen.
  Scene plain = scene();
  c->warm_up(plain);
  EXPECT_EQ(c->counters().warm_up_threads, 0u);
  EXPECT_TRUE(c->caption_layer().renderer_slot().empty());
  EXPECT_TRUE(c->card_context_slot().empty());
  EXPECT_TRUE(c->keycap_renderer_slot().empty());
  // Captions switched off start nothing either.
  Scene off = scene();
  off.captions.push_back(CaptionCue{{{"Hello", 0, 900}}, std::nullopt, false, false});
  off.style.captions.enabled = false;
  c->warm_up(off);
  EXPECT_EQ(c->counters().warm_up_threads, 0u);

  // Captions, a slide with a picture named twice, and keys on screen.
  test::write_text(dir_.path() / "pic.png", test::pictures::png(test::pictures::gradient(8, 4)));
  Scene busy = scene();
  busy.captions.push_back(CaptionCue{{{"Hello", 0, 900}}, std::nullopt, false, false});
  PlacedCallouts placed;
  SlideItem slide;
  slide.image = "pic.png";
  slide.after_image = dir_.path() / "pic.png";
  placed.slides = {slide};
  placed.project_folder = dir_.path();
  busy.callouts = placed;
  busy.style.overlays.shortcuts.enabled = true;
  PlacedKeyPress press;
  press.key.characters = "s";
  press.key.modifiers = {"command"};
  press.t = 1;
  busy.key_presses = {press};
  c->warm_up(busy);
  EXPECT_EQ(c->counters().warm_up_threads, 3u);
  EXPECT_FALSE(c->caption_layer().renderer_slot().empty());
  EXPECT_FALSE(c->card_context_slot().empty());
  EXPECT_FALSE(c->keycap_renderer_slot().empty());
  // Again before anything is collected: no second thread for any renderer.
  c->warm_up(busy);
  EXPECT_EQ(c->counters().warm_up_threads, 3u);

  // The card renderer comes from its warm-up, the picture already loaded.
  EXPECT_EQ(c->card_context().cached_bytes(), 8u * 4 * 4);
  // Frames collect the caption and keycap renderers; warming up after that
  // starts nothing.
  auto frame = c->render_scene_to_bytes(busy, 1.2);
  ASSERT_TRUE(frame) << test::error_text(frame);
  EXPECT_TRUE(c->caption_layer().renderer_slot().has_value());
  EXPECT_TRUE(c->keycap_renderer_slot().has_value());
  c->warm_up(busy);
  EXPECT_EQ(c->counters().warm_up_threads, 3u);
}

TEST_F(CompositorWarmUp, AWarmedCaptionRendererDrawsTheSameCaptionsAsAColdOne) {
  if (!ready()) return;
  Scene sc = scene();
  sc.captions.push_back(CaptionCue{{{"First", 0, 700}, {"words", 700, 1800}}, std::nullopt, false, false});
  sc.captions.push_back(CaptionCue{{{"Then", 2500, 3000}, {"something", 3000, 3600}, {"longer", 3600, 4500}},
                                   std::nullopt, false, false});
  auto warm = compositor();
  ASSERT_TRUE(warm) << test::error_text(warm);
  auto cold = compositor();
  ASSERT_TRUE(cold) << test::error_text(cold);
  warm->warm_up(sc);
  ASSERT_EQ(warm->counters().warm_up_threads, 1u);
  Scene bare = sc;
  bare.captions.clear();
  // The first block (the one laid out ahead), mid-reveal, and the second.
  for (double t : {1.0, 3.2, 4.0}) {
    auto a = warm->render_scene_to_bytes(sc, t);
    ASSERT_TRUE(a) << test::error_text(a);
    auto b = cold->render_scene_to_bytes(sc, t);
    ASSERT_TRUE(b) << test::error_text(b);
    EXPECT_TRUE(*a == *b) << "at " << t;
    test::write_golden_bgra("warm_caption_" + std::to_string(int(t * 10)) + ".png", kW, kH, *a);
    auto none = cold->render_scene_to_bytes(bare, t);
    ASSERT_TRUE(none) << test::error_text(none);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a->size(); ++i) changed += (*a)[i] != (*none)[i];
    EXPECT_GT(changed, 200u) << "no caption drawn at " << t;
  }
  EXPECT_TRUE(warm->caption_layer().renderer_slot().has_value());
}

// A pointer in another theme than the one made with the compositor, and a
// span in a third: their shapes are drawn ahead on one thread, and the
// frames that show them match a compositor that drew them when needed.
TEST_F(CompositorWarmUp, PointerShapesOfTheScenesThemesAreDrawnAhead) {
  if (!ready()) return;
  // A recording whose pointer moves across the screen.
  test::TempDir moving{"warm-up-pointer"};
  auto fx = test::RecordingFixture::one_session(10);
  for (int i = 0; i <= 40; ++i) fx.move(1000.0 + i * 200.0, 200.0 + i * 30.0, 300.0 + i * 10.0);
  fx.write(moving.path());
  auto rec = LoadedRecording::load(moving.path());
  ASSERT_TRUE(rec) << test::error_text(rec);
  rec_ = std::move(*rec);
  Scene sc = scene();
  ASSERT_FALSE(sc.pointer.samples.empty());
  sc.style.cursor.theme = CursorTheme::Glass;
  sc.style.cursor.size = 90;
  sc.pointer.style_spans = {StyleSpan{2.0, 3.0, CursorTheme::Sketch}};
  auto warm = compositor();
  ASSERT_TRUE(warm) << test::error_text(warm);
  auto cold = compositor();
  ASSERT_TRUE(cold) << test::error_text(cold);
  warm->warm_up(sc);
  EXPECT_EQ(warm->counters().warm_up_threads, 1u);
  EXPECT_TRUE(warm->pointer_layer().shapes_slot().pending());
  // Again before anything is collected: no second thread.
  warm->warm_up(sc);
  EXPECT_EQ(warm->counters().warm_up_threads, 1u);
  for (double t : {1.0, 2.5}) {
    auto a = warm->render_scene_to_bytes(sc, t);
    ASSERT_TRUE(a) << test::error_text(a);
    auto b = cold->render_scene_to_bytes(sc, t);
    ASSERT_TRUE(b) << test::error_text(b);
    EXPECT_TRUE(*a == *b) << "at " << t;
  }
  EXPECT_TRUE(warm->pointer_layer().shapes_slot().has_value());
  EXPECT_TRUE(warm->pointer_layer().sprites().has_shapes(CursorTheme::Glass));
  EXPECT_TRUE(warm->pointer_layer().sprites().has_shapes(CursorTheme::Sketch));
  // Every theme is made now: a new warm-up has nothing to draw.
  Compositor fresh = std::move(*warm);
  fresh.warm_up(sc);
  EXPECT_EQ(fresh.counters().warm_up_threads, 1u);
}

}  // namespace
}  // namespace palvoro::compositor
