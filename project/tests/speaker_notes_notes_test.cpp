// Speaker notes: word rules, parsing into tokens and phrases, key terms and
// the per-session files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "project/src/speaker_notes/notes.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using speaker_notes::normalize_word;
using speaker_notes::similarity;

TEST(SpeakerNotesWords, Normalize) {
  const std::pair<const char*, const char*> cases[] = {
      {"Don't", "dont"},   {"Twenty", "20"},       {"twenty-one", "twentyone"}, {"3D", "3d"},
      {"\u2014", ""},      {"Three", "3"},          {"three.", "3"},             {"THREE", "3"},
      {"thousand", "thousand"}, {"Straße", "straße"}, {"İstanbul", "i̇stanbul"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_word(in), out) << in;
  // The lone dash normalizes to nothing and yields no entry, so these words can be fewer than the
  // pieces between spaces.
  EXPECT_EQ(speaker_notes::normalized_words("  Hello, — world 3! "), (std::vector<std::string>{"hello", "world", "3"}));
  // Unlike normalizing, trimming keeps the capitals and only strips both ends.
  EXPECT_EQ(speaker_notes::trim_to_alphanumeric("(GitHub,)"), "GitHub");
  EXPECT_EQ(speaker_notes::trim_to_alphanumeric("—"), "");
}

TEST(SpeakerNotesWords, WeightsAndSimilarity) {
  EXPECT_EQ(speaker_notes::word_weight("the"), 0.4);
  EXPECT_EQ(speaker_notes::word_weight("go"), 0.4);
  // "lets" is written without its apostrophe because weights are looked up for normalized words.
  EXPECT_EQ(speaker_notes::word_weight("lets"), 0.4);
  EXPECT_EQ(speaker_notes::word_weight("notes"), 1.0);
  EXPECT_TRUE(speaker_notes::is_hesitation("äh"));
  EXPECT_FALSE(speaker_notes::is_hesitation("ahh"));

  struct Case {
    const char* a;
    const char* b;
    double expected;
  };
  // The base score is one minus edits over the longer length: one edit in ten letters gives 0.9.
  // "dash" would get only 4/9 that way, but as the start of the other word it gets 0.7. "mp4" and
  // "mp3" would get 2/3, yet score 0, since a differing digit makes another word. "naïve" gives
  // 0.8 because letters are counted, not bytes.
  const Case cases[] = {
      {"dashboard", "dashboards", 0.9}, {"dash", "dashboard", 0.7}, {"mp4", "mp4", 1.0}, {"mp4", "mp3", 0.0},
      {"", "", 1.0},                     {"", "a", 0.0},              {"cat", "dog", 0.0}, {"naïve", "naive", 0.8},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(similarity(c.a, c.b), c.expected, 1e-12) << c.a << " " << c.b;
    // The score must not depend on which side is the notes and which the speech.
    EXPECT_EQ(similarity(c.a, c.b), similarity(c.b, c.a)) << c.a << " " << c.b;
  }
  EXPECT_EQ(speaker_notes::edit_distance("kitten", "sitting"), 3u);
  // Closing brackets and quotes are passed over to find the full stop. A quote with nothing before
  // it, as in the last check, ends no phrase.
  EXPECT_TRUE(speaker_notes::ends_phrase("end.)\u201D"));
  EXPECT_TRUE(speaker_notes::ends_phrase("note:"));
  EXPECT_FALSE(speaker_notes::ends_phrase("so,"));
  EXPECT_FALSE(speaker_notes::ends_phrase("\u201D"));
}

// token_end is exclusive, so the difference is the number of tokens in the phrase.
std::vector<std::size_t> phrase_sizes(const SpeakerNotes& n) {
  std::vector<std::size_t> out;
  for (const auto& p : n.phrases) out.push_back(p.token_end - p.token_start);
  return out;
}

TEST(SpeakerNotesParse, PhrasesAndTokens) {
  EXPECT_TRUE(SpeakerNotes::parse("").tokens.empty());
  const auto punct = SpeakerNotes::parse("\u2014 ... !");
  EXPECT_TRUE(punct.tokens.empty());
  EXPECT_TRUE(punct.phrases.empty());

  // Tokens 0 and 1 form the first phrase and 2 to 4 the second, which is closed by the end of the
  // text. The phrase text keeps its punctuation while the token norm does not.
  const auto two = SpeakerNotes::parse("Hello, world. This is it");
  ASSERT_EQ(two.phrases.size(), 2u);
  EXPECT_EQ(two.phrases[0].text, "Hello, world.");
  EXPECT_EQ(two.tokens[1].norm, "world");
  EXPECT_EQ(two.tokens[2].phrase, 1u);
  EXPECT_EQ(two.phrases[1].text, "This is it");

  // A line break closes a phrase; a blank line makes no empty phrase; a
  // piece without letters can still end one.
  const auto lines = SpeakerNotes::parse("first line\n\nsecond line — . third");
  // The dash makes no token, and the lone full stop closes "second line" before "third".
  EXPECT_EQ(phrase_sizes(lines), (std::vector<std::size_t>{2, 2, 1}));

  // Without any punctuation a phrase is closed at 24 tokens, leaving 6 of the 30.
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "word ";
  EXPECT_EQ(phrase_sizes(SpeakerNotes::parse(thirty)), (std::vector<std::size_t>{24, 6}));
  // A comma closes a phrase only once it holds 12 tokens. At i == 11 the comma is on the 12th word
  // and splits 14 into 12 and 2; at i == 10 it is on the 11th and does nothing.
  std::string comma12, comma11;
  for (int i = 0; i < 14; ++i) {
    comma12 += i == 11 ? "word, " : "word ";
    comma11 += i == 10 ? "word, " : "word ";
  }
  EXPECT_EQ(phrase_sizes(SpeakerNotes::parse(comma12)), (std::vector<std::size_t>{12, 2}));
  EXPECT_EQ(phrase_sizes(SpeakerNotes::parse(comma11)), (std::vector<std::size_t>{14}));
}

TEST(SpeakerNotesParse, ByteAndUtf16Spans) {
  // Byte and char offsets drift apart after the first accent: "naïve" takes 6 bytes but 5 UTF-16
  // units, so "café" starts at byte 7 and char 6.
  const auto n = SpeakerNotes::parse("naïve café");
  ASSERT_EQ(n.tokens.size(), 2u);
  EXPECT_EQ(n.tokens[1].byte_start, 7u);
  EXPECT_EQ(n.tokens[1].byte_end, 12u);
  EXPECT_EQ(n.tokens[1].char_start, 6u);
  EXPECT_EQ(n.tokens[1].char_end, 10u);
  // The emoji takes 4 bytes and 2 UTF-16 units, so with the x the token ends at byte 5 and char 3.
  const auto e = SpeakerNotes::parse("\U0001F600x y");
  ASSERT_EQ(e.tokens.size(), 2u);
  EXPECT_EQ(e.tokens[0].byte_end, 5u);
  EXPECT_EQ(e.tokens[0].char_end, 3u);
  EXPECT_EQ(e.tokens[1].char_start, 4u);
  EXPECT_EQ(n.token_at_byte(0), 0u);
  // Byte 6 is the space, which belongs to the token after it. Past the last token the result is
  // the token count, so check it before using it as an index.
  EXPECT_EQ(n.token_at_byte(6), 1u);
  EXPECT_EQ(n.token_at_byte(12), 2u);
}

TEST(SpeakerNotesKeyTerms, NamesAndUnusualWords) {
  // Capitalized words in a row join into one term, and a capital inside a word or a digit among
  // letters also counts. "We" is left out because it opens a sentence.
  EXPECT_EQ(speaker_notes::key_terms("We shipped the Acme Cloud Console and the iPhone app, version 42b.", 60),
            (std::vector<std::string>{"Acme Cloud Console", "iPhone", "42b"}));
  // "Today" and "It" only open sentences, and "2b" is too short, whereas the three characters of
  // "42b" were enough.
  EXPECT_TRUE(speaker_notes::key_terms("Today we go. It has 2b", 60).empty());
  // Terms are compared without case, and the first spelling found is kept.
  EXPECT_EQ(speaker_notes::key_terms("We use GitHub daily. Later, GITHUB again.", 60),
            (std::vector<std::string>{"GitHub"}));
  // A long word counts even in lower case.
  EXPECT_EQ(speaker_notes::key_terms("internationalization matters", 60),
            (std::vector<std::string>{"internationalization"}));
  std::string many;
  // Makes 61 different terms, x100y to x160y. The limit keeps the earliest 60, so the last one is
  // x159y.
  for (int i = 0; i < 61; ++i) many += "x" + std::to_string(100 + i) + "y ";
  const auto terms = speaker_notes::key_terms(many, 60);
  EXPECT_EQ(terms.size(), 60u);
  EXPECT_EQ(terms.back(), "x159y");
}

// Gives each test its own folder path, told apart by process id and a counter. The folder itself
// is not created, so tests begin with nothing on disk and saving has to make what it needs.
class SpeakerNotesFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    dir_ = fs::temp_directory_path() / ("pv-notes-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes straight to disk, so a test can use file names that saving would not produce. The
  // temporary stream closes at the end of the statement, before anything is loaded.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(dir_ / "speaker-notes");
    std::ofstream(dir_ / "speaker-notes" / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(SpeakerNotesFiles, SaveAndLoad) {
  ASSERT_TRUE(speaker_notes::save_session_notes(dir_, 3, "Hello there"));
  ASSERT_TRUE(speaker_notes::save_session_notes(dir_, 3, "  \n "));  // blank notes keep the old file
  ASSERT_TRUE(speaker_notes::save_session_notes(dir_, 1, "First"));
  auto all = speaker_notes::load_all(dir_);
  EXPECT_EQ(all, (std::map<std::uint64_t, std::string>{{1, "First"}, {3, "Hello there"}}));
  // Saving must leave no temporary file behind next to the finished ones.
  for (const auto& e : fs::directory_iterator(dir_ / "speaker-notes")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

TEST_F(SpeakerNotesFiles, LoadAcceptsOnlySessionNumbers) {
  EXPECT_TRUE(speaker_notes::load_all(dir_).empty());
  // The number is parsed, not compared as text: 007 gives 7 and +9 gives 9. The extension must be
  // in lower case, the 20 nines do not fit in 64 bits, and a file with only blanks is left out.
  write("session-007.txt", "seven");
  write("session-7.TXT", "no");
  write("session--7.txt", "no");
  write("session-7a.txt", "no");
  write("session-99999999999999999999.txt", "no");
  write("session-8.txt", "   ");
  write("session-+9.txt", "nine");
  EXPECT_EQ(speaker_notes::load_all(dir_), (std::map<std::uint64_t, std::string>{{7, "seven"}, {9, "nine"}}));
}

TEST_F(SpeakerNotesFiles, AFileInPlaceOfTheFolderIsAnError) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "blocked") << "x";
  // The notes folder cannot be created below a regular file; the failure comes back as a result
  // and not as an exception.
  EXPECT_FALSE(speaker_notes::save_session_notes(dir_ / "blocked", 1, "text"));
}

}  // namespace
}  // namespace palvoro
