// Questions asked of a transcript: words in the edit, the view's rows,
// merging a transcribed session and made-up session records.

#include <gtest/gtest.h>

#include "project/src/takes.h"
#include "project/src/transcript/transcript.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

// Checks transcript lookups by time and the upkeep of session records. The helper fills a
// session's index, source span, engine and language and leaves other fields at their defaults.
// Merging works on that span: it clears the old words inside it, takes in the new ones and swaps
// the record with the same index. For a transcript without records, they are built from the spans
// of the takes instead.
SessionInfo session(std::uint64_t index, double a, double b, std::string engine, std::string language) {
  SessionInfo s;
  s.index = index;
  s.source_start_ms = a;
  s.source_end_ms = b;
  s.engine = std::move(engine);
  s.language = std::move(language);
  return s;
}

TEST(TranscriptQueries, WordInSlicesUsesTheMidpoint) {
  const Word w = word("x", 100, 300);
  // The midpoint is 200, the start of this slice and the end of the one tried next. The start
  // counts as inside and the end does not, so a word on a seam belongs to one side only.
  EXPECT_TRUE(transcript::word_in_slices(std::vector{Slice::source(200, 400)}, w));
  EXPECT_FALSE(transcript::word_in_slices(std::vector{Slice::source(0, 200)}, w));
  EXPECT_FALSE(transcript::word_in_slices({}, w));
}

TEST(TranscriptQueries, LayoutRowsShowPausesOfASecond) {
  using Row = transcript::TranscriptRow;
  const auto rows = transcript::layout_rows(std::vector{word("a", 0, 1000), word("b", 2000, 2100)});
  // The pause from 1000 to 2000 is exactly 1000 ms and gets a row carrying the index of the word
  // before it; at 999 ms there is none.
  EXPECT_EQ(rows, (std::vector<Row>{{Row::Kind::Word, 0, 0, 0}, {Row::Kind::Gap, 0, 1000, 2000}, {Row::Kind::Word, 1, 0, 0}}));
  EXPECT_EQ(transcript::layout_rows(std::vector{word("a", 0, 1000), word("b", 1999, 2100)}).size(), 2u);
  EXPECT_TRUE(transcript::layout_rows({}).empty());
}

TEST(TranscriptQueries, MergeSessionReplacesOnlyItsSpan) {
  Transcript t;
  t.language = "de";
  t.model = "whisper/small";
  t.words = {word("old0", 100, 200), word("old1", 5100, 5200), word("other", 20000, 20100)};
  t.sessions = {session(0, 0, 10000, "whisper/small", "de"), session(1, 15000, 25000, "whisper/small", "de")};

  // Both old words inside 0 to 10000 go. The new ones are sorted by start, and "outside" at 12000
  // is dropped because it lies past the span.
  t.merge_session(session(0, 0, 10000, "apple", "en"),
                  {word("new1", 3000, 3100), word("new0", 50, 150), word("outside", 12000, 12100)});
  ASSERT_EQ(t.words.size(), 3u);
  EXPECT_EQ(t.words[0].text, "new0");
  EXPECT_EQ(t.words[1].text, "new1");
  EXPECT_EQ(t.words[2].text, "other");
  // Another session remains, so the transcript keeps its language and model.
  EXPECT_EQ(t.language, "de");
  EXPECT_EQ(t.model, "whisper/small");
  ASSERT_EQ(t.sessions.size(), 2u);
  EXPECT_EQ(t.sessions[0].engine, "apple");

  // Merging the same session again leaves no duplicates.
  t.merge_session(session(0, 0, 10000, "apple", "en"), {word("again", 400, 500)});
  EXPECT_EQ(t.words.size(), 2u);
  EXPECT_EQ(t.sessions.size(), 2u);
  EXPECT_TRUE(t.has_session(1));
  EXPECT_FALSE(t.has_session(2));

  // When the merged session is the only one, the transcript takes its language and engine.
  Transcript single;
  single.language = "de";
  single.model = "m";
  single.version = 0;
  // Even without words the merge sets language and model and raises the version from 0 to 1.
  single.merge_session(session(4, 0, 100, "apple", "fr"), {});
  EXPECT_EQ(single.language, "fr");
  EXPECT_EQ(single.model, "apple");
  EXPECT_EQ(single.version, 1u);
}

TEST(TranscriptQueries, FillMissingSessions) {
  const std::vector<TakeSpan> two{{std::nullopt, 0, 0, 5000}, {std::nullopt, 1, 5000, 9000}};
  Transcript empty;
  // With no words, two takes yield no records, while a single take gets one.
  empty.fill_missing_sessions(two);
  EXPECT_TRUE(empty.sessions.empty());
  empty.fill_missing_sessions(std::span(two).first(1));
  ASSERT_EQ(empty.sessions.size(), 1u);

  Transcript t;
  t.language = "en";
  t.model = "apple";
  t.words = {word("a", 100, 6000)};
  t.fill_missing_sessions(two);
  ASSERT_EQ(t.sessions.size(), 2u);
  // The word's midpoint, 3050, lies in the first take, yet the second gets its record too, with
  // the transcript's model as its engine.
  EXPECT_EQ(t.sessions[1], (SessionInfo{1, 5000, 9000, "apple", "en", 0}));
  // A transcript that has sessions is left alone.
  t.fill_missing_sessions(std::span(two).first(1));
  EXPECT_EQ(t.sessions.size(), 2u);
}

TEST(TranscriptQueries, FillerLanguageFollowsTheTranscript) {
  Transcript t;
  t.language = "français";
  EXPECT_EQ(t.filler_language().code, "fr");
  std::vector<Word> w{word("euh", 0, 100), word("bon", 100, 200)};
  EXPECT_EQ(transcript::filler_indices("fr", w, false), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace palvoro
