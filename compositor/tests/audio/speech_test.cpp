/*
 * Follows speech detection stage by stage: measure_samples turns 16 kHz samples into timed windows
 * with a confidence, merge_windows joins those into padded intervals in source seconds,
 * output_spans carries the intervals through the slices to 48 kHz output frames, and pause_gains
 * gives a gain for each frame. The windows also go through JSON and back. Most tests feed one
 * stage with hand-made input, so a failure points at that stage; the burst test chains the first
 * two.
 */
#include "compositor/src/audio/speech.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/tests/audio/signals.h"
#include "project/src/timeline.h"

namespace palvoro::speech {
namespace {

TEST(MergeWindows, GapsPaddingAndConfidence) {
  struct Case {
    const char* name;
    std::vector<Window> windows;
    double total;
    std::vector<Interval> expected;
  };
  // The gap is measured before padding. Windows ending at 2 and starting at 5 are 3.0 s apart and
  // stay separate, although with 0.3 s of padding on each side only 2.4 s remain between 2.3 and
  // 4.7. The unsorted row also shows that a confidence of exactly 0.25 counts as speech.
  const Case cases[] = {
      {"gap of 2.9 s merges", {{1, 2, 0.5, 0}, {4.9, 5.9, 0.5, 0}}, 10, {{0.7, 6.2}}},
      {"gap of 3.0 s stays apart", {{1, 2, 0.5, 0}, {5, 6, 0.5, 0}}, 10, {{0.7, 2.3}, {4.7, 6.3}}},
      {"padding stops at 0 and the end", {{0.1, 9.9, 0.3, 0}}, 10, {{0, 10}}},
      {"confidence 0.24 never starts speech", {{1, 2, 0.24, 0}}, 10, {}},
      {"unsorted windows", {{5, 6, 0.5, 0}, {1, 2, 0.25, 0}}, 10, {{0.7, 2.3}, {4.7, 6.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = merge_windows(c.windows, c.total);
    // This has to stop the test, because the loop below indexes the expected list by the size of
    // the result.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // Values such as 4.9 and 0.3 have no exact binary form, so the sums are compared with a
      // tolerance.
      EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9);
    }
  }
}

TEST(OutputSpans, SlicesSpeedsAndJoins) {
  using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  Slice slow = Slice::source(0, 2000);
  slow.time_scale = 2;
  struct Case {
    const char* name;
    std::vector<Interval> intervals;
    std::vector<Slice> slices;
    Spans expected;
  };
  // Slices are in source milliseconds and lie end to end on the output. In the first row source
  // 3.0 to 3.5 s falls at output 0 to 0.5 s, frames 0 to 24000, and source 1.5 to 2.0 s falls at
  // 3.5 to 4.0 s, frames 168000 to 192000. With the slices in source order the pieces become 72000
  // to 96000 and 96000 to 120000, which touch and join. A start at 1.01 s is frame 48480, just 480
  // after the previous end.
  const Case cases[] = {
      {"interval across a cut: one span per slice, each at its slice",
       {{1.5, 3.5}},
       {Slice::source(3000, 5000), Slice::source(0, 2000)},
       {{0, 24000}, {168000, 192000}}},
      {"pieces that touch on the output join",
       {{1.5, 3.5}},
       {Slice::source(0, 2000), Slice::source(3000, 5000)},
       {{72000, 120000}}},
      {"time scale 2 doubles the span", {{0.5, 1.0}}, {slow}, {{48000, 96000}}},
      {"480 frames apart join", {{0.0, 1.0}, {1.01, 2.0}}, {Slice::source(0, 5000)}, {{0, 96000}}},
      {"481 frames apart stay", {{0.0, 1.0}, {1.0 + 481.0 / 48000, 2.0}}, {Slice::source(0, 5000)},
       {{0, 48000}, {48481, 96000}}},
      {"outside every slice", {{6, 7}}, {Slice::source(0, 5000)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output_spans(c.intervals, c.slices).spans, c.expected);
  }
}

TEST(PauseGains, RampsAroundSpans) {
  SpeechSpans s;
  s.spans = {{1000, 2000}, {2600, 3000}};
  struct Case {
    std::uint64_t frame;
    float gain;
  };
  // A span holds its first frame but not its end, so 1999 has full gain and 2000 is already one
  // frame away. The gain falls in a line over 480 frames to 0.0316: frame 520 is 480 before 1000,
  // and 3479 is 480 after 2999, so both are at the floor. Between two spans the nearer one
  // decides.
  const Case cases[] = {
      {1000, 1.0f},  {1999, 1.0f},  {2000, (1 - 1.0f / 480) * 0.9684f + 0.0316f},
      {999, (1 - 1.0f / 480) * 0.9684f + 0.0316f},  {520, 0.0316f},  {0, 0.0316f},
      {2300, (1 - 300.0f / 480) * 0.9684f + 0.0316f},  // 301 after the first, 300 before the second
      {3479, (1 - 480.0f / 480) * 0.9684f + 0.0316f},  {10000, 0.0316f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_FLOAT_EQ(s.pause_gains(c.frame, 1)[0], c.gain);
  }
  // One block walk gives the same as one frame at a time.
  const auto block = s.pause_gains(500, 3000);
  // The walk covers frames 500 to 3499: the floor, both spans, the gap between them and the last
  // ramp. Equality is exact, so a gain may depend on the frame alone and not on where the block
  // starts.
  for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], s.pause_gains(500 + i, 1)[0]) << i;
  // With no speech at all, everything stays at the floor.
  EXPECT_EQ(SpeechSpans{}.pause_gains(0, 3), (std::vector<float>{0.0316f, 0.0316f, 0.0316f}));
}

TEST(WindowsJson, CompactFormAndTolerantReading) {
  // 1.2 and 0.01 are not exact in binary, so the writer must print digits that read back to the
  // same double; the last check of this test compares them exactly.
  const std::vector<Window> w{{0, 1, 0.25, 0}, {0.5, 1.2, 0.01, 0}};
  const std::string text = windows_json(w);
  EXPECT_EQ(text,
            R"({"windows":[{"start":0.0,"end":1.0,"confidence":0.25,"noise":0.0},)"
            R"({"start":0.5,"end":1.2,"confidence":0.01,"noise":0.0}]})");
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  };
  // The reader ignores keys it does not know, but refuses a missing field, a repeated key and
  // anything after the record. In the arrays row the outermost array is the record, its one
  // element is the list of windows, and each window gives its fields in order.
  const Case cases[] = {
      {"written form", text.c_str(), true},
      {"extra key", R"({"windows":[{"start":0,"end":1,"confidence":0.25,"noise":0,"x":1}],"v":2})", true},
      {"arrays", R"([[[0,1,0.25,0],[0.5,1.2,0.01,0]]])", true},
      {"text after the record", R"({"windows":[]} x)", false},
      {"missing field", R"({"windows":[{"start":0,"end":1,"confidence":0.25}]})", false},
      {"repeated key", R"({"windows":[],"windows":[]})", false},
      {"not JSON", "\x01\x02", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_windows_json(c.text).has_value(), c.ok) << test::error_text(parse_windows_json(c.text));
  }
  EXPECT_EQ(*parse_windows_json(text), w);
}

// 16 kHz mono: syllable-like bursts (a voiced tone with a 4 Hz swell) and
// silence, laid out by `pattern` one second per letter: 's' speech, '.' silence.
std::vector<float> bursts(const std::string& pattern) {
  std::vector<float> out;
  // The fixed seed gives the same noise on each run.
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.0005f);
  for (char c : pattern) {
    for (int i = 0; i < 16000; ++i) {
      // Time starts again at each letter. The tones and the swell all complete whole cycles in one
      // second, so neighbouring speech seconds join without a jump, and the swell is zero at both
      // ends of a burst.
      const double t = i / 16000.0;
      float v = 0;
      if (c == 's') {
        const double swell = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * 4 * t);
        v = static_cast<float>(0.3 * swell *
                               (std::sin(2 * std::numbers::pi * 180 * t) + 0.5 * std::sin(2 * std::numbers::pi * 360 * t) +
                                0.25 * std::sin(2 * std::numbers::pi * 720 * t)));
      }
      // Noise is added to the silent seconds too, so they are quiet but not digital zero.
      out.push_back(v + noise(rng));
    }
  }
  return out;
}

TEST(SpeechWindows, LayoutOfWindows) {
  // 0.7 s: one window from 0 to 0.7.
  const auto w = measure_samples(std::vector<float>(11200, 0.0f));
  ASSERT_EQ(w.size(), 1u);
  EXPECT_DOUBLE_EQ(w[0].start, 0.0);
  EXPECT_DOUBLE_EQ(w[0].end, 0.7);
  EXPECT_EQ(w[0].confidence, 0.0);
  EXPECT_TRUE(measure_samples({}).empty());
  // 2.2 s: windows every 0.5 s, the last one ending at the end.
  const auto w2 = measure_samples(std::vector<float>(35200, 0.0f));
  // The windows start at 0, 0.5, 1.0 and 1.5 s. There is none at 2.0 s, since the one from 1.5 s
  // already reaches the end.
  ASSERT_EQ(w2.size(), 4u);
  EXPECT_DOUBLE_EQ(w2[3].start, 1.5);
  EXPECT_DOUBLE_EQ(w2[3].end, 2.2);
}

TEST(SpeechWindows, BurstsAreSpeechAndSilenceIsNot) {
  const auto w = measure_samples(bursts("....ssss....ssss...."));
  const auto intervals = merge_windows(w, 20.0);
  ASSERT_FALSE(intervals.empty());
  for (const Window& x : w) {
    // The bursts last from 4 to 8 s and from 12 to 16 s. Windows that overlap a burst, or start
    // less than half a second after one, are left out because their confidence is not fixed by
    // this test.
    if (x.end <= 4.0 || (x.start >= 8.5 && x.end <= 12.0) || x.start >= 16.5) {
      EXPECT_LT(x.confidence, 0.25) << x.start;
    }
  }
  // Speech found inside each burst, none far outside.
  auto covered = [&](double t) {
    for (const auto& [a, b] : intervals)
      if (a <= t && t <= b) return true;
    return false;
  };
  // 6 and 14 s are the middles of the bursts. 1.0 and 19.5 s lie at least 3 s from either burst,
  // well beyond the padding.
  EXPECT_TRUE(covered(6.0));
  EXPECT_TRUE(covered(14.0));
  EXPECT_FALSE(covered(1.0));
  EXPECT_FALSE(covered(19.5));
}

TEST(SpeechWindows, SteadyToneHasNoConfidence) {
  std::vector<float> tone(16000 * 5);
  // The tone is as strong as the main tone of the bursts but has no swell, so loudness alone must
  // not give confidence.
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 200 * static_cast<double>(i) / 16000));
  for (const Window& w : measure_samples(tone)) EXPECT_EQ(w.confidence, 0.0) << w.start;
}

TEST(SpeechWindows, NaNSamplesCountAsSilence) {
  std::vector<float> bad(16000 * 2, std::numeric_limits<float>::quiet_NaN());
  // A NaN that leaked into the confidence would fail here as well, since NaN equals nothing.
  for (const Window& w : measure_samples(bad)) EXPECT_EQ(w.confidence, 0.0);
}

}  // namespace
}  // namespace palvoro::speech
