#include "compositor/src/overlays/masks.h"

#include <cmath>

#include <gtest/gtest.h>

namespace palvoro {
namespace {

PlacedMask span(std::uint64_t id, double start, double end, MaskKind kind, double x = 0.1, std::size_t index = 0) {
  PlacedMask m;
  m.id = id;
  m.start = start;
  m.end = end;
  m.kind = kind;
  m.rect = MaskRect{x, 0.1, 0.2, 0.2};
  m.rect_index = index;
  m.blur = 10;
  return m;
}

MaskStyle fades(double sensitive, double highlight) {
  MaskStyle s;
  s.sensitive_fade_ms = sensitive;
  s.highlight_fade_ms = highlight;
  return s;
}

double opacity_at(const std::vector<PlacedMask>& spans, const MaskStyle& st, double t) {
  const auto v = masks::visible_at(spans, st, t);
  return v.empty() ? 0.0 : v.front().opacity;
}

TEST(Masks, SensitiveMasksFadeOutsideTheirSpanHighlightsInside) {
  const MaskStyle st = fades(300, 300);
  const std::vector<PlacedMask> blur = {span(1, 2.0, 4.0, MaskKind::Blur)};
  const std::vector<PlacedMask> hl = {span(2, 2.0, 4.0, MaskKind::Highlight)};
  const std::vector<PlacedMask> short_hl = {span(3, 2.0, 2.4, MaskKind::Highlight)};
  struct Case {
    const std::vector<PlacedMask>* spans;
    double t, opacity;
  };
  for (const Case& c : {Case{&blur, 1.69, 0}, Case{&blur, 1.85, 0.5}, Case{&blur, 2.0, 1}, Case{&blur, 3.99, 1},
                        Case{&blur, 4.15, 0.5}, Case{&blur, 4.3, 0}, Case{&hl, 2.0, 0}, Case{&hl, 2.15, 0.5},
                        Case{&hl, 2.3, 1}, Case{&hl, 3.7, 1}, Case{&hl, 4.0, 0}, Case{&short_hl, 2.2, 1},
                        Case{&short_hl, 2.1, 0.5}}) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(opacity_at(*c.spans, st, c.t), c.opacity, 1e-9);
  }
}

// The darkening of a spotlight callout the paused stage holds is full from
// the callout's first frame to its last; other masks keep their fades.
TEST(Masks, AHeldSpotlightCalloutDarkensFullyOverItsSpan) {
  const MaskStyle st = fades(300, 300);
  PlacedMask spot = span(kCalloutMaskIdBase, 2.0, 4.0, MaskKind::Highlight);
  spot.callout = 5;
  const std::vector<PlacedMask> spans = {spot, span(2, 2.0, 4.0, MaskKind::Highlight, 0.5)};
  HeldItems held;
  held.callouts = {5};
  const HeldItems other{{6}, {5}};  // a slide of the same id is not the callout
  auto at_x = [](const std::vector<MaskFrameItem>& items, double x) {
    std::vector<MaskFrameItem> out;
    for (const MaskFrameItem& m : items)
      if (m.rect[0] == x) out.push_back(m);
    return out;
  };
  for (const double t : {2.0, 2.1, 3.0, 3.95}) {
    const auto v = masks::visible_at(spans, st, t, &held);
    const auto spot_shown = at_x(v, 0.1);
    ASSERT_EQ(spot_shown.size(), 1u) << t;
    EXPECT_EQ(spot_shown[0].opacity, 1) << t;
    // The project's own mask fades as before.
    EXPECT_EQ(at_x(v, 0.5), at_x(masks::visible_at(spans, st, t), 0.5)) << t;
    EXPECT_EQ(masks::visible_at(spans, st, t, &other), masks::visible_at(spans, st, t)) << t;
  }
  EXPECT_LT(opacity_at(spans, st, 2.1), 1);
  EXPECT_TRUE(masks::visible_at(spans, st, 4.0, &held).empty());
}

TEST(Masks, FollowingMasksGlideAndUnpairedRectanglesWait) {
  const MaskStyle st = fades(120, 250);
  // One rectangle each, the second 0.2 s after the first: a glide at full opacity.
  const std::vector<PlacedMask> two = {span(1, 1.0, 2.0, MaskKind::Blur, 0.1), span(2, 2.2, 3.0, MaskKind::Blur, 0.5)};
  auto mid = masks::visible_at(two, st, 2.1);
  ASSERT_EQ(mid.size(), 1u);
  EXPECT_EQ(mid[0].opacity, 1);
  EXPECT_NEAR(mid[0].rect[0], 0.3, 1e-9);
  EXPECT_EQ(opacity_at(two, st, 2.2), 1);  // the second mask starts without a fade-in
  // The first mask has two rectangles, the next only one: the second rectangle
  // stays until the next mask starts, then fades out.
  const std::vector<PlacedMask> fewer = {span(1, 1.0, 2.0, MaskKind::Blur, 0.1, 0), span(1, 1.0, 2.0, MaskKind::Blur, 0.7, 1),
                                         span(2, 2.2, 3.0, MaskKind::Blur, 0.5, 0)};
  auto gap = masks::visible_at(fewer, st, 2.1);
  ASSERT_EQ(gap.size(), 2u);
  EXPECT_EQ(gap[1].opacity, 1);
  EXPECT_NEAR(gap[1].rect[0], 0.7, 1e-9);
  auto after = masks::visible_at(fewer, st, 2.26);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NEAR(after[0].rect[0], 0.7, 1e-9);  // span order: the first mask's rectangle first
  EXPECT_NEAR(after[0].opacity, 0.5, 1e-9);
  EXPECT_EQ(masks::visible_at(fewer, st, 2.33).size(), 1u);
}

TEST(Masks, OrderValuesAndLimit) {
  const MaskStyle st = fades(120, 250);
  PlacedMask odd = span(1, 0, 10, MaskKind::Highlight);
  odd.highlight_opacity = NAN;
  PlacedMask blur = span(2, 0, 10, MaskKind::Blur);
  blur.blur = -3;
  const auto v = masks::visible_at(std::vector<PlacedMask>{odd, blur}, st, 5);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].kind, MaskKind::Blur);  // sensitive kinds first
  EXPECT_EQ(v[0].amount, 0);
  EXPECT_EQ(v[1].dim, 0.5);

  std::vector<MaskFrameItem> many;
  for (int i = 0; i < 200; ++i) many.push_back({{0.001 * i, 0.1, 0.01, 0.01}, 1, 4, 0, MaskKind::Blur, -1});
  many.push_back({{0, 0, 1, 1}, 1, 0, 0.5, MaskKind::Highlight, -1});
  const auto kept = masks::limit(many);
  ASSERT_EQ(kept.size(), 126u);
  EXPECT_NEAR(kept.back().rect[0], 0.125, 1e-12);
  EXPECT_NEAR(kept.back().rect[2], 0.199 + 0.01 - 0.125, 1e-12);
  for (const auto& m : kept) EXPECT_NE(m.kind, MaskKind::Highlight);
  // Few sensitive items, many highlights: the rest of the highlights merge into one.
  std::vector<MaskFrameItem> hl(130, MaskFrameItem{{0.5, 0.5, 0.1, 0.1}, 1, 0, 0.2, MaskKind::Highlight, -1});
  hl.insert(hl.begin(), MaskFrameItem{{0, 0, 0.1, 0.1}, 1, 0, 0, MaskKind::Redact, -1});
  const auto merged = masks::limit(hl);
  EXPECT_EQ(merged.size(), 128u);
  EXPECT_EQ(merged.front().kind, MaskKind::Redact);
}

TEST(Masks, EncodingForTheMaskPass) {
  MaskStyle st;
  const std::vector<MaskFrameItem> items = {{{0.5, 0.25, 0.25, 0.5}, 0.5, 1, 0, MaskKind::Pixelate, -1},
                                            {{0, 0, 0.01, 0.01}, 1, 0, 0, MaskKind::Redact, -1},
                                            {{0, 0, 1, 1}, 1, 0, 0.7, MaskKind::Highlight, 3}};
  const MaskUniforms u = masks::encode(items, st, 1, 200, 100);
  EXPECT_EQ(u.count, 3u);
  EXPECT_EQ(u.aa, 1.0f);
  EXPECT_EQ(u.feather, 2.0f);
  EXPECT_FLOAT_EQ(u.items[0].rect[0], 100);
  EXPECT_FLOAT_EQ(u.items[0].rect[3], 75);
  EXPECT_FLOAT_EQ(u.items[0].params[3], 2);  // a cell of at least 2 content px
  EXPECT_FLOAT_EQ(u.items[0].color[0], 0);
  EXPECT_NEAR(u.items[1].color[0], std::pow((21 / 255.0 + 0.055) / 1.055, 2.4), 1e-6);
  EXPECT_FLOAT_EQ(u.items[2].params[2], 3);  // its own radius
  EXPECT_FLOAT_EQ(u.items[2].params[3], 0.7f);
}

}  // namespace
}  // namespace palvoro
