/*
 * Checks how a finished export gets its name and takes its place on disk, mostly with real files
 * in temporary folders. A free final name is picked, the content is written to a hidden sibling,
 * and a commit then moves the staged files to their final names. With two files the commit is one
 * transaction: both new files are in place afterwards, or both names are as they were. The
 * transaction table makes chosen file operations fail through FaultyFiles and then looks for
 * leftovers. The last test covers the words shown when saving a project fails.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/output_commit.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using export_files::FileLayer;

// A file that can't be read becomes "<missing>", so the table can expect an absent file in the
// same way as a text.
std::string read(const fs::path& p) {
  auto r = fsutil::read_file(p);
  return r ? *r : std::string("<missing>");
}
// The assertion needs a function returning void and leaves only this helper, so the test that
// called it goes on after a failed write.
void write(const fs::path& p, const std::string& text) { ASSERT_TRUE(fsutil::write_atomic(p, text)); }

// Lists hidden names too, which is how staged files left behind are noticed.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

TEST(OutputNames, StagedNamesAreHiddenSiblingsThatNeverRepeat) {
  // The same target is asked for twice without writing anything, so the difference must come from
  // the naming itself and not from finding a file there.
  const fs::path a = export_files::partial_path("/videos/Demo.mp4", "mp4");
  const fs::path b = export_files::partial_path("/videos/Demo.mp4", "mp4");
  EXPECT_EQ(a.parent_path(), "/videos");
  const std::string prefix = ".Demo.partial-" + std::to_string(::getpid()) + "-";
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The process id keeps two running editors from choosing the same staged name.
  EXPECT_EQ(a.filename().string().rfind(prefix, 0), 0u) << a;
  EXPECT_EQ(a.extension(), ".mp4");
  EXPECT_NE(a, b);
  // A path ending in a slash has no file name to build on, and "export" takes its place.
  EXPECT_EQ(export_files::partial_path("/videos/", "png").filename().string().rfind(".export.partial-", 0), 0u);
  // The backup name keeps the staged name's unique part and changes only the extension.
  EXPECT_EQ(export_files::backup_path("/v/.a.partial-1-2.mp4"), "/v/.a.partial-1-2.palvoro-backup");
}

TEST(OutputNames, TheFirstNameFreeOfEveryFileTheExportWrites) {
  TempDir dir{"names"};
  using exporting::VideoCodec;
  // Picking a name doesn't create the file, so the tests write each one before asking for the
  // next.
  EXPECT_EQ(export_files::unique_output_path(dir.path(), "Demo", "mp4", VideoCodec::H264), dir / "Demo.mp4");
  write(dir / "Demo.mp4", "x");
  EXPECT_EQ(export_files::unique_output_path(dir.path(), "Demo", "mp4", VideoCodec::H264), dir / "Demo 2.mp4");
  write(dir / "Demo 2.mp4", "x");
  // HEVC alone uses the plain name. The "-hevc" file matters only when both codecs are written, as
  // in the next case.
  EXPECT_EQ(export_files::unique_output_path(dir.path(), "Demo", "mp4", VideoCodec::Hevc), dir / "Demo 3.mp4");
  // Both codecs: only the HEVC file of "Clip" is there, and it still counts.
  write(dir / "Clip-hevc.mp4", "x");
  EXPECT_EQ(export_files::unique_output_path(dir.path(), "Clip", "mp4", VideoCodec::Both), dir / "Clip 2.mp4");
  EXPECT_EQ(export_files::unique_output_path(dir.path(), "Anim", "gif", std::nullopt), dir / "Anim.gif");
  // A dangling link takes its name too.
  fs::create_symlink(dir / "nowhere", dir / "Link.mp4");
  // A check that follows the link would find no file and call the name free, so the link itself
  // has to count.
  EXPECT_EQ(export_files::unique_output_path(dir.path(), "Link", "mp4", VideoCodec::H264), dir / "Link 2.mp4");
  // Names in this list count as used although no such file exists yet, so two exports started
  // together don't get the same one.
  const std::vector<fs::path> taken{dir / "New.png"};
  EXPECT_EQ(export_files::unique_file_path(dir.path(), "New", "png", taken), dir / "New 2.png");
}

// The system's files with faults on the operations a test names.
struct FaultyFiles : FileLayer {
  // Returns the errno to fail with, or 0 to let the operation through. Left empty, nothing fails.
  std::function<int(const char* op, const fs::path& from, const fs::path& to)> fault;
  bool links = true;
  int check(const char* op, const fs::path& from, const fs::path& to) { return fault ? fault(op, from, to) : 0; }
  std::error_code hard_link(const fs::path& from, const fs::path& to) override {
    // Answers as a file system without hard links does, before the fault is asked, so a fault on
    // "link" has no effect while links are off.
    if (!links) return {EPERM, std::generic_category()};
    if (int e = check("link", from, to)) return {e, std::generic_category()};
    return FileLayer::hard_link(from, to);
  }
  std::error_code rename_no_replace(const fs::path& from, const fs::path& to) override {
    // The fault is looked up before the real call, so an operation that is made to fail has
    // changed nothing on disk.
    if (int e = check("rename_no_replace", from, to)) return {e, std::generic_category()};
    return FileLayer::rename_no_replace(from, to);
  }
  std::error_code rename_replacing(const fs::path& from, const fs::path& to) override {
    if (int e = check("rename", from, to)) return {e, std::generic_category()};
    return FileLayer::rename_replacing(from, to);
  }
};

TEST(Commit, TransactionTable) {
  struct Case {
    const char* what;
    bool replace;
    bool links;
    bool earlier_files;  // a.mp4 and b.mp4 exist before the commit
    std::function<int(const char*, const fs::path&, const fs::path&)> fault;
    bool ok;
    const char* error_start;
    const char* a_after;  // "<missing>" when the name must be free
    const char* b_after;
  };
  // Picks operations by their target, so the steps for a.mp4 go through and there is something to
  // undo when b.mp4 fails. A null op matches any operation. The pointer is captured as it is and
  // stays valid because the cases pass string literals.
  auto on_b = [](const char* op, int err) {
    return [op, err](const char* o, const fs::path&, const fs::path& to) {
      return (!op || std::string(o) == op) && to.filename() == "b.mp4" ? err : 0;
    };
  };
  const Case cases[] = {
      {"both placed", false, true, false, {}, true, "", "new a", "new b"},
      {"both placed without hard links", false, false, false, {}, true, "", "new a", "new b"},
      {"replaced, old files gone", true, true, true, {}, true, "", "new a", "new b"},
      {"replaced without hard links", true, false, true, {}, true, "", "new a", "new b"},
      {"a taken name without replace fails", false, true, true, {}, false, "Couldn't save the video: ", "old a",
       "old b"},
      {"second fails: the first is removed", false, true, false, on_b(nullptr, EIO), false,
       "Couldn't save the video: ", "<missing>", "<missing>"},
      {"second fails while replacing: both old files back", true, true, true, on_b("rename", EIO), false,
       "Couldn't save the video: ", "old a", "old b"},
      {"in use after the retries", true, true, true, on_b("rename", EBUSY), false,
       "Couldn't save the video: the file it replaces is open in another app.", "old a", "old b"},
  };
  for (const Case& c : cases) {
    TempDir dir{"commit"};
    // Staged files are made beside their final names, since a rename can't cross from one file
    // system to another.
    const std::vector<fs::path> staged{export_files::partial_path(dir / "a.mp4", "mp4"),
                                       export_files::partial_path(dir / "b.mp4", "mp4")};
    const std::vector<fs::path> finals{dir / "a.mp4", dir / "b.mp4"};
    write(staged[0], "new a");
    write(staged[1], "new b");
    if (c.earlier_files) {
      write(finals[0], "old a");
      write(finals[1], "old b");
    }
    FaultyFiles files;
    files.links = c.links;
    files.fault = c.fault;
    const auto err = export_files::commit_outputs(staged, finals, c.replace, files);
    EXPECT_EQ(!err, c.ok) << c.what << ": " << err.value_or("");
    if (err) {
      // Only the start is compared, because in most failing cases the system's own reason follows
      // it.
      EXPECT_EQ(err->rfind(c.error_start, 0), 0u) << c.what << ": " << *err;
    }
    EXPECT_EQ(read(finals[0]), c.a_after) << c.what;
    EXPECT_EQ(read(finals[1]), c.b_after) << c.what;
    // This holds for failed commits as well: they have to clear away the staged files and any
    // backups, not only put the old content back.
    for (const std::string& n : names_in(dir.path())) {
      EXPECT_EQ(n.find(".partial-"), std::string::npos) << c.what << ": " << n;
      EXPECT_EQ(n.find("palvoro-backup"), std::string::npos) << c.what << ": " << n;
    }
  }
}

TEST(Commit, ANameTakenBetweenNamingAndCommitIsNeverReplaced) {
  TempDir dir{"commit"};
  const fs::path final_path = export_files::unique_output_path(dir.path(), "Demo", "mp4", exporting::VideoCodec::H264);
  const fs::path staged = export_files::partial_path(final_path, "mp4");
  write(staged, "ours");
  write(final_path, "someone else's");  // appeared meanwhile
  const std::vector<fs::path> s{staged}, f{final_path};
  // The name was free when it was picked, but that answer is out of date by now. With replacing
  // off, the commit itself has to refuse a name that is in use.
  const auto err = export_files::commit_outputs(s, f, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(read(final_path), "someone else's");
}

TEST(Commit, ListsOfDifferentLengthsTouchNothing) {
  TempDir dir{"commit"};
  write(dir / "s1", "1");
  write(dir / "s2", "2");
  const std::vector<fs::path> s{dir / "s1", dir / "s2"}, f{dir / "f1"};
  // Two staged files for one final name can't be paired. The lists are compared before any file is
  // touched, so even with replacing on both sources stay and f1 is not made.
  EXPECT_EQ(export_files::commit_outputs(s, f, true), std::optional<std::string>("output count mismatch"));
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"s1", "s2"}));
}

// A failed save in the person's words: the project's name and the cause,
// never the folder's path or the system's raw text with it.
TEST(SaveFailureWords, NameTheProjectAndTheCauseWithoutThePath) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "Demo.palvoro";
  fs::create_directories(folder);
  // Never created, so the missing folder has to be named as the cause even though the error itself
  // says EIO.
  const fs::path gone = tmp.path() / "Moved.palvoro";
  std::optional<std::uint64_t> free_space = 50'000'000'000ull;
  // The callback reads free_space by reference, so each case can set its own amount without
  // installing a new override.
  disk::FreeSpaceOverride space([&](const fs::path&) { return free_space; });
  // The error text carries a path and "project.json" on purpose, giving the checks at the end
  // something to find if raw text leaks through.
  auto sys = [](int e) { return Error::from_code(std::error_code(e, std::generic_category()), "write " + (fs::path("/x") / "project.json").string()); };
  struct Case {
    Error error;
    fs::path folder;
    std::uint64_t free;
    std::string want;
  };
  // The cause doesn't come from the error code alone. EIO is told as a full disk with 20 MB free,
  // but as an input/output error with 50 GB free. ENOSPC means full whatever the free space says,
  // and an error without a system code gets no cause at all.
  const Case cases[] = {
      {sys(EIO), gone, 50'000'000'000ull, "\u201cDemo\u201d couldn\u2019t be saved: its folder was moved or deleted."},
      {sys(EACCES), folder, 50'000'000'000ull,
       "\u201cDemo\u201d couldn\u2019t be saved: its folder can\u2019t be written to (it is read-only, or belongs to "
       "another user)."},
      {sys(EROFS), folder, 50'000'000'000ull,
       "\u201cDemo\u201d couldn\u2019t be saved: its folder can\u2019t be written to (it is read-only, or belongs to "
       "another user)."},
      {sys(ENOSPC), folder, 50'000'000'000ull,
       "\u201cDemo\u201d couldn\u2019t be saved: the disk it is on is full. Free up some space, then try again."},
      {sys(EIO), folder, 20'000'000ull,
       "\u201cDemo\u201d couldn\u2019t be saved: the disk it is on is full. Free up some space, then try again."},
      {sys(EIO), folder, 50'000'000'000ull, "\u201cDemo\u201d couldn\u2019t be saved (input/output error)."},
      {Error("project.json.tmp at " + folder.string() + " is not valid"), folder, 50'000'000'000ull,
       "\u201cDemo\u201d couldn\u2019t be saved."},
  };
  for (const Case& c : cases) {
    free_space = c.free;
    const std::string got = export_files::save_failure_words(c.error, c.folder, "Demo");
    EXPECT_EQ(got, c.want) << c.error.to_string();
    // Checked apart from the exact words, so a path that slips into an expected text would fail as
    // well.
    EXPECT_EQ(got.find(tmp.path().string()), std::string::npos) << got;
    EXPECT_EQ(got.find("project.json"), std::string::npos) << got;
  }
}

}  // namespace
}  // namespace palvoro::test
