/*
 * Drives NotesFile against real files in a temporary folder, checking what it reads at open and
 * when it writes back. Each tick gets the current text and a time computed from one starting
 * instant, so the tests step through the save delay without sleeping. Results are read from the
 * disk itself, with pending() telling whether an edit still waits to be written.
 */
#include "app/src/capture/notes_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/src/log.h"
#include "base/testing/testing.h"

namespace palvoro::prompter {
namespace {

using std::chrono::milliseconds;

// Reads in binary so line ends compare byte for byte. A file that can't be opened also gives "",
// so only a non-empty expectation proves that it exists.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The unnamed stream closes at the end of the statement, so the bytes are written out before a
// test opens the path. Existing content is replaced.
void put(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(NotesFile, ReadsBadFilesAsEmptyAndLeavesThemAlone) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;
  };
  const Case cases[] = {
      {"plain", "Hello\nworld", "Hello\nworld"},
      {"mixed line ends", "a\r\nb\rc\nd", "a\nb\nc\nd"},
      {"not UTF-8", std::string("caf\xe9"), ""},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / "speaker-notes.txt";
    put(path, c.bytes);
    NotesFile f = NotesFile::open(path);
    EXPECT_EQ(f.current(), c.want) << c.what;
    // Nothing was edited: ticking never rewrites the file.
    const auto t0 = NotesFile::Clock::now();
    f.tick(f.current(), t0);
    f.tick(f.current(), t0 + milliseconds(2000));
    // Compares with the raw bytes, not with want: for "a\r\nb\rc\nd" a rewrite from the normalised
    // text would show up here.
    EXPECT_EQ(slurp(path), c.bytes) << c.what;
  }
  EXPECT_EQ(NotesFile::open(dir.path() / "missing.txt").current(), "");
}

TEST(NotesFile, OversizedFileStartsEmptyUntilEdited) {
  test::TempDir dir;
  const auto path = dir.path() / "speaker-notes.txt";
  // One byte over the cap, the smallest size that counts as oversized.
  const std::string big(kNotesReadCap + 1, 'x');
  put(path, big);
  NotesFile f = NotesFile::open(path);
  EXPECT_EQ(f.current(), "");
  const auto t0 = NotesFile::Clock::now();
  f.tick("", t0 + milliseconds(5000));
  EXPECT_EQ(std::filesystem::file_size(path), big.size());
  f.tick("new", t0);
  // Exactly 800 ms after the edit is already enough to save.
  f.tick("new", t0 + milliseconds(800));
  EXPECT_EQ(slurp(path), "new");
}

TEST(NotesFile, SavesOnceAfterTypingRestsAndCancelsWhenTypedBack) {
  test::TempDir dir;
  // The folder "deeper" doesn't exist yet, so the first save has to create it.
  const auto path = dir.path() / "deeper" / "speaker-notes.txt";
  NotesFile f = NotesFile::open(path);
  const auto t0 = NotesFile::Clock::now();
  f.tick("H", t0);
  f.tick("Hi", t0 + milliseconds(500));
  f.tick("Hi", t0 + milliseconds(1200));  // 0.7 s after the last key: not yet
  EXPECT_FALSE(std::filesystem::exists(path));
  // The wait runs from the last change at 500 ms, not the first at 0: 1300 - 500 = 800.
  f.tick("Hi", t0 + milliseconds(1300));
  EXPECT_EQ(slurp(path), "Hi");
  EXPECT_FALSE(f.pending());
  // Typing back the saved text cancels the pending write.
  f.tick("Hi!", t0 + milliseconds(2000));
  EXPECT_TRUE(f.pending());
  f.tick("Hi", t0 + milliseconds(2100));
  EXPECT_FALSE(f.pending());
  // Closing within 0.8 s of an edit still saves it.
  f.tick("Hi there", t0 + milliseconds(3000));
  f.flush("Hi there");
  EXPECT_EQ(slurp(path), "Hi there");
  // No temporary is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(NotesFile, AFailingSaveIsLoggedOncePerErrorAndRetried) {
  // A file where the folder should be fails even for root, who ignores
  // permission bits.
  test::TempDir dir;
  const auto blocker = dir.path() / "notes";
  put(blocker, "a file where the folder should be");
  const auto path = blocker / "speaker-notes.txt";
  std::vector<std::string> lines;
  log::set_hook([&](std::string_view area, std::string_view message) {
    if (area == "prompter") lines.emplace_back(message);
  });
  NotesFile f = NotesFile::open(path);
  const auto t0 = NotesFile::Clock::now();
  f.tick("text", t0);
  // These ticks fall at 816 to 880 ms, all past the delay, yet together they may log just one
  // line.
  for (int i = 1; i <= 5; ++i) f.tick("text", t0 + milliseconds(800 + 16 * i));
  EXPECT_TRUE(f.pending());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("saving the notes: ", 0), 0u) << lines[0];
  // Once the folder can be made, the retry succeeds.
  std::filesystem::remove(blocker);
  // The text is unchanged since the first tick, so this write comes from the save still pending,
  // not from a new edit.
  f.tick("text", t0 + milliseconds(2000));
  log::set_hook({});
  EXPECT_FALSE(f.pending());
  EXPECT_EQ(slurp(path), "text");
}

}  // namespace
}  // namespace palvoro::prompter
