// The transcript files of a project folder: combining session files with
// transcript.json, versions, stale files and clearing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "base/src/json/record.h"
#include "base/src/fsutil.h"
#include "project/src/transcript/store.h"
#include "project/tests/test_words.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Only these five fields are set here; whatever else the type holds keeps its default. Both times
// are source time in milliseconds, not times relative to the session.
SessionInfo session(std::uint64_t index, double a, double b, std::string engine = "apple",
                    std::string language = "en") {
  SessionInfo s;
  s.index = index;
  s.source_start_ms = a;
  s.source_end_ms = b;
  s.engine = std::move(engine);
  s.language = std::move(language);
  return s;
}

// Gives each test an empty project folder plus helpers that write raw files into it, so the loader
// can be fed states that save_store would not produce.
class TranscriptStore : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    // The process id keeps test binaries running at the same time apart, and the counter does the
    // same for tests within one process.
    dir_ = fs::temp_directory_path() / ("pv-transcript-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    // Process ids get reused, so a folder left by an interrupted run could still hold files that
    // load_store would pick up.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Calls
    // to age or load_store that follow see the whole file.
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  // Sets the modification time to a number of seconds before now, so a larger number means an
  // older file. Call it after write, because writing again would make the file new.
  void age(const fs::path& rel, int seconds) {
    fs::last_write_time(dir_ / rel, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  }
  // Word times are relative to the session's start: a word at 500 in a session starting at 10000
  // loads as 10500. The version and location type stay at their defaults.
  void write_session(std::uint64_t index, double a, double b, std::vector<Word> relative, std::string language = "en",
                     std::string engine = "apple") {
    SessionFile f;
    f.location.session_index = index;
    f.source_start_ms = a;
    f.source_end_ms = b;
    f.language = std::move(language);
    f.engine = std::move(engine);
    f.words = std::move(relative);
    write(fs::path("transcripts") / ("session-" + std::to_string(index) + ".json"), json::to_pretty(f));
  }

  fs::path dir_;
};

// The result has two layers: the outer one tells success from failure, the inner one whether a
// transcript exists. An empty folder is a success with nothing inside.
TEST_F(TranscriptStore, NothingStoredIsNoTranscript) {
  auto r = transcript::load_store(dir_);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_FALSE(*r);
}

// Both the files and the words of session 1 are written out of order, so the expected order has to
// come from sorting. Language and model come from session 1, the earliest, and key terms stay
// empty because no transcript.json supplies them.
TEST_F(TranscriptStore, SessionFilesAloneAreCombined) {
  write_session(2, 10000, 20000, {word("later", 500, 700)}, "fr", "whisper/base");
  write_session(1, 0, 10000, {word("b", 300, 400), word("a", 100, 200)}, "de", "whisper/small");
  auto r = transcript::load_store(dir_);
  ASSERT_TRUE(r && *r) << (r ? "" : r.error().to_string());
  const Transcript& t = **r;
  EXPECT_EQ(t.version, 1u);
  ASSERT_EQ(t.words.size(), 3u);
  EXPECT_EQ(t.words[0].text, "a");
  EXPECT_EQ(t.words[2].text, "later");
  EXPECT_DOUBLE_EQ(t.words[2].start_ms, 10500);
  ASSERT_EQ(t.sessions.size(), 2u);
  EXPECT_EQ(t.sessions[0].index, 1u);
  EXPECT_EQ(t.language, "de");
  EXPECT_EQ(t.model, "whisper/small");
  EXPECT_EQ(t.key_terms, "");
}

// File age decides between two sources. With transcript.json newest, it is returned unchanged,
// even though its word "inside" disagrees with session 0. Once it is older than the session files,
// the two are merged.
TEST_F(TranscriptStore, OlderTranscriptWithoutSessionsWinsUnlessASessionFileIsNewer) {
  Transcript stored;
  stored.language = "en";
  stored.model = "m";
  stored.key_terms = "Palvoro";
  stored.words = {word("inside", 1000, 1200), word("outside", 50000, 50100), word("dup", 60000, 60100)};
  write("transcript.json", json::to_pretty(stored));
  write_session(0, 0, 10000, {word("fresh", 1000, 1300)});
  // Its start becomes 59000 + 1000.0000001 = 60000.0000001, a hair away from the stored 60000, so
  // an exact comparison would keep "dup" twice. The word also lies beyond its own session's end at
  // 59500, so span replacement alone would not remove the stored copy.
  write_session(5, 59000, 59500, {word("dup", 1000.0000001, 1100)});
  age("transcripts/session-0.json", 100);
  age("transcripts/session-5.json", 100);

  auto older = transcript::load_store(dir_);
  ASSERT_TRUE(older && *older);
  EXPECT_EQ(**older, stored);

  // At 200 seconds old it is now behind both session files, which are 100 seconds old.
  age("transcript.json", 200);
  auto combined = transcript::load_store(dir_);
  ASSERT_TRUE(combined && *combined);
  std::vector<std::string> texts;
  for (const auto& w : (*combined)->words) texts.push_back(w.text);
  // The session file's words replace those in its span; a word outside every
  // span that a session file also brought is kept once.
  EXPECT_EQ(texts, (std::vector<std::string>{"fresh", "outside", "dup"}));
  EXPECT_EQ((*combined)->key_terms, "Palvoro");
  EXPECT_EQ((*combined)->language, "en");
  EXPECT_EQ((*combined)->model, "m");
}

TEST_F(TranscriptStore, ReadErrorsNameTheFile) {
  write_session(3, 0, 100, {});
  // Every part but the version is well formed, and session 3 beside it is readable: one file that
  // is too new fails the whole load.
  write("transcripts/session-7.json", R"({"version":2,"location":{"type":"session","sessionIndex":7},"sourceStartMs":0,"sourceEndMs":1,"words":[]})");
  auto newer = transcript::load_store(dir_);
  ASSERT_FALSE(newer);
  EXPECT_NE(newer.error().to_string().find("session-7.json is version 2, newer than supported (1)"), std::string::npos)
      << newer.error().to_string();

  // Left in place, this file would still stop the load with its version error.
  fs::remove(dir_ / "transcripts/session-7.json");
  // The name carries no number, yet the file is parsed like the others and its broken JSON fails
  // the load.
  write("transcripts/session-notes.json", "{");
  auto broken = transcript::load_store(dir_);
  ASSERT_FALSE(broken);
  // Searching backwards from position 0 can match at the very start alone, so this checks a prefix
  // and leaves the parser's own wording open.
  EXPECT_EQ(broken.error().to_string().rfind("parsing " + (dir_ / "transcripts/session-notes.json").string(), 0), 0u)
      << broken.error().to_string();

  // The unreadable notes file must go first, so that the errors below come from transcript.json.
  fs::remove_all(dir_ / "transcripts");
  write("transcript.json", R"({"version":3,"language":"","model":"","words":[]})");
  auto t = transcript::load_store(dir_);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().to_string(), "transcript version 3 is newer than supported (1)");
  write("transcript.json", R"({"version":1,"language":""})");
  auto missing = transcript::load_store(dir_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().to_string().find("missing field `model`"), std::string::npos);
}

// Saving hands each word to the session nearest its midpoint. The sessions cover 0..10000 and
// 20000..30000, so the middle of the gap is 15000. Files of sessions no longer listed are deleted,
// while a file without a session number stays.
TEST_F(TranscriptStore, SavingAssignsWordsAndRemovesStaleSessionFiles) {
  write_session(1, 0, 1, {});
  write("transcripts/session-notes.json", "{}");
  Transcript t;
  t.language = "en";
  t.model = "apple";
  t.words = {word("a", 13900, 14100), word("b", 15900, 16100), word("c", 14900, 15100), word("d", 5000, 5100)};
  t.sessions = {session(0, 0, 10000), session(2, 20000, 30000)};
  ASSERT_TRUE(transcript::save_store(t, dir_));

  EXPECT_TRUE(fs::exists(dir_ / "transcripts/session-0.json"));
  EXPECT_TRUE(fs::exists(dir_ / "transcripts/session-2.json"));
  EXPECT_FALSE(fs::exists(dir_ / "transcripts/session-1.json"));
  EXPECT_TRUE(fs::exists(dir_ / "transcripts/session-notes.json"));
  std::ifstream in(session_file_path(dir_, 2));
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto s2 = json::from_text<SessionFile>(text);
  ASSERT_TRUE(s2);
  ASSERT_EQ(s2->words.size(), 1u);
  EXPECT_EQ(s2->words[0].text, "b");  // midpoint 16000 is nearer the second session
  // 15900 - 20000 = -4100: a word taken from before the session's start keeps a negative relative
  // time.
  EXPECT_DOUBLE_EQ(s2->words[0].start_ms, -4100);
  // Midpoints 14000 and exactly 15000 go to the first session.
  EXPECT_EQ(SessionFile::from_session(t, t.sessions[0]).words.size(), 3u);

  // The loader parses this name too, as the test for read errors shows, so it has to go before
  // loading.
  fs::remove(dir_ / "transcripts/session-notes.json");
  auto back = transcript::load_store(dir_);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->sessions, t.sessions);
  // Four words come back, so combining the session files with transcript.json doubles none of
  // them.
  EXPECT_EQ((*back)->words.size(), 4u);
}

TEST_F(TranscriptStore, OneSessionTakesEveryWord) {
  Transcript t;
  t.words = {word("early", 100, 200), word("late", 9000, 9100)};
  t.sessions = {session(4, 1000, 2000)};
  const SessionFile f = SessionFile::from_session(t, t.sessions[0]);
  ASSERT_EQ(f.words.size(), 2u);
  EXPECT_DOUBLE_EQ(f.words[0].start_ms, -900);
  EXPECT_EQ(f.location.type, "session");
  EXPECT_EQ(SessionInfo::from_file(f), t.sessions[0]);
  // A session the transcript does not list takes only the words in its span.
  t.sessions.push_back(session(5, 8000, 10000));
  // Session 9 is not in the list, so nearness does not apply: the midpoint 150 falls inside 0..500
  // and 9050 does not.
  const SessionFile other = SessionFile::from_session(t, session(9, 0, 500));
  ASSERT_EQ(other.words.size(), 1u);
  EXPECT_EQ(other.words[0].text, "early");
}

// Without sessions the whole folder goes, including the notes file that survives a save with
// sessions.
TEST_F(TranscriptStore, SavingWithoutSessionsClearsTheSessionFolder) {
  write_session(0, 0, 1, {});
  write("transcripts/session-notes.json", "{}");
  Transcript t;
  t.words = {word("a", 0, 1)};
  ASSERT_TRUE(transcript::save_store(t, dir_));
  EXPECT_FALSE(fs::exists(dir_ / "transcripts"));
  EXPECT_TRUE(fs::exists(dir_ / "transcript.json"));

  clear_transcript_store(dir_, true);
  EXPECT_FALSE(fs::exists(dir_ / "transcript.json"));
  // After clearing, loading is again a success without a transcript, not an error.
  auto r = transcript::load_store(dir_);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
}

TEST_F(TranscriptStore, AFailedWriteKeepsTheOldFile) {
  Transcript t;
  t.words = {word("a", 0, 1)};
  ASSERT_TRUE(transcript::save_store(t, dir_));
  // A folder where the temporary file would go makes the write fail.
  fs::create_directories(dir_ / "blocker");
  // The target path is itself an existing folder, so no file can take its place. The error has to
  // begin with the path that was being written.
  auto r = write_transcript_file(dir_ / "blocker", t);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string().rfind("writing " + (dir_ / "blocker").string(), 0), 0u) << r.error().to_string();
  auto back = transcript::load_store(dir_);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, t);
}

}  // namespace
}  // namespace palvoro
