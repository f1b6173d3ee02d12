// Paragraph breaks, selections and rebuilding timed words from typed text.

#include <gtest/gtest.h>

#include "project/src/transcript/edit.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

std::vector<Word> words_of(std::initializer_list<const char*> texts) {
  std::vector<Word> out;
  double t = 0;
  for (const char* s : texts) {
    out.push_back(word(s, t, t + 100));
    t += 200;
  }
  return out;
}

TEST(TranscriptEdit, EndsSentence) {
  const std::pair<const char*, bool> cases[] = {
      {"done.\u201D", true}, {"(yes!)", true}, {"Wait\u2026", true}, {"...", true},  {"end. ", false},
      {"", false},           {"\u201D", false}, {"why\uFF1F", true},  {"so,", false}, {"\u3002", true},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(edit::ends_sentence(text), expected) << text;
}

// Plain ASCII words take a shorter road to their key; both roads give the
// same keys, so each case is also read behind a no-break space (trimmed
// like any blank, but not ASCII).
TEST(TranscriptEdit, MatchKeys) {
  const std::pair<const char*, const char*> rows[] = {
      {"Hello,", "hello"}, {"  'Tis-", "'tis-"}, {"--x--", "--x--"}, {"(OK)", "ok"}, {"\t42.\r\n", "42"},
      {"", ""},            {"...", ""},          {"\x1f" "a", "a"},    {"Don't!", "don't"}, {"\vX\f", "x"}};
  for (const auto& [text, key] : rows) {
    EXPECT_EQ(edit::match_key(text), key) << text;
    EXPECT_EQ(edit::match_key("\xC2\xA0" + std::string(text)), key) << text;
  }
}

TEST(TranscriptEdit, ParagraphStarts) {
  using Starts = std::vector<std::size_t>;
  // A sentence end followed by 1100 ms is no break; 1200 ms is.
  EXPECT_EQ(edit::paragraph_starts(std::vector{word("Hello.", 0, 400), word("Next", 1500, 1800)}), Starts{0});
  EXPECT_EQ(edit::paragraph_starts(std::vector{word("Hello.", 0, 400), word("Next", 1600, 1800)}), (Starts{0, 1}));
  // The flag beats the pause either way.
  std::vector<Word> forced{word("a", 0, 100), word("b", 5100, 5200)};
  forced[1].paragraph = false;
  EXPECT_EQ(edit::paragraph_starts(forced), Starts{0});
  forced[1] = word("b", 100, 200);
  forced[1].paragraph = true;
  EXPECT_EQ(edit::paragraph_starts(forced), (Starts{0, 1}));
  // The fourth sentence end closes a paragraph even without a pause.
  std::vector<Word> five;
  const char* said[] = {"Done.", "Right.", "Sure.", "Fine.", "Okay."};
  for (int i = 0; i < 5; ++i) five.push_back(word(said[i], i * 200, i * 200 + 100));
  EXPECT_EQ(edit::paragraph_starts(five), (Starts{0, 4}));
  // The stop of a title or an initial ends no sentence there ("Mr." "Clark").
  five[3] = word("J.", 600, 700);
  EXPECT_EQ(edit::paragraph_starts(five), (Starts{0}));
  // Lone letters that are sentences of their own count as such: the fourth,
  // "D.", closes the paragraph; before a name a lone letter is an initial.
  std::vector<Word> letters;
  for (int i = 0; i < 5; ++i) letters.push_back(word(std::string(1, char('A' + i)) + ".", i * 200, i * 200 + 100));
  EXPECT_EQ(edit::paragraph_starts(letters), (Starts{0, 4}));
  letters[3] = word("J.", 600, 700);
  letters[4] = word("Smith", 800, 900);
  EXPECT_EQ(edit::paragraph_starts(letters), (Starts{0}));
  // Without a sentence end only a pause of 2 s breaks.
  EXPECT_EQ(edit::paragraph_starts(std::vector{word("a", 0, 100), word("b", 1900, 2000), word("c", 4000, 4100)}),
            (Starts{0, 2}));
  EXPECT_TRUE(edit::paragraph_starts({}).empty());
}

TEST(TranscriptEdit, SelectionWords) {
  const auto w = words_of({"one", "two", "three", "four", "five", "six"});
  using R = std::optional<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(edit::selection_words(w, {2, 5}, {4, 0}), (R{{3, 3}}));
  EXPECT_EQ(edit::selection_words(w, {4, 0}, {2, 5}), (R{{3, 3}}));
  EXPECT_EQ(edit::selection_words(w, {2, 1}, {2, 3}), (R{{2, 2}}));
  EXPECT_EQ(edit::selection_words(w, {4, 0}, {4, 0}), R{});
  EXPECT_EQ(edit::selection_words(w, {5, 1}, {9, 0}), R{});
  EXPECT_EQ(edit::selection_words({}, {0, 0}, {0, 1}), R{});
}

// Typing over a selection keeps the first word's head and the last word's
// tail, counted in characters, whichever end came first.
TEST(TranscriptEdit, TypingOverASelectionKeepsTheHeadAndTheTail) {
  const auto w = words_of({"quick", "brown", "fox"});
  using T = edit::SelectionText;
  EXPECT_EQ(edit::replace_selection_text(w, {0, 2}, {2, 1}, "X"), (T{0, 2, "quXox"}));
  EXPECT_EQ(edit::replace_selection_text(w, {2, 1}, {0, 2}, "X"), (T{0, 2, "quXox"}));
  EXPECT_EQ(edit::replace_selection_text(w, {1, 1}, {1, 4}, "ea"), (T{1, 1, "bean"}));  // inside one word
  EXPECT_EQ(edit::replace_selection_text(w, {1, 5}, {1, 5}, "s"), (T{1, 1, "browns"}));  // a caret at its end
  EXPECT_EQ(edit::replace_selection_text(w, {1, 0}, {1, 0}, "a "), (T{1, 1, "a brown"}));
  EXPECT_EQ(edit::replace_selection_text(w, {0, 9}, {9, 0}, "Y"), (T{0, 2, "quickY"}));  // ends past the words
  EXPECT_EQ(edit::replace_selection_text(words_of({"naïve", "café"}), {0, 3}, {1, 3}, "-"), (T{0, 1, "naï-é"}));
  EXPECT_EQ(edit::replace_selection_text(w, {5, 0}, {5, 1}, "Z"), (T{5, 2, ""}));
}

// A word typed over keeps its outer punctuation: the selection that takes
// it in with the letters stops short of it; punctuation selected alone, a
// caret and a word without punctuation are typed over as selected.
TEST(TranscriptEdit, TypingOverAWordKeepsItsPunctuation) {
  const auto w = words_of({"the", "terminal.", "(GitHub,", "\u201cok\u201d", "...", "fine"});
  using T = edit::SelectionText;
  auto typed = [&](edit::SelectionEnd a, edit::SelectionEnd b, std::string_view text) {
    const auto [from, to] = edit::typed_over_span(w, a, b);
    return edit::replace_selection_text(w, from, to, text);
  };
  struct Case {
    edit::SelectionEnd a, b;
    const char* typed;
    T want;
  } cases[] = {
      {{1, 0}, {1, 9}, "shell", {1, 1, "shell."}},          // the whole word, its full stop kept
      {{1, 9}, {1, 0}, "shell", {1, 1, "shell."}},          // selected backwards
      {{2, 0}, {2, 8}, "GitLab", {2, 2, "(GitLab,"}},       // both sides kept
      {{3, 0}, {3, 4}, "yes", {3, 3, "\u201cyes\u201d"}},  // quotes counted in characters
      {{0, 0}, {1, 9}, "a shell", {0, 1, "a shell."}},      // over two words
      {{1, 8}, {1, 9}, "!", {1, 1, "terminal!"}},           // the punctuation alone is replaced
      {{1, 9}, {1, 9}, "s", {1, 1, "terminal.s"}},          // a caret types where it is
      {{4, 0}, {4, 3}, "so", {4, 4, "so"}},                 // a word of punctuation only
      {{5, 0}, {5, 4}, "good", {5, 5, "good"}},             // no punctuation to keep
  };
  for (const Case& c : cases) EXPECT_EQ(typed(c.a, c.b, c.typed), c.want) << c.typed;
}

TEST(TranscriptEdit, CaretAfterAWordCountsCharacters) {
  // Characters, not bytes.
  const auto u = words_of({"naïve"});
  EXPECT_EQ(edit::caret_after_word(u, 0), (edit::SelectionEnd{0, 5}));
  EXPECT_EQ(edit::caret_after_word(u, 3), (edit::SelectionEnd{3, 0}));
}

TEST(TranscriptEdit, ReplaceWordsAttachesInsertedWordToTheOneBefore) {
  std::vector<Word> w{word("the", 0, 200), word("cat", 200, 600)};
  w[0].confidence = 0.4f;
  w[0].paragraph = true;
  const auto r = edit::replace_words(w, 0, 1, "the black cat");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text, "the");
  EXPECT_DOUBLE_EQ(r[0].start_ms, 0);
  EXPECT_DOUBLE_EQ(r[0].end_ms, 80);
  EXPECT_EQ(r[0].confidence, 0.4f);
  EXPECT_EQ(r[0].paragraph, true);
  EXPECT_EQ(r[1].text, "black");
  EXPECT_DOUBLE_EQ(r[1].start_ms, 80);
  EXPECT_DOUBLE_EQ(r[1].end_ms, 200);
  EXPECT_FALSE(r[1].paragraph);
  EXPECT_EQ(r[2], w[1]);
}

TEST(TranscriptEdit, ReplaceWordsPutsLeadingWordIntoTheFirstKeptSpan) {
  std::vector<Word> w{word("a", 0, 400), word("b", 400, 800)};
  w[0].hidden = true;
  w[0].paragraph = false;
  w[0].confidence = 0.3f;
  const auto r = edit::replace_words(w, 0, 1, "x a b");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].text, "x");
  EXPECT_DOUBLE_EQ(r[0].end_ms, 200);
  EXPECT_TRUE(r[0].hidden);
  EXPECT_EQ(r[0].paragraph, false);
  EXPECT_EQ(r[1].text, "a");
  EXPECT_DOUBLE_EQ(r[1].start_ms, 200);
  EXPECT_DOUBLE_EQ(r[1].end_ms, 400);
  EXPECT_EQ(r[1].confidence, 0.3f);
  EXPECT_EQ(r[2], w[1]);
}

TEST(TranscriptEdit, ReplaceWordsPairsAndSpreads) {
  std::vector<Word> w{word("the", 0, 200), word("cat", 200, 600)};
  w[0].confidence = 0.5f;
  // Equal counts: texts taken pairwise; a case change counts as a correction.
  auto same = edit::replace_words(w, 0, 1, "THE CAT");
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].text, "THE");
  EXPECT_EQ(same[0].confidence, 1.0f);
  EXPECT_DOUBLE_EQ(same[1].start_ms, 200);
  // White space only never deletes words; a range past the end is clamped.
  EXPECT_TRUE(edit::replace_words(w, 0, 1, "  \t ").empty());
  EXPECT_TRUE(edit::replace_words(w, 2, 5, "x").empty());
  EXPECT_EQ(edit::replace_words(w, 1, 9, "dog").at(0).text, "dog");
  // Unmatched old words give way to the unmatched tokens spread over their span.
  std::vector<Word> three{word("a", 0, 100), word("bb", 100, 400), word("c", 400, 500)};
  auto r = edit::replace_words(three, 0, 2, "a x yy zzz c");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[1].text, "x");
  EXPECT_DOUBLE_EQ(r[1].start_ms, 100);
  EXPECT_DOUBLE_EQ(r[3].end_ms, 400);
  EXPECT_EQ(r[4], three[2]);
  // Fewer tokens: the unmatched old word is dropped.
  auto fewer = edit::replace_words(three, 0, 2, "a, c");
  ASSERT_EQ(fewer.size(), 2u);
  EXPECT_EQ(fewer[0].text, "a,");
  EXPECT_EQ(fewer[1], three[2]);
}

TEST(TranscriptEdit, SpreadWords) {
  const std::vector<std::string> tokens{"ab", "c"};
  auto r = edit::spread_words(word("t", 0, 1), 100, 400, tokens);
  EXPECT_DOUBLE_EQ(r[0].end_ms, 280);  // weights 3 : 2 over 300 ms
  EXPECT_DOUBLE_EQ(r[1].end_ms, 400);
  auto backwards = edit::spread_words(word("t", 0, 1), 500, 100, tokens);
  for (const auto& w : backwards) {
    EXPECT_DOUBLE_EQ(w.start_ms, 500);
    EXPECT_DOUBLE_EQ(w.end_ms, 500);
  }
}

TEST(TranscriptEdit, CommonWordsAgreesAcrossTableAndSplitForms) {
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::vector<std::string> a{"a", "b", "", "c", "d"}, b{"b", "", "c", "x", "d"};
  EXPECT_EQ(edit::common_words(a, b), (Pairs{{1, 0}, {3, 2}, {4, 4}}));
  EXPECT_TRUE(edit::common_words({}, b).empty());
  // Large enough for the divide-and-conquer form: the same length of result.
  std::vector<std::string> big_a, big_b;
  for (int i = 0; i < 1500; ++i) {
    big_a.push_back("w" + std::to_string(i % 97));
    big_b.push_back("w" + std::to_string((i * 7) % 97));
  }
  const auto big = edit::common_words(big_a, big_b);
  // The split form must still find a longest common subsequence.
  std::vector<std::size_t> prev(big_b.size() + 1, 0), cur(big_b.size() + 1, 0);
  for (std::size_t i = 1; i <= big_a.size(); ++i) {
    for (std::size_t j = 1; j <= big_b.size(); ++j) {
      cur[j] = big_a[i - 1] == big_b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    }
    std::swap(prev, cur);
  }
  EXPECT_EQ(big.size(), prev[big_b.size()]);
  for (std::size_t i = 1; i < big.size(); ++i) {
    EXPECT_LT(big[i - 1].first, big[i].first);
    EXPECT_LT(big[i - 1].second, big[i].second);
  }
  for (const auto& [i, j] : big) EXPECT_EQ(big_a[i], big_b[j]);
}

}  // namespace
}  // namespace palvoro
