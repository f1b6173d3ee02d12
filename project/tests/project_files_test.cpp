// The project's smaller files as a whole: every writer replaces its file in
// one step, and every reader copes with a folder that someone else made.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "project/src/callout_styles.h"
#include "project/src/demo_settings.h"
#include "project/src/markers.h"
#include "project/src/presenter.h"
#include "project/src/speaker_notes/notes.h"
#include "project/src/take_words.h"
#include "project/src/transcript/store.h"
#include "project/src/wav.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class ProjectFilesTest : public test::TempDirTest {};

// `file` has to be the same path that `write` ends up replacing: the tests plant old content or a
// link there and then look at that path for the result.
struct Writer {
  const char* what;
  fs::path file;                   // relative to the folder
  std::function<Status()> write;   // writes new content to `file`
};

// The lambdas outlive this function, so they capture the folder, `meta` and `words` by copy; a
// capture by reference would dangle once the vector is returned.
std::vector<Writer> writers(const fs::path& dir) {
  ClipMeta meta;
  meta.look_id = "studio";
  meta.duration_ms = 1200;
  meta.native_shape = true;
  const std::vector<SpokenWord> words = {{"Hello", 0, 400}};
  // A static is not captured by `[=]`. The wav lambda names this one object directly, and it lives
  // as long as the program.
  static const std::vector<std::int16_t> samples = {1, 2, 3};
  return {
      {"presenter.json", "clip/presenter.json", [=] { return narration::write_presenter_json(dir / "clip", meta); }},
      {"pending sidecar", "clip/video.mp4.pending.json",
       [=] { return pending::write(dir / "clip" / "video.mp4", Pending{"job-7"}); }},
      {"take words", "voiceover/take 1.words.json",
       [=] { return take_words::write(dir, {TakeRef::Kind::Voiceover, "take 1.wav"}, words); }},
      {"wav", "voiceover/take 1.wav", [=] { return narration::write_wav(dir / "voiceover" / "take 1.wav", 8000, samples); }},
      {"speaker notes", "speaker-notes/session-3.txt",
       [=] { return speaker_notes::save_session_notes(dir, 3, "New notes"); }},
  };
}

// Each writer runs twice over the same old file, first with the rename failing and then with it
// working, so a failed attempt must also leave nothing behind that blocks the next one.
TEST_F(ProjectFilesTest, AFailedWriteLeavesTheOldFileWhole) {
  for (const auto& w : writers(dir())) {
    SCOPED_TRACE(w.what);
    fs::create_directories(path(w.file).parent_path());
    test::write_text(path(w.file), "old content");
    {
      // The last step, putting the new file in place, fails.
      fsutil::testing::ScopedRename broken([](const fs::path&, const fs::path&) { return EIO; });
      // The override lasts until the end of this block, so the write below uses the real rename
      // again. The error must reach the caller as a failed status.
      EXPECT_FALSE(w.write());
    }
    EXPECT_EQ(test::read_text(path(w.file)), "old content");
    PV_EXPECT_OK(w.write());
    EXPECT_NE(test::read_text(path(w.file)), "old content");
    // No temporary is left beside it.
    for (const auto& e : fs::directory_iterator(path(w.file).parent_path())) {
      // Leftovers are recognised by name: an entry containing "tmp" fails the test, whichever of
      // the two writes left it.
      EXPECT_EQ(e.path().filename().string().find("tmp"), std::string::npos) << e.path();
    }
  }
}

TEST_F(ProjectFilesTest, WritersReplaceALinkInsteadOfWritingThroughIt) {
  fs::create_directories(path("elsewhere"));
  for (const auto& w : writers(dir())) {
    SCOPED_TRACE(w.what);
    // Only the last part of the name is kept, so "clip/presenter.json" points at
    // "elsewhere/presenter.json". The writers' file names all differ, so no two share a target.
    const fs::path outside = path("elsewhere") / w.file.filename();
    test::write_text(outside, "not yours");
    fs::create_directories(path(w.file).parent_path());
    // Creating a symlink fails when the name is already taken, while removing a name that does not
    // exist is no error.
    fs::remove(path(w.file));
    fs::create_symlink(outside, path(w.file));
    PV_EXPECT_OK(w.write());
    EXPECT_EQ(test::read_text(outside), "not yours");
    EXPECT_FALSE(fs::is_symlink(path(w.file)));
  }
}

// A folder made by someone else: each reader's file is a FIFO, a link to
// /dev/zero, or far larger than such a file can be. Every read must end, with
// nothing read, instead of hanging or exhausting memory.
TEST_F(ProjectFilesTest, ReadersOfAHostileFolderNeitherHangNorAbort) {
  // Each reader has its own result type, so `read_something` reduces it to a bool: an optional
  // with a value, a list with entries, or settings that differ from the defaults. The folder is a
  // parameter because every case gets a new one.
  struct Reader {
    const char* what;
    fs::path file;
    std::function<bool(const fs::path&)> read_something;  // true when anything was read
  };
  const Reader readers[] = {
      {"presenter.json", "clip/presenter.json",
       [](const fs::path& d) { return narration::read_presenter_json(d / "clip").has_value(); }},
      {"pending sidecar", "clip/video.mp4.pending.json",
       [](const fs::path& d) { return pending::read(d / "clip" / "video.mp4").has_value(); }},
      {"take words", "voiceover/take 1.words.json",
       [](const fs::path& d) { return take_words::read(d / "voiceover" / "take 1.words.json").has_value(); }},
      {"wav", "voiceover/take 1.wav",
       [](const fs::path& d) { return static_cast<bool>(narration::read_wav(d / "voiceover" / "take 1.wav")); }},
      {"speaker notes", "speaker-notes/session-3.txt",
       [](const fs::path& d) { return !speaker_notes::load_all(d).empty(); }},
      {"callout styles", "callout-styles.json",
       [](const fs::path& d) { return !callouts::read_styles(d).empty(); }},
      {"demo settings", "demo.json", [](const fs::path& d) { return !(DemoSettings::read(d) == DemoSettings{}); }},
      {"markers", "markers.json", [](const fs::path& d) { return static_cast<bool>(MarkerLog::read(d)); }},
      {"transcript", "transcript.json",
       [](const fs::path& d) {
         // An error and a success that holds no transcript both count as nothing read.
         auto t = read_transcript_store(d);
         return t && t->has_value();
       }},
  };
  struct Hostile {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Hostile kinds[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"huge",
       [](const fs::path& p) {
         // resize_file needs an existing file, so an empty one is made first and then grown to one
         // byte above the media limit without writing that much data.
         test::write_text(p, "");
         fs::resize_file(p, fsutil::kMediaFileLimit + 1);
       }},
  };
  // Numbers the folders across both loops, so no case meets an entry left by another. With 3 kinds
  // and 9 readers they run from case-0 to case-26; the transcript as a link is case-17.
  int n = 0;
  for (const auto& kind : kinds) {
    for (const auto& r : readers) {
      SCOPED_TRACE(std::string(r.what) + " as " + kind.what);
      const fs::path folder = path("case-" + std::to_string(n++));
      fs::create_directories((folder / r.file).parent_path());
      kind.make(folder / r.file);
      // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A reader
      // that blocks would therefore show up as a test that does not end, not as a failed
      // expectation.
      EXPECT_FALSE(r.read_something(folder));
    }
  }
}

}  // namespace
}  // namespace palvoro
