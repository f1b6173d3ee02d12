// Finding false starts and lines said twice in spoken words.

#include <gtest/gtest.h>

#include "project/src/transcript/restarts.h"
#include "project/src/transcript/cuts.h"

namespace palvoro {
namespace {

// Words of 200 ms, 50 ms apart unless a phrase asks for a longer pause first.
class Speech {
 public:
  // Appends the words of one phrase, and the clock runs on between calls. The longer pause goes
  // before the first word only: "we can", then "we can see" after 250, gives starts at 50, 300,
  // 750, 1000 and 1250. Words must be parted by single spaces, because a second space would add an
  // empty word.
  Speech& say(std::string_view text, double pause_before = 50) {
    bool first = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t sp = text.find(' ', pos);
      if (sp == std::string_view::npos) sp = text.size();
      Word w;
      w.text = std::string(text.substr(pos, sp - pos));
      t_ += first ? pause_before : 50;
      w.start_ms = t_;
      w.end_ms = t_ + 200;
      t_ += 200;
      words.push_back(w);
      first = false;
      pos = sp + 1;
    }
    return *this;
  }
  // The one kept range reaches from 1000 ms before zero to 1000 ms past the last word said, so
  // that nothing counts as cut out. Tests that need gaps in the edit call the detector directly.
  std::vector<Restart> detect(std::string_view language = "en", std::vector<std::string> dismissed = {},
                              std::vector<double> cut_times = {}) const {
    const std::vector<TimeRange> kept{{-1000, t_ + 1000}};
    return detect_restarts(words, kept, cut_times, language, dismissed, RestartOptions{});
  }
  std::vector<Word> words;

 private:
  double t_ = 0;
};

using Idx = std::vector<std::size_t>;

TEST(TranscriptRestarts, NothingToFindInTooLittle) {
  EXPECT_TRUE(Speech().detect().empty());
  Speech one;
  one.say("hello");
  EXPECT_TRUE(one.detect().empty());
  Speech s;
  s.say("we can").say("we can see", 300);
  // These words would give a restart if they were in the edit; with no kept ranges there is
  // nothing to search.
  EXPECT_TRUE(detect_restarts(s.words, {}, {}, "en", {}, RestartOptions{}).empty());
}

TEST(TranscriptRestarts, ShortRepeatNeedsABreakBeforeTheSecondAttempt) {
  Speech quick;
  quick.say("we can we can see");
  EXPECT_TRUE(quick.detect().empty());

  Speech paused;
  paused.say("we can").say("we can see", 250);
  const auto r = paused.detect();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, RestartKind::FalseStart);
  EXPECT_EQ(r[0].cut_words, (Idx{0, 1}));
  // The kept span covers only the repeated words, 750 to 1200, and not "see". The cut ends with
  // its last word at 500, so the pause after it is not counted in. The key joins the starts of the
  // first cut word and the first kept one, 50 and 750.
  EXPECT_EQ(r[0].kept_start_ms, paused.words[2].start_ms);
  EXPECT_EQ(r[0].kept_end_ms, paused.words[3].end_ms);
  EXPECT_EQ(r[0].cut_end_ms, paused.words[1].end_ms);
  EXPECT_EQ(r[0].attempts, 2u);
  EXPECT_EQ(r[0].key, "restart-50-750");

  // The same pause, but a take starts between the attempts: separate segments.
  EXPECT_TRUE(paused.detect("en", {}, {paused.words[2].start_ms}).empty());
  // Cut-out time is no time: with the pause removed from the edit there is no break.
  const std::vector<TimeRange> kept{{0, 500}, {550, 5000}};
  // The edit drops 500 to 550, so 200 of the 250 ms between the attempts remain, and that is no
  // longer a break.
  EXPECT_TRUE(detect_restarts(paused.words, kept, {}, "en", {}, RestartOptions{}).empty());
}

TEST(TranscriptRestarts, CutOffWords) {
  Speech dash;
  // The attempts are only 50 ms apart: a word cut off with a hyphen, whose letters begin the later
  // word, stands in for the pause.
  dash.say("the dash- the dashboard shows");
  const auto r = dash.detect();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cut_words, (Idx{0, 1}));

  // The kept attempt never departs from the abandoned one before the end.
  Speech ends;
  ends.say("the dash- the dashboard");
  EXPECT_TRUE(ends.detect().empty());

  Speech word;
  // A single cut-off word is enough here, although a repeat of whole words needs a break.
  word.say("presen- presentation");
  const auto w = word.detect();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].cut_words, Idx{0});
}

TEST(TranscriptRestarts, RunsThatAreNotRestarts) {
  const std::pair<const char*, const char*> cases[] = {
      {"no no", "no no"},                   // one word over and over
      {"one two", "one two three"},         // numbers
      {"I said it", "I said it again"},     // said again on purpose
  };
  for (const auto& [a, b] : cases) {
    Speech s;
    // A pause of 300 ms is long enough for a restart, so it is the words themselves that rule
    // these cases out.
    s.say(a).say(b, 300);
    EXPECT_TRUE(s.detect().empty()) << a << " / " << b;
  }
}

TEST(TranscriptRestarts, ChainedAttemptsAreOneRestart) {
  Speech s;
  s.say("let's see").say("let's see", 300).say("let's see the chart", 300);
  const auto r = s.detect();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].attempts, 3u);
  // Both abandoned attempts are cut and the last one stays. Reporting each pair separately would
  // list the middle attempt once as kept and once as cut.
  EXPECT_EQ(r[0].cut_words, (Idx{0, 1, 2, 3}));
  EXPECT_EQ(r[0].kept_start_ms, s.words[4].start_ms);
}

TEST(TranscriptRestarts, LineSaidTwice) {
  Speech s;
  // Each line has eight words, and they differ in one, "your" against "the", which still counts as
  // the same line. The whole first line is cut, not just the words that match.
  s.say("this is the settings page for your account").say("this is the settings page for the account", 800);
  const auto r = s.detect();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, RestartKind::RepeatedLine);
  EXPECT_EQ(r[0].cut_words, (Idx{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(r[0].first_words, r[0].cut_words);
  EXPECT_EQ(r[0].second_words, (Idx{8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(r[0].kept_end_ms, s.words[15].end_ms);
}

TEST(TranscriptRestarts, ACueLineBetweenTwoLinesAllowsOneMoreDifference) {
  Speech plain;
  // Two words differ here, "your account" against "the profile", which is one too many unless a
  // cue such as "sorry" stands between the lines.
  plain.say("this is the settings page for your account").say("this is the settings page for the profile", 800);
  EXPECT_TRUE(plain.detect().empty());

  Speech cued;
  cued.say("this is the settings page for your account")
      .say("sorry", 800)
      .say("this is the settings page for the profile", 800);
  const auto r = cued.detect();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].kind, RestartKind::RepeatedLine);
  EXPECT_EQ(r[0].cut_words.back(), 8u);  // the cue itself goes with the first line
  EXPECT_EQ(r[0].second_words.front(), 9u);
}

TEST(TranscriptRestarts, DismissedKeysAndKeyRounding) {
  Speech s;
  s.say("we can").say("we can see", 300).say("presen- presentation", 6000);
  const auto all = s.detect();
  ASSERT_EQ(all.size(), 2u);
  // Dismissal goes by the exact key string, here "restart-50-800", and leaves the other restart
  // untouched.
  const auto kept = s.detect("en", {all[0].key});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], all[1]);
  EXPECT_TRUE(s.detect("en", {all[0].key, all[1].key}).empty());

  Speech r;
  r.say("presen- presentation");
  r.words[0].start_ms = 1234.5;
  r.words[1].start_ms = 2000.4;
  // Times are rounded to whole milliseconds with halves going away from zero: 1234.5 becomes 1235
  // and -0.5 becomes -1, hence the double hyphen below. A change in rounding would alter keys, and
  // dismissals stored under the old ones would stop matching.
  EXPECT_EQ(r.detect().at(0).key, "restart-1235-2000");
  r.words[0].start_ms = -0.5;
  EXPECT_EQ(r.detect().at(0).key, "restart--1-2000");
}

TEST(TranscriptRestarts, OtherLanguagesHaveNoFunctionWords) {
  // Two letters count as a function word, but without word lists an
  // abandoned tail between the attempts is never accepted.
  Speech de;
  de.say("wir öffnen das").say("äh ja", 600).say("wir öffnen das menü", 600);
  EXPECT_TRUE(de.detect("de").empty());
  Speech direct;
  // Without the abandoned tail the same opening is found, so only the tail in between blocks the
  // case above. The language may be given by name as well as by code.
  direct.say("wir öffnen").say("wir öffnen das menü", 300);
  EXPECT_EQ(direct.detect("Deutsch").size(), 1u);
  // These sizes pin the word lists, so adding or removing an entry means updating the number here.
  EXPECT_EQ(restarts::lexicon_for("de").repeat_markers.size(), 5u);
  EXPECT_TRUE(restarts::lexicon_for("zh").repeat_markers.empty());
  EXPECT_EQ(restarts::lexicon_for("").function_words.size(), 99u);
}

TEST(TranscriptRestarts, SentenceEndOfRestartDetection) {
  // This is stricter than the rule for paragraphs in edit::ends_sentence: an ellipsis means the
  // speaker trailed off and ends nothing. It is also laxer in one point, as a blank after the
  // closing quote does no harm.
  const std::pair<const char*, bool> cases[] = {
      {"done.", true},   {"done.\u201D ", true}, {"(yes!)", true}, {"wait...", false}, {"wait\u2026", false},
      {"dash-", false},  {"so,", false},         {"", false},       {"\u2019", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(restarts::ends_sentence(text), expected) << text;
}

TEST(TranscriptRestarts, CutRestartsRemovesEveryCutWordOnce) {
  Speech s;
  s.say("we can").say("we can see", 300);
  const auto r = s.detect();
  const std::vector<Slice> slices{Slice::source(0, 5000)};
  // Listing the same restart twice must give the same slices as cutting its words once.
  const auto twice = std::vector<Restart>{r[0], r[0]};
  const auto cut = restarts::cut_restarts(slices, s.words, twice);
  EXPECT_EQ(cut, transcript::cut_words(slices, s.words, r[0].cut_words));
  EXPECT_EQ(restarts::cut_restarts(slices, s.words, {}), slices);
}

}  // namespace
}  // namespace palvoro
