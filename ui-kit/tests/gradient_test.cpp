/*
 * Checks gradient values first, then the editor that changes them. The value tests call the
 * sampling, sorting, strip and hash functions directly. The editor tests go through EditorRig,
 * which draws the editor over one Gradient in scripted frames and keeps the latest response. Input
 * set on the script takes effect in the next frame, so a check on the editor has to follow a
 * frame. Controls are found by their accessible labels, which describe what was last drawn.
 */
#include "ui-kit/src/widgets/gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

const Color kRed = Color::rgb(0xFF0000);
const Color kBlue = Color::rgb(0x0000FF);

TEST(GradientValue, SamplingInterpolatesStraightChannels) {
  struct Case {
    const char* what;
    std::vector<ColorStop> stops;
    float t;
    Color want;
  };
  // Channels are stored already multiplied by alpha, so this is full blue at alpha 128. Halfway
  // from red the straight channels are about 128, 0, 128 at alpha 192, and 128 × 192 / 255 gives
  // the 96 expected below.
  const Color half_blue{0, 0, 128, 128};
  // At a hard edge two stops share a position, and exactly there the one listed first wins. With a
  // transparent end, both red and alpha halve, so the stored red is 64; mixing the stored values
  // directly would give 128.
  const Case cases[] = {
      {"no stops", {}, 0.5f, {}},
      {"one stop", {{0.3f, kRed}}, 0.9f, kRed},
      {"before the first", {{0.2f, kRed}, {0.8f, kBlue}}, 0.0f, kRed},
      {"after the last", {{0.2f, kRed}, {0.8f, kBlue}}, 1.0f, kBlue},
      {"on a stop", {{0, kRed}, {0.5f, kBlue}, {1, kRed}}, 0.5f, kBlue},
      {"translucent end", {{0, kRed}, {1, half_blue}}, 0.5f, Color{96, 0, 96, 192}},
      {"transparent end", {{0, kRed}, {1, Color{}}}, 0.5f, Color{64, 0, 0, 128}},
      {"creation order", {{1, kRed}, {0, kBlue}}, 0.25f, gradient::sample({{0, kBlue}, {1, kRed}}, 0.25f)},
      {"hard edge below", {{0, kRed}, {0.5f, kRed}, {0.5f, kBlue}, {1, kBlue}}, 0.4999f, kRed},
      {"hard edge above", {{0, kRed}, {0.5f, kRed}, {0.5f, kBlue}, {1, kBlue}}, 0.5001f, kBlue},
      {"hard edge at", {{0, kRed}, {0.5f, kRed}, {0.5f, kBlue}, {1, kBlue}}, 0.5f, kRed},
  };
  for (const Case& c : cases) EXPECT_EQ(gradient::sample(c.stops, c.t), c.want) << c.what;
}

TEST(GradientValue, SortingUsesTheTotalOrderAndIsStable) {
  float nan = std::numeric_limits<float>::quiet_NaN();
  // A plain less-than cannot place NaN and treats the two zeros as equal. The total order gives
  // negative NaN, -0, 0, the two stops at 0.5 in their given order, then positive NaN.
  std::vector<ColorStop> s{{0.5f, kRed}, {-nan, kBlue}, {0.5f, kBlue}, {-0.0f, kRed}, {nan, kBlue}, {0.0f, kBlue}};
  auto sorted = gradient::sorted_stops(s);
  // NaN never equals itself, so it is recognised by isnan and its sign bit.
  EXPECT_TRUE(std::isnan(sorted[0].position) && std::signbit(sorted[0].position));
  EXPECT_TRUE(std::signbit(sorted[1].position) && sorted[1].position == 0);
  EXPECT_FALSE(std::signbit(sorted[2].position));
  EXPECT_EQ(sorted[3], (ColorStop{0.5f, kRed}));
  EXPECT_EQ(sorted[4], (ColorStop{0.5f, kBlue}));
  EXPECT_TRUE(std::isnan(sorted[5].position));
  // Sampling with NaN positions still answers.
  (void)gradient::sample(s, 0.7f);
}

TEST(GradientValue, StripRebuildsOnlyWhenAStopChanges) {
  Host host;
  Gradient g = gradient::default_gradient();
  int calls = 0;
  // Counts how many texels are asked for: 256 for a build, none when the cached strip is reused.
  auto texel = [&](std::size_t) {
    ++calls;
    return kRed;
  };
  Id id = make_id("strip");
  gradient::strip_texture(host, id, gradient::stops_hash(g.stops), 256, texel);
  EXPECT_EQ(calls, 256);
  // The angle is not part of the stops' hash, so turning the gradient keeps the strip.
  g.angle = 10;
  gradient::strip_texture(host, id, gradient::stops_hash(g.stops), 256, texel);
  EXPECT_EQ(calls, 256);
  // The number is copied out before the rebuild so that the later texture can be compared with it.
  std::uint64_t gen = find_texture(host, id)->generation;
  g.stops[1].position = 0.9f;
  gradient::strip_texture(host, id, gradient::stops_hash(g.stops), 256, texel);
  EXPECT_EQ(calls, 512);
  EXPECT_EQ(find_texture(host, id)->generation, gen + 1);
  EXPECT_NE(gradient::stops_hash(g.stops), gradient::stops_hash(gradient::default_gradient().stops));
  g.stops[1].color.r ^= 1;
  EXPECT_NE(gradient::stops_hash(g.stops), gradient::stops_hash(gradient::default_gradient().stops));
}

// Drives the editor with its top left corner at the origin, so pointer positions are also editor
// positions. The strip is clicked at y 10 and the stop handles at y 35 to 38.
struct EditorRig {
  Script s;
  Gradient g;
  Response last;
  float width = 300;
  void frame() {
    last = s.frame([&](Ui& ui) {
      Ui area = ui.child({{0, 0}, {width, 600}});
      return gradient_editor_ui(g, area);
    });
  }
  // Moving, pressing and releasing each get a frame of their own, so last describes the release
  // frame afterwards.
  void click(Vec2 at) {
    s.in.pointer = at;
    frame();
    s.in.primary_down = true;
    frame();
    s.in.primary_down = false;
    frame();
  }
  // Press and hold for a frame, then let go; returns whether the held frame changed the value.
  bool press(Vec2 at) {
    s.in.pointer = at;
    frame();
    s.in.primary_down = true;
    frame();
    frame();
    // Read before the release frame overwrites last. It speaks for the second held frame alone.
    bool changed = last.changed;
    s.in.primary_down = false;
    frame();
    return changed;
  }
  // The track is inset by 7 at each side: at width 300, position 0 is x 7, 0.5 is 150 and 1 is
  // 293.
  float x_of(float p) const { return 7 + (width - 14) * p; }
};

TEST(GradientEditor, ShortValuesShowTheDefaultWithoutReportingAChange) {
  EditorRig e;
  // Fewer than two stops is no usable gradient, so the editor puts the default stops in the value,
  // yet a caller sees no user edit.
  e.g.stops = {{0.3f, kRed}};
  e.frame();
  EXPECT_EQ(e.g.stops, gradient::default_gradient().stops);
  EXPECT_EQ(e.g.angle, 135);
  EXPECT_FALSE(e.last.changed);
  EXPECT_EQ(e.last.rect.height(), 46);
  // Below the least width the editor still takes 160, overflowing the area it was given.
  e.width = 100;
  e.frame();
  EXPECT_EQ(e.last.rect.width(), 160);
}

TEST(GradientEditor, ClickingTheStripAddsTheColourShownThere) {
  EditorRig e;
  e.g = gradient::two_stops(kRed, kBlue, 90);
  e.frame();
  // x 3 lies left of the track's start at 7, so the position is held at 0. The new stop goes to
  // the end of the list.
  e.click({3, 10});
  ASSERT_EQ(e.g.stops.size(), 3u);
  EXPECT_EQ(e.g.stops[2], (ColorStop{0, kRed}));
  EXPECT_TRUE(e.s.host.find_access("Stop 3 at 0%") == nullptr || e.s.host.find_access("Stop 3 at 0%")->selected);
  // A stop added with the colour already shown there must not alter the gradient elsewhere, here
  // between the new stop and the blue end.
  Color before = gradient::sample(e.g.stops, 0.6f);
  e.click({e.x_of(0.3f), 10});
  ASSERT_EQ(e.g.stops.size(), 4u);
  EXPECT_NEAR(e.g.stops[3].position, 0.3f, 1e-5);
  EXPECT_EQ(gradient::sample(e.g.stops, 0.6f), before);
  e.frame();
  const AccessNode* n = e.s.host.find_access("Stop 4 at 30%");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->selected);
}

TEST(GradientEditor, DraggingKeepsListOrderAndPinsAtTheEnds) {
  EditorRig e;
  e.g = gradient::two_stops(kRed, kBlue, 90);
  e.frame();
  e.s.in.pointer = {e.x_of(0), 35};
  e.frame();
  e.s.in.primary_down = true;
  e.frame();
  e.frame();
  e.s.in.pointer = {e.x_of(0) + 10, 35};
  e.frame();
  // Far past the right end, so the position is held at 1.
  e.s.in.pointer = {e.width + 500, 35};
  e.frame();
  EXPECT_TRUE(e.last.changed);
  e.s.in.primary_down = false;
  e.frame();
  EXPECT_FALSE(e.last.changed);
  EXPECT_EQ(e.g.stops[0].position, 1);  // passed its neighbour, still first in the list
  EXPECT_EQ(e.g.stops[0].color, kRed);
  // Labels number stops by their place in the list, not by position.
  EXPECT_NE(e.s.host.find_access("Stop 1 at 100%"), nullptr);
}

TEST(GradientEditor, DeleteRemovesTheSelectedStopOnlyOverTheBand) {
  EditorRig e;
  e.g = gradient::two_stops(kRed, kBlue, 90);
  e.frame();
  e.s.in.pointer = {100, 40};
  e.s.press(Key::Delete);
  e.frame();
  EXPECT_EQ(e.g.stops.size(), 2u);  // two stops stay
  e.g.stops.push_back({0.5f, kRed});
  e.click({e.x_of(1), 38});  // select the last-but-one (the blue end)
  e.s.in.pointer = {100, 300};  // over the rows below
  e.s.press(Key::Backspace);
  e.frame();
  EXPECT_EQ(e.g.stops.size(), 3u);
  e.s.in.pointer = {100, 48};  // within 4 points of the band
  e.s.press(Key::Backspace);
  e.frame();
  // The blue stop at index 1 is gone, so the red one at 0.5 has moved into its place.
  ASSERT_EQ(e.g.stops.size(), 2u);
  EXPECT_EQ(e.g.stops[1].color, kRed);
  EXPECT_TRUE(e.last.changed);
}

TEST(GradientEditor, AngleRowDialNormalisationReverseAndRotate) {
  struct Case {
    Vec2 d;
    bool snap;
    float want;
  };
  // Zero points up and angles grow clockwise; y grows downwards, so {0, 10} is 180.
  const Case cases[] = {{{10, 0}, false, 90}, {{0, 10}, false, 180}, {{-10, 0}, false, 270}, {{0, -10}, false, 0}};
  for (Case c : cases) EXPECT_NEAR(gradient::dial_angle(c.d, c.snap), c.want, 1e-4);
  auto at = [](float deg) {
    float r = deg * 0.017453292f;
    return Vec2{std::sin(r) * 10, -std::cos(r) * 10};
  };
  // Snapping goes to the nearest multiple of 15: 52 is nearer 45, 53 nearer 60, and 353 rounds to
  // 360, which wraps to 0.
  EXPECT_EQ(gradient::dial_angle(at(52), true), 45);
  EXPECT_EQ(gradient::dial_angle(at(53), true), 60);
  EXPECT_EQ(gradient::dial_angle(at(353), true), 0);

  EditorRig e;
  // Drawing alone brings the angle into range: -45 becomes 315.
  e.g = Gradient{{{0, kRed}, {0.25f, kBlue}, {1, kRed}}, -45};
  e.frame();
  EXPECT_EQ(e.g.angle, 315);
  const AccessNode* dial = e.s.host.find_access("Angle dial");
  ASSERT_NE(dial, nullptr);
  Vec2 c = dial->rect.center();
  EXPECT_FALSE(e.press({c.x + 1, c.y}));  // within 2 points of the centre
  EXPECT_EQ(e.g.angle, 315);
  EXPECT_TRUE(e.press({c.x + 10, c.y}));
  EXPECT_EQ(e.g.angle, 90);
  EXPECT_TRUE(e.press({c.x, c.y + 10}));
  EXPECT_EQ(e.g.angle, 180);
  e.s.in.shift_held = true;  // snaps to 15° steps
  EXPECT_TRUE(e.press({c.x + 10 * std::sin(52 * 0.017453292f), c.y - 10 * std::cos(52 * 0.017453292f)}));
  EXPECT_EQ(e.g.angle, 45);
  e.s.in.shift_held = false;

  const AccessNode* rev = e.s.host.find_access("Reverse stops");
  ASSERT_NE(rev, nullptr);
  // Each position p becomes 1 - p while list order and colours stay, so 0.25 turns into 0.75.
  e.click(rev->rect.center());
  EXPECT_EQ(e.g.stops[0].position, 1);
  EXPECT_EQ(e.g.stops[1].position, 0.75f);
  EXPECT_EQ(e.g.stops[2].position, 0);
  EXPECT_EQ(e.g.stops[1].color, kBlue);

  // 300 + 90 is 390, which wraps to 30.
  e.g.angle = 300;
  const AccessNode* rot = e.s.host.find_access("Rotate 90\xC2\xB0");
  ASSERT_NE(rot, nullptr);
  e.click(rot->rect.center());
  EXPECT_EQ(e.g.angle, 30);
}

TEST(GradientEditor, RemoveButtonNeedsMoreThanTwoStops) {
  EditorRig e;
  e.g = gradient::two_stops(kRed, kBlue, 90);
  e.frame();
  const AccessNode* rm = e.s.host.find_access("Remove stop");
  ASSERT_NE(rm, nullptr);
  EXPECT_TRUE(rm->disabled);
  e.click(rm->rect.center());
  EXPECT_EQ(e.g.stops.size(), 2u);

  e.g.stops.push_back({0.5f, kRed});
  e.click({e.x_of(0.5f), 38});  // the third stop, last in the list
  // Looked up again, since the button's state has changed with the frames drawn since.
  rm = e.s.host.find_access("Remove stop");
  ASSERT_NE(rm, nullptr);
  EXPECT_FALSE(rm->disabled);
  e.click(rm->rect.center());
  ASSERT_EQ(e.g.stops.size(), 2u);
  // Removing the last stop in the list moves the selection to the new last one; this frame brings
  // the labels up to date.
  e.frame();
  EXPECT_TRUE(e.s.host.find_access("Stop 2 at 100%")->selected);
}

}  // namespace
}  // namespace palvoro::ui_kit
