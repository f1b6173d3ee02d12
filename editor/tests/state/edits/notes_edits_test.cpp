// Speaker notes against the transcript: the glossary the recogniser is told,
// the names the notes spell, the words of a take, the notes lined up with
// them (skipped lines, words in no note) and kept until something changes,
// and the notes' spelling given to newly heard names.

#include "editor/src/state/edits/notes_edits.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "editor/src/state/edits/transcript_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::spoken_word;

TEST(NotesGlossary, KeyTermsThenTheNamesTheyLack) {
  struct Case {
    std::string terms;
    std::vector<std::string> names;
    std::string glossary;
  };
  const Case cases[] = {
      {"Tempo, Zed, ", {"Zed", "Ola"}, "Tempo, Zed, Ola"},  // the trailing comma and space go; Zed once
      {"Tempo;", {"Ola"}, "Tempo;, Ola"},                   // a trailing semicolon stays
      {"   ", {"Ola"}, "Ola"},                              // blank terms: the names alone
      {"Tempo\nZed", {"Zed"}, "Tempo\nZed"},                // nothing to add: the terms as they are
      {"", {"Ada", "Bo"}, "Ada, Bo"},
  };
  for (const Case& c : cases) EXPECT_EQ(glossary(c.terms, c.names), c.glossary) << c.terms;
}

class NotesEdits : public test::EditFixture {
 protected:
  void SetUp() override {
    open(test::project_with(20000));
    s.recording.session_ranges = {{0, 0, 10000}, {1, 10000, 20000}};
    Transcript t;
    t.language = "en";
    t.words = {spoken_word("open", 1000, 1300), spoken_word("the", 1400, 1500), spoken_word("editor", 1600, 2000),
               spoken_word("banana", 3000, 3400),
               // the second take
               spoken_word("later", 12000, 12400)};
    set_transcript(s, std::move(t));
  }
};

TEST_F(NotesEdits, NamesAreListedOnceAndAtMostSixty) {
  s.speaker_notes[0] = "Here we meet Zed and Ola.";
  s.speaker_notes[1] = "Then zed again, and Ola.";
  EXPECT_EQ(notes_names(s), (std::vector<std::string>{"Zed", "Ola"}));

  std::string many = "Start";
  for (int i = 0; i < 70; ++i) many += fmt::format(" with Qx{}{}", char('a' + i / 26), char('a' + i % 26));
  s.speaker_notes[1] = many;
  EXPECT_EQ(notes_names(s).size(), 60u);
}

TEST_F(NotesEdits, ATakesWordsAreThoseWhoseMiddleLiesInIt) {
  const auto takes = s.take_spans();
  const auto& words = s.transcript->words;
  EXPECT_EQ(note_word_run(takes, words, 0), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(note_word_run(takes, words, 0, 2), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(note_word_run(takes, words, 1), (std::vector<std::size_t>{4}));
  EXPECT_TRUE(note_word_run(takes, words, 7).empty()) << "no such take";
}

TEST_F(NotesEdits, NotesAreLinedUpWithTheirTakeAndKeptUntilSomethingChanges) {
  EXPECT_FALSE(notes_alignment(s)) << "no notes";
  s.speaker_notes[0] = "Open the editor. Then press export right away.";
  s.speaker_notes[5] = "A take that has no words.";
  ++s.notes_revision;
  const auto lined = notes_alignment(s);
  ASSERT_TRUE(lined);
  EXPECT_EQ(lined->compared_takes, 1u) << "a take without words is not compared";
  ASSERT_EQ(lined->skipped.size(), 1u);
  EXPECT_TRUE(lined->skipped[0].after);
  EXPECT_EQ(lined->skipped[0].anchor, 2u) << "after \"editor\"";
  EXPECT_EQ(lined->skipped[0].text, "Then press export right away.");
  EXPECT_DOUBLE_EQ(lined->skipped[0].source_ms, 2000);
  EXPECT_EQ(lined->not_in_notes, (std::unordered_set<std::size_t>{3})) << "\"banana\" is in no note";

  EXPECT_EQ(notes_alignment(s), lined) << "nothing changed: the same alignment";
  ++s.edit_revision;
  EXPECT_NE(notes_alignment(s), lined);
}

TEST_F(NotesEdits, NewWordsTakeTheNotesSpellingOfNames) {
  s.speaker_notes[0] = "Now we open Palvoro today.";
  s.speaker_notes[1] = "Later.";
  std::vector<Word> heard = {spoken_word("now", 1000, 1200), spoken_word("we", 1300, 1400),
                             spoken_word("open", 1500, 1700), spoken_word("palvoro", 1800, 2300),
                             spoken_word("today.", 2400, 2800)};
  std::vector<Word> other = heard;
  const std::uint64_t only_second[] = {1};
  EXPECT_EQ(apply_notes_spellings(s, other, only_second), 0u) << "the first take was not transcribed";
  EXPECT_EQ(other[3].text, "palvoro");
  EXPECT_EQ(apply_notes_spellings(s, heard, std::nullopt), 1u);
  EXPECT_EQ(heard[3].text, "Palvoro");
  EXPECT_EQ(heard[4].text, "today.");
}

}  // namespace
}  // namespace palvoro::edits
