#include "transcribe/src/lib/words.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::transcribe {
namespace {

WhisperSegment seg(std::string text, double a, double b, float c = 0.9f) { return {std::move(text), a, b, c}; }

std::string describe(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) {
    if (!out.empty()) out += " | ";
    out += (w.kind == WordKind::SoundLabel ? "sound:" : "") + w.text;
  }
  return out;
}

TEST(SegmentsToWords, NotesAndSpeech) {
  struct Case {
    const char* name;
    std::vector<WhisperSegment> segments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"speech", {seg(" hello ", 0, 300), seg("world", 300, 600)}, "hello | world"},
      {"split blank audio is not the blank note",
       {seg("[", 0, 10), seg("BLANK", 10, 20), seg("_", 20, 30), seg("AUDIO]", 30, 40)},
       "sound:[ BLANK _ AUDIO]"},
      {"blank audio", {seg("[BLANK_AUDIO]", 0, 100)}, ""},
      {"laughs", {seg("(laughs)", 0, 100)}, "sound:(laughs)"},
      {"split note", {seg("(Laughs", 0, 100), seg("loudly)", 100, 300)}, "sound:(Laughs loudly)"},
      {"lone music sign", {seg("\u266a", 0, 100)}, "sound:[music]"},
      {"sung words", {seg("\u266a la la \u266a", 0, 100)}, "sound:\u266a la la \u266a"},
      {"music run", {seg("\u266a", 0, 100), seg("la", 100, 200), seg("\u266a", 200, 300)}, "sound:[music] | la | sound:[music]"},
      {"empty brackets", {seg("[]", 0, 100)}, ""},
      {"silence", {seg("[ Silence ]", 0, 100)}, ""},
      {"pause in parentheses", {seg("(PAUSE)", 0, 100)}, ""},
      {"double spaces", {seg("(door  closes)", 0, 100)}, "sound:(door closes)"},
      {"empty segments skipped", {seg("  ", 0, 100), seg("ok", 100, 200)}, "ok"},
      {"unclosed at the end", {seg("(wind", 0, 100), seg("blows", 100, 200)}, "sound:(wind blows"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(describe(segments_to_words(c.segments)), c.expected); });
}

TEST(SegmentsToWords, RunTimesAndLengthLimit) {
  const auto joined = segments_to_words(std::vector{seg("(Laughs", 100, 400, 0.8f), seg("loudly)", 350, 300, 0.4f)});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].start_ms, 100);
  EXPECT_EQ(joined[0].end_ms, 400);
  EXPECT_FLOAT_EQ(joined[0].confidence, 0.4f);
  EXPECT_FALSE(joined[0].hidden);
  EXPECT_FALSE(joined[0].paragraph);

  // A note that never closes is ended once it reaches 61 bytes; the next
  // segment is ordinary speech again.
  std::vector<WhisperSegment> segs = {seg("(a", 0, 10)};
  for (int i = 0; i < 30; ++i) segs.push_back(seg("bb", 10.0 * (i + 1), 10.0 * (i + 2)));
  const auto words = segments_to_words(segs);
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[0].kind, WordKind::SoundLabel);
  EXPECT_GE(words[0].text.size(), 61u);
  EXPECT_LT(words[0].text.size(), 64u);
  EXPECT_EQ(words[1].text, "bb");
  EXPECT_EQ(words[1].kind, WordKind::Speech);
}

Word word(double a, double b) {
  Word w;
  w.text = "w";
  w.start_ms = a;
  w.end_ms = b;
  return w;
}

// 16 kHz samples: quiet hiss with a loud stretch from `loud_from` ms on.
std::vector<float> hiss_then_loud(double total_ms, double loud_from) {
  std::vector<float> s(static_cast<std::size_t>(total_ms * 16));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool loud = static_cast<double>(i) / 16.0 >= loud_from;
    s[i] = (i % 2 ? 1.0f : -1.0f) * (loud ? 0.3f : 0.0005f);
  }
  return s;
}

TEST(RefineWordStarts, LongWordsStartWhereTheSoundDoes) {
  const auto samples = hiss_then_loud(3000, 1200);
  struct Case {
    const char* name;
    Word in;
    double start, end;
  };
  const std::vector<Case> cases = {
      {"exactly 700 ms keeps its start", word(1000, 1700), 1000, 1700},
      {"701 ms moves to the sound", word(1000, 1701), 1200, 1701},
      {"end becomes start + 150 when later", word(400, 1101), 1200, 1350},
      {"no loud block: unchanged", word(100, 900), 100, 900},
  };
  test::for_each_case(cases, [&](const Case& c) {
    std::vector<Word> w = {c.in};
    refine_word_starts(w, samples);
    EXPECT_DOUBLE_EQ(w[0].start_ms, c.start);
    EXPECT_DOUBLE_EQ(w[0].end_ms, c.end);
  });
}

TEST(RefineWordStarts, OverlapsAreRemovedOnlyWithSound) {
  std::vector<Word> words = {word(0, 500), word(300, 400), word(450, 900)};
  auto untouched = words;
  refine_word_starts(untouched, {});
  EXPECT_EQ(untouched, words);

  const std::vector<float> quiet(16000, 0.0f);
  refine_word_starts(words, quiet);
  EXPECT_DOUBLE_EQ(words[1].start_ms, 500);
  EXPECT_DOUBLE_EQ(words[1].end_ms, 500);
  EXPECT_DOUBLE_EQ(words[2].start_ms, 500);
  EXPECT_DOUBLE_EQ(words[2].end_ms, 900);
}

}  // namespace
}  // namespace palvoro::transcribe
