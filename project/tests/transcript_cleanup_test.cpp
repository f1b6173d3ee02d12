// Speech clean-up: noise words, pauses with a sound in them, long pauses and
// applying the chosen rows.

#include <gtest/gtest.h>

#include "project/src/transcript/cleanup.h"
#include "project/src/transcript/cuts.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

using Ranges = std::vector<TimeRange>;
using Idx = std::vector<std::size_t>;

// In speech, text counts as a noise only when it is marked by brackets or asterisks, because a
// plain "cough" may be a word somebody said. Sound labels need no marks. Case doesn't matter, and
// laughter and music are not noises.
TEST(TranscriptCleanup, NoiseWords) {
  const std::tuple<const char*, WordKind, bool> cases[] = {
      {"[coughs]", WordKind::Speech, true},
      {" (Throat clearing)", WordKind::Speech, true},
      {"*sniff*", WordKind::Speech, true},
      {"cough", WordKind::Speech, false},
      {"[laughs]", WordKind::Speech, false},
      {"Coughing", WordKind::SoundLabel, true},
      {"SNEEZES", WordKind::SoundLabel, true},
      {"music", WordKind::SoundLabel, false},
  };
  for (const auto& [text, kind, expected] : cases) EXPECT_EQ(cleanup::is_noise(word(text, 0, 1, kind)), expected) << text;
  const std::vector<Word> w{word("[cough]", 0, 100), word("hi", 200, 300), word("[cough]", 5000, 5100)};
  // The second cough, at 5000, is outside the edit and isn't reported.
  EXPECT_EQ(cleanup::noise_indices(w, std::vector{Slice::source(0, 1000)}), Idx{0});
}

TEST(TranscriptCleanup, NoiseGaps) {
  const std::vector<Word> w{word("a", 500, 1000), word("b", 1500, 1800)};
  const std::vector<Slice> all{Slice::source(0, 5000)};
  const Ranges sound{{1100, 1300}};
  // The pause runs from 1000 to 1500 and keeps 100 ms next to each word. The whole middle is
  // offered, 1100 to 1400, not just the part with the sound.
  EXPECT_EQ(cleanup::noise_gaps(w, all, sound, {}), (Ranges{{1100, 1400}}));
  EXPECT_TRUE(cleanup::noise_gaps(w, all, sound, std::vector{1200.0}).empty());  // a take boundary inside
  EXPECT_TRUE(cleanup::noise_gaps(w, all, Ranges{{1000, 1100}}, {}).empty());     // 100 ms of overlap only
  EXPECT_TRUE(cleanup::noise_gaps(w, {}, sound, {}).empty());
  // Shorter than 400 ms.
  const std::vector<Word> close{word("a", 500, 1000), word("b", 1390, 1800)};
  EXPECT_TRUE(cleanup::noise_gaps(close, all, sound, {}).empty());
  // Mostly cut already: less than 200 ms of the candidate is in the edit.
  const std::vector<Slice> cut{Slice::source(0, 1150), Slice::source(1350, 5000)};
  // Of 1100 to 1400 the edit shows 1100 to 1150 and 1350 to 1400, 100 ms in all.
  EXPECT_TRUE(cleanup::noise_gaps(w, cut, sound, {}).empty());
  // Sound labels do not split a pause.
  const std::vector<Word> labelled{word("a", 500, 1000), word("[noise]", 1150, 1250, WordKind::SoundLabel),
                                   word("b", 1500, 1800)};
  EXPECT_EQ(cleanup::noise_gaps(labelled, all, sound, {}), (Ranges{{1100, 1400}}));
}

// The pause from 1000 to 2500 is long; the 500 ms one after it isn't.
TEST(TranscriptCleanup, LongPausesCountOnlyWhatTheEditStillShows) {
  const std::vector<Word> w{word("a", 0, 1000), word("b", 2500, 3000), word("c", 3500, 4000)};
  EXPECT_EQ(cleanup::count_long_pauses(w, std::vector{Slice::source(0, 5000)}), 1u);
  const std::vector<Slice> tightened{Slice::source(0, 1100), Slice::source(1150, 5000)};
  // Here 100 ms before the cut and 150 ms after it are left of the long pause, so it no longer
  // counts. The other list takes out just 50 ms, and the remaining 1450 ms are still long.
  EXPECT_EQ(cleanup::count_long_pauses(w, std::vector{Slice::source(0, 1100), Slice::source(2350, 5000)}), 0u);
  EXPECT_EQ(cleanup::count_long_pauses(w, tightened), 1u);
  EXPECT_EQ(cleanup::count_long_pauses(w, {}), 0u);
}

TEST(TranscriptCleanup, PlanAndApply) {
  const std::vector<Word> w{word("so", 0, 200),        word("um", 300, 500),    word("we", 600, 800),
                            word("[cough]", 900, 1100), word("start", 1200, 1400), word("here", 3000, 3200),
                            word("now", 4000, 4200)};
  const std::vector<Slice> slices{Slice::source(0, 6000)};
  // The restarts are passed in with the repeated line first, so the plan has to sort them by kind
  // and not by position.
  Restart fs;
  fs.kind = RestartKind::FalseStart;
  fs.cut_words = {0};
  Restart line;
  line.kind = RestartKind::RepeatedLine;
  line.cut_words = {6};
  const std::vector<Restart> restarts{line, fs};
  const Ranges sounds{{1450, 2000}};
  const CleanupPlan plan = cleanup::plan(w, slices, "en", false, restarts, sounds, {});
  EXPECT_EQ(plan.fillers, Idx{1});
  EXPECT_EQ(plan.noises, Idx{3});
  ASSERT_EQ(plan.false_starts.size(), 1u);
  ASSERT_EQ(plan.repeated_lines.size(), 1u);
  // The pause between "start" and "here" runs from 1400 to 3000, less 100 ms on each side. It is
  // also the one long pause: the next gap is 800 ms, and the silence after the last word isn't
  // counted.
  EXPECT_EQ(plan.noise_gaps, (Ranges{{1500, 2900}}));
  EXPECT_EQ(plan.long_pauses, 1u);

  // With nothing chosen the edit comes back unchanged, whatever the plan found.
  EXPECT_EQ(cleanup::apply(slices, w, plan, {}), slices);
  CleanupChoices pauses;
  pauses.long_pauses = true;
  EXPECT_EQ(cleanup::apply(slices, w, plan, pauses), transcript::tighten_pauses(slices, w, 1000));
  // Choosing noises cuts both the noise word and the noisy pause.
  CleanupChoices noises;
  noises.noises = true;
  const auto cut = cleanup::apply(slices, w, plan, noises);
  // Source 1000 lies in the cough and 2000 in the noisy pause, so no remaining slice may contain
  // either.
  for (const auto& s : cut) {
    EXPECT_FALSE(s.source_start_ms < 1000 && 1000 < s.source_end_ms);
    EXPECT_FALSE(s.source_start_ms < 2000 && 2000 < s.source_end_ms);
  }
  CleanupChoices everything{true, true, true, true, true};
  // The noisy pause and the long pause are the same stretch here, so their cuts overlap. The
  // result is still shorter than with noises alone, because the filler and the restarted words go
  // too.
  const auto all = cleanup::apply(slices, w, plan, everything);
  EXPECT_LT(timeline::total_ms(all), timeline::total_ms(cut));
}

}  // namespace
}  // namespace palvoro
