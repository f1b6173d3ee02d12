// The transcript's JSON forms: keys left out when default, defaults on
// reading, the array form, and the strict integer and enum rules.

#include <gtest/gtest.h>

#include "base/src/json/record.h"
#include "project/src/transcript/transcript.h"

namespace palvoro {
namespace {

// Checks that transcript records survive the trip to JSON and back, and that malformed input is
// refused with a telling message. The helper builds a word from text, times and confidence,
// leaving kind, hidden and paragraph at their defaults so that tests can switch them on one at a
// time. Writing is compared as exact text, which also pins key order and number format; reading is
// checked through the parsed fields or through the error text.
Word word(std::string text, double start, double end, float confidence = 1.0f) {
  Word w;
  w.text = std::move(text);
  w.start_ms = start;
  w.end_ms = end;
  w.confidence = confidence;
  return w;
}

// Folds both outcomes into one string, "ok" or the error text, so that a table of cases can hold
// accepted and refused input side by side.
template <class T>
std::string read_error(const std::string& text) {
  auto r = json::from_text<T>(text);
  return r ? "ok" : r.error().to_string();
}

TEST(TranscriptRecords, WordWritesOnlyWhatDiffersFromDefaults) {
  Word w = word("Hi.", 1200, 1500.5, 0.5f);
  // Confidence is written whatever its value, as the reading test shows with 1.0; kind, hidden and
  // paragraph appear only once they are set.
  EXPECT_EQ(json::to_compact(w), R"({"text":"Hi.","startMs":1200.0,"endMs":1500.5,"confidence":0.5})");
  w.kind = WordKind::SoundLabel;
  w.hidden = true;
  // The paragraph flag is optional, so false is a set value and gets written. Only an unset flag
  // is left out.
  w.paragraph = false;
  EXPECT_EQ(json::to_compact(w),
            R"({"text":"Hi.","startMs":1200.0,"endMs":1500.5,"confidence":0.5,"kind":"soundLabel","hidden":true,"paragraph":false})");
}

TEST(TranscriptRecords, WordReadingDefaultsAndForms) {
  auto w = json::from_text<Word>(R"({"text":"a","startMs":1200,"endMs":3,"extra":{"x":[1]},"paragraph":null})");
  ASSERT_TRUE(w) << w.error().to_string();
  EXPECT_EQ(w->start_ms, 1200.0);
  EXPECT_EQ(w->confidence, 1.0f);
  EXPECT_EQ(w->kind, WordKind::Speech);
  // This tests that the optional holds no value: null reads as unset, not as false.
  EXPECT_FALSE(w->paragraph);
  // The unknown key is not written back; an integer time comes back with its fraction.
  EXPECT_EQ(json::to_compact(*w), R"({"text":"a","startMs":1200.0,"endMs":3.0,"confidence":1.0})");

  // In the array form position decides: text, start, end, then the optional fields, which may be
  // missing from the end.
  auto arr = json::from_text<Word>(R"(["b", 1, 2])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->text, "b");
  auto one_key = json::from_text<Word>(R"({"text":"c","startMs":0,"endMs":1,"kind":{"soundLabel":null}})");
  ASSERT_TRUE(one_key);
  EXPECT_EQ(one_key->kind, WordKind::SoundLabel);

  const std::string bad_kind = read_error<Word>(R"({"text":"c","startMs":0,"endMs":1,"kind":"sound"})");
  EXPECT_NE(bad_kind.find("unknown variant"), std::string::npos) << bad_kind;
  EXPECT_NE(bad_kind.find("soundLabel"), std::string::npos) << bad_kind;
  // Two elements fall short of the three required ones, yet the message names the full field
  // count, 7.
  EXPECT_NE(read_error<Word>(R"(["b", 1])").find("struct Word with 7 elements"), std::string::npos);
  EXPECT_NE(read_error<Word>(R"({"text":"a","text":"b","startMs":1,"endMs":2})").find("duplicate field"),
            std::string::npos);
}

TEST(TranscriptRecords, TranscriptOmitsEmptySessionsAndKeyTerms) {
  Transcript t;
  t.language = "en";
  t.model = "whisper/base";
  t.words = {word("a", 0, 100)};
  const std::string text = json::to_pretty(t);
  EXPECT_EQ(text.find("sessions"), std::string::npos);
  EXPECT_EQ(text.find("keyTerms"), std::string::npos);
  auto back = json::from_text<Transcript>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);

  t.sessions = {SessionInfo{2, 0, 5000, "apple", "en", 17}};
  t.key_terms = "Palvoro, GitHub";
  auto again = json::from_text<Transcript>(json::to_pretty(t));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, t);
}

TEST(TranscriptRecords, RequiredFieldsAndIntegerRules) {
  struct Case {
    const char* text;
    const char* contains;  // "ok" when accepted
  };
  // The version must be written as an integer: 1.0 and 1e0 have the wrong type although they equal
  // 1. An integer out of range is a wrong value instead: -1 is below zero, and 4294967296 is 2^32,
  // one more than 32 unsigned bits can hold. Word times are laxer and accept 1200 for 1200.0.
  const Case transcripts[] = {
      {R"({"version":1,"language":"en","words":[]})", "missing field `model`"},
      {R"({"version":1,"language":"en","model":"m","words":[]})", "ok"},
      {R"({"version":1.0,"language":"en","model":"m","words":[]})", "invalid type"},
      {R"({"version":1e0,"language":"en","model":"m","words":[]})", "invalid type"},
      {R"({"version":-1,"language":"en","model":"m","words":[]})", "invalid value"},
      {R"({"version":4294967296,"language":"en","model":"m","words":[]})", "invalid value"},
      {R"([1,"en","m",[]])", "ok"},
  };
  for (const auto& c : transcripts) {
    const std::string e = read_error<Transcript>(c.text);
    // Success is compared whole, since a search for "ok" would also be satisfied by an error text
    // that happens to contain those letters.
    if (std::string(c.contains) == "ok") {
      EXPECT_EQ(e, "ok") << c.text;
    } else {
      EXPECT_NE(e.find(c.contains), std::string::npos) << c.text << " -> " << e;
    }
  }
}

TEST(TranscriptRecords, SessionRecordsDefaults) {
  auto info = json::from_text<SessionInfo>("{}");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, SessionInfo{});
  auto empty_array = json::from_text<SessionInfo>("[]");
  ASSERT_TRUE(empty_array);

  auto file = json::from_text<SessionFile>(
      R"({"version":1,"location":{"type":"elsewhere","sessionIndex":3},"sourceStartMs":10,"sourceEndMs":20,"words":[]})");
  ASSERT_TRUE(file) << file.error().to_string();
  // The location type is kept as free text, so an unfamiliar one is no error, unlike an unknown
  // word kind.
  EXPECT_EQ(file->location.type, "elsewhere");
  EXPECT_EQ(file->location.session_index, 3u);
  EXPECT_EQ(file->engine, "");
  EXPECT_EQ(file->generated_at_ms, 0u);
  EXPECT_NE(read_error<SessionFile>(R"({"version":1,"location":{"type":"s","sessionIndex":3},"sourceStartMs":10,"words":[]})")
                .find("missing field `sourceEndMs`"),
            std::string::npos);
  // Seven elements reach every field but the last, the required words. The location inside is
  // itself in array form.
  EXPECT_NE(read_error<SessionFile>(R"([1,["session",3],0,1,"","",0])").find("struct SessionFile with 8 elements"),
            std::string::npos);
}

}  // namespace
}  // namespace palvoro
