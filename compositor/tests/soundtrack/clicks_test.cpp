// Click moments of a scene, their synthesised sounds and the mixing of a
// plan into any window of the soundtrack; cursor shape classes.

#include "compositor/src/soundtrack/clicks.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/scene/cursor_shape_classes.h"
#include "compositor/src/style/audio.h"
#include "compositor/tests/soundtrack/click_scene.h"
#include "compositor/tests/audio/signals.h"
#include "project/src/wav.h"
#include "recording-format/src/cursors.h"

namespace palvoro::clicks {
namespace {

using audio_test::click_scene;

// Apart from the switch, these are the default settings, so the levels and counts expected in the
// tests below depend on those defaults.
ClickSettings enabled() {
  ClickSettings s;
  s.enabled = true;
  return s;
}

// Reduces a plan to kind and phase in plan order, so one comparison checks the number of moments,
// their kinds and their order.
std::vector<std::pair<Moment, MomentPhase>> kinds(const ClickPlan& p) {
  std::vector<std::pair<Moment, MomentPhase>> out;
  for (const auto& m : p.moments) out.emplace_back(m.kind, m.phase);
  return out;
}

TEST(ClickPlan, PressesReleasesAndDrags) {
  Scene sc = click_scene(10);
  auto& ptr = sc.pointer;
  // A click: the pointer stays within 10 units of the press.
  ptr.presses.push_back({1.0, 500, 300});
  // The offset is (8, 6), a distance of exactly 10, which stays under the 12 units that turn a
  // press into a drag.
  ptr.samples.push_back({1.05, 508, 306});
  ptr.releases.push_back(1.1);
  // A drag: one sample 13 units away.
  ptr.presses.push_back({2.0, 100, 100});
  ptr.samples.push_back({2.05, 113, 100});
  // This later sample doesn't move the start of the drag, but its x gives the drop its pan: 200 /
  // 1000 = 0.2.
  ptr.samples.push_back({2.08, 200, 100});
  ptr.releases.push_back(2.1);
  // A right press dragged 100 units stays a right click.
  ptr.presses.push_back({3.0, 100, 100});
  // The press is marked as secondary by repeating its time, so both lists must hold the same
  // value. The multi_presses entry below works the same way.
  ptr.secondary_presses.push_back(3.0);
  ptr.samples.push_back({3.05, 200, 100});
  ptr.releases.push_back(3.1);
  // A double click's second press.
  ptr.presses.push_back({4.0, 900, 100});
  ptr.multi_presses.push_back(4.0);
  ptr.releases.push_back(4.1);

  const auto p = plan(sc, enabled());
  using M = Moment;
  using P = MomentPhase;
  // A dragged press gives three moments: the press still sounds as a click, because the pointer
  // hasn't moved yet, then the drag starts, and the release becomes the drop.
  EXPECT_EQ(kinds(p), (std::vector<std::pair<M, P>>{{M::Click, P::Press},
                                                    {M::Click, P::Release},
                                                    {M::Click, P::Press},
                                                    {M::Drag, P::Press},
                                                    {M::Drag, P::Release},
                                                    {M::RightClick, P::Press},
                                                    {M::RightClick, P::Release},
                                                    {M::DoubleClick, P::Press},
                                                    {M::DoubleClick, P::Release}}));
  EXPECT_DOUBLE_EQ(p.moments[3].time, 2.05);  // the drag starts where the pointer passed 12 units
  EXPECT_DOUBLE_EQ(p.moments[3].pan, 0.113);
  EXPECT_DOUBLE_EQ(p.moments[4].pan, 0.2);    // the drop pans to the last sample
  // Drags are counted apart from releases: this drop ends the second press, yet has index 0 as the
  // first drag.
  EXPECT_EQ(p.moments[4].index, 0u);
  EXPECT_EQ(p.moments[6].index, 2u);          // releases keep their own ordinal
  EXPECT_TRUE(p.warnings.empty());
}

TEST(ClickPlan, ReleaseWithoutPressAndScrollTicks) {
  Scene sc = click_scene(10);
  sc.pointer.releases.push_back(0.5);
  // Fifty scrolls 20 ms apart run from 2.00 to 2.98 s. One tick per 60 ms keeps numbers 0, 3, 6
  // and so on up to 48, which makes 17.
  for (int i = 0; i < 50; ++i) sc.pointer.scrolls.push_back({2.0 + i * 0.02, 100, 0});
  const auto p = plan(sc, enabled());
  ASSERT_FALSE(p.moments.empty());
  EXPECT_EQ(p.moments[0].phase, MomentPhase::Release);
  // With no press to take a position from, the release is panned to the centre.
  EXPECT_EQ(p.moments[0].pan, 0.5);
  std::size_t ticks = 0;
  for (const auto& m : p.moments) ticks += m.kind == Moment::Scroll;
  EXPECT_EQ(ticks, 17u);  // every 60 ms over the second
}

TEST(ClickPlan, WhooshesFromFastMoves) {
  ClickSettings s = enabled();
  s.moments.whoosh = 1.0;
  struct Case {
    double widths_per_second;
    std::size_t flicks;
    double gap;
    std::size_t expected;
  };
  // One width per second is too slow for a whoosh, five is fast enough. A second flick 0.5 s after
  // the first is swallowed, while one a full second later gets its own sound.
  for (const Case& c : {Case{5, 1, 0, 1}, Case{1, 1, 0, 0}, Case{5, 2, 0.5, 1}, Case{5, 2, 1.0, 2}}) {
    Scene sc = click_scene(10);
    for (std::size_t f = 0; f < c.flicks; ++f) {
      const double t0 = 1.0 + static_cast<double>(f) * c.gap;
      // The samples are 10 ms apart on a screen 1000 units wide. At 5 widths per second each step
      // is 50 units, so 50 / 0.01 s = 5000 units per second.
      for (int i = 0; i < 10; ++i) sc.pointer.samples.push_back({t0 + i * 0.01, c.widths_per_second * 10 * i, 0});
    }
    sc.pointer.sort();
    const auto p = plan(sc, s);
    EXPECT_EQ(p.moments.size(), c.expected) << c.widths_per_second << " " << c.gap;
    if (!p.moments.empty() && c.widths_per_second == 5) {
      EXPECT_EQ(p.moments[0].strength, 1.0);
    }
  }
}

TEST(ClickPlan, SpeedFilter) {
  // Scale 0.5 keeps both the press and the release, while 1/3 drops both. The pointer times are
  // output seconds, so they are the same in both scenes.
  for (const auto& [scale, kept] : {std::pair{1.0 / 3, 0u}, std::pair{0.5, 2u}}) {
    Scene sc = click_scene(10, 1000, scale);
    sc.pointer.presses.push_back({1.0, 1, 1});
    sc.pointer.releases.push_back(1.1);
    EXPECT_EQ(plan(sc, enabled()).moments.size(), kept) << scale;
  }
}

class ClickFiles : public test::TempDirTest {};

TEST_F(ClickFiles, HoversWhenThePointerBecomesAHand) {
  // Writes an opaque picture of one grey level and returns the cursor entry for it. The vector
  // starts at 255 throughout and the loop changes just red, green and blue, which leaves alpha
  // fully opaque.
  auto png = [&](const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t grey, int hx, int hy) {
    CursorImage img{w, h, hx, hy, std::vector<std::uint8_t>(w * h * 4, 255), {}};
    for (std::size_t i = 0; i < w * h; ++i) img.rgba[4 * i] = img.rgba[4 * i + 1] = img.rgba[4 * i + 2] = grey;
    auto bytes = cursors::encode_png(img);
    EXPECT_TRUE(bytes);
    test::write_text(path(name), std::string(bytes->begin(), bytes->end()));
    return CursorInfo{name, static_cast<double>(w), static_cast<double>(h), double(hx), double(hy), 1, {}};
  };
  ClickSettings s = enabled();
  s.moments.hover = 1.0;
  // The pointer becomes a hand at 0.1 s and again at 0.3 or 0.5 s. A repeat after 0.2 s is
  // suppressed, one after 0.4 s counts.
  for (const auto& [second_hand, expected] : {std::pair{0.3, 1u}, std::pair{0.5, 2u}}) {
    Scene sc = click_scene(10);
    sc.cursor_folder = dir();
    // These two pictures have the size, shade and hot spot of the Arrow and Hand rows in the
    // Classes test below; keep them in step if the classifier changes.
    sc.cursor_images["arrow"] = png("arrow.png", 10, 20, 0, 0, 0);
    sc.cursor_images["hand"] = png("hand.png", 16, 20, 255, 5, 0);
    sc.pointer.shapes = {{0.0, "arrow"}, {0.1, "hand"}, {0.2, "arrow"}, {second_hand, "hand"}};
    // The hover at 0.1 s takes its pan from this earlier sample: 250 / 1000 = 0.25.
    sc.pointer.samples = {{0.05, 250, 0}};
    const auto p = plan(sc, s);
    ASSERT_EQ(p.moments.size(), expected) << second_hand;
    EXPECT_DOUBLE_EQ(p.moments[0].time, 0.1);
    EXPECT_DOUBLE_EQ(p.moments[0].pan, 0.25);
  }
}

TEST_F(ClickFiles, CustomSounds) {
  ClickSettings s = enabled();
  // A custom sound that can't be loaded adds a warning and doesn't stop the plan; the click sound
  // set below is still loaded.
  s.custom.right_click = path("missing.wav");
  // 0.5 s of silence, then 2.5 s of tone: 2 s are kept, the silence dropped.
  std::vector<std::int16_t> pcm(3 * 48000, 0);
  for (std::size_t i = 24000; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
  PV_ASSERT_OK(narration::write_wav(path("long.wav"), 48000, pcm));
  s.custom.click = path("long.wav");
  Scene sc = click_scene(10);
  sc.pointer.presses.push_back({1.0, 500, 0});
  sc.pointer.releases.push_back(1.1);
  const auto p = plan(sc, s);
  ASSERT_EQ(p.warnings.size(), 1u);
  // rfind with position 0 tests for a prefix, so the reason at the end of the message is left
  // open.
  EXPECT_EQ(p.warnings[0].rfind("custom Right click sound skipped: " + path("missing.wav").string() + ": music file ", 0),
            0u)
      << p.warnings[0];
  ASSERT_TRUE(p.custom.count(Moment::Click));
  const auto& sound = *p.custom.at(Moment::Click);
  // The order matters: the file is first cut to 2 s and then loses its 0.5 s of leading silence,
  // leaving 1.5 s. Trimming first would leave 2 s. The tolerance of 2 samples allows for tone
  // samples close to zero at the start.
  EXPECT_NEAR(static_cast<double>(sound.size()), 1.5 * 48000, 2);
  // The tone peaks at 8000 of 32767 in the file, so a peak of 1 shows that loading normalises the
  // sound.
  EXPECT_NEAR(audio_test::peak_abs(sound), 1.0f, 1e-6);

  // The custom sound plays at the press; its release is silent.
  s.pan = 0;
  // Buffers are interleaved stereo: 2 channels × 4 s × 48000 frames. Sizes passed to render count
  // floats, whereas the start position counts frames.
  std::vector<float> out(2 * 4 * 48000, 0.0f);
  ASSERT_TRUE(render(p, s, out.data(), out.size(), 0, nullptr));
  // At the centre each channel gets cos(π/4) of the level, about 0.25 × 0.707 = 0.177.
  const float level = 0.25f * static_cast<float>(std::cos(std::numbers::pi / 4));
  EXPECT_NEAR(out[2 * 48000], sound[0] * level, 1e-6);
  EXPECT_EQ(audio_test::peak_abs(std::span(out).subspan(2 * (48000 + sound.size()))), 0.0f);
}

TEST(ClickSounds, VoicesAreFixedBySeedAndPeak) {
  const auto a = voice(ClickSound::Soft, true, 1, 1.0);
  // 2160 samples are 45 ms at 48 kHz. The windows measured in the render test rely on this length.
  EXPECT_EQ(a.size(), 2160u);
  EXPECT_EQ(a, voice(ClickSound::Soft, true, 1, 1.0));
  EXPECT_NE(a, voice(ClickSound::Soft, true, 7920, 1.0));
  EXPECT_NEAR(audio_test::peak_abs(a), 1.0f, 1e-6);
  EXPECT_NEAR(audio_test::peak_abs(voice(ClickSound::Glass, false, 0, 1.0)), 0.55f, 1e-6);
  EXPECT_EQ(scroll_tick(ClickSound::Crisp, 3).size(), 576u);
  EXPECT_NEAR(audio_test::peak_abs(hover_tone(ClickSound::Soft, 3)), 0.5f, 1e-6);
  EXPECT_NEAR(audio_test::peak_abs(whoosh(3, 0.1)), 0.2f * 0.45f, 1e-6);
  EXPECT_TRUE(finish({}, 1.0).empty());
  // Mean removed, then scaled to the peak; the last sample is faded to 1/t.
  const auto f = finish({1.0, 3.0}, 2.0);
  // The mean of {1, 3} is 2, which leaves {-1, 1}; scaling to a peak of 2 gives {-2, 2}, and the
  // fade halves the last sample to 1. The fade comes after the scaling.
  EXPECT_FLOAT_EQ(f[0], -2.0f);
  EXPECT_FLOAT_EQ(f[1], 1.0f);
}

TEST(ClickSounds, RenderLevelsPanAndWindows) {
  Scene sc = click_scene(20);
  sc.pointer.presses.push_back({0.0, 500, 0});
  sc.pointer.releases.push_back(0.5);
  for (int i = 0; i < 40; ++i) {
    // Forty presses from 1.0 to 8.8 s move across the screen, so the window comparison below
    // covers many pan positions. They start late enough to leave the first press and release alone
    // in their windows.
    sc.pointer.presses.push_back({1.0 + i * 0.2, 1000.0 * i / 40, 0});
    sc.pointer.releases.push_back(1.05 + i * 0.2);
  }
  ClickSettings s = enabled();
  const ClickPlan p = plan(sc, s);

  std::vector<float> whole(2 * 10 * 48000, 0.0f);
  ASSERT_TRUE(render(p, s, whole.data(), whole.size(), 0, nullptr));
  const float centre = 0.25f * static_cast<float>(std::cos(std::numbers::pi / 4));
  EXPECT_NEAR(audio_test::peak_abs(std::span(whole).subspan(0, 2 * 2160)), centre, 1e-4);
  // Frame 24000 is the release at 0.5 s, which peaks at 0.55 of the press.
  EXPECT_NEAR(audio_test::peak_abs(std::span(whole).subspan(2 * 24000, 2 * 2160)), 0.55f * centre, 1e-4);

  // Ten one-second windows give the same samples as one ten-second buffer.
  std::vector<float> pieces(whole.size(), 0.0f);
  // The buffer offset is doubled for the two channels, but the start passed to render is 48000 * k
  // frames. The comparison is exact, so a sample's value must not depend on which window it's
  // rendered in.
  for (std::size_t k = 0; k < 10; ++k) render(p, s, pieces.data() + 2 * 48000 * k, 2 * 48000, 48000 * k, nullptr);
  EXPECT_EQ(pieces, whole);

  // Volume above 2 counts as 2; volume 0 or disabled leaves the buffer alone.
  ClickSettings loud = s;
  loud.volume = 3.0;
  std::vector<float> a(2 * 48000, 0.0f), b(2 * 48000, 0.0f);
  render(p, loud, a.data(), a.size(), 0, nullptr);
  loud.volume = 2.0;
  render(p, loud, b.data(), b.size(), 0, nullptr);
  EXPECT_EQ(a, b);
  ClickSettings off = s;
  off.volume = 0;
  // The buffer is filled with 0.25 rather than zeros, so a render that cleared it would be noticed
  // as well.
  std::vector<float> untouched(2 * 48000, 0.25f);
  EXPECT_FALSE(render(p, off, untouched.data(), untouched.size(), 0, nullptr));
  off = s;
  off.enabled = false;
  EXPECT_FALSE(render(p, off, untouched.data(), untouched.size(), 0, nullptr));
  EXPECT_EQ(untouched, std::vector<float>(2 * 48000, 0.25f));

  // A press at the left edge with full panning sounds on the left only.
  Scene left = click_scene(2);
  left.pointer.presses.push_back({0.1, 0, 0});
  ClickSettings wide = s;
  wide.pan = 1.0;
  std::vector<float> lr(2 * 48000, 0.0f);
  render(plan(left, wide), wide, lr.data(), lr.size(), 0, nullptr);
  float right_peak = 0, left_peak = 0;
  for (std::size_t i = 0; i < lr.size() / 2; ++i) {
    left_peak = std::max(left_peak, std::fabs(lr[2 * i]));
    right_peak = std::max(right_peak, std::fabs(lr[2 * i + 1]));
  }
  // Hard left gives the left channel the whole 0.25, not the 0.177 it gets at the centre. The
  // right channel is compared with a tiny bound because the panning is done in floating point.
  EXPECT_NEAR(left_peak, 0.25f, 1e-4);
  EXPECT_LT(right_peak, 1e-7f);

  // A window starting after a sound ended reports nothing.
  std::vector<float> late(2 * 480, 0.0f);
  // The press at 0.1 s ends at about 0.145 s and this window starts at 1 s. The return value tells
  // the caller whether anything was mixed in.
  EXPECT_FALSE(render(plan(left, wide), wide, late.data(), late.size(), 48000, nullptr));
}

TEST(CursorShapes, Classes) {
  using C = cursor_shapes::CursorShapeClass;
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::uint8_t grey;
    double hx, hy;
    std::size_t opaque;  // 0: all
    C expected;
  };
  // The two white squares differ in nothing but the hot spot, so the class depends on more than
  // the picture. Likewise the bars show the effect of width, with 2 pixels a Beam and 12 a Tall.
  const Case cases[] = {
      {"white square, centred hot spot", 16, 16, 255, 8, 8, 0, C::FilledSquare},
      {"white square, hot spot top left", 16, 16, 255, 0, 0, 0, C::Unknown},
      {"black arrow-like block, tip at 0,0", 10, 20, 0, 0, 0, 0, C::Arrow},
      {"thin bar", 2, 20, 255, 1, 10, 0, C::Beam},
      {"wider bar", 12, 20, 255, 6, 10, 0, C::Tall},
      {"fifteen pixels", 16, 16, 255, 8, 8, 15, C::Unknown},
      {"white block, hot spot at the top", 16, 20, 255, 5, 0, 0, C::Hand},
  };
  for (const auto& c : cases) {
    // Pixels start fully transparent and the loop makes the first count of them opaque, row by
    // row. Fifteen opaque pixels in a picture 16 wide therefore don't even fill the top row.
    std::vector<std::uint8_t> px(c.w * c.h * 4, 0);
    const std::size_t count = c.opaque ? c.opaque : c.w * c.h;
    for (std::size_t i = 0; i < count; ++i) {
      px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = c.grey;
      px[4 * i + 3] = 255;
    }
    const cursor_shapes::Picture pic{c.w, c.h, px};
    EXPECT_EQ(cursor_shapes::classify(pic, {static_cast<double>(c.w), c.hx, c.hy, {}}), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace palvoro::clicks
