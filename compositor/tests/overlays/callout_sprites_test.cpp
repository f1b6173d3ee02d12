#include "compositor/src/overlays/callout_sprites.h"
#include "compositor/src/gpu/frame_description.h"
#include "compositor/src/gpu/overlay_prep.h"

#include <gtest/gtest.h>

#include <vector>

#include "compositor/src/text/fonts.h"

namespace palvoro::overlays {
namespace {

class CalloutSpritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "JetBrainsMono-Regular.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
    fonts_ = card_fonts::create();
    in_.out_w = 1920, in_.out_h = 1080;
    in_.shown.center = {960, 540};
    in_.shown.size = {1920, 1080};
    in_.shown.pivot = {960, 540};
    in_.shown.crop = Rect01{0, 0, 1, 1};
  }

  static PlacedCallout placed(CalloutLook look, std::string text, std::uint64_t id = 1) {
    PlacedCallout c;
    c.callout.id = id;
    c.callout.text = std::move(text);
    c.callout.look = look;
    c.callout.click_ms = 1000;
    c.callout.point = {0.5, 0.5};
    c.start = 1;
    c.end = 5;
    c.look = look;
    return c;
  }

  Scene scene_with(std::vector<PlacedCallout> list, CardStyle cards = {}) {
    static const LoadedRecording rec;
    Project p;
    p.slices = {Slice::source(0, 10000)};
    ConstructionInputs ci;
    ci.recording = &rec;
    ci.project = &p;
    Style style;
    style.cards = cards;
    Scene scene = Scene::from_project(ci, style);
    scene.input_size = {1920, 1080};
    PlacedCallouts pc;
    pc.callouts = std::move(list);
    scene.callouts = std::move(pc);
    return scene;
  }

  std::unique_ptr<text::FontSystem> fonts_;
  CalloutFrameInput in_;
};

TEST(CalloutResolveStyle, OwnValuesThenTheStyles) {
  CardStyle cards;
  cards.look = CalloutLook::Steps;
  cards.color = CalloutColor{CalloutColorKind::Midnight, 0};
  cards.line = CalloutLine::Elbow;
  cards.line_end = LineEnd::Arrow;
  cards.motion = CalloutMotion::Pop;
  Callout c;
  c.size = 9;
  CalloutStyle s = callouts::resolve_style(cards, c);
  EXPECT_EQ(s.look, CalloutLook::Label);  // steps shows as label
  EXPECT_EQ(s.size, 2.5);
  EXPECT_EQ(s.color.kind, CalloutColorKind::Midnight);
  EXPECT_EQ(s.line, CalloutLine::Elbow);
  EXPECT_EQ(s.line_end, LineEnd::Arrow);
  EXPECT_EQ(s.motion, CalloutMotion::Pop);
  EXPECT_TRUE(s.name.empty());
  c.look = CalloutLook::Tooltip;
  c.color = CalloutColor{CalloutColorKind::Custom, 0x123456};
  c.line = CalloutLine::None;
  c.line_end = LineEnd::Dot;
  s = callouts::resolve_style(cards, c);
  EXPECT_EQ(s.look, CalloutLook::Tooltip);
  EXPECT_EQ(s.color.rgb, 0x123456u);
  EXPECT_EQ(s.line, CalloutLine::None);
  EXPECT_EQ(s.line_end, LineEnd::Dot);
  EXPECT_EQ(s.motion, CalloutMotion::Rise);  // pop becomes rise for tooltips
}

TEST_F(CalloutSpritesTest, SpecSizesAndLines) {
  const Scene scene = scene_with({});
  auto spec = callouts::card_spec(scene, 2, placed(CalloutLook::Label, "  Save  "), in_);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->text, "Save");
  EXPECT_FLOAT_EQ(spec->font_size, 24);
  EXPECT_FLOAT_EQ(callouts::card_scale(scene, in_), 1);
  CalloutFrameInput small = in_;
  small.out_w = 960, small.out_h = 540;
  Scene big = scene;
  big.style.cards.size = 5;
  EXPECT_FLOAT_EQ(callouts::card_scale(big, small), 1);  // 0.5 x 2
  EXPECT_FLOAT_EQ(spec->max_w, 1920 * 0.42f);
  EXPECT_EQ(spec->line, CalloutLine::Nub);  // pointer on
  ASSERT_TRUE(spec->target);
  EXPECT_NEAR(spec->target->x + spec->target->w / 2, 960, 1e-3);
  EXPECT_NEAR(spec->target->w, 32, 1e-3);

  // Empty words: nothing, or the placeholder where the editor shows one.
  EXPECT_FALSE(callouts::card_spec(scene, 2, placed(CalloutLook::Label, "   "), in_));
  CalloutFrameInput editor = in_;
  editor.placeholders = true;
  EXPECT_EQ(callouts::card_spec(scene, 2, placed(CalloutLook::Label, " "), editor)->text, "Type here");
  // A ring on a click keeps its empty words; pinned with no click it shows nothing.
  EXPECT_TRUE(callouts::card_spec(scene, 2, placed(CalloutLook::Ring, ""), in_));
  auto note = placed(CalloutLook::Ring, "");
  note.callout.click_ms.reset();
  note.callout.pinned = Point2{0.5, 0.5};
  EXPECT_FALSE(callouts::card_spec(scene, 2, note, in_));
  // A sticky with no line set draws a curved one; a pinned tooltip has no nub.
  EXPECT_EQ(callouts::card_spec(scene, 2, placed(CalloutLook::Sticky, "x"), in_)->line, CalloutLine::Curved);
  auto pinned_tip = placed(CalloutLook::Tooltip, "x");
  pinned_tip.callout.pinned = Point2{0.2, 0.2};
  EXPECT_EQ(callouts::card_spec(scene, 2, pinned_tip, in_)->line, CalloutLine::None);
}

TEST_F(CalloutSpritesTest, CardsArePlacedInsideTheFrame) {
  auto pinned = placed(CalloutLook::Label, "Pinned far away");
  pinned.callout.pinned = Point2{1, 1};
  const Scene scene = scene_with({pinned, placed(CalloutLook::Tooltip, "Pick a plan", 2)});
  const auto rects = callouts::card_rects_at(scene, 3, *fonts_, in_);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].id, 1u);
  EXPECT_NEAR(rects[0].cx + rects[0].w / 2, 1920 - 28, 1e-3);
  EXPECT_NEAR(rects[0].cy + rects[0].h / 2, 1080 - 28, 1e-3);
  // The tooltip goes below its click (first candidate), 15 u under the
  // 32 px box round the point with its nub (u = text size / 17).
  EXPECT_NEAR(rects[1].cy - rects[1].h / 2, 540 + 16 + 15 * 24 / 17.0, 1e-3);
}

TEST_F(CalloutSpritesTest, PinnedCardsKeepClearOfCaptions) {
  auto pinned = placed(CalloutLook::Label, "Over the captions");
  pinned.callout.pinned = Point2{0.5, 0.85};
  Scene scene = scene_with({pinned});
  const auto free = callouts::card_rects_at(scene, 3, *fonts_, in_).at(0);
  scene.captions.emplace_back();
  const auto moved = callouts::card_rects_at(scene, 3, *fonts_, in_).at(0);
  // Captions at the bottom: a box of 0.16 H whose top is H - margin - 0.16 H.
  const double top = std::round(1080 - 0.07 * 1080 - 0.16 * 1080);
  EXPECT_NEAR(moved.cy + moved.h / 2, top - 14, 0.01);
  EXPECT_EQ(moved.cx, free.cx);
  scene.style.captions.enabled = false;
  EXPECT_EQ(callouts::card_rects_at(scene, 3, *fonts_, in_).at(0).cy, free.cy);
}

TEST_F(CalloutSpritesTest, FrameListsSpritesAndFrostedBackdrops) {
  const Scene scene = scene_with({placed(CalloutLook::Ring, "", 1), placed(CalloutLook::Glass, "Synced", 2)});
  const CalloutFrame f = callout_frame(scene, 3, *fonts_, in_);
  // The ring on a click draws its mark and no card; the glass card one card.
  std::vector<std::uint64_t> ids;
  for (const auto& s : f.sprites) ids.push_back(s.callout_id);
  ASSERT_EQ(f.sprites.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<MarkCard>(f.sprites[0].card));
  EXPECT_TRUE(std::holds_alternative<WordsCard>(f.sprites[1].card));
  EXPECT_NE(f.sprites[0].key, f.sprites[1].key);
  // The ring is centred on the click.
  EXPECT_FLOAT_EQ(f.sprites[0].place.px, 960);
  EXPECT_FLOAT_EQ(f.sprites[0].place.py, 540);
  // The glass card blurs what is behind it, in content fractions.
  ASSERT_EQ(f.extra_masks.size(), 1u);
  const MaskFrameItem& m = f.extra_masks[0];
  EXPECT_EQ(m.kind, MaskKind::Blur);
  EXPECT_EQ(m.amount, 22.0);
  EXPECT_GT(m.rect[2], 0.01);
  EXPECT_LT(m.rect[2], 0.5);
  EXPECT_NEAR(m.opacity, 1, 1e-6);
  const auto r = callouts::card_rects_at(scene, 3, *fonts_, in_).at(0);
  EXPECT_NEAR(m.rect[0] * 1920, r.cx - r.w / 2, 0.5);
  // The same frame asks for the same images.
  const CalloutFrame again = callout_frame(scene, 3, *fonts_, in_);
  EXPECT_EQ(again.sprites[1].key, f.sprites[1].key);
  // Outside the spans nothing shows.
  EXPECT_TRUE(callout_frame(scene, 6, *fonts_, in_).sprites.empty());
}

TEST_F(CalloutSpritesTest, UploadsOnceAndDrawsFromTheCache) {
  auto d = gpu::Device::request();
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  const Scene scene = scene_with({placed(CalloutLook::Label, "Save")});
  const CalloutFrame f = callout_frame(scene, 3, *fonts_, in_);
  ASSERT_EQ(f.sprites.size(), 1u);
  CardCache cache;
  cache.begin_frame();
  const auto first = callout_sprites(*d, cache, *fonts_, f, 1920, 1080);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(cache.size(), 1u);
  const auto* entry = cache.find(first[0].key);
  ASSERT_TRUE(entry);
  // The image's origin (the card's top-left) lands on the card's place.
  EXPECT_NEAR(first[0].uniforms.rect[0] + entry->info[0], f.sprites[0].place.px, 1e-3);
  EXPECT_NEAR(first[0].uniforms.rect[2], float(entry->texture.width), 1e-3);
  cache.begin_frame();
  const auto second = callout_sprites(*d, cache, *fonts_, f, 1920, 1080);
  EXPECT_EQ(second.size(), 1u);
  EXPECT_EQ(cache.find(first[0].key)->last_used, cache.frame());
}

// A described frame carries the cards, the glass card's frosted backdrop
// among its masks and the click label; drawn, the label's sprite comes last.
TEST_F(CalloutSpritesTest, ADescribedFrameGivesCalloutsThenTheClickLabel) {
  auto d = gpu::Device::request();
  if (!d) GTEST_SKIP() << "EGL cannot start on this machine: " << d.error().to_string();
  CardStyle cards;
  Scene scene = scene_with({placed(CalloutLook::Glass, "Synced")}, cards);
  scene.style.cursor.click_effect = true;
  scene.style.cursor.click_style = ClickStyle::Label;
  scene.pointer.presses = {{2.8, 960, 540}};
  const compositor::FrameDescription fd = compositor::describe_frame(scene, 3, {}, false, {fonts_.get(), nullptr});
  ASSERT_EQ(fd.callouts.sprites.size(), 1u);
  ASSERT_EQ(fd.callouts.extra_masks.size(), 1u);
  EXPECT_EQ(fd.masks, fd.callouts.extra_masks);  // the project has no masks of its own
  EXPECT_FALSE(fd.lens);
  ASSERT_TRUE(fd.click_label);
  // Without fonts no card is laid out; the rest is described the same.
  const compositor::FrameDescription bare = compositor::describe_frame(scene, 3);
  EXPECT_TRUE(bare.callouts.sprites.empty());
  EXPECT_TRUE(bare.masks.empty());
  EXPECT_TRUE(bare.click_label);

  CardCache cache;
  cache.begin_frame();
  const auto sprites = callout_sprites(*d, cache, *fonts_, fd.callouts, fd.overlay_place.out_w, fd.overlay_place.out_h);
  ASSERT_EQ(sprites.size(), 1u);
  const auto label = click_label::prepare(*d, cache, *fonts_, *fd.click_label, fd.overlay_place);
  ASSERT_TRUE(label);
  // The click label sits above the click.
  EXPECT_LT(label->uniforms.rect[1], 540);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.frame(), 1u);
}

}  // namespace
}  // namespace palvoro::overlays
