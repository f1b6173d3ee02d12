// Transcript work at the size of an hour of speech: correcting a long run of
// words (the common-subsequence table beyond 4 MiB switches to two rows),
// finding restarts in 9,000 words, lining notes up with the speech, and one
// live step of the notes follower.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "project/src/speaker_notes/align.h"
#include "project/src/speaker_notes/follow.h"
#include "project/src/transcript/edit.h"
#include "project/src/transcript/restarts.h"

namespace palvoro {
namespace {

// With just 28 words, the same word turns up by chance all over a long text, which gives the
// matching code many false candidates.
const char* const kVocabulary[] = {"we",       "open",    "the",     "project", "settings", "page",  "and",
                                   "click",    "export",  "button",  "now",     "you",      "can",   "see",
                                   "timeline", "zoom",    "follows", "every",   "pointer",  "so",    "um",
                                   "dashboard", "shows",  "chart",   "again",   "camera",   "video", "share"};

// Each word makes its two draws in a fixed order, so with one seed a shorter speech is exactly the
// beginning of a longer one. BM_AlignNotes relies on this.
std::vector<Word> speech(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kVocabulary) - 1);
  std::uniform_int_distribution<int> pause(0, 20);
  std::vector<Word> out;
  double t = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Word w;
    w.text = kVocabulary[pick(rng)];
    if (i % 11 == 10) w.text += ".";
    // About one word in 21 follows a 900 ms pause, the others a 60 ms gap.
    t += pause(rng) == 0 ? 900 : 60;
    w.start_ms = t;
    w.end_ms = t + 240;
    t = w.end_ms;
    out.push_back(std::move(w));
  }
  return out;
}

std::string text_of(const std::vector<Word>& words) {
  std::string s;
  for (const auto& w : words) s += w.text + " ";
  return s;
}

void BM_ReplaceWords(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto words = speech(n, 1);
  // A different seed and 5% more words: 2,100 typed against 2,000 spoken. Being at least n long
  // also keeps the index below in range.
  auto typed = speech(n + n / 20, 2);
  for (std::size_t i = 0; i < n; i += 3) typed[i] = words[i];  // a third of the words survive
  const std::string text = text_of(typed);
  for (auto _ : state) benchmark::DoNotOptimize(edit::replace_words(words, 0, n - 1, text));
}
// A full table has about 42,000 cells for 200 words and 4.2 million for 2,000, which passes 4 MiB
// even at one byte a cell, so the sizes fall on both sides of the switch.
BENCHMARK(BM_ReplaceWords)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_DetectRestarts(benchmark::State& state) {
  const auto words = speech(9000, 3);
  // One range covers the whole speech; the extra millisecond puts the last word's end strictly
  // inside it.
  const std::vector<TimeRange> kept{{0, words.back().end_ms + 1}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect_restarts(words, kept, {}, "en", {}, RestartOptions{}));
  }
}
BENCHMARK(BM_DetectRestarts)->Unit(benchmark::kMillisecond);

void BM_AlignNotes(benchmark::State& state) {
  const auto words = speech(3000, 4);
  // The notes equal the first 2,800 spoken words, leaving 200 at the end that no note matches.
  const SpeakerNotes notes = SpeakerNotes::parse(text_of(speech(2800, 4)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(align::align_notes(notes, words, [](std::size_t) { return true; }));
  }
}
BENCHMARK(BM_AlignNotes)->Unit(benchmark::kMillisecond);

void BM_FollowSpeech(benchmark::State& state) {
  // One follower serves all iterations, so any state it keeps carries over from step to step, and
  // parsing the notes is not timed.
  NotesFollower follower(SpeakerNotes::parse(text_of(speech(2000, 5))), 1000);
  const std::vector<std::string> recent{"open", "the", "project", "settings", "page", "and", "click", "export"};
  for (auto _ : state) benchmark::DoNotOptimize(follower.follow_speech(recent));
}
BENCHMARK(BM_FollowSpeech)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
