// Springs, span arithmetic, device screens, frame sizes, screen fit, click
// groups and caption cues.

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/caption_cues.h"
#include "compositor/src/scene/free_spot.h"
#include "compositor/src/scene/launch_inputs.h"
#include "compositor/src/scene/pointer_colors.h"
#include "compositor/src/scene/screen_fit.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/spans.h"
#include "compositor/src/scene/spring.h"

namespace palvoro {
namespace {

// Precision is the same in every test here, so a case varies by stiffness, damping, mass and
// clamping alone.
SpringConfig config(double k, double d, double m, bool clamp) {
  SpringConfig c;
  c.stiffness = k;
  c.damping = d;
  c.mass = m;
  c.clamp = clamp;
  c.precision = 0.001;
  return c;
}

// A step of 10.4 ms does not divide into whole milliseconds. It is rounded up to 11 equal substeps
// of about 0.945 ms, rather than 10 full ones and a short rest.
TEST(Spring, SubstepsAreAtMostOneMillisecond) {
  const SpringConfig c = config(300, 10, 1, false);
  Spring one = Spring::at_rest(0);
  one.step(c, 1, 0.0104, 0.001);
  // The same step taken by hand as 11 substeps of 0.0104 / 11.
  Spring by_hand = Spring::at_rest(0);
  by_hand.target = 1;
  const double h = 0.0104 / 11;
  for (int i = 0; i < 11; ++i) {
    // Velocity comes first and the position then uses the new velocity. Swapping these two lines
    // gives different numbers, and the comparison below allows only rounding error of a few last
    // digits.
    by_hand.velocity += h * (-(by_hand.position - 1) * 300 - 10 * by_hand.velocity);
    by_hand.position += h * by_hand.velocity;
  }
  EXPECT_DOUBLE_EQ(one.position, by_hand.position);
  EXPECT_DOUBLE_EQ(one.velocity, by_hand.velocity);
}

TEST(Spring, TargetChangeKeepsMotionButClearsLatch) {
  Spring s = Spring::at_rest(0);
  s.velocity = 5;
  s.overshot = true;
  s.blend = 0.7;
  // The target differs from the resting one, so a latch that stays set shows that a step of zero
  // time returns before the new target is looked at.
  s.step(config(100, 5, 1, true), 2, 0, 0.001);  // no time: nothing happens
  EXPECT_TRUE(s.overshot);
  s.step(config(0, 5, 1, true), 2, 0.01, 0.001);  // a new target, but no stiffness: jumps there
  EXPECT_EQ(s.position, 2);
  EXPECT_EQ(s.velocity, 0);
  EXPECT_FALSE(s.overshot);

  Spring m = Spring::at_rest(0);
  m.velocity = 3;
  m.overshot = true;
  // One substep with a force of 100 * 1 - 5 * 3 = 85 takes the velocity from 3 to about 3.04. The
  // new target drops the latch even though clamping is off.
  m.step(config(100, 5, 1, false), 1, 0.0005, 0.001);
  EXPECT_FALSE(m.overshot);
  EXPECT_GT(m.velocity, 0);
}

// Damping 4 against stiffness 200 is about 0.14 of critical, which lets a free spring peak near
// 1.64. The bound of 1.3 leaves room for the error of the stepping.
TEST(Spring, UnderdampedOvershootsUnlessClamped) {
  auto peak = [](bool clamp) {
    Spring s = Spring::at_rest(0);
    double top = 0;
    // 600 frames at 60 per second are 10 s, by which time the swing has decayed far below the
    // precision. The exact comparisons further down hold only if a spring at rest is set onto its
    // target instead of creeping towards it.
    for (int i = 0; i < 600; ++i) {
      s.step(config(200, 4, 1, clamp), 1, 1.0 / 60, 0.0005);
      top = std::max(top, s.position);
    }
    return std::pair{top, s};
  };
  auto [free_top, free_end] = peak(false);
  auto [clamped_top, clamped_end] = peak(true);
  EXPECT_GT(free_top, 1.3);
  EXPECT_LT(clamped_top, 1.05);
  // Both settle exactly on the target and then stay.
  EXPECT_EQ(free_end.position, 1);
  EXPECT_EQ(free_end.velocity, 0);
  EXPECT_EQ(clamped_end.position, 1);
}

TEST(Spring, BadNumbersNeverLeaveTheSpringNonFinite) {
  // 1e300 is finite, so a check for finite numbers lets it through. Cut into millisecond substeps
  // it would never finish, so this case also needs a bound on the time or on the number of
  // substeps.
  for (double dt : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300, -1.0}) {
    Spring s = Spring::at_rest(0.5);
    s.step(config(300, 10, 1, true), 1, dt, 0.001);
    EXPECT_TRUE(std::isfinite(s.position)) << dt;
  }
  Spring s = Spring::at_rest(0.5);
  // A target that is not a number must leave no trace in position or velocity. Arithmetic on it
  // would stay not a number, and the good step that follows could not bring the spring back.
  s.step(config(300, 10, 1, false), std::nan(""), 0.016, 0.001);
  s.step(config(300, 10, 1, false), 1, 0.016, 0.001);
  EXPECT_TRUE(std::isfinite(s.position));
}

TEST(Spans, Subtract) {
  // The cuts touch at 3, and no empty span may come out between them.
  const std::vector<Span> cuts{{2, 3}, {3, 5}};
  EXPECT_EQ(spans::subtract(0, 10, cuts), (std::vector<Span>{{0, 2}, {5, 10}}));
  // What is left is 5e-7 long, which counts as nothing. Without that tolerance, rounding would
  // leave slivers behind.
  const std::vector<Span> tiny{{0, 10 - 5e-7}};
  EXPECT_TRUE(spans::subtract(0, 10, tiny).empty());
  // Shrinking takes 0.3 off both ends. The second span is only 0.5 long and would end before it
  // starts, so it is dropped.
  EXPECT_EQ(spans::shrink(std::vector<Span>{{0, 1}, {2, 2.5}}, 0.3), (std::vector<Span>{{0.3, 0.7}}));
}

TEST(Spans, Silences) {
  const std::vector<float> quiet(100, 0.0f);
  // 100 levels of 0.05 s each make the 5 s span.
  EXPECT_EQ(audio::silent_spans(quiet, 0.05, 0.1, 0.3), (std::vector<Span>{{0, 5}}));
  EXPECT_TRUE(audio::silent_spans({}, 0.05, 0.1, 0.3).empty());

  // 10 ms levels: loud for 1 s, quiet for 2 s, loud for 1 s. A 100 ms
  // window averages ten values; the margin trims 0.5 s on each side.
  std::vector<float> levels(400, 1.0f);
  // One loud value in a window gives (1 + 9 * 0.001) / 10 = 0.1009, just over the threshold of
  // 0.1. Only windows that lie wholly in the quiet part count as silent, which puts the edges at 1
  // s and 3 s before the margin is taken off.
  for (int i = 100; i < 300; ++i) levels[i] = 0.001f;
  SilenceSettings s;
  s.window_ms = 100;
  s.threshold = 0.1;
  s.margin_ms = 500;
  auto out = audio::silence_spans(levels, 0.01, s, 500);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].start, 1.5, 1e-9);
  EXPECT_NEAR(out[0].end, 2.5, 1e-9);
}

// Speech is whatever lies between silences, so its edges come from the pauses that are long enough
// to count.
TEST(LaunchSignals, SpeechBetweenSilencesClicksAndKeys) {
  // 10 ms levels, described as (value, count) runs.
  auto levels = [](std::vector<std::pair<float, int>> runs) {
    std::vector<float> out;
    for (auto [v, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), v);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<float> levels;
    std::vector<TimeRange> speech;
  };
  // At 10 ms a level, 50 quiet levels are a 500 ms pause and split the talk, while 20 are 200 ms
  // and are bridged. Quiet at either end is trimmed: 40 levels move the start to 400 ms.
  const Case cases[] = {
      {"talk, pause, talk", levels({{1, 100}, {0, 50}, {1, 100}}), {{0, 1000}, {1500, 2500}}},
      {"a pause shorter than 0.3 s is speech", levels({{1, 100}, {0, 20}, {1, 100}}), {{0, 2200}}},
      {"leading and trailing quiet", levels({{0, 40}, {1, 60}, {0, 40}}), {{400, 1000}}},
      {"all quiet", levels({{0, 200}}), {}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = launch::speech_spans(c.levels);
    // The count is asserted before the loop because the loop indexes the expected list by the
    // position in the result.
    ASSERT_EQ(got.size(), c.speech.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].start, c.speech[i].start, 1e-6);
      EXPECT_NEAR(got[i].end, c.speech[i].end, 1e-6);
    }
  }

  LoadedRecording rec;
  // The third number of a click is its time in seconds, so 1.25 becomes 1250 ms. Key times are in
  // milliseconds already and pass through unchanged.
  rec.clicks = {{0.5, 0.5, 1.25}, {0.1, 0.9, 3}};
  std::vector<KeyPress> keys(1);
  keys[0].time_ms = 2000;
  const LaunchSignals plain = launch::recording_signals(rec, keys);
  EXPECT_EQ(plain.click_times_ms, (std::vector<double>{1250, 3000}));
  EXPECT_EQ(plain.key_times_ms, (std::vector<double>{2000}));
  // No levels given leaves the sound ranges unset, which differs from an empty list: sound was not
  // examined, rather than examined and found quiet.
  EXPECT_FALSE(plain.sound_ranges);
  const std::vector<float> loud(50, 1.0f);
  const LaunchSignals heard = launch::recording_signals(rec, keys, std::span<const float>(loud));
  ASSERT_TRUE(heard.sound_ranges);
  EXPECT_EQ(heard.sound_ranges->size(), 1u);

  // Where the pointer travels: a hand resting on the mouse (steps of a few
  // pixels) is not travel, a jump after a long rest is travel only just
  // before it lands, and the steps of one sweep make one range.
  rec.pointer.samples = {{1.0, 100, 100}, {1.5, 103, 102}, {4.0, 900, 500},
                         {4.1, 950, 520}, {4.2, 1000, 540}, {6.0, 1004, 540}};
  // The jump lands at 4000 ms and counts from 250 ms before that, not from the last sample at 1500
  // ms. The samples at 4100 and 4200 ms extend the same range, and the drift of 4 pixels by 6000
  // ms adds nothing.
  const LaunchSignals moved = launch::recording_signals(rec, keys);
  ASSERT_EQ(moved.pointer_travel_ms.size(), 1u);
  EXPECT_NEAR(moved.pointer_travel_ms[0].start, 3750, 1e-9);
  EXPECT_NEAR(moved.pointer_travel_ms[0].end, 4200, 1e-9);
}

// The plan of a scene's inputs is the project's planner over the recording's
// clicks and keys and the transcript's words and language.
TEST(LaunchPlanOfInputs, TakesTheRecordingsSignalsAndTheTranscript) {
  LoadedRecording rec;
  rec.duration_s = 30;
  rec.clicks = {{0.5, 0.5, 4}, {0.2, 0.3, 12}, {0.8, 0.6, 21}};
  Project p;
  Slice whole;
  whole.source_end_ms = 30000;
  p.slices.push_back(whole);
  Transcript tr;
  tr.language = "en";
  const char* said[] = {"Open", "the", "settings", "um", "and", "turn", "on", "sync"};
  // Words last 400 ms and start 1500 ms apart, so the last one ends at 11900 ms, well inside the
  // 30 s slice.
  double at = 1000;
  for (const char* w : said) {
    Word word;
    word.text = w;
    word.start_ms = at;
    word.end_ms = at + 400;
    tr.words.push_back(word);
    at += 1500;
  }
  ConstructionInputs in;
  in.recording = &rec;
  in.project = &p;
  in.keys.resize(1);
  in.keys[0].time_ms = 15000;
  in.transcript = tr;
  const LaunchSignals signals = launch::recording_signals(rec, in.keys);
  // The expected plan comes from the planner itself. This checks which inputs are handed over, not
  // what a good plan looks like, so a change to the planner's rules leaves the test valid.
  EXPECT_EQ(launch::plan(in), launch::plan(p, tr.words, "en", signals));
  // Without a transcript the language has to be empty as well as the words.
  in.transcript.reset();
  EXPECT_EQ(launch::plan(in), launch::plan(p, {}, "", signals));
  // A null recording plans like an empty one: its clicks are gone, but the key press still counts.
  in.recording = nullptr;
  EXPECT_EQ(launch::plan(in), launch::plan(p, {}, "", launch::recording_signals(LoadedRecording{}, in.keys)));
  // With no project there is nothing to plan, and the keys still present do not matter.
  in.project = nullptr;
  EXPECT_EQ(launch::plan(in), LaunchPlan{});
}

TEST(Device, ClassifyScreen) {
  // Each side may be off by up to 4 pixels, inclusive: 2560 against 2556 is still a phone, 2561 is
  // not. The sides match in either order. A common desktop size can therefore come out as a phone,
  // so the class says what a picture's size fits, not what it was recorded on.
  struct Case {
    const char* name;
    double w, h;
    DeviceClass want;
  } cases[] = {
      {"phone exact", 1179, 2556, DeviceClass::Phone},   {"phone 4 px off", 1179, 2560, DeviceClass::Phone},
      {"phone 5 px off", 1179, 2561, DeviceClass::None}, {"phone landscape", 2556, 1179, DeviceClass::Phone},
      {"tablet", 2048, 2732, DeviceClass::Tablet},       {"desktop", 2560, 1440, DeviceClass::None},
      {"1080p is a phone screen size", 1920, 1080, DeviceClass::Phone},
      {"nan", std::nan(""), 10, DeviceClass::None},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(device::classify_screen(c.w, c.h), c.want); });
}

TEST(Output, FrameSize) {
  // The size asked for is the shorter side, so 1080 at 9:16 gives 1080 x 1920. Both sides come out
  // even: 333 at 4:3 gives a width of 444 from the unrounded 333, and only then does the height
  // drop to 332. A size that is not a number falls to a tiny frame that still has no zero side.
  struct Case {
    const char* name;
    AspectRatio aspect;
    double w, h, padding, size;
    std::uint32_t want_w, want_h;
  } cases[] = {
      {"16:9", AspectRatio::R16x9, 1920, 1080, 0.07, 1080, 1920, 1080},
      {"9:16", AspectRatio::R9x16, 1920, 1080, 0.07, 1080, 1080, 1920},
      {"16:9 capped", AspectRatio::R16x9, 1920, 1080, 0.07, 4000, 3840, 2160},
      {"1:1", AspectRatio::R1x1, 1920, 1080, 0.07, 720, 720, 720},
      {"auto no padding follows source", AspectRatio::Auto, 1000, 500, 0, 500, 1000, 500},
      {"auto tall", AspectRatio::Auto, 500, 1000, 0, 500, 500, 1000},
      {"odd made even", AspectRatio::R4x3, 1, 1, 0, 333, 444, 332},
      {"absurd size", AspectRatio::R16x9, 1, 1, 0, std::nan(""), 4, 2},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto [w, h] = output::frame_size(c.aspect, c.w, c.h, c.padding, c.size);
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
  });
}

TEST(ScreenFit, DeviceFrames) {
  Style style;
  // With no padding the area is the whole frame, so the numbers below need no margin.
  style.padding = 0;
  Vec2 center, size;
  screen_fit::canvas_area(style, center, size);
  EXPECT_EQ(size, (Vec2{1920, 1080}));

  // A laptop frame lifts the screen above the area's centre by
  // (bottom - top) / 2 of the shorter side, scaled.
  style.device.frame = DeviceFrame::Laptop;
  View view{Rect01{}, {1600, 1000}};
  ScreenFit fit = screen_fit::device(style, view, center, size, {});
  // Bezels are fractions of the picture's shorter side, here 1000, and the laptop's side bezels
  // grow with the aspect. The body is 1884 x 1125, so height decides the scale: 1080 / 1125 =
  // 0.96. The screen becomes 1536 wide and its centre moves up by 31.2 to 508.8.
  const double a = 1.6;
  const double body_w = 1600 + 2 * (0.07 * a + 0.03) * 1000;
  const double body_h = 1000 + (0.03 + 0.095) * 1000;
  const double z = std::min(1920 / body_w, 1080 / body_h);
  EXPECT_NEAR(fit.screen_size.x, 1600 * z, 1e-9);
  EXPECT_NEAR(fit.screen_center.y, 540 - (0.095 - 0.03) / 2 * 1000 * z, 1e-9);

  // A quarter turn swaps the picture's sides and uses the phone's landscape bezels.
  style.device.frame = DeviceFrame::Phone;
  View phone{Rect01{}, {1179, 2556}};
  // The last argument asks for one quarter turn. The body is then about 2669 x 1320, so width
  // decides the scale this time, about 0.719, and the screen is about 1839 wide.
  ScreenFit turned = screen_fit::device(style, phone, center, size, {0, 1});
  EXPECT_GT(turned.screen_size.x, turned.screen_size.y);
  const double body_w2 = 2556 + 2 * 0.048 * 1179;
  const double body_h2 = 1179 + 2 * 0.06 * 1179;
  EXPECT_NEAR(turned.screen_size.x, 2556 * std::min(1920 / body_w2, 1080 / body_h2), 1e-9);

  // Auto picks the phone frame for a phone-sized picture only.
  style.device.frame = DeviceFrame::Auto;
  // Bare, this tall picture would fill the full height of 1080, so a smaller height shows that
  // bezels were added. The 16:9 picture below fills the full width, which it could not do inside a
  // frame.
  EXPECT_LT(screen_fit::device(style, phone, center, size, {}).screen_size.y, 1080 - 1);
  EXPECT_NEAR(screen_fit::device(style, View{Rect01{}, {2560, 1440}}, center, size, {}).screen_size.x, 1920, 1e-9);
}

TEST(AutoZoom, ClickGroups) {
  // A click at t asks for t - 0.3 to t + 2.5 seconds. Clicks at 10 and 11 overlap and become 9.7
  // to 13.5, while 10 and 16.3 leave a gap of 3.5 s, more than the merge gap of 2.5. That case
  // lists its clicks out of order, so the grouping may not rely on sorted input. Both ends are
  // held within 0 and the range end.
  ZoomSettings s;
  s.lead_in_ms = 300;
  s.hold_ms = 2500;
  s.merge_gap_ms = 2500;
  struct Case {
    const char* name;
    std::vector<double> clicks;
    double end;
    std::vector<Span> want;
  } cases[] = {
      {"merged", {10, 11}, 100, {{9.7, 13.5}}},
      {"apart", {16.3, 10}, 100, {{9.7, 12.5}, {16.0, 18.8}}},
      {"clipped at range end", {10}, 11, {{9.7, 11}}},
      {"never before 0", {0.1}, 100, {{0, 2.6}}},
  };
  test::for_each_case(cases, [&](const Case& c) {
    std::vector<NormalizedClick> clicks;
    for (double t : c.clicks) clicks.push_back({0.5, 0.5, t});
    auto groups = zoom::click_groups(clicks, s, c.end);
    ASSERT_EQ(groups.size(), c.want.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_NEAR(groups[i].start, c.want[i].start, 1e-9);
      EXPECT_NEAR(groups[i].end, c.want[i].end, 1e-9);
      EXPECT_EQ(groups[i].level, 2);
    }
  });
}

TEST(CaptionCues, Splits) {
  // Each word lasts 200 ms, so the pause before the next one is the difference of the starts less
  // 200.
  auto words = [](std::vector<std::pair<std::string, double>> list) {
    std::vector<Word> out;
    for (auto& [text, start] : list) {
      Word w;
      w.text = text;
      w.start_ms = start;
      w.end_ms = start + 200;
      out.push_back(w);
    }
    return out;
  };
  // Reduces cues to their words, so that one comparison checks both the splits and the text.
  auto texts = [](const std::vector<CaptionCue>& cues) {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : cues) {
      out.emplace_back();
      for (const auto& w : c.words) out.back().push_back(w.text);
    }
    return out;
  };
  using Cues = std::vector<std::vector<std::string>>;
  // One long slice from 0 cuts nothing and keeps output times equal to source times.
  const std::vector<Slice> slices{Slice::source(0, 100000)};

  // Only 100 ms pass between the first sentence and the next word, so it is the full stop that
  // splits here, not a pause. The spaces around the last word are trimmed.
  EXPECT_EQ(texts(captions::cues_from_transcript(
                words({{"Hello", 0}, {"there.", 800}, {"How", 1100}, {"are", 1400}, {" you ", 1700}}), slices, false,
                0)),
            (Cues{{"Hello", "there."}, {"How", "are", "you"}}));
  // A pause of 0.7 s after the word's end keeps the cue; 0.8 s splits it.
  EXPECT_EQ(texts(captions::cues_from_transcript(words({{"a", 0}, {"b", 900}}), slices, false, 0)).size(), 1u);
  EXPECT_EQ(texts(captions::cues_from_transcript(words({{"a", 0}, {"b", 1000}}), slices, false, 0)).size(), 2u);

  // The full stop of an abbreviation or inside a number ends no cue.
  EXPECT_EQ(texts(captions::cues_from_transcript(
                words({{"Dr.", 0}, {"Smith", 250}, {"arrived", 500}, {"at", 750}, {"3.", 1000}, {"5", 1250},
                       {"p.m.", 1500}, {"Then", 1750}}),
                slices, false, 0)),
            (Cues{{"Dr.", "Smith", "arrived", "at", "3.", "5", "p.m.", "Then"}}));
  // A full cue takes the last word of its sentence rather than leave it alone.
  std::vector<std::pair<std::string, double>> long_sentence;
  // Starts 250 ms apart leave pauses of 50 ms, so no pause can split these words. Ten of them fill
  // a cue, and the eleventh is let in because it ends the sentence.
  for (int i = 0; i < 10; ++i) long_sentence.emplace_back("abcde", i * 250.0);
  long_sentence.emplace_back("end.", 2500);
  long_sentence.emplace_back("Next", 2750);
  long_sentence.emplace_back("one", 3000);
  EXPECT_EQ(captions::cues_from_transcript(words(long_sentence), slices, false, 0).front().words.size(), 11u);

  std::vector<std::pair<std::string, double>> ten;
  // The list holds twelve words until it is cut to ten below. With no sentence end in sight the
  // full cue takes no extra word, so twelve split into ten and two.
  for (int i = 0; i < 12; ++i) ten.emplace_back("abcde", i * 250.0);
  auto twelve = captions::cues_from_transcript(words(ten), slices, false, 0);
  ASSERT_EQ(twelve.size(), 2u);
  EXPECT_EQ(twelve[0].words.size(), 10u);
  ten.resize(10);
  EXPECT_EQ(captions::cues_from_transcript(words(ten), slices, false, 0).size(), 1u);
  // Three words a cue; the last word, too short to read alone, joins the
  // cue before it.
  auto three = captions::cues_from_transcript(words(ten), slices, false, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].words.size(), 3u);
  EXPECT_EQ(three[2].words.size(), 4u);

  auto with_sound = words({{"one", 0}, {"[laughs]", 300}, {"two", 600}});
  // The helper leaves the kind at its default, so the label has to be marked by hand; its brackets
  // are not relied on here.
  with_sound[1].kind = WordKind::SoundLabel;
  // With labels off, the sound is skipped and its neighbours share a cue. With labels on, it
  // stands alone and splits them.
  EXPECT_EQ(texts(captions::cues_from_transcript(with_sound, slices, false, 0)), (Cues{{"one", "two"}}));
  auto labelled = captions::cues_from_transcript(with_sound, slices, true, 0);
  EXPECT_EQ(texts(labelled), (Cues{{"one"}, {"[laughs]"}, {"two"}}));
  EXPECT_TRUE(labelled[1].sound_label);

  // A word cut away by the timeline is not in any cue; anchors are output times.
  const std::vector<Slice> cut{Slice::source(0, 250), Slice::source(800, 5000)};
  auto kept = captions::cues_from_transcript(words({{"a", 0}, {"b", 300}, {"c", 900}}), cut, false, 0);
  EXPECT_EQ(texts(kept), (Cues{{"a", "c"}}));
  ASSERT_TRUE(kept[0].anchor_ms);
  EXPECT_EQ(*kept[0].anchor_ms, 0);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST(FreeSpot, PicksTheLeastCoveredCandidate) {
  // The box is a third of the frame's shorter side wide and a fifteenth high: 1080 gives 360 x 72.
  // Turning the frame upright leaves it unchanged.
  EXPECT_EQ(callouts::note_box_size(1920, 1080), (Vec2{360, 72}));
  EXPECT_EQ(callouts::note_box_size(3840, 2160), (Vec2{720, 144}));
  EXPECT_EQ(callouts::note_box_size(1080, 1920), (Vec2{360, 72}));
  // Obstacles are a centre and a size in pixels, while the answer is a fraction of the frame:
  // (0.5, 0.8) is the pixel (960, 864). Bottom centre is tried first, and a later candidate has to
  // be strictly less covered to win, which is why a fully covered frame keeps the first choice.
  struct Case {
    const char* name;
    std::vector<Box> obstacles;
    Vec2 want;
  } cases[] = {
      {"nothing on screen", {}, {0.5, 0.8}},
      {"bottom centre covered", {{{960, 864}, {400, 100}}}, {0.5, 0.17}},
      {"bottom and top centre covered", {{{960, 864}, {400, 100}}, {{960, 184}, {400, 100}}}, {0.26, 0.8}},
      {"everything equally covered keeps the first", {{{960, 540}, {1920, 1080}}}, {0.5, 0.8}},
      {"pointer over the bottom centre", {callouts::pointer_box(1920, 1080, {960, 864})}, {0.5, 0.17}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(callouts::free_spot(1920, 1080, c.obstacles), c.want); });
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST(PointerColors, ThemeRowsAndOwnColours) {
  // Colours are compared as 8-bit hex text, so a failure prints a readable colour and float
  // rounding does not matter.
  auto hex = [](const Color& c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
  };
  struct Case {
    const char* name;
    CursorTheme theme;
    const char* fill;
    const char* rim;
    const char* accent;
    const char* click;
  } cases[] = {
      {"classic", CursorTheme::Classic, "#000000", "#ffffff", "#664fed", "#f6f6f6"},
      {"light", CursorTheme::Light, "#ffffff", "#14141a", "#664fed", "#f6f6f6"},
      {"soft", CursorTheme::Soft, "#664fed", "#ffffff", "#9485ff", "#f6f6f6"},
      {"dot", CursorTheme::Dot, "#1e1e1e", "#f7f5f2", "#ff8a5c", "#ff8a5c"},
      {"glass", CursorTheme::Glass, "#ffffff", "#ffffff", "#ffffff", "#ffffff"},
      {"loupe", CursorTheme::Loupe, "#1e1e1e", "#f7f5f2", "#ff8a5c", "#ff8a5c"},
      {"laser", CursorTheme::Laser, "#ff8a5c", "#f7f5f2", "#ff8a5c", "#ff8a5c"},
      {"play", CursorTheme::Play, "#ff8a5c", "#1e1e1e", "#ffa17d", "#ff8a5c"},
      {"sketch", CursorTheme::Sketch, "#ffe0d0", "#1e1e1e", "#ff8a5c", "#ff8a5c"},
      {"pixel", CursorTheme::Pixel, "#1e1e1e", "#f7f5f2", "#ff8a5c", "#ff8a5c"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    CursorSettings s;
    s.theme = c.theme;
    const CursorColors got = cursor::theme_colors(s);
    EXPECT_EQ(hex(got.fill), c.fill);
    EXPECT_EQ(hex(got.rim), c.rim);
    EXPECT_EQ(hex(got.accent), c.accent);
    EXPECT_EQ(hex(got.click), c.click);
    EXPECT_EQ(got.fill.a, 1);
  });
  // Colours of one's own replace all four of the theme's at once; none of them is mixed with the
  // theme.
  CursorSettings own;
  own.colors = CursorColors{Color::rgba(0.1f, 0.2f, 0.3f), Color::rgba(1, 1, 1), Color::rgba(0, 0, 0),
                            Color::rgba(0, 0, 0)};
  EXPECT_EQ(cursor::theme_colors(own), *own.colors);

  CursorAnimation a;
  // Intensity is capped at 1, and calm overrides it whatever its value.
  a.intensity = 3;
  EXPECT_EQ(cursor::effective_intensity(a), 1);
  a.calm = true;
  EXPECT_EQ(cursor::effective_intensity(a), 0);
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST(DeviceMetrics, FirstModelOfEachKindTurnsWithThePicture) {
  using M = device::DeviceMetrics;
  // At 16:9 this is about 0.154, against 0.03 for the top bezel.
  const double laptop_side = 0.07 * (1920.0 / 1080.0) + 0.03;
  struct Case {
    const char* name;
    std::uint8_t kind;
    double w, h;
    M want;
  } cases[] = {
      {"phone upright", device::kPhone, 1179, 2556, {0.135, 0.183, 0.048, 0.06, 0.048, 0.06, 0.048}},
      {"phone on its side", device::kPhone, 2556, 1179, {0.135, 0.183, 0.048, 0.048, 0.06, 0.048, 0.06}},
      {"square counts as upright", device::kPhone, 800, 800, {0.135, 0.183, 0.048, 0.06, 0.048, 0.06, 0.048}},
      {"slim tablet either way", device::kTablet, 2732, 2048, {0.035, 0.09, 0.055, 0.055, 0.055, 0.055, 0.055}},
      {"laptop sides grow with the width", device::kLaptop, 1920, 1080,
       {0.012, 0.04, 0.03, laptop_side, 0.03, laptop_side, 0.095}},
      {"display", device::kDisplay, 1920, 1080, {0.006, 0.022, 0.026, 0.026, 0.026, 0.026, 0.226}},
      {"no device", device::kNoDevice, 1920, 1080, M{}},
  };
  test::for_each_case(cases, [](const Case& c) {
    // Width has to exceed height to count as turned, so a square stays upright. Turning a phone
    // swaps its 0.06 and 0.048 bezels between the sides and the top and bottom.
    const M m = device::metrics(c.kind, 0, c.w > c.h, c.w / std::max(c.h, 1.0));
    const double got[] = {m.screen_radius, m.body_radius, m.bezel, m.left, m.top, m.right, m.bottom};
    const double want[] = {c.want.screen_radius, c.want.body_radius, c.want.bezel, c.want.left,
                           c.want.top,           c.want.right,       c.want.bottom};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << i;
  });
  // An aspect that is not a number counts as square.
  EXPECT_EQ(device::metrics(device::kLaptop, 0, true, std::nan("")), device::metrics(device::kLaptop, 0, true, 1));
  // Later models and a model past the end of the list.
  EXPECT_EQ(device::metrics(device::kPhone, 3, true, 1).left, 0.27);
  // The phone list ends at index 3, and a higher index takes that last model instead of reading
  // past the end.
  EXPECT_EQ(device::metrics(device::kPhone, 9, false, 1), device::metrics(device::kPhone, 3, false, 1));
  EXPECT_EQ(device::metrics(device::kTablet, 2, true, 1).top, 0.085);
}

TEST(SceneTexts, FolderNameAndSizes) {
  EXPECT_EQ(launch::folder_name("Demo"), "Demo - Launch pack");
  for (auto [bytes, text] : {std::pair<std::uint64_t, const char*>{340'000, "\u2248 340 KB"},
                             {2'430'000, "\u2248 2.4 MB"},
                             {37'400'000, "\u2248 37 MB"},
                             {0, "\u2248 0 KB"}}) {
    // Units are decimal, with 1000 bytes to a KB. Small megabyte values keep one decimal and
    // larger ones none: 2.43 shows as 2.4, 37.4 as 37. Zero still shows a unit.
    EXPECT_EQ(size_text(bytes), text);
  }
}

TEST(SceneSizes, BitRate) {
  Scene sc;
  sc.style.width = 1920;
  sc.style.height = 1080;
  sc.style.fps = 60;
  // The rate is 0.04 bits a pixel: 1920 * 1080 * 60 * 0.04 = 4,976,640.
  EXPECT_EQ(sc.bit_rate(), 4'976'640u);
  sc.style.fps = 30;
  sc.style.width = 640;
  sc.style.height = 360;
  // 640 x 360 at 30 frames works out at 276,480, so the floor of 2,000,000 applies.
  EXPECT_EQ(sc.bit_rate(), 2'000'000u);
  sc.style.width = 3840;
  sc.style.height = 2160;
  // 3840 x 2160 at 30 frames would need 9,953,280 and is held at the ceiling of 6,000,000.
  EXPECT_EQ(sc.bit_rate(), 6'000'000u);
}

}  // namespace
}  // namespace palvoro
