// The word editor's changes of the transcript: corrections, captions,
// paragraph breaks, restoring cut words, installing a transcription and the
// selection questions, each judged by the words, the undo steps and what undo
// gives back.

#include <gtest/gtest.h>

#include "editor/src/state/edits/transcript_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "project/src/transcript/edit.h"

namespace palvoro::edits {
namespace {

using test::spoken_word;

// Eight words, 400 ms apart, over a 10 s recording.
std::vector<Word> eight_words() {
  static const char* texts[] = {"so", "today", "we", "look", "at", "the", "new", "editor"};
  std::vector<Word> out;
  for (int i = 0; i < 8; ++i) out.push_back(spoken_word(texts[i], 1000 + i * 400, 1300 + i * 400));
  return out;
}

class WordEditTest : public test::EditFixture {
 protected:
  void open_with(std::vector<Word> words, std::vector<Slice> slices = {}) {
    open(test::project_with(10000, std::move(slices)));
    Transcript t;
    t.language = "en";
    t.words = std::move(words);
    s.transcript = std::move(t);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Word& w : s.transcript->words) out.push_back(w.text);
    return out;
  }
};

TEST_F(WordEditTest, CorrectionsReplaceWordsAsOneStepAndSelectTheNewOnes) {
  open_with(eight_words());
  // The same words again change nothing and keep the selection.
  s.word_selection = WordRange{1, 3};
  EXPECT_FALSE(correct_words(s, 1, 3, "today we look"));
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(s.word_selection, (WordRange{1, 3}));
  // Only spaces hold no word.
  EXPECT_FALSE(correct_words(s, 1, 3, "   "));
  EXPECT_EQ(steps(), 0u);

  // Words 4..6 become two words: they are selected, the caret goes.
  s.text_caret = TextCaret{4, 1, 4, 1};
  EXPECT_EQ(correct_words(s, 4, 6, "this fresh"), 5u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"so", "today", "we", "look", "this", "fresh", "editor"}));
  EXPECT_EQ(s.word_selection, (WordRange{4, 5}));
  EXPECT_FALSE(s.text_caret);
  EXPECT_EQ(head_label(), "Correct transcript");
  EXPECT_TRUE(s.dirty);

  // A last index past the end is clamped; a first one past it does nothing.
  EXPECT_EQ(correct_words(s, 6, 99, "window"), 6u);
  EXPECT_FALSE(correct_words(s, 7, 9, "more"));
  EXPECT_EQ(steps(), 2u) << "two corrections straight after each other stay two steps";

  // Undo of the shortening correction: a selection past the end is clamped
  // to the last word, a caret in a word that is gone is removed.
  s.word_selection = WordRange{6, 6};
  ASSERT_TRUE(s.undo());
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(texts(), (std::vector<std::string>{"so", "today", "we", "look", "at", "the", "new", "editor"}));
  ASSERT_TRUE(s.redo());
  s.word_selection = WordRange{5, 7};
  s.text_caret = TextCaret{7, 2, 7, 2};
  ASSERT_TRUE(s.redo());
  EXPECT_EQ(s.transcript->words.size(), 7u);
  EXPECT_EQ(s.word_selection, (WordRange{5, 6}));
  EXPECT_FALSE(s.text_caret);

  // Caret offsets count characters: "café" has four, in five bytes.
  ASSERT_TRUE(correct_words(s, 0, 0, "café"));
  s.text_caret = TextCaret{0, 9, 0, 5};
  const std::size_t other[] = {6};
  ASSERT_TRUE(set_words_hidden(s, other, true));
  EXPECT_EQ(s.text_caret, (TextCaret{0, 4, 0, 4}));
}

TEST_F(WordEditTest, HidingTogglesTheWholeRangeAndCountsIt) {
  open_with(eight_words());
  s.transcript->words[3].hidden = true;
  s.word_selection = WordRange{4, 2};  // either order
  EXPECT_EQ(toggle_selected_hidden(s), "Hid 3 words from captions");
  for (std::size_t i = 2; i <= 4; ++i) EXPECT_TRUE(s.transcript->words[i].hidden) << i;
  EXPECT_EQ(head_label(), "Hide from captions");
  EXPECT_EQ(toggle_selected_hidden(s), "Showing 3 words in captions");
  EXPECT_EQ(head_label(), "Show in captions");
  EXPECT_EQ(steps(), 2u);

  // A caret inside one word is a range of that word.
  s.word_selection.reset();
  s.text_caret = TextCaret{0, 1, 0, 1};
  EXPECT_EQ(toggle_selected_hidden(s), "Hid 1 word from captions");
  // A span of text selected is not a caret: no range.
  s.text_caret = TextCaret{0, 0, 1, 2};
  EXPECT_FALSE(toggle_selected_hidden(s));

  // Indices out of order span one step over the words between; only the
  // listed ones change.
  const std::size_t listed[] = {7, 2};
  EXPECT_TRUE(set_words_hidden(s, listed, true));
  EXPECT_EQ(head_label(), "Hide from captions");
  EXPECT_EQ(steps(), 4u);
  EXPECT_TRUE(s.transcript->words[2].hidden);
  EXPECT_TRUE(s.transcript->words[7].hidden);
  EXPECT_FALSE(s.transcript->words[5].hidden);
  EXPECT_FALSE(set_words_hidden(s, listed, true)) << "already hidden: no step";
  EXPECT_EQ(steps(), 4u);
}

TEST_F(WordEditTest, ParagraphBreaksKeepTheAutomaticValueWherePausesGiveIt) {
  // A 2 s pause before word 2 breaks there by itself.
  open_with({spoken_word("one.", 0, 300), spoken_word("two", 400, 700), spoken_word("three", 2700, 3000), spoken_word("four", 3100, 3400)});
  const auto starts = [&] { return edit::paragraph_starts(s.transcript->words); };
  EXPECT_FALSE(toggle_paragraph(s, 0)) << "the first word always starts a paragraph";
  EXPECT_FALSE(toggle_paragraph(s, 9));
  EXPECT_EQ(starts(), (std::vector<std::size_t>{0, 2}));

  EXPECT_TRUE(toggle_paragraph(s, 2));
  EXPECT_EQ(head_label(), "Join paragraphs");
  EXPECT_EQ(s.transcript->words[2].paragraph, false);
  EXPECT_EQ(starts(), (std::vector<std::size_t>{0}));
  // Started again: the pause gives the break, so the stored value goes back
  // to automatic rather than "always".
  EXPECT_TRUE(toggle_paragraph(s, 2));
  EXPECT_EQ(head_label(), "Start a paragraph");
  EXPECT_EQ(s.transcript->words[2].paragraph, std::nullopt);

  // A break no pause gives is stored as "always"; two toggles in the same
  // instant are two undo steps.
  EXPECT_TRUE(toggle_paragraph(s, 3));
  EXPECT_EQ(s.transcript->words[3].paragraph, true);
  EXPECT_EQ(steps(), 3u);
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(starts(), (std::vector<std::size_t>{0, 2}));
}

TEST_F(WordEditTest, RestoringCountsTheCutWordsAndUndoLabelsTheSelection) {
  // Words 2 and 3 (1800–2500 ms) are cut out of the video.
  open_with(eight_words(), {Slice::source(0, 1750), Slice::source(2650, 10000)});
  s.word_selection = WordRange{0, 1};
  EXPECT_EQ(cut_words_in_selection(s), 0u);
  EXPECT_FALSE(restore_selected_words(s)) << "nothing cut: nothing to say";
  EXPECT_EQ(steps(), 0u);

  s.word_selection = WordRange{1, 5};
  EXPECT_EQ(cut_words_in_selection(s), 2u);
  EXPECT_EQ(restore_selected_words(s), "Restored 2 words");
  EXPECT_EQ(head_label(), "Restore 5 words");
  EXPECT_EQ(cut_words_in_selection(s), 0u);
  for (const Word& w : s.transcript->words) EXPECT_TRUE(transcript::word_in_slices(s.project.slices, w)) << w.text;
}

TEST_F(WordEditTest, SelectionQuestions) {
  open_with(eight_words());
  EXPECT_FALSE(selected_words_text(s));
  EXPECT_FALSE(selection_char_range(s));
  s.word_selection = WordRange{3, 1};
  auto picked = selected_words_text(s);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->text, "today we look");
  EXPECT_EQ(selection_char_range(s), (CharRange{1, 0, 3, 4}));
  // A caret span agreeing with the word selection is shown as typed.
  s.text_caret = TextCaret{1, 0, 3, 4};
  EXPECT_EQ(selection_char_range(s), (CharRange{1, 0, 3, 4}));
  s.text_caret = TextCaret{1, 2, 1, 2};
  EXPECT_EQ(selection_char_range(s), (CharRange{1, 0, 3, 4})) << "a caret the word selection overrides";
  s.word_selection.reset();
  EXPECT_EQ(selection_char_range(s), (CharRange{1, 2, 1, 2}));
  // A selection past the words is no range.
  s.word_selection = WordRange{6, 12};
  s.text_caret.reset();
  EXPECT_FALSE(selected_words_text(s));

  s.transcript.reset();
  EXPECT_FALSE(toggle_paragraph(s, 1));
  EXPECT_FALSE(correct_words(s, 0, 0, "x"));

  struct Case {
    std::size_t n;
    const char* text;
  } cases[] = {{0, "0 words"}, {1, "1 word"}, {2, "2 words"}};
  for (const auto& c : cases) EXPECT_EQ(transcript_edit::word_count_label(c.n), c.text);
}

TEST_F(WordEditTest, AFreshTranscriptionReplacesOnlyTheSessionsItCovers) {
  open_with({spoken_word("old", 1000, 1300), spoken_word("first", 2000, 2300), spoken_word("second", 6000, 6300)});
  s.recording.session_ranges = {{1, 0, 5000}, {2, 5000, 10000}};
  Transcript fresh;
  fresh.language = "en";
  fresh.key_terms = "Palvoro";
  fresh.words = {spoken_word("new", 1000, 1300), spoken_word("again", 7000, 7300)};
  SessionInfo one;
  one.index = 1;
  one.source_start_ms = 0;
  one.source_end_ms = 5000;
  SessionInfo two = one;
  two.index = 2;
  two.source_start_ms = 5000;
  two.source_end_ms = 10000;
  fresh.sessions = {one, two};

  // An old transcript without session records covers every take it has
  // words in.
  EXPECT_TRUE(takes_without_transcript(s).empty());
  EXPECT_EQ(takes_to_transcribe(s, true).size(), 2u);
  s.word_selection = WordRange{0, 2};

  const std::uint64_t only_first[] = {1};
  merge_transcript(s, fresh, only_first);
  EXPECT_EQ(texts(), (std::vector<std::string>{"new", "second"}));
  EXPECT_EQ(s.transcript->key_terms, "Palvoro");
  EXPECT_FALSE(s.word_selection);
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(steps(), 0u) << "a transcription is not an undo step";

  set_transcript(s, fresh);
  EXPECT_EQ(texts(), (std::vector<std::string>{"new", "again"}));
  EXPECT_EQ(transcript_with_sessions(s, false)->sessions.size(), 2u);
  EXPECT_FALSE(transcript_with_sessions(s, true));
}

TEST_F(WordEditTest, FillersStillInTheEditAreCounted) {
  open_with({spoken_word("um", 1000, 1300), spoken_word("so", 1400, 1600), spoken_word("uh", 3000, 3300)},
            {Slice::source(0, 2000)});
  EXPECT_EQ(fillers_in_edit(s, false), 1u) << "the second filler is cut out already";
}

}  // namespace
}  // namespace palvoro::edits
