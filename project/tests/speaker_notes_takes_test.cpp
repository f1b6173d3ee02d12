// Choosing the take of a line said twice that follows the notes.

#include <gtest/gtest.h>

#include "project/src/speaker_notes/takes.h"

namespace palvoro {
namespace {

// Word i starts at 300 * i ms and lasts 250 ms. The restart built below relies on this spacing:
// word 6, where the second take begins, starts at 1800 ms.
std::vector<Word> words_of(std::string_view text) {
  std::vector<Word> out;
  double t = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t sp = text.find(' ', pos);
    // Takes the last word up to the end of the text; with npos left in place, pos would wrap to 0
    // and the loop would start over.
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

using Idx = std::vector<std::size_t>;

// Words 0..5 are the first take, 6..11 the second.
const char* const kSpeech = "click the blue export button now press that big export button again";

// The usual state before the notes are consulted: the first take is cut and the second kept, so
// cut_words equals first_words. The indices fit kSpeech.
Restart line_said_twice() {
  Restart r;
  r.kind = RestartKind::RepeatedLine;
  r.cut_words = {0, 1, 2, 3, 4, 5};
  r.first_words = {0, 1, 2, 3, 4, 5};
  r.second_words = {6, 7, 8, 9, 10, 11};
  r.cut_start_ms = 0;
  r.kept_start_ms = 1800;
  return r;
}

TEST(SpeakerNotesTakes, TakeScore) {
  const auto notes = SpeakerNotes::parse("click the blue export button");
  const std::vector<std::string> exact{"click", "the", "blue", "export", "button"};
  EXPECT_EQ(takes::take_score(exact, notes.tokens), (std::pair<double, double>{1.0, 1.0}));
  EXPECT_EQ(takes::take_score({}, notes.tokens), (std::pair<double, double>{0.0, 0.0}));
  const std::vector<std::string> half{"click", "blue", "zzz", "qqq"};
  const auto [f, r] = takes::take_score(half, notes.tokens);
  // The second number is the share of the notes that was spoken, by word weight. The five note
  // words weigh 4.4, as "the" counts 0.4, and "click" and "blue" bring 2.
  EXPECT_NEAR(r, 2.0 / 4.4, 1e-12);
  EXPECT_GT(f, 0.0);
}

TEST(SpeakerNotesTakes, TheScriptedFirstTakeIsKept) {
  const auto words = words_of(kSpeech);
  // A restart inside the second take goes once the first take is kept.
  Restart inner;
  // Word 8 lies inside 6..11, which becomes the cut part, so this restart has nothing left to do
  // and is removed.
  inner.cut_words = {8};
  Restart elsewhere;
  // Outside both takes, so it must survive. The list is edited in place, and this entry moves from
  // index 2 to 1.
  elsewhere.cut_words = {13};
  std::vector<Restart> list{line_said_twice(), inner, elsewhere};
  takes::keep_scripted_takes(list, words, SpeakerNotes::parse("Click the blue export button now."));
  ASSERT_EQ(list.size(), 2u);
  const Restart& r = list[0];
  EXPECT_TRUE(r.marked);
  // The roles are swapped: the second take is cut from 1800 to 3550 ms, and the first is kept from
  // 0 to 1750 ms.
  EXPECT_EQ(r.cut_words, (Idx{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(r.cut_start_ms, words[6].start_ms);
  EXPECT_EQ(r.cut_end_ms, words[11].end_ms);
  EXPECT_EQ(r.kept_start_ms, words[0].start_ms);
  EXPECT_EQ(r.kept_end_ms, words[5].end_ms);
  EXPECT_EQ(list[1].cut_words, Idx{13});

  // Running again leaves the reversed restart alone.
  const auto before = list;
  takes::keep_scripted_takes(list, words, SpeakerNotes::parse("Click the blue export button now."));
  EXPECT_EQ(list, before);
}

TEST(SpeakerNotesTakes, IndicesPastTheWordListAreIgnored) {
  // A restart from another word list must not read past this one.
  const auto words = words_of(kSpeech);
  Restart stale = line_said_twice();
  // The list has 12 words, so 40 and 41 are dropped and the cut still ends with word 11.
  stale.second_words = {6, 7, 8, 9, 10, 11, 40, 41};
  std::vector<Restart> list{stale};
  takes::keep_scripted_takes(list, words, SpeakerNotes::parse("Click the blue export button now."));
  ASSERT_TRUE(list[0].marked);
  EXPECT_EQ(list[0].cut_words, (Idx{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(list[0].cut_end_ms, words[11].end_ms);
}

TEST(SpeakerNotesTakes, TwoPhrasesTogetherAreOneCandidate) {
  const auto words = words_of(kSpeech);
  std::vector<Restart> list{line_said_twice()};
  // Each phrase covers only half of the first take; joined, they give its six words.
  takes::keep_scripted_takes(list, words, SpeakerNotes::parse("Click the blue.\nExport button now."));
  EXPECT_TRUE(list[0].marked);
}

TEST(SpeakerNotesTakes, UnchangedWhenTheNotesDoNotDecide) {
  const auto words = words_of(kSpeech);
  const Restart original = line_said_twice();
  struct Case {
    const char* notes;
    Restart restart;
  };
  // The last three cases use notes that do favour the first take, so only the changed field of the
  // restart can hold the swap back: its kind, its number of attempts or its missing span.
  Restart false_start = original;
  false_start.kind = RestartKind::FalseStart;
  Restart chained = original;
  chained.attempts = 3;
  Restart no_spans = original;
  no_spans.first_words.clear();
  const Case cases[] = {
      {"Press that big export button again.", original},  // the second take fits better
      {"Click that big export button.", original},  // neither clearly better
      {"Something else entirely here.", original},          // no take fits
      {"", original},
      {"Click the blue export button now.", false_start},
      {"Click the blue export button now.", chained},
      {"Click the blue export button now.", no_spans},
  };
  for (const auto& c : cases) {
    std::vector<Restart> list{c.restart};
    takes::keep_scripted_takes(list, words, SpeakerNotes::parse(c.notes));
    ASSERT_EQ(list.size(), 1u);
    // Compares the whole restart, so a change to times or word lists fails as well as a mark.
    EXPECT_EQ(list[0], c.restart) << c.notes;
  }
  // A take of hesitations only has no tokens.
  const auto hesitant = words_of("um uh er click the blue export button now");
  Restart r = original;
  r.first_words = {0, 1, 2};
  r.cut_words = {0, 1, 2};
  // The second take fits the notes fully, but with no tokens in the first there is nothing to
  // prefer over it.
  r.second_words = {3, 4, 5, 6, 7, 8};
  std::vector<Restart> list{r};
  takes::keep_scripted_takes(list, hesitant, SpeakerNotes::parse("Click the blue export button now."));
  EXPECT_FALSE(list[0].marked);
}

}  // namespace
}  // namespace palvoro
