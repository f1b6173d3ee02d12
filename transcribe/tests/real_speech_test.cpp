// Recognition of real speech with a real model: espeak-ng says known lines,
// the smallest Whisper model or the default one (from the model hub, by the
// program's own download road) transcribes them, and what it heard is judged
// against what was said: the words, where each word begins, and the filler
// words.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "base/testing/testing.h"
#include "project/src/launch/captions.h"
#include "project/src/timeline.h"
#include "project/src/transcript/cuts.h"
#include "project/src/transcript/transcript.h"
#include "transcribe/src/lib/model_file.h"
#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/real_model.h"
#include "transcribe/testing/spoken.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
using testing::joined;
using testing::matched;
using testing::SpokenLine;

// The model, or the reason to skip: the hub cannot be reached.
const fs::path* model_or_skip(std::string& why) {
  static const auto model = testing::real_model();
  if (model) return &*model;
  if (auto reason = testing::hub_unreachable(model.error())) {
    why = *reason;
    return nullptr;
  }
  ADD_FAILURE() << "getting the speech model: " << model.error().to_string();
  why = "the model could not be made";
  return nullptr;
}

#define REAL_MODEL_OR_SKIP(var)                      \
  std::string skip_reason_;                          \
  const fs::path* var = model_or_skip(skip_reason_); \
  if (!var) GTEST_SKIP() << skip_reason_

// The default engine's model (Whisper base), or the reason to skip.
const fs::path* default_model_or_skip(std::string& why) {
  static const auto model = testing::default_model();
  if (model) return &*model;
  if (auto reason = testing::hub_unreachable(model.error())) {
    why = *reason;
    return nullptr;
  }
  ADD_FAILURE() << "getting the default speech model: " << model.error().to_string();
  why = "the model could not be made";
  return nullptr;
}

// The words heard are paired with the words said as word error rate
// scoring pairs them: each heard word with the said word at its place in
// the alignment of fewest edits, marked when it is another word.
TEST(SpokenWords, HeardWordsPairWithSaidOnesByTheAlignmentOfFewestEdits) {
  const auto said_words = [](std::string_view text) {
    std::vector<testing::SpokenWord> out;
    for (std::string& w : testing::words_of(text)) out.push_back({std::move(w), 0, 0});
    return out;
  };
  const auto heard_words = [](std::vector<std::string> texts) {
    std::vector<Word> out;
    for (std::string& t : texts) {
      Word w;
      w.text = std::move(t);
      out.push_back(std::move(w));
    }
    return out;
  };
  struct Case {
    const char* name;
    const char* said;
    std::vector<std::string> heard;
    std::vector<std::tuple<std::size_t, std::size_t, bool>> pairs;  // said, heard, the same word
  };
  const std::vector<Case> cases = {
      // espeak-ng tells "from the" as one word, so no "the" is said there;
      // pairing by the longest common run of equal words took the heard
      // "the" of "from the US" for the "the" said four words on.
      {"a word is not paired with the same word said further on",
       "from U.S. office said the delivery",
       {"from", "the", "US", "office", "and", "a", "delivery"},
       {{0, 0, true}, {1, 1, false}, {2, 2, false}, {3, 3, true}, {4, 4, false}, {5, 5, false}, {6, 6, true}}},
      {"words left out and put in pair with nothing", "open the new file", {"open", "a", "the", "file."},
       {{0, 0, true}, {1, 2, true}, {3, 3, true}}},
      {"a heard word said as several pairs with each", "at 6 p.m. on Friday", {"at", "6", "p.m.", "on", "Friday"},
       {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 2, true}, {4, 3, true}, {5, 4, true}}},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto pairs = testing::aligned(said_words(c.said), heard_words(c.heard));
    std::vector<std::tuple<std::size_t, std::size_t, bool>> got;
    for (const auto& p : pairs) got.emplace_back(p.said, p.heard, p.same);
    EXPECT_EQ(got, c.pairs);
  });
}

TEST(RealSpeech, TheConvertedModelIsAWholeModelFile) {
  REAL_MODEL_OR_SKIP(model);
  PV_EXPECT_OK(check_model_file(*model));
}

// Two voices, a pause between them: the words come out as said, each
// within 0.3 s of where the speech has it. Heard by the default model: the
// smallest one's error rate on this speech is about one word in five, so
// one pair of sentences could not tell its faults from its noise.
TEST(RealSpeech, TwoVoicesAreHeardAsSaidAtTheirTimes) {
  std::string skip_reason;
  const fs::path* model = default_model_or_skip(skip_reason);
  if (!model) GTEST_SKIP() << skip_reason;
  auto spoken = testing::speak({
      {"en-us", "Click the green button to save your work.", 1200},
      {"en+f3", "Then open the settings and choose a new colour for the background.", 0},
  });
  PV_ASSERT_OK(spoken);
  TranscribeOptions options;
  options.language = "en";
  auto heard = run_whisper(*model, spoken->samples, options);
  PV_ASSERT_OK(heard);
  EXPECT_EQ(heard->language, "en");
  const std::string text = joined(heard->words);
  const double wer = testing::word_error_rate(spoken->text, text);
  std::printf("said:  %s\nheard: %s\nword error rate %.1f %%\n", spoken->text.c_str(), text.c_str(), wer * 100);
  EXPECT_LE(wer, 0.20) << "heard \"" << text << "\"";

  // Each word heard begins within 0.3 s of the stretch where it is said.
  const auto pairs = matched(spoken->words, heard->words);
  EXPECT_GE(pairs.size(), spoken->words.size() * 8 / 10);
  double worst = 0, sum = 0;
  for (const auto& [s, h] : pairs) {
    const testing::SpokenWord& said = spoken->words[s];
    const double at = heard->words[h].start_ms;
    const double off = at < said.start_ms ? said.start_ms - at : at > said.end_ms ? at - said.end_ms : 0.0;
    worst = std::max(worst, off);
    sum += std::abs(at - said.start_ms);
    EXPECT_LE(off, 300) << "\"" << said.text << "\" is said from " << said.start_ms << " to " << said.end_ms
                        << " ms and heard from " << at << " ms";
  }
  std::printf("word starts: %zu matched, mean distance from the spoken start %.0f ms, largest distance "
              "outside the spoken word %.0f ms\n",
              pairs.size(), pairs.empty() ? 0.0 : sum / static_cast<double>(pairs.size()), worst);
  for (std::size_t i = 1; i < heard->words.size(); ++i) {
    EXPECT_GE(heard->words[i].start_ms, heard->words[i - 1].end_ms);
  }
}

// A hesitation: "um" after a pause is heard where it is said, and the
// filler rules find it.
TEST(RealSpeech, AFillerWordAfterAPauseIsFound) {
  REAL_MODEL_OR_SKIP(model);
  auto spoken = testing::speak({
      {"en+f3", "So the first step is,", 800},
      {"en+f3", "um,", 500},
      {"en+f3", "to record your screen.", 0},
  });
  PV_ASSERT_OK(spoken);
  TranscribeOptions options;
  options.language = "en";
  auto heard = run_whisper(*model, spoken->samples, options);
  PV_ASSERT_OK(heard);
  const std::string text = joined(heard->words);
  std::printf("said:  %s\nheard: %s\n", spoken->text.c_str(), text.c_str());
  EXPECT_LE(testing::word_error_rate(spoken->text, text), 0.20) << "heard \"" << text << "\"";
  const auto fillers = transcript::filler_indices("en", heard->words, false);
  ASSERT_EQ(fillers.size(), 1u) << "heard \"" << text << "\"";
  const Word& um = heard->words[fillers.front()];
  EXPECT_EQ(testing::words_of(um.text), std::vector<std::string>{"um"});
  const auto said_um = std::find_if(spoken->words.begin(), spoken->words.end(),
                                    [](const testing::SpokenWord& w) { return w.text == "um"; });
  ASSERT_NE(said_um, spoken->words.end());
  EXPECT_GE(um.start_ms, said_um->start_ms - 300);
  EXPECT_LE(um.start_ms, said_um->end_ms + 300);
}

struct Cue {
  double start = 0, end = 0;
  std::string text;
};

// The cues of a SubRip text.
std::vector<Cue> srt_cues(const std::string& srt) {
  std::vector<Cue> cues;
  std::size_t at = 0;
  auto ms = [](const std::string& t) {
    int h = 0, m = 0, s = 0, f = 0;
    std::sscanf(t.c_str(), "%d:%d:%d,%d", &h, &m, &s, &f);
    return ((h * 60.0 + m) * 60.0 + s) * 1000.0 + f;
  };
  while (at < srt.size()) {
    const std::size_t block_end = std::min(srt.find("\n\n", at), srt.size());
    const std::string block = srt.substr(at, block_end - at);
    at = block_end + 2;
    const std::size_t l1 = block.find('\n');
    const std::size_t l2 = block.find('\n', l1 + 1);
    if (l1 == std::string::npos || l2 == std::string::npos) continue;
    const std::string times = block.substr(l1 + 1, l2 - l1 - 1);
    const std::size_t arrow = times.find(" --> ");
    if (arrow == std::string::npos) continue;
    cues.push_back({ms(times.substr(0, arrow)), ms(times.substr(arrow + 5)), block.substr(l2 + 1)});
  }
  return cues;
}

double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// Sentences after a silence, with silences between them, in two voices,
// heard by the default model: each word starts and ends where it is said,
// the captions show words while they are said, and the pauses of the
// transcript view and of the clean-up are the silences.
TEST(RealSpeech, WordsCaptionsAndPausesKeepTimeWithTheSpeech) {
  std::string skip_reason;
  const fs::path* model = default_model_or_skip(skip_reason);
  if (!model) GTEST_SKIP() << skip_reason;
  constexpr int kLeadMs = 1500;
  auto spoken = testing::speak(
      {
          {"en-us", "The meetings start at nine every morning.", 2000},
          {"en+f3", "Please send the report to the whole team before lunch.", 2000},
          {"en-us", "Our new office is close to the train station.", 1600},
          {"en+f3", "Open the settings and choose a darker colour for the menus.", 2200},
          {"en-us", "Thank you for watching, and see you next time.", 1500},
      },
      kLeadMs);
  PV_ASSERT_OK(spoken);
  TranscribeOptions options;
  options.language = "en";
  auto heard = run_whisper(*model, spoken->samples, options);
  PV_ASSERT_OK(heard);
  const std::vector<Word>& words = heard->words;
  ASSERT_FALSE(words.empty());
  const std::string text = joined(words);
  std::printf("said:  %s\nheard: %s\n", spoken->text.c_str(), text.c_str());
  EXPECT_LE(testing::word_error_rate(spoken->text, text), 0.25) << "heard \"" << text << "\"";

  // The silences: before the first line, between lines, after the last.
  std::vector<TimeRange> silences;
  double sound_end = 0;
  for (const testing::SpokenSound& line : spoken->lines) {
    silences.push_back({sound_end, line.start_ms});
    sound_end = line.end_ms;
  }
  silences.push_back({sound_end, static_cast<double>(spoken->samples.size()) / 16.0});
  auto in_silence = [&](double a, double b) {
    double sum = 0;
    for (const TimeRange& s : silences) sum += overlap(a, b, s.start, s.end);
    return sum;
  };

  // Each word against espeak-ng's word events.
  const auto pairs = matched(spoken->words, words);
  ASSERT_GE(pairs.size(), spoken->words.size() * 70 / 100) << "heard \"" << text << "\"";
  std::vector<double> start_off, end_off;
  for (const auto& [s, h] : pairs) {
    const testing::SpokenWord& said = spoken->words[s];
    const Word& w = words[h];
    // A word heard as several (a number, a contraction) starts with its first
    // and ends with its last; only words heard one for one are judged here.
    if (testing::words_of(w.text).size() != 1) continue;
    start_off.push_back(std::abs(w.start_ms - said.start_ms));
    end_off.push_back(std::abs(w.end_ms - said.end_ms));
    std::printf("  %-10s said %7.0f-%7.0f  heard %7.0f-%7.0f  (%+5.0f %+5.0f)\n", said.text.c_str(), said.start_ms,
                said.end_ms, w.start_ms, w.end_ms, w.start_ms - said.start_ms, w.end_ms - said.end_ms);
  }
  ASSERT_FALSE(start_off.empty());
  auto share_within = [](const std::vector<double>& offs, double ms) {
    return static_cast<double>(std::count_if(offs.begin(), offs.end(), [&](double d) { return d <= ms; })) /
           static_cast<double>(offs.size());
  };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double starts_03 = share_within(start_off, 300), ends_03 = share_within(end_off, 300);
  std::printf("%zu words judged: starts within 0.3 s %.0f %%, within 0.1 s %.0f %%, median %.0f ms, worst %.0f ms; "
              "ends within 0.3 s %.0f %%, within 0.1 s %.0f %%, median %.0f ms, worst %.0f ms\n",
              start_off.size(), starts_03 * 100, share_within(start_off, 100) * 100, median(start_off),
              *std::max_element(start_off.begin(), start_off.end()), ends_03 * 100, share_within(end_off, 100) * 100,
              median(end_off), *std::max_element(end_off.begin(), end_off.end()));
  // Measured here: 97 % of starts and 92 % of ends within 0.3 s; the bounds
  // leave room for another machine's arithmetic.
  EXPECT_GE(starts_03, 0.85);
  EXPECT_GE(ends_03, 0.80);

  // The first word starts with the first sound, not at the buffer's start.
  EXPECT_GE(words.front().start_ms, spoken->lines.front().start_ms - 300);
  EXPECT_LE(words.front().start_ms, spoken->lines.front().start_ms + 300);
  // No speech word lies in a silence.
  for (const Word& w : words) {
    if (w.kind != WordKind::Speech) continue;
    EXPECT_LE(in_silence(w.start_ms, w.end_ms), std::max(150.0, (w.end_ms - w.start_ms) / 2))
        << "\"" << w.text << "\" " << w.start_ms << "-" << w.end_ms;
  }

  // The caption file: no cue spends a notable time in a silence.
  std::vector<Slice> whole(1);
  whole[0].source_end_ms = static_cast<double>(spoken->samples.size()) / 16.0;
  const auto cues = srt_cues(captions::srt_text(words, {}, whole, false));
  ASSERT_FALSE(cues.empty());
  for (const Cue& c : cues) {
    const double quiet = in_silence(c.start, c.end);
    EXPECT_LT(quiet, (c.end - c.start) / 2) << "the cue \"" << c.text << "\" " << c.start << "-" << c.end
                                            << " is mostly in a silence";
    EXPECT_LE(quiet, 300) << "the cue \"" << c.text << "\" " << c.start << "-" << c.end << " spends " << quiet
                          << " ms in a silence";
  }

  // The transcript view's pause marks are the silences between the lines.
  std::vector<TimeRange> gaps;
  for (const auto& row : transcript::layout_rows(words)) {
    if (row.kind == transcript::TranscriptRow::Kind::Gap) gaps.push_back({row.from, row.to});
  }
  ASSERT_EQ(gaps.size(), spoken->lines.size() - 1);
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    EXPECT_NEAR(gaps[i].start, spoken->lines[i].end_ms, 300) << "pause " << i;
    EXPECT_NEAR(gaps[i].end, spoken->lines[i + 1].start_ms, 300) << "pause " << i;
  }
  // Shortening the long pauses cuts only silence: every sound stays.
  const auto tightened = transcript::tighten_pauses(whole, words, 1000);
  double kept_sound = 0, sound = 0;
  for (const testing::SpokenSound& line : spoken->lines) {
    sound += line.end_ms - line.start_ms;
    for (const Slice& s : tightened) kept_sound += overlap(line.start_ms, line.end_ms, s.source_start_ms, s.source_end_ms);
  }
  EXPECT_GE(kept_sound, sound - 50) << "the pause clean-up cut " << sound - kept_sound << " ms of speech";
  EXPECT_EQ(tightened.size(), whole.size() + gaps.size());
}

// A long run of speech with hardly a pause in it, over more than one of the
// model's 30 s windows: its words keep the same time with the speech as
// short sentences do.
TEST(RealSpeech, WordsOfALongRunOfSpeechKeepTime) {
  std::string skip_reason;
  const fs::path* model = default_model_or_skip(skip_reason);
  if (!model) GTEST_SKIP() << skip_reason;
  auto spoken = testing::speak(
      {
          {"en-us", "On the third of June, the whole team moved into the new building by the river, and by the end "
                    "of the week everyone had a desk near the windows, a locker for their things and a key to the "
                    "side door.", 0},
          {"en-us", "The kitchen on the second floor opens at eight, the meeting rooms can be booked from the "
                    "calendar, and the parking spaces behind the building are shared by every company in it.", 0},
          {"en-us", "If anything is missing from your desk, write to the office manager before Friday, and she "
                    "will order it together with the new chairs, the lamps and the screens for the design team.", 0},
      },
      800);
  PV_ASSERT_OK(spoken);
  TranscribeOptions options;
  options.language = "en";
  auto heard = run_whisper(*model, spoken->samples, options);
  PV_ASSERT_OK(heard);
  const std::vector<Word>& words = heard->words;
  const std::string text = joined(words);
  std::printf("said:  %s\nheard: %s\n", spoken->text.c_str(), text.c_str());
  EXPECT_LE(testing::word_error_rate(spoken->text, text), 0.20) << "heard \"" << text << "\"";
  const auto pairs = matched(spoken->words, words);
  ASSERT_GE(pairs.size(), spoken->words.size() * 80 / 100) << "heard \"" << text << "\"";
  std::vector<double> start_off;
  for (const auto& [s, h] : pairs) {
    const testing::SpokenWord& said = spoken->words[s];
    const Word& w = words[h];
    if (testing::words_of(w.text).size() != 1) continue;
    start_off.push_back(std::abs(w.start_ms - said.start_ms));
    std::printf("  %-10s said %7.0f-%7.0f  heard %7.0f-%7.0f  (%+5.0f %+5.0f)\n", said.text.c_str(), said.start_ms,
                said.end_ms, w.start_ms, w.end_ms, w.start_ms - said.start_ms, w.end_ms - said.end_ms);
  }
  ASSERT_FALSE(start_off.empty());
  const double within = static_cast<double>(std::count_if(start_off.begin(), start_off.end(),
                                                          [](double d) { return d <= 300; })) /
                        static_cast<double>(start_off.size());
  const double worst = *std::max_element(start_off.begin(), start_off.end());
  std::printf("%zu words judged: starts within 0.3 s %.0f %%, worst %.0f ms\n", start_off.size(), within * 100, worst);
  // Measured here: 100 % within 0.3 s and none further than 0.27 s (98 %
  // and 0.32 s while a word's share could reach twice its letters' share);
  // a word before a pause that is not kept to it strays 0.82 s.
  EXPECT_GE(within, 0.95);
  EXPECT_LE(worst, 500);
}

}  // namespace
}  // namespace palvoro::transcribe
