/*
 * Checks how recorded clicks, callouts, slides and spoken words turn into the ordered steps of a
 * demo outline. The helpers build a small input, demo::build makes the outline from it, and the
 * tests compare step keys, captions, times and counts. Input clicks carry source times, whereas
 * steps carry output times, so the tests with several slices work out the shift between the two.
 * The last test covers demo::shorten on its own, with its limit on text length.
 */
#include "project/src/interactive_demo/build.h"
#include "project/tests/test_words.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

// By default all clicks share one spot, one button and a count of 1, so two of them differ only in
// time unless a test says otherwise.
DemoClick click(double ms, double x = 500, double y = 300, std::uint8_t button = 0, std::uint32_t count = 1) {
  DemoClick c;
  c.source_ms = ms;
  c.x = x;
  c.y = y;
  c.button = button;
  c.click_count = count;
  return c;
}

// One slice from 0 means that output times equal source times. Tests that need a cut or a slide
// replace in.slices afterwards. The picture is 1000 by 600, so positions given as fractions are
// easy to convert.
DemoInput input(std::vector<DemoClick> clicks, double len = 300000) {
  DemoInput in;
  in.clicks = std::move(clicks);
  in.slices = {Slice::source(0, len)};
  in.width = 1000;
  in.height = 600;
  return in;
}

std::vector<std::string> keys(const DemoOutline& o) {
  std::vector<std::string> out;
  for (const auto& s : o.steps) out.push_back(s.key);
  return out;
}

TEST(DemoBuild, ClicksGroupIntoSteps) {
  using K = std::vector<std::string>;
  // The expected count and double-click flag describe the first step only. In the 300 ms row the
  // double click follows from the timing, as both clicks carry a count of 1.
  struct Case {
    const char* name;
    std::vector<DemoClick> clicks;
    K keys;
    std::uint64_t clicks_in_first;
    bool double_click;
  } cases[] = {
      {"1000 ms apart join", {click(1000), click(2000)}, K{"1000"}, 2, false},
      {"1300 ms apart split", {click(1000), click(2300)}, K{"1000", "2300"}, 1, false},
      {"300 ms apart is a double click", {click(1000), click(1300)}, K{"1000"}, 2, true},
      {"another button splits", {click(1000), click(1500, 500, 300, 1)}, K{"1000", "1500"}, 1, false},
      {"far apart splits", {click(1000), click(1500, 900, 300)}, K{"1000", "1500"}, 1, false},
      {"keys round half to even", {click(12345.5)}, K{"12346"}, 1, false},
      {"button 2 and off-screen clicks are ignored", {click(1000, 500, 300, 2), click(2000, -5, 0)}, K{}, 0, false},
  };
  for (const auto& c : cases) {
    auto o = demo::build(input(c.clicks), DemoOptions{});
    EXPECT_EQ(keys(o), c.keys) << c.name;
    // The last row expects no steps at all, so steps[0] must not be touched there.
    if (!o.steps.empty()) {
      EXPECT_EQ(o.steps[0].clicks, c.clicks_in_first) << c.name;
      EXPECT_EQ(o.steps[0].double_click, c.double_click) << c.name;
    }
  }
}

TEST(DemoBuild, HintsAndPictureTimes) {
  // The gaps of 8 and 11 seconds keep the three clicks apart. The second is a double click through
  // its click count alone.
  auto o = demo::build(input({click(1000, 500, 300, 1), click(9000, 100, 100, 0, 2), click(20000)}), DemoOptions{});
  ASSERT_EQ(o.steps.size(), 3u);
  EXPECT_EQ(o.steps[0].caption, "Right-click here");
  EXPECT_EQ(o.steps[1].caption, "Double-click here");
  EXPECT_EQ(o.steps[2].caption, "Click here");
  EXPECT_FALSE(o.steps[0].has_caption);
  // The picture is taken 60 ms before the click, so that it shows the screen as it was until then:
  // 1000 - 60 = 940.
  EXPECT_EQ(o.steps[0].picture_ms, 940);
  // Never before the start of the clip that shows the click.
  DemoInput in = input({click(5030)});
  // The source from 3000 to 5000 is cut out, so the click at 5030 lands at 3000 + 30 = 3030. Going
  // back 60 ms would give 2970, inside the previous clip, hence the expected picture time of 3000.
  in.slices = {Slice::source(0, 3000), Slice::source(5000, 9000)};
  auto cut = demo::build(in, DemoOptions{});
  ASSERT_EQ(cut.steps.size(), 1u);
  EXPECT_EQ(cut.steps[0].output_ms, 3030);
  EXPECT_EQ(cut.steps[0].picture_ms, 3000);
}

TEST(DemoBuild, CapKeepsTheFirstAndTheBest) {
  std::vector<DemoClick> clicks;
  // The clicks come every 3 s from 5000, except that number 7 moves from 26000 to 34000. The input
  // is therefore out of time order, and 23000 is now followed by 29000.
  for (int i = 0; i < 20; ++i) clicks.push_back(click(5000.0 + 3000.0 * i + (i == 7 ? 8000 : 0), 100 + 30 * i));
  auto o = demo::build(input(clicks), DemoOptions{});
  EXPECT_EQ(o.steps.size(), 12u);
  // 12 kept and 8 left out add up to all 20 clicks, so none were joined, not even those at 34000
  // and 35000, whose x is 310 and 400.
  EXPECT_EQ(o.left_out, 8u);
  EXPECT_EQ(o.steps[0].key, "5000");
  EXPECT_TRUE(std::is_sorted(o.steps.begin(), o.steps.end(),
                             [](const DemoStep& a, const DemoStep& b) { return a.output_ms < b.output_ms; }));
  // The click after a long pause ranks high: moving the eighth click 8 s later
  // leaves a 6 s pause before the click at 29000.
  const std::vector<std::string> kept = keys(o);
  EXPECT_NE(std::find(kept.begin(), kept.end(), "29000"), kept.end());
  DemoOptions one;
  // A limit of 0 still yields one step, the first, and the other 19 count as left out.
  one.max_steps = 0;
  auto single = demo::build(input(clicks), one);
  EXPECT_EQ(keys(single), (std::vector<std::string>{"5000"}));
  EXPECT_EQ(single.left_out, 19u);
}

TEST(DemoBuild, CaptionsIntroAndOutroFromTheNarration) {
  DemoInput in = input({click(10000), click(20000)});
  in.words = {word("Welcome", 1000, 1400),   word("aboard.", 1500, 1900),  // intro
              word("um,", 10400, 10500),     word("so,", 10600, 10700),  word("open", 10700, 10900),
              word("settings", 11000, 11300),                                // 700 ms after the click
              word("Late", 20900, 21200),    word("words.", 21300, 21600)};  // 900 ms after: the outro
  auto o = demo::build(in, DemoOptions{});
  ASSERT_EQ(o.steps.size(), 2u);
  // The filler words "um," and "so," are dropped and the first remaining word gets a capital. The
  // second click has no words close enough and falls back to the hint.
  EXPECT_EQ(o.steps[0].caption, "Open settings");
  EXPECT_TRUE(o.steps[0].has_caption);
  EXPECT_EQ(o.steps[1].caption, "Click here");
  EXPECT_EQ(o.intro, "Welcome aboard.");
  EXPECT_EQ(o.outro, "Late words.");
}

TEST(DemoBuild, CalloutsReplaceClicksAndSlidesJoin) {
  DemoInput in = input({click(1000), click(4000, 500, 300, 1)});
  Callout c;
  c.id = 7;
  // 20 ms away from the click at 4000, yet the two must be matched: the step's right_click can
  // only come from that click's button.
  c.click_ms = 4020;
  c.point = {0.5, 0.25};
  c.text = "  Pick a plan ";
  // Copied once c is complete, so this callout and the next differ from it just in the id and the
  // one property that should rule them out.
  Callout off = c;
  off.id = 8;
  off.disabled = true;
  Callout no_click = c;
  no_click.id = 9;
  no_click.click_ms.reset();
  in.callouts = {c, off, no_click};
  SlideItem slide;
  slide.id = 3;
  slide.title = "Welcome";
  in.slides = {slide};
  // An empty stretch of source: the card's 3000 ms come from its SlideRef. In the output it fills
  // 2000 to 5000, and the step is expected at its end, with the picture 100 ms earlier.
  Slice card = Slice::source(2000, 2000);
  card.slide = SlideRef{3, 3000, false};
  in.slices = {Slice::source(0, 2000), card, Slice::source(2000, 10000)};
  auto o = demo::build(in, DemoOptions{});
  EXPECT_EQ(keys(o), (std::vector<std::string>{"slide-3", "callout-7"}));
  EXPECT_EQ(o.steps[0].caption, "Welcome");
  EXPECT_EQ(o.steps[0].output_ms, 5000);
  EXPECT_EQ(o.steps[0].picture_ms, 4900);
  EXPECT_EQ(o.steps[1].caption, "Pick a plan");
  EXPECT_TRUE(o.steps[1].right_click);
  EXPECT_EQ(o.steps[1].x, 500);
  // The callout's point is a fraction of the picture: 0.5 of 1000 is 500 and 0.25 of 600 is 150,
  // not the click's own y of 300.
  EXPECT_EQ(o.steps[1].y, 150);
  // The click at 1000 gives way to the callouts and is not counted as left out.
  EXPECT_EQ(o.left_out, 0u);
}

TEST(DemoBuild, Shorten) {
  struct Case {
    std::string text;
    std::uint64_t limit;
    std::string out;
  } cases[] = {
      {"so, okay the plan", 90, "The plan"},
      {"so", 90, "So"},
      {"\u00e9t\u00e9 here", 90, "\u00c9t\u00e9 here"},
      {"one two three four five six seven eight nine ten eleven", 20, "One two three four\u2026"},
      {"abc, def", 3, "Abc, def"},  // the limit is at least 8
  };
  // Leading fillers go unless nothing else would remain, as with "so". With a limit of 20, "One
  // two three four" and the ellipsis take 19 characters, and " five" would no longer fit.
  for (const auto& c : cases) EXPECT_EQ(demo::shorten(c.text, c.limit), c.out) << c.text;
  // A 95-character word: cut to 89 characters and the ellipsis.
  std::string long_word(95, 'a');
  std::string cut = demo::shorten(long_word, 90);
  // size() counts bytes, and the ellipsis takes three in UTF-8. The result is 92 bytes but 90
  // characters, so the limit is one of characters.
  EXPECT_EQ(cut.size(), 89u + 3u);
  EXPECT_EQ(cut.substr(0, 2), "Aa");
  EXPECT_EQ(cut.substr(89), "\u2026");
}

}  // namespace
}  // namespace palvoro
