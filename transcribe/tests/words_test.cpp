#include "transcribe/src/lib/words.h"

#include "transcribe/src/lib/heard_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/testing.h"

namespace palvoro::transcribe {
namespace {

WhisperSegment seg(std::string text, double a, double b, float c = 0.9f) { return {std::move(text), a, b, c, {}, {}}; }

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

Word word(double a, double b, WordKind kind = WordKind::Speech) {
  Word w;
  w.text = "w";
  w.start_ms = a;
  w.end_ms = b;
  w.kind = kind;
  return w;
}

Word spoken(std::string text, double a, double b) {
  Word w = word(a, b);
  w.text = std::move(text);
  return w;
}

// 16 kHz samples: silence with 200 Hz tone bursts over the given spans (ms).
std::vector<float> bursts(double total_ms, std::vector<std::pair<double, double>> spans) {
  std::vector<float> s(static_cast<std::size_t>(total_ms * 16));
  for (const auto& [a, b] : spans) {
    for (auto i = static_cast<std::size_t>(a * 16); i < static_cast<std::size_t>(b * 16) && i < s.size(); ++i) {
      s[i] = 0.3f * static_cast<float>(std::sin(2 * 3.14159265358979 * 200 * static_cast<double>(i) / 16000.0));
    }
  }
  return s;
}

TEST(SoundRuns, ClosuresAreBridgedAndClicksDropped) {
  // A word with an 80 ms closure in it, a 20 ms click, a second word after a
  // pause.
  const auto samples = bursts(3000, {{500, 800}, {880, 1200}, {1500, 1520}, {2000, 2300}});
  const auto runs = sound_runs(samples);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_DOUBLE_EQ(runs[0].start_ms, 500);
  EXPECT_DOUBLE_EQ(runs[0].end_ms, 1200);
  EXPECT_DOUBLE_EQ(runs[1].start_ms, 2000);
  EXPECT_DOUBLE_EQ(runs[1].end_ms, 2300);
  EXPECT_TRUE(sound_runs(std::vector<float>(16000, 0.0f)).empty());
  EXPECT_TRUE(sound_runs({}).empty());
}

TEST(PlaceWordsOnSound, StartsAndEndsLieOnTheSound) {
  // Silence, a tone burst from 1000 to 1600 ms, silence, a burst from 2000
  // to 2400 ms, silence.
  const auto samples = bursts(3000, {{1000, 1600}, {2000, 2400}});
  struct Case {
    const char* name;
    std::vector<Word> in;
    std::vector<std::pair<double, double>> out;
  };
  const std::vector<Case> cases = {
      {"a first word put at the buffer's start moves to the sound", {word(0, 280)}, {{1000, 1600}}},
      {"early start and late end", {word(900, 1900)}, {{1000, 1600}}},
      {"the only word of a sound has all of it", {word(1100, 1400)}, {{1000, 1600}}},
      {"does not run into the next sound", {word(1200, 2200)}, {{1000, 1600}}},
      {"after the sound ended: the next sound", {word(1700, 1800)}, {{2000, 2400}}},
      // The mark before the word ("is... um...") took the word's sound and
      // the pause after it.
      {"a word given no length in a pause: the sound before it that no word holds",
       {word(1800, 1800), word(2100, 2300)},
       {{1000, 1600}, {2000, 2400}}},
      {"words inside the sound keep their times",
       {word(1050, 1210), word(1210, 1390), word(1390, 1500)},
       {{1000, 1210}, {1210, 1390}, {1390, 1600}}},
      {"two sentences",
       {word(0, 1300), word(1300, 1750), word(1750, 2500)},
       {{1000, 1300}, {1300, 1600}, {2000, 2400}}},
      // A word the alignment gave no length and the two before it keep
      // within a factor of 1.3 of their share by letters (150 ms each
      // here), the last word within 1.7; what the long ones give up goes to
      // the short ones, which get the least they may have (150 / 1.3 ms).
      {"words the alignment gave no length get a share of the sound",
       {word(1100, 1300), word(1300, 1300), word(1300, 1300), word(1300, 2050)},
       {{1000, 1168.9002}, {1168.9002, 1284.2848}, {1284.2848, 1399.6694}, {1399.6694, 1600}}},
      {"a short word that holds a long one's sound gives it back",
       {spoken("a", 1000, 1500), spoken("meetings", 1500, 1600)},
       {{1000, 1000 + 2040.0 / 11}, {1000 + 2040.0 / 11, 1600}}},  // "a": 1.7 times its 109 ms
      {"a sound word keeps its times", {word(100, 500, WordKind::SoundLabel)}, {{100, 500}}},
      {"after the last sound: unchanged", {word(2600, 2700)}, {{2600, 2700}}},
  };
  test::for_each_case(cases, [&](const Case& c) {
    std::vector<Word> w = c.in;
    place_words_on_sound(w, samples);
    ASSERT_EQ(w.size(), c.out.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_NEAR(w[i].start_ms, c.out[i].first, 1e-3) << "word " << i;
      EXPECT_NEAR(w[i].end_ms, c.out[i].second, 1e-3) << "word " << i;
    }
  });
}

// Inside long runs of speech the alignment falls behind the voice or runs
// ahead of it; where the text ends a phrase and the voice pauses near it,
// the pause is where the phrase ends.
TEST(PlaceWordsOnSound, PhraseEndsKeepToThePausesTheVoiceMakes) {
  // Two runs with a 300 ms pause between them.
  const auto two_runs = bursts(4000, {{1000, 2000}, {2300, 3200}});
  // One run with a 130 ms stop inside it (too short to part the run) and
  // an 80 ms closure, which is no stop.
  const auto one_run = bursts(4000, {{1000, 1800}, {1930, 2500}, {2580, 3000}});
  const auto stops = runs_and_pauses(one_run).pauses;
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_DOUBLE_EQ(stops[0].start_ms, 1800);
  EXPECT_DOUBLE_EQ(stops[0].end_ms, 1930);
  EXPECT_TRUE(runs_and_pauses(two_runs).pauses.empty());
  // A sentence whose last words ("in it.") the model left out, a 250 ms
  // pause, the next sentence: the alignment starts that one's first word
  // where the words it heard end, 0.96 s before the pause ends.
  const auto words_left_out = bursts(8000, {{1000, 5090}, {5340, 7290}});
  // A long run of speech as the default model aligned it (times from 26 s
  // on, less 26 s): it gives "design team." no length, 0.82 s before the
  // pause begins, and the next sentence's first word all of the pause.
  const auto stretched_over = bursts(6000, {{300, 2800}, {3110, 5810}});
  // "Then open the settings and choose", heard "And open the setting and
  // choose" and aligned so (times less 3 s): the quiet "s" of "settings"
  // parts two runs by 150 ms, and the alignment ends the first with "and",
  // which is said after it.
  const auto quiet_sound = bursts(4000, {{830, 2130}, {2280, 3500}});
  // "you do not need, because they slow the", said sentence by sentence
  // at 185 words a minute under hiss, heard without the comma and aligned
  // so (times less 8 s): the voice stops for 180 ms after "need", and the
  // alignment starts "because" 30 ms before that stop.
  const auto before_because = bursts(3000, {{700, 1640}, {1820, 2600}});

  struct Case {
    const char* name;
    const std::vector<float>* sound;
    std::vector<Word> in;
    std::size_t first_after;  // the first word after the pause or stop
    double pause_start, pause_end;
  };
  const std::vector<Case> cases = {
      {"a phrase's last word put past the pause goes back before it", &two_runs,
       {spoken("near", 1000, 1400), spoken("the", 1400, 1900), spoken("windows,", 2350, 2550),
        spoken("a", 2550, 2700), spoken("locker", 2700, 3100)},
       3, 2000, 2300},
      {"a phrase's first word put before the pause goes past it", &two_runs,
       {spoken("your", 1000, 1300), spoken("work.", 1300, 1500), spoken("then", 1600, 1950),
        spoken("open", 2300, 2700), spoken("it", 2700, 3100)},
       2, 2000, 2300},
      {"without a phrase's end near it the pause stays where the alignment has it", &two_runs,
       {spoken("near", 1000, 1400), spoken("the", 1400, 1900), spoken("windows", 2350, 2550),
        spoken("a", 2550, 2700), spoken("locker", 2700, 3100)},
       2, 2000, 2300},
      {"a sentence's first word put over the words the model left out goes past the pause", &words_left_out,
       {spoken("shared", 3400, 3720), spoken("by", 3720, 3940), spoken("every", 3940, 4280),
        spoken("company.", 4280, 4380), spoken("If", 4380, 5100), spoken("anything", 5100, 5980),
        spoken("is", 5980, 6240), spoken("missing", 6240, 7290)},
       4, 5090, 5340},
      {"a sentence's first word stretched back over the words before the pause goes past it", &stretched_over,
       {spoken("the", 1080, 1280), spoken("screens", 1280, 1580), spoken("for", 1580, 1880),
        spoken("the", 1880, 1980), spoken("design", 1980, 1980), spoken("team.", 1980, 1980),
        spoken("The", 1980, 3160), spoken("last", 3160, 3500), spoken("one", 3500, 3940),
        spoken("to", 3940, 3940), spoken("leave", 3940, 4520)},
       6, 2800, 3110},
      {"a word that leads into the next ones goes past a short quiet", &quiet_sound,
       {spoken("And", 830, 1066), spoken("open", 1066, 1335), spoken("the", 1335, 1688),
        spoken("setting", 1688, 1970), spoken("and", 1970, 2130), spoken("choose", 2280, 2955),
        spoken("a", 2955, 3023), spoken("new", 3023, 3159)},
       4, 2130, 2280},
      {"\"because\" goes past a short quiet too", &before_because,
       {spoken("you", 770, 1050), spoken("do", 1050, 1150), spoken("not", 1150, 1350), spoken("need", 1350, 1610),
        spoken("because", 1610, 2030), spoken("may", 2030, 2290), spoken("slow", 2290, 2510),
        spoken("the", 2510, 2670)},
       4, 1640, 1820},
      {"the word after a comma starts after the stop near it", &one_run,
       {spoken("things,", 1000, 1700), spoken("and", 2150, 2300), spoken("a", 2300, 2400),
        spoken("key", 2400, 3000)},
       1, 1800, 1930},
  };
  test::for_each_case(cases, [&](const Case& c) {
    std::vector<Word> w = c.in;
    place_words_on_sound(w, *c.sound);
    ASSERT_EQ(w.size(), c.in.size());
    EXPECT_DOUBLE_EQ(w[c.first_after - 1].end_ms, c.pause_start) << describe(w);
    EXPECT_LT(w[c.first_after - 1].start_ms, c.pause_start);
    EXPECT_DOUBLE_EQ(w[c.first_after].start_ms, c.pause_end);
    for (std::size_t i = 1; i < w.size(); ++i) EXPECT_GE(w[i].start_ms, w[i - 1].end_ms) << "word " << i;
  });
  // Without the comma the stop is not taken: the run's words follow each
  // other with no gap.
  std::vector<Word> w = {spoken("things", 1000, 1700), spoken("and", 2150, 2300), spoken("a", 2300, 2400),
                         spoken("key", 2400, 3000)};
  place_words_on_sound(w, one_run);
  EXPECT_DOUBLE_EQ(w[0].end_ms, w[1].start_ms);
  // Nor after the stop of a title, an initial or an abbreviation: the voice
  // runs on through it, and the quiet there is a consonant's.
  for (const auto& [stop, next] : std::vector<std::pair<std::string, std::string>>{
           {"Dr.", "Morgan"}, {"Mr.", "Hale"}, {"J.", "Smith"}, {"e.g.", "the"}, {"a.m.", "on"}, {"approx.", "the"}}) {
    std::vector<Word> said = {spoken(stop, 1000, 1700), spoken(next, 2150, 2300), spoken("a", 2300, 2400),
                              spoken("key", 2400, 3000)};
    place_words_on_sound(said, one_run);
    EXPECT_DOUBLE_EQ(said[0].end_ms, said[1].start_ms) << stop << " " << next << ": " << said[0].end_ms;
  }
}

// Phrases of long runs of speech as the default model aligned them, beside
// where espeak-ng said each word. Each word stays within 0.5 s of where it
// is said, and most within 0.3 s.
TEST(PlaceWordsOnSound, APhraseTheAlignmentLagsThroughKeepsNearTheVoice) {
  struct Said {
    const char* text;
    double aligned_start, aligned_end;
    double said_start, said_end;  // -1: not judged
  };
  struct Case {
    const char* name;
    std::pair<double, double> sound;
    std::vector<Said> phrase;
    std::size_t near;  // the words at least that start and end within 0.3 s
  };
  const std::vector<Case> cases = {
      // At 175 words a minute (times from 28 s on, less 28 s): the alignment
      // lags behind the voice from "one" on ("leave" and "the" hold the next
      // words' sound, "evening" gets none) and catches up at "lights,". ("in
      // the" is one word event, so the "the" in it is not judged.)
      {"a lag the phrase's end catches up",
       {1110, 3810},
       {{"The", 380, 1180, 1099, 1207},      {"last", 1180, 1500, 1207, 1512}, {"one", 1500, 1920, 1512, 1760},
        {"to", 1920, 1920, 1760, 1897},      {"leave", 1920, 2500, 1897, 2107}, {"in", 2500, 2680, 2107, 2316},
        {"the", 2680, 3060, -1, -1},         {"evening", 3060, 3060, 2316, 2680}, {"turns", 3060, 3120, 2680, 3042},
        {"off", 3120, 3260, 3042, 3253},     {"the", 3260, 3380, 3253, 3361}, {"lights,", 3380, 3760, 3361, 3810}},
       9},
      // At 185 words a minute, "This release makes the search box much
      // faster on large folders," heard without "box": the alignment
      // stretches "makes the" over "makes the search" and gives "search"
      // no length, 0.99 s late. "search" holds the sound of "box" too, so
      // its end is judged against where "box" ends.
      {"a word the model left out",
       {810, 4050},
       {{"This", 10, 930, 813, 987},          {"release", 930, 1310, 987, 1280}, {"makes", 1310, 2070, 1280, 1552},
        {"the", 2070, 2650, 1552, 1664},      {"search", 2650, 2650, 1664, 2332}, {"much", 2650, 3030, 2332, 2597},
        {"faster", 3030, 3030, 2597, 2987},   {"on", 3030, 3150, 2987, 3153},   {"large", 3150, 3510, 3153, 3491},
        {"folders,", 3510, 4270, 3491, 4054}},
       8},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto samples = bursts(c.sound.second + 700, {c.sound});
    std::vector<Word> words;
    for (const Said& p : c.phrase) words.push_back(spoken(p.text, p.aligned_start, p.aligned_end));
    place_words_on_sound(words, samples);
    ASSERT_EQ(words.size(), c.phrase.size());
    std::size_t near = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const Said& p = c.phrase[i];
      if (p.said_start < 0) continue;
      const double start_off = std::abs(words[i].start_ms - p.said_start);
      const double end_off = std::abs(words[i].end_ms - p.said_end);
      EXPECT_LE(start_off, 500) << describe(words) << ": " << p.text << " starts at " << words[i].start_ms;
      EXPECT_LE(end_off, 500) << describe(words) << ": " << p.text << " ends at " << words[i].end_ms;
      if (start_off <= 300 && end_off <= 300) ++near;
    }
    EXPECT_GE(near, c.near) << describe(words);
  });
}

// Where the alignment gives one word the whole phrase, the words share it
// by how long each is to say: a sentence's own stop makes a word no longer
// ("it." is not said letter by letter, "no." at the end is not "number"),
// and a group of zeros in a number is not said ("1000": one thousand).
TEST(PlaceWordsOnSound, AWordsShareOfAPhraseIsHowLongItIsToSay) {
  const auto samples = bursts(3000, {{1000, 2200}});
  const auto last_word_starts = [&](const char* last) {
    std::vector<Word> words = {spoken("That", 1000, 1000), spoken("was", 1000, 1000), spoken(last, 1000, 2200)};
    place_words_on_sound(words, samples);
    return words.back().start_ms;
  };
  const struct {
    const char* written;
    const char* same_as;
  } same[] = {{"it.", "it"}, {"no.", "no"}, {"up.", "up"}, {"sat.", "sat"}};
  for (const auto& c : same) EXPECT_DOUBLE_EQ(last_word_starts(c.written), last_word_starts(c.same_as)) << c.written;
  // Shorter to say, so a smaller share, so a later start.
  EXPECT_GT(last_word_starts("1000"), last_word_starts("1001"));
  EXPECT_GT(last_word_starts("it."), last_word_starts("U.S."));
}

TEST(PlaceWordsOnSound, ALongStretchWithoutAPauseKeepsTheAlignmentsShares) {
  // Music under the speech: one run of sound of 20 s.
  const auto samples = bursts(22000, {{1000, 21000}});
  std::vector<Word> words = {word(1000, 1300), word(1300, 1300), word(1300, 21000)};
  const auto aligned = words;
  place_words_on_sound(words, samples);
  EXPECT_EQ(words, aligned);
}

TEST(PlaceWordsOnSound, OverlapsAreRemovedOnlyWithSound) {
  std::vector<Word> words = {word(0, 500), word(300, 400), word(450, 900)};
  auto untouched = words;
  place_words_on_sound(untouched, {});
  EXPECT_EQ(untouched, words);

  const std::vector<float> quiet(16000, 0.0f);
  place_words_on_sound(words, quiet);
  EXPECT_DOUBLE_EQ(words[1].start_ms, 500);
  EXPECT_DOUBLE_EQ(words[1].end_ms, 500);
  EXPECT_DOUBLE_EQ(words[2].start_ms, 500);
  EXPECT_DOUBLE_EQ(words[2].end_ms, 900);
}

TEST(AlignSegments, EachWordStartsWhereTheModelMovedOnPastTheOneBeforeIt) {
  std::vector<WhisperSegment> segs = {seg("The", 0, 30),       seg("meetings", 30, 400), seg("[", 400, 410),
                                      seg("start.", 410, 900), seg("Please", 900, 950),  seg("late", 2500, 2600)};
  segs[0].aligned_end_ms = segs[0].aligned_next_ms = 1640;
  segs[1].aligned_end_ms = segs[1].aligned_next_ms = 2080;
  // "start" ends at 2520; its full stop lasts through the pause.
  segs[3].aligned_end_ms = 2520;
  segs[3].aligned_next_ms = 4400;
  segs[4].aligned_end_ms = segs[4].aligned_next_ms = 4800;
  segs[5].aligned_end_ms = 4700;  // before the one ahead of it ends
  align_segments(segs);
  const std::vector<std::pair<double, double>> expected = {{0, 1640},    {1640, 2080}, {400, 410},
                                                           {2080, 2520}, {4400, 4800}, {2500, 4700}};
  for (std::size_t i = 0; i < segs.size(); ++i) {
    EXPECT_DOUBLE_EQ(segs[i].start_ms, expected[i].first) << segs[i].text;
    EXPECT_DOUBLE_EQ(segs[i].end_ms, expected[i].second) << segs[i].text;
  }
}

// Long quiet is heard shortened to 0.2 s on each side of the sound (the
// quiet before the first sound to 0.4 s, as a pause between two sounds is),
// short quiet whole, and every time maps back to where it is in the samples.
TEST(HeardSound, LongQuietIsShortenedAndTimesMapBack) {
  // 1.5 s of silence, sound 1500-2000, a 0.3 s pause, sound 2300-2600, a
  // 2 s pause, sound 4600-5000, then 0.5 s of silence.
  auto samples = bursts(5500, {{1500, 2000}, {2300, 2600}, {4600, 5000}});
  samples[2100 * 16] = std::nanf("");
  const auto runs = sound_runs(samples);
  ASSERT_EQ(runs.size(), 3u);
  const HeardSound heard(samples, runs, 3200, 16000);
  // Kept: 1100-2800 (the short pause whole) and 4400-5200; then silence up
  // to a second after the last sound.
  const double kept_ms = 1700 + 800;
  EXPECT_DOUBLE_EQ(heard.sound_end_ms(), 1700 + 600);
  ASSERT_EQ(heard.samples().size(), static_cast<std::size_t>((kept_ms + 800) * 16));
  EXPECT_EQ(heard.samples()[1000 * 16], 0.0f);  // not a number: silence
  EXPECT_EQ(heard.samples()[400 * 16 + 5], samples[1500 * 16 + 5]);
  EXPECT_EQ(heard.samples()[1700 * 16 + 200 * 16 + 7], samples[4600 * 16 + 7]);
  struct Case {
    double heard, original;
  };
  for (const Case& c : std::vector<Case>{
           {0, 1100},        // the start of what is heard
           {400, 1500},      // the first sound
           {1200, 2300},     // the second sound, after the pause heard whole
           {1699, 2799},     // the end of the first piece
           {1700, 4400},     // the join goes to the later piece
           {1900, 4600},     // the third sound
           {2500, 5200},     // the end of the last piece
           {3000, 5700},     // the added silence lies past it
           {-50, 1100},      // before anything heard
       }) {
    EXPECT_NEAR(heard.original_ms(c.heard), c.original, 0.01) << c.heard;
  }

  // The quiet before the first sound is heard whole up to twice the quiet
  // kept, as a pause between sounds is: the model hears a recording that
  // starts with a short silence as it is.
  const auto short_lead = bursts(2000, {{350, 1500}});
  const HeardSound whole_lead(short_lead, sound_runs(short_lead), 3200, 16000);
  EXPECT_EQ(whole_lead.samples().size(), static_cast<std::size_t>((2000 + 500) * 16));
  EXPECT_EQ(whole_lead.samples()[350 * 16 + 3], short_lead[350 * 16 + 3]);
  EXPECT_DOUBLE_EQ(whole_lead.original_ms(100), 100);

  // Without sound everything is heard, followed by silence up to a second.
  const std::vector<float> quiet(8000, 0.0f);
  const HeardSound all(quiet, {}, 3200, 16000);
  EXPECT_EQ(all.samples().size(), 16000u);
  EXPECT_DOUBLE_EQ(all.sound_end_ms(), 0);
  EXPECT_DOUBLE_EQ(all.original_ms(250), 250);
  // Sound up to the end gets its second of silence after it.
  const auto to_end = bursts(1000, {{200, 1000}});
  const HeardSound padded(to_end, sound_runs(to_end), 3200, 16000);
  EXPECT_EQ(padded.samples().size(), static_cast<std::size_t>((800 + 200 + 1000) * 16));
  EXPECT_DOUBLE_EQ(padded.original_ms(200), 200);
}

}  // namespace
}  // namespace palvoro::transcribe
