// Lining speaker notes up with the spoken words: found and skipped phrases,
// off-script words and word fixes.

#include <gtest/gtest.h>

#include "project/src/speaker_notes/align.h"

namespace palvoro {
namespace {

// Splits at single spaces and spaces the words evenly: word i starts at 300 * i ms and ends 250 ms
// later, so word 2 runs from 600 to 850. Expected word indices in these tests are therefore plain
// positions in the sentence. Two spaces in a row would add an empty word.
std::vector<Word> spoken(std::string_view text) {
  std::vector<Word> out;
  double t = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t sp = text.find(' ', pos);
    // The last word has no space after it. Left at npos, pos = sp + 1 would wrap round to 0 and
    // the loop would never end.
    if (sp == std::string_view::npos) sp = text.size();
    Word w;
    w.text = std::string(text.substr(pos, sp - pos));
    w.start_ms = t;
    w.end_ms = t + 250;
    t += 300;
    out.push_back(w);
    pos = sp + 1;
  }
  return out;
}

// The predicate accepts every index, so here only the kind and text of a word can keep it out of
// the alignment.
NotesAlignment align_all(std::string_view notes, const std::vector<Word>& words) {
  return align::align_notes(SpeakerNotes::parse(notes), words, [](std::size_t) { return true; });
}

using Idx = std::vector<std::size_t>;

TEST(SpeakerNotesAlign, EmptySides) {
  const auto none = align_all("", spoken("hello there"));
  EXPECT_TRUE(none.matched.empty() && none.skipped.empty() && none.unscripted.empty() && none.fixes.empty());

  const auto silent = align_all("First line.\nSecond line.", {});
  ASSERT_EQ(silent.skipped.size(), 2u);
  // No word was heard before the first phrase, so there is no index to place the skip after.
  EXPECT_FALSE(silent.skipped[0].after_word);
  EXPECT_EQ(silent.skipped[1].text, "Second line.");
  EXPECT_TRUE(silent.matched.empty() && silent.unscripted.empty() && silent.fixes.empty());
}

TEST(SpeakerNotesAlign, SpokenTokensSkipSoundsAndHesitations) {
  auto words = spoken("um welcome [music] äh everyone hidden");
  words[2].kind = WordKind::SoundLabel;
  words[5].hidden = true;
  // Five words are put to the test: "um" and "äh" go as hesitations, [music] by its kind and index
  // 4 by the predicate. Index 5 stays although it is hidden, so hiding a word does not take it out
  // of the alignment.
  const auto tokens = align::spoken_tokens(words, [](std::size_t i) { return i != 4; });
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].word, 1u);
  EXPECT_EQ(tokens[1].word, 5u);
  const auto r = align_all("nothing alike here", words);
  // With a predicate that accepts everything, word 4 is back in the list.
  EXPECT_EQ(r.unscripted, (Idx{1, 4, 5}));
}

TEST(SpeakerNotesAlign, ShortPhrasesNeedEveryWord) {
  // Two tokens with one missing is not enough; three with one missing is.
  const auto two = align_all("Dashboard settings.", spoken("the dashboard opens"));
  EXPECT_TRUE(two.matched.empty());
  ASSERT_EQ(two.skipped.size(), 1u);
  const auto three = align_all("Open dashboard settings.", spoken("open dashboard now"));
  ASSERT_EQ(three.matched.size(), 1u);
  EXPECT_NEAR(three.matched[0].coverage, 2.0 / 3.0, 1e-12);
  EXPECT_EQ(three.matched[0].first_word, 0u);
  EXPECT_EQ(three.matched[0].last_word, 1u);
  // "now" lies after the matched span 0..1, so it is left over as off-script.
  EXPECT_EQ(three.unscripted, Idx{2});
}

TEST(SpeakerNotesAlign, PhrasesInOrderWithSkipsAndRepeats) {
  // Indices: open 0, project 1, the first "export video" 2 and 3, its repeat 4 and 5, share 8,
  // link 9.
  const auto words = spoken("open project export video export video again finally share link");
  const auto r = align_all("Open project.\nRender timeline.\nExport video.\nShare link.", words);
  ASSERT_EQ(r.matched.size(), 3u);
  EXPECT_EQ(r.matched[0].phrase, 0u);
  // Said twice with equal scores: the earlier one is taken.
  EXPECT_EQ(r.matched[1], (PhraseMatch{2, 1.0, 2, 3}));
  EXPECT_EQ(r.matched[2].first_word, 8u);
  ASSERT_EQ(r.skipped.size(), 1u);
  // A skipped phrase is placed after the last word of the match before it, here "project".
  EXPECT_EQ(r.skipped[0].after_word, std::optional<std::size_t>{1});
  EXPECT_EQ(r.skipped[0].phrase, 1u);
  EXPECT_EQ(r.unscripted, (Idx{4, 5, 6, 7}));
}

TEST(SpeakerNotesAlign, MergeAndSplitGiveFixes) {
  const auto merged = align_all("Open the database now please.", spoken("open the data base now please"));
  ASSERT_EQ(merged.fixes.size(), 1u);
  // A fix holds the new text and an inclusive word range: "data" and "base" at 2 and 3 become one
  // word.
  EXPECT_EQ(merged.fixes[0], (WordFix{"database", 2, 3}));

  const auto split = align_all("Edit it in Photo Shop today.", spoken("edit it in photoshop today"));
  ASSERT_EQ(split.fixes.size(), 1u);
  // The opposite case: one spoken word is replaced by two written ones, so the range is a single
  // index while the text holds a space.
  EXPECT_EQ(split.fixes[0], (WordFix{"Photo Shop", 3, 3}));
}

TEST(SpeakerNotesAlign, CaseFixesOnlyForDistinctiveWordsBetweenExactMatches) {
  const auto gh = align_all("Push it to GitHub and wait.", spoken("push it to (github, and wait"));
  ASSERT_EQ(gh.fixes.size(), 1u);
  // The spelling comes from the notes, the bracket and comma from the spoken word.
  EXPECT_EQ(gh.fixes[0], (WordFix{"(GitHub,", 3, 3}));
  // The phrase's first token with only its capital differing is not distinctive.
  EXPECT_TRUE(align_all("Note this down now.", spoken("note this down now")).fixes.empty());
  // A near miss between exact matches is fixed; next to a non-exact step it is not.
  const auto near = align_all("We ship Palvoro today.", spoken("we ship palvora today"));
  ASSERT_EQ(near.fixes.size(), 1u);
  EXPECT_EQ(near.fixes[0].text, "Palvoro");
  // "tomorow" is itself only a near match, so the word before it lacks an exact neighbour on one
  // side and stays as spoken.
  EXPECT_TRUE(align_all("We ship Palvoro tomorrow.", spoken("we ship palvora tomorow")).fixes.empty());
}

TEST(SpeakerNotesAlign, ApplyFixesFromTheEnd) {
  const auto words = spoken("a b c d e f g h i");
  // Going from the end, "Z" replaces words 6 and 7 first, and "X Y" is then dropped because it
  // overlaps at word 6. "bad" has its range reversed and "past" runs beyond word 8, so neither is
  // applied.
  const std::vector<WordFix> fixes{{"X Y", 5, 6}, {"Z", 6, 7}, {"Q", 1, 1}, {"bad", 4, 3}, {"past", 8, 12}};
  const auto out = align::apply_fixes(words, fixes);
  std::vector<std::string> texts;
  for (const auto& w : out) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "Q", "c", "d", "e", "f", "Z", "i"}));
  // The merged word spans the words it replaced: from the start of word 6 at 1800 ms to the end of
  // word 7 at 2350 ms.
  EXPECT_DOUBLE_EQ(out[6].start_ms, words[6].start_ms);
  EXPECT_DOUBLE_EQ(out[6].end_ms, words[7].end_ms);
}

}  // namespace
}  // namespace palvoro
