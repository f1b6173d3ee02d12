// Recognition of real speech with a real model: espeak-ng says known lines,
// the smallest Whisper model (from the model hub, by the program's own
// download road) transcribes them, and what it heard is judged against what
// was said: the words, where each word begins, and the filler words.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/testing/testing.h"
#include "project/src/transcript/transcript.h"
#include "transcribe/src/lib/model_file.h"
#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/real_model.h"
#include "transcribe/testing/spoken.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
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

std::string joined(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

// Pairs each spoken word with the heard word it was taken for, by the
// longest common run of equal words (in order).
std::vector<std::pair<std::size_t, std::size_t>> matched(const std::vector<testing::SpokenWord>& said,
                                                         const std::vector<Word>& heard) {
  std::vector<std::string> h;
  std::vector<std::size_t> h_index;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    for (auto& w : testing::words_of(heard[i].text)) {
      h.push_back(w);
      h_index.push_back(i);
    }
  }
  const std::size_t n = said.size(), m = h.size();
  std::vector<std::vector<std::size_t>> l(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      l[i][j] = said[i].text == h[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (said[i].text == h[j]) {
      out.emplace_back(i, h_index[j]);
      ++i;
      ++j;
    } else if (l[i + 1][j] >= l[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

TEST(RealSpeech, TheConvertedModelIsAWholeModelFile) {
  REAL_MODEL_OR_SKIP(model);
  PV_EXPECT_OK(check_model_file(*model));
}

// Two voices, a pause between them: the words come out as said, each
// within 0.3 s of where the speech has it.
TEST(RealSpeech, TwoVoicesAreHeardAsSaidAtTheirTimes) {
  REAL_MODEL_OR_SKIP(model);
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

}  // namespace
}  // namespace palvoro::transcribe
