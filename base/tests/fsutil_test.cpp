#include "base/src/fsutil.h"
#include "base/src/file_name.h"

#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>

#include "base/testing/testing.h"
#include "base/src/unicode.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace palvoro::fsutil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FsutilTest : public palvoro::test::TempDirTest {
 protected:
  // "" for a file that is not there (yet).
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void put(const fs::path& p, const std::string& text) { palvoro::test::write_text(p, text); }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }

  const fs::path dir_ = dir();
};

TEST_F(FsutilTest, TempPathNamesAHiddenSiblingWithACounter) {
  const fs::path target = dir_ / "project.json";
  const fs::path first = temp_path(target);
  const fs::path second = temp_path(target);
  EXPECT_EQ(first.parent_path(), dir_);
  const std::regex form("\\.project\\.json\\.tmp-" + std::to_string(::getpid()) + "-([0-9]+)");
  std::smatch m1, m2;
  const std::string n1 = first.filename().string(), n2 = second.filename().string();
  ASSERT_TRUE(std::regex_match(n1, m1, form)) << n1;
  ASSERT_TRUE(std::regex_match(n2, m2, form)) << n2;
  EXPECT_EQ(std::stoull(m2[1]), std::stoull(m1[1]) + 1);
  EXPECT_TRUE(is_temp_name(n1));

  // No folder: a bare name; no file name: an empty one; bad bytes repaired.
  EXPECT_EQ(temp_path("notes.txt").parent_path(), fs::path());
  EXPECT_TRUE(temp_path(dir_ / "").filename().string().rfind("..tmp-", 0) == 0);
  EXPECT_TRUE(temp_path(dir_ / "a\xFF.json").filename().string().rfind(".a\xEF\xBF\xBD.json.tmp-", 0) == 0);
}

// A file name at the limit is written atomically too: its temporary name
// keeps the start of it, cut on a character boundary, and fits with room
// for an aside copy's suffix.
TEST_F(FsutilTest, ANameAtTheLimitIsWrittenThroughAShortenedTemporaryName) {
  for (const std::string& name : {std::string(kNameMax, 'n'), std::string(kNameMax - 10, 'n') + "\u00e9\u00e9\u00e9.mp4",
                                  std::string(200, 'p') + ".palvoro-backup"}) {
    ASSERT_LE(name.size(), kNameMax);
    const fs::path target = dir_ / name;
    const std::string temp = temp_path(target).filename().string();
    EXPECT_LE(temp.size() + std::string_view(".aside").size(), kNameMax) << temp;
    EXPECT_TRUE(palvoro::unicode::is_valid_utf8(temp)) << temp;
    EXPECT_TRUE(is_temp_name(temp));
    ASSERT_TRUE(write_atomic(target, std::string("kept"))) << name.size();
    EXPECT_EQ(palvoro::test::read_text(target), "kept");
    // Written again over itself.
    ASSERT_TRUE(write_atomic(target, std::string("again")));
    EXPECT_EQ(palvoro::test::read_text(target), "again");
    fs::remove(target);
  }
  EXPECT_EQ(names(), std::set<std::string>{});
  EXPECT_EQ(fit_name("ab\u00e9", 3), "ab");
  EXPECT_EQ(fit_name("ab\u00e9", 4), "ab\u00e9");
}

TEST_F(FsutilTest, TempPathsAreUniqueAcrossThreads) {
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(temp_path(dir_ / "x").string());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& v : made) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(IsTempName, Cases) {
  struct Case {
    const char* name;
    bool temp;
  };
  const Case cases[] = {
      {".project.json.tmp-42-0", true}, {".x.tmp-", true},       {"..tmp-", true},
      {"notes.tmp-1-2", false},         {"", false},             {".hidden", false},
      {".a.tmp", false},                {"project.json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_temp_name(c.name), c.temp) << c.name;
}

TEST_F(FsutilTest, WriteAtomicCreatesAndReplaces) {
  const fs::path target = dir_ / "meta.json";
  ASSERT_TRUE(write_atomic(target, "first version"));
  EXPECT_EQ(read(target), "first version");
  ASSERT_TRUE(write_atomic(target, "v2"));
  EXPECT_EQ(read(target), "v2");
  ASSERT_TRUE(write_atomic(target, ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);

  const std::vector<std::uint8_t> binary = {0, 1, 2, 0xff, 0};
  ASSERT_TRUE(write_atomic(dir_ / "blob", std::span<const std::uint8_t>(binary)));
  EXPECT_EQ(read(dir_ / "blob"), std::string("\0\1\2\xff\0", 5));
  EXPECT_EQ(names(), (std::set<std::string>{"meta.json", "blob"}));
}

TEST_F(FsutilTest, WriteAtomicFailuresLeaveTheTargetAndNoTemporary) {
  // The folder is missing: nothing is created anywhere.
  const fs::path missing = dir_ / "nope" / "project.json";
  auto r = write_atomic(missing, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "writing " + missing.string() + ": No such file or directory (os error 2)");
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
  EXPECT_TRUE(names().empty());

  // The target is a folder: the rename fails and the temporary is removed.
  fs::create_directory(dir_ / "folder");
  put(dir_ / "folder" / "inside", "keep");
  r = write_atomic(dir_ / "folder", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "writing " + (dir_ / "folder").string());
  EXPECT_EQ(names(), std::set<std::string>{"folder"});
  EXPECT_EQ(read(dir_ / "folder" / "inside"), "keep");

  // Any failed rename keeps the old content.
  const fs::path target = dir_ / "project.json";
  put(target, "old");
  testing::ScopedRename broken([](const fs::path&, const fs::path&) { return EIO; });
  r = write_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "writing " + target.string() + ": Input/output error (os error 5)");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"folder", "project.json"}));
}

TEST_F(FsutilTest, WriteAtomicNeverDeletesATemporaryItDidNotCreate) {
  // Another writer's file sits on the name this call will pick.
  const fs::path target = dir_ / "settings.json";
  const fs::path probe = temp_path(target);
  const std::string prefix = probe.filename().string().substr(0, probe.filename().string().rfind('-') + 1);
  const auto next = std::stoull(probe.filename().string().substr(prefix.size())) + 1;
  const fs::path taken = dir_ / (prefix + std::to_string(next));
  put(taken, "someone else's");
  auto r = write_atomic(target, "mine");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(read(taken), "someone else's");
}

TEST_F(FsutilTest, ConcurrentWritersLeaveOneWholeBuffer) {
  const fs::path target = dir_ / "shared.json";
  constexpr int kThreads = 6, kEach = 25;
  std::set<std::string> written;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) written.insert(std::string(1000 + t * 777, static_cast<char>('a' + t)));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string seen = read(target);
      if (!seen.empty() && !written.count(seen)) ++torn;
    }
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string mine(1000 + t * 777, static_cast<char>('a' + t));
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(write_atomic(target, mine));
    });
  }
  for (auto& t : threads) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(written.count(read(target)));
  EXPECT_EQ(names(), std::set<std::string>{"shared.json"});
}

TEST_F(FsutilTest, ReadExactAt) {
  const fs::path file = dir_ / "data.bin";
  put(file, "0123456789");
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);

  std::vector<std::uint8_t> buf(4);
  ASSERT_TRUE(read_exact_at(fd, buf, 3));
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "3456");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2);  // the file position did not move

  struct Case {
    std::size_t size;
    std::uint64_t offset;
    bool ok;
    const char* what;
  };
  const Case cases[] = {
      {10, 0, true, "the whole file"},
      {3, 8, false, "runs past the end"},
      {1, 10, false, "starts at the end"},
      {1, 1ull << 40, false, "far beyond the end"},
      {0, 1ull << 40, true, "an empty buffer reads nothing"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> b(c.size);
    auto r = read_exact_at(fd, b, c.offset);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.what;
    if (!r) {
      EXPECT_EQ(r.error().kind(), ErrorKind::UnexpectedEof) << c.what;
      EXPECT_EQ(r.error().to_string(), "unexpected end of file") << c.what;
    }
  }
  ::close(fd);

  // Other read errors come back as they are.
  auto r = read_exact_at(fd, buf, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), std::error_code(EBADF, std::generic_category()));
}

// Records the waits of `rename_with_retry` instead of sleeping.
struct FakeSleep {
  std::vector<int> waits;
  testing::ScopedSleep guard{[this](std::chrono::milliseconds ms) { waits.push_back(static_cast<int>(ms.count())); }};
};

TEST_F(FsutilTest, RenameRetriesWhileTheTargetIsBusy) {
  put(dir_ / "a", "A");
  struct Case {
    int busy_errno;
    int busy_attempts;  // the system's rename runs after these
    bool ok;
    std::vector<int> waits;
    int attempts_on_failure = 10;
  };
  const std::vector<int> all = {10, 20, 40, 80, 150, 300, 300, 300, 300};
  const Case cases[] = {
      {EBUSY, 0, true, {}},
      {EBUSY, 3, true, {10, 20, 40}},
      {ETXTBSY, 9, true, all},   // the tenth attempt is the last one
      {EAGAIN, 10, false, all},  // still busy after ten attempts
      {EXDEV, 1, false, {}, 1},  // not a "busy" error: no retry
      // Permission errors do not go away by waiting: reported at once.
      {EACCES, 1, false, {}, 1},
      {EPERM, 1, false, {}, 1},
  };
  for (const auto& c : cases) {
    put(dir_ / "from", "payload");
    int attempts = 0;
    FakeSleep sleep;
    testing::ScopedRename rename([&](const fs::path& f, const fs::path& t) {
      return ++attempts <= c.busy_attempts ? c.busy_errno : testing::system_rename(f, t);
    });
    auto r = rename_with_retry(dir_ / "from", dir_ / "a");
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.busy_errno << " x" << c.busy_attempts;
    EXPECT_EQ(sleep.waits, c.waits) << c.busy_errno << " x" << c.busy_attempts;
    if (c.ok) {
      EXPECT_EQ(read(dir_ / "a"), "payload");
    } else {
      EXPECT_EQ(r.error().code(), std::error_code(c.busy_errno, std::generic_category()));
      EXPECT_EQ(attempts, c.attempts_on_failure);
    }
  }
}

TEST_F(FsutilTest, ReplaceMovesFilesAndFolders) {
  // Onto nothing: a plain rename.
  put(dir_ / "new", "N");
  ASSERT_TRUE(replace(dir_ / "new", dir_ / "target"));
  EXPECT_EQ(read(dir_ / "target"), "N");

  // Onto a file.
  put(dir_ / "newer", "M");
  ASSERT_TRUE(replace(dir_ / "newer", dir_ / "target"));
  EXPECT_EQ(read(dir_ / "target"), "M");

  // A folder onto a folder that has content: the old one goes entirely.
  fs::create_directories(dir_ / "old-pack" / "sub");
  put(dir_ / "old-pack" / "sub" / "f", "old");
  fs::create_directory(dir_ / "staging");
  put(dir_ / "staging" / "g", "new");
  ASSERT_TRUE(replace(dir_ / "staging", dir_ / "old-pack"));
  EXPECT_EQ(read(dir_ / "old-pack" / "g"), "new");
  EXPECT_FALSE(fs::exists(dir_ / "old-pack" / "sub"));
  EXPECT_EQ(names(), (std::set<std::string>{"target", "old-pack"}));
}

TEST_F(FsutilTest, ReplaceFailuresPutTheOldTargetBack) {
  put(dir_ / "target", "old");
  put(dir_ / "source", "new");

  // Moving the source fails after the target was set aside.
  {
    testing::ScopedRename rename([&](const fs::path& f, const fs::path& t) {
      return f == dir_ / "source" ? EIO : testing::system_rename(f, t);
    });
    auto r = replace(dir_ / "source", dir_ / "target");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "replacing " + (dir_ / "target").string() + ": Input/output error (os error 5)");
  }
  EXPECT_EQ(read(dir_ / "target"), "old");
  EXPECT_EQ(read(dir_ / "source"), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"target", "source"}));

  // Setting the target aside fails: nothing changes.
  {
    testing::ScopedRename rename([&](const fs::path& f, const fs::path& t) {
      return f == dir_ / "target" ? EXDEV : testing::system_rename(f, t);
    });
    auto r = replace(dir_ / "source", dir_ / "target");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "replacing " + (dir_ / "target").string());
  }
  EXPECT_EQ(read(dir_ / "target"), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"target", "source"}));

  // A missing source onto a missing target.
  auto r = replace(dir_ / "ghost", dir_ / "nowhere");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(r.error().message(), "replacing " + (dir_ / "nowhere").string());
}

TEST_F(FsutilTest, SamePathExistsAndCreateDir) {
  put(dir_ / "file", "x");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(dir_ / "file", dir_ / "link");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");

  EXPECT_TRUE(same_path(dir_ / "file", dir_ / "file"));
  EXPECT_TRUE(same_path(dir_ / "link", dir_ / "file"));
  EXPECT_TRUE(same_path(dir_ / "sub" / ".." / "file", dir_ / "." / "file"));
  EXPECT_FALSE(same_path(dir_ / "file", dir_ / "sub"));
  EXPECT_FALSE(same_path(dir_ / "missing", dir_ / "missing"));
  EXPECT_FALSE(same_path(dir_ / "dangling", dir_ / "dangling"));

  EXPECT_TRUE(fsutil::exists(dir_ / "file"));
  EXPECT_TRUE(fsutil::exists(dir_ / "sub"));
  EXPECT_TRUE(fsutil::exists(dir_ / "link"));
  EXPECT_FALSE(fsutil::exists(dir_ / "dangling"));  // links are followed
  EXPECT_FALSE(fsutil::exists(dir_ / "file" / "below-a-file"));

  ASSERT_TRUE(create_dir(dir_ / "made"));
  EXPECT_TRUE(fs::is_directory(dir_ / "made"));
  auto again = create_dir(dir_ / "made");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(again.error().chain().size(), 1u);  // the system error alone
  auto deep = create_dir(dir_ / "a" / "b");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind(), ErrorKind::NotFound);
}

TEST(FileSafeName, ReplacesForbiddenCharactersOneForOne) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a/b:c?", "a-b-c-"},
      {"tab\there", "tab-here"},
      {"\\\"*<>|", "------"},
      {std::string("nul\0x", 5), "nul-x"},
      {"del\x7F", "del-"},
      {"c1\xC2\x85" "end", "c1-end"},               // U+0085
      {"nbsp\xC2\xA0kept", "nbsp\xC2\xA0kept"},     // U+00A0 is not a control
      {"Caf\xC3\xA9 \xE4\xB8\xAD", "Caf\xC3\xA9 \xE4\xB8\xAD"},
      {" .leading dots. ", " .leading dots. "},     // trimming is the caller's business
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(file_safe_name(c.in), c.out) << c.in;
}


TEST_F(FsutilTest, ReplaceDirSwapsWholeFoldersAndRestoresOnFailure) {
  const fs::path target = dir_ / "pkg";
  const fs::path first = dir_ / "first";
  fs::create_directories(first);
  put(first / "a.txt", "one");
  ASSERT_TRUE(replace_dir(first, target));
  EXPECT_EQ(read(target / "a.txt"), "one");
  const fs::path second = dir_ / "second";
  fs::create_directories(second);
  put(second / "b.txt", "two");
  ASSERT_TRUE(replace_dir(second, target));
  EXPECT_EQ(read(target / "b.txt"), "two");
  EXPECT_FALSE(fs::exists(target / "a.txt"));
  EXPECT_EQ(names(), (std::set<std::string>{"pkg"}));  // the old folder is gone

  const fs::path third = dir_ / "third";
  fs::create_directories(third);
  {
    // Setting the old folder aside works; moving the new one in does not.
    testing::ScopedRename fail_second([&](const fs::path& from, const fs::path& to) {
      return from == third ? EIO : testing::system_rename(from, to);
    });
    auto r = replace_dir(third, target);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string().rfind("replacing " + target.string() + ": ", 0), 0u);
  }
  EXPECT_EQ(read(target / "b.txt"), "two");
  EXPECT_TRUE(fs::exists(third));  // left for the caller

  // A dangling link at the destination counts as something there.
  fs::remove_all(third);
  fs::create_directories(third);
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  ASSERT_TRUE(replace_dir(third, dir_ / "dangling"));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / "dangling")));
  EXPECT_TRUE(same_path(dir_ / "pkg", dir_ / "pkg/../pkg"));
  EXPECT_FALSE(same_path(dir_ / "pkg", dir_ / "missing"));
}


TEST_F(FsutilTest, ReplaceSwapsAnExistingTargetInOneStep) {
  put(dir_ / "target", "old");
  put(dir_ / "staged", "new");
  std::vector<std::pair<fs::path, fs::path>> swaps;
  int renames = 0;
  {
    testing::ScopedRename count([&](const fs::path& f, const fs::path& t) {
      ++renames;
      return testing::system_rename(f, t);
    });
    testing::ScopedExchange exchange([&](const fs::path& a, const fs::path& b) {
      swaps.emplace_back(a, b);
      return testing::system_exchange(a, b);
    });
    PV_ASSERT_OK(replace(dir_ / "staged", dir_ / "target"));
  }
  EXPECT_EQ(swaps, (std::vector<std::pair<fs::path, fs::path>>{{dir_ / "staged", dir_ / "target"}}));
  EXPECT_EQ(renames, 0);  // no moment without a target
  EXPECT_EQ(read(dir_ / "target"), "new");
  EXPECT_EQ(names(), (std::set<std::string>{"target"}));

  // A failed swap changes nothing.
  put(dir_ / "staged", "newer");
  {
    testing::ScopedExchange broken([](const fs::path&, const fs::path&) { return EIO; });
    auto r = replace(dir_ / "staged", dir_ / "target");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "replacing " + (dir_ / "target").string());
  }
  EXPECT_EQ(read(dir_ / "target"), "new");
  EXPECT_EQ(read(dir_ / "staged"), "newer");
}

TEST_F(FsutilTest, SweepClearsWhatCrashedWritersLeft) {
  const std::string dead = std::to_string(test::dead_pid());
  const std::string self = std::to_string(::getpid());
  put(dir_ / "project.json", "current");
  put(dir_ / (".project.json.tmp-" + dead + "-4"), "torn");             // a crashed save
  fs::create_directories(dir_ / (".look.hbrspreset.tmp-" + dead + "-0") / "sub");  // a crashed staging folder
  put(dir_ / (".preset.tmp-" + dead + "-1.aside"), "the only copy");    // set aside, target gone
  put(dir_ / "kept", "");
  put(dir_ / (".kept.tmp-" + dead + "-2.aside"), "stale copy");         // set aside, target back
  put(dir_ / (".meta.json.tmp-" + self + "-9"), "ours, being written");
  put(dir_ / (".meta.json.tmp-1-3"), "a running writer's");            // process 1 runs
  put(dir_ / (".old.json.tmp-" + self + "-5"), "from before we started");
  put(dir_ / ("notes.tmp-" + dead + "-1"), "not our naming");
  put(dir_ / (".x.tmp-nopid"), "no process named");
  // A person's hidden files that merely look like ours.
  put(dir_ / (".draft.tmp-" + dead), "no counter");
  put(dir_ / (".draft.tmp-" + dead + "-1.txt"), "more after the counter");
  // Written long before this process started: its number was reused.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  fs::last_write_time(dir_ / (".old.json.tmp-" + self + "-5"), long_ago);

  EXPECT_EQ(sweep_stale_temps(dir_), 5u);
  EXPECT_EQ(names(), (std::set<std::string>{"project.json", "preset", "kept", ".meta.json.tmp-" + self + "-9",
                                            ".meta.json.tmp-1-3", "notes.tmp-" + dead + "-1", ".x.tmp-nopid",
                                            ".draft.tmp-" + dead, ".draft.tmp-" + dead + "-1.txt"}));
  EXPECT_EQ(read(dir_ / "preset"), "the only copy");
  EXPECT_EQ(read(dir_ / "kept"), "");
  EXPECT_EQ(sweep_stale_temps(dir_), 0u);
  EXPECT_EQ(sweep_stale_temps(dir_ / "missing"), 0u);
}

// A program killed and started again at once may be given the same process
// number (as in a fresh container): the process under the number started
// after the temporary last changed, so the temporary is a dead writer's and
// goes; one changed after that process started stays.
TEST_F(FsutilTest, SweepTellsALaterProcessOfTheSameNumberFromTheWriter) {
  const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  const pid_t later = ::fork();
  ASSERT_GE(later, 0);
  if (later == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string n = std::to_string(later);
  put(dir_ / (".settings.json.tmp-" + n + "-1"), "killed a second before");
  fs::last_write_time(dir_ / (".settings.json.tmp-" + n + "-1"), before);
  put(dir_ / (".project.json.tmp-" + n + "-2"), "being written now");
  EXPECT_EQ(sweep_stale_temps(dir_), 1u);
  EXPECT_EQ(names(), (std::set<std::string>{".project.json.tmp-" + n + "-2"}));
  ::kill(later, SIGKILL);
  ::waitpid(later, nullptr, 0);
}

TEST_F(FsutilTest, SweepTakesAnotherLayersNamesFromItsOwner) {
  const int dead = test::dead_pid();
  put(dir_ / ".a.part-gone", "");
  put(dir_ / ".b.part-alive", "");
  put(dir_ / "c.txt", "");
  auto owner = [&](std::string_view name) -> std::optional<int> {
    if (name == ".a.part-gone") return dead;
    if (name == ".b.part-alive") return static_cast<int>(::getpid());
    return std::nullopt;
  };
  EXPECT_EQ(sweep_stale_temps(dir_, owner), 1u);
  EXPECT_EQ(names(), (std::set<std::string>{".b.part-alive", "c.txt"}));
}

// Folders that hold recordings, projects and per-user data are the owner's
// alone even under the usual umask, whichever way they are made; a folder
// already there keeps its mode, unless it is one of ours being opened.
TEST_F(FsutilTest, PrivateFoldersAreTheOwnersAlone) {
  test::ScopedUmask usual(022);
  fs::create_directory(dir_ / "shared");
  fs::permissions(dir_ / "shared", fs::perms(0755));
  const fs::path deep = dir_ / "shared" / "a" / "b";
  PV_ASSERT_OK(create_private_dirs(deep / ""));
  EXPECT_EQ(test::mode_of(dir_ / "shared"), 0755u);
  EXPECT_EQ(test::mode_of(dir_ / "shared" / "a"), 0700u);
  EXPECT_EQ(test::mode_of(deep), 0700u);
  PV_ASSERT_OK(create_private_dirs(deep));  // already there

  // The forms of the standard library's calls make the same folders.
  std::error_code ec;
  create_private_dirs(dir_ / "shared" / "c" / "d", ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(test::mode_of(dir_ / "shared" / "c"), 0700u);
  EXPECT_EQ(test::mode_of(dir_ / "shared" / "c" / "d"), 0700u);
  EXPECT_TRUE(create_dir(dir_ / "shared" / "e", ec));
  EXPECT_FALSE(ec);
  EXPECT_EQ(test::mode_of(dir_ / "shared" / "e"), 0700u);
  EXPECT_FALSE(create_dir(dir_ / "shared" / "e", ec));  // there already: no error
  EXPECT_FALSE(ec);
  PV_ASSERT_OK(create_dir(dir_ / "shared" / "f"));
  EXPECT_EQ(test::mode_of(dir_ / "shared" / "f"), 0700u);
  EXPECT_EQ(create_dir(dir_ / "shared" / "f").error().kind(), ErrorKind::AlreadyExists);

  // A folder of ours left open by an earlier version is narrowed when it is
  // opened; the one above it is not ours and keeps its mode.
  fs::permissions(deep, fs::perms(0755));
  PV_ASSERT_OK(create_private_dirs(deep));
  EXPECT_EQ(test::mode_of(deep), 0755u);
  PV_ASSERT_OK(open_private_dir(deep));
  EXPECT_EQ(test::mode_of(deep), 0700u);
  EXPECT_EQ(test::mode_of(dir_ / "shared"), 0755u);
  PV_ASSERT_OK(open_private_dir(dir_ / "shared" / "new"));
  EXPECT_EQ(test::mode_of(dir_ / "shared" / "new"), 0700u);

  put(dir_ / "file", "");
  auto in_the_way = create_private_dirs(dir_ / "file" / "sub");
  ASSERT_FALSE(in_the_way);
  EXPECT_EQ(in_the_way.error().to_string(), Error::system(ENOTDIR).to_string());
}

TEST_F(FsutilTest, AsideNamesAreTemporariesOfTheirTarget) {
  const fs::path aside = aside_path(dir_ / "look.hbrspreset");
  const std::string name = aside.filename().string();
  EXPECT_EQ(aside.parent_path(), dir_);
  EXPECT_TRUE(is_temp_name(name));
  EXPECT_EQ(name.rfind(".look.hbrspreset.tmp-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
  EXPECT_TRUE(name.ends_with(".aside")) << name;
}

}  // namespace
}  // namespace palvoro::fsutil

namespace palvoro::fsutil {
namespace {

namespace fs = std::filesystem;

// Whole-file reads refuse what is not a regular file and stop at their limit,
// so a hostile folder (a FIFO, a link to a device, a huge file) gives an error
// at once instead of a hang or an allocation failure.
TEST(ReadFile, RefusesWhatIsNotAPlainFileOfBoundedSize) {
  test::TempDir dir("palvoro-read");
  test::write_text(dir / "small.json", "{\"a\":1}");
  test::write_text(dir / "big.bin", std::string(5000, 'x'));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "small.json", dir / "link.json");

  struct Case {
    const char* name;
    fs::path path;
    ReadOptions options;
    std::string expect;  // the content, or the error's cause
  };
  ReadOptions no_links;
  no_links.follow_links = false;
  ReadOptions under_5000;
  under_5000.max_bytes = 4999;
  ReadOptions up_to_5000;
  up_to_5000.max_bytes = 5000;
  const Case cases[] = {
      {"plain file", dir / "small.json", {}, "{\"a\":1}"},
      {"link followed", dir / "link.json", {}, "{\"a\":1}"},
      {"link refused", dir / "link.json", no_links, "is a symbolic link"},
      {"fifo", dir / "fifo", {}, "not a regular file"},
      {"device behind a link", dir / "zero", {}, "not a regular file"},
      {"over the limit", dir / "big.bin", under_5000, "file is too large (more than 4999 bytes)"},
      {"at the limit", dir / "big.bin", up_to_5000, std::string(5000, 'x')},
      {"folder", dir.path(), {}, "Is a directory (os error 21)"},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto r = read_file(c.path, c.options);
    const std::string got = r ? *r : r.error().cause();
    EXPECT_EQ(got, c.expect);
    if (!r) {
      EXPECT_EQ(r.error().message(), "reading " + c.path.string());
    }
  });

  auto missing = read_file(dir / "missing.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
}

TEST(WriteFile, ExactModeIgnoresTheUmask) {
  test::TempDir dir("palvoro-mode");
  AtomicOptions owner_only;
  owner_only.mode = 0600;
  owner_only.exact_mode = true;
  WriteOptions owner_only_in_place;
  owner_only_in_place.mode = 0600;
  owner_only_in_place.exact_mode = true;
  const mode_t old = ::umask(022);
  PV_ASSERT_OK(write_atomic(dir / "events.ndjson", "x", owner_only));
  PV_ASSERT_OK(write_file(dir / "token", "y", owner_only_in_place));
  PV_ASSERT_OK(write_atomic(dir / "plain.json", "z"));
  PV_ASSERT_OK(write_file(dir / "plain.bin", "w"));
  ::umask(old);
  auto mode_of = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode_of(dir / "events.ndjson"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(dir / "token"), fs::perms::owner_read | fs::perms::owner_write);
  // Without a mode of their own, files are the owner's alone too.
  EXPECT_EQ(mode_of(dir / "plain.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode_of(dir / "plain.bin"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(test::read_text(dir / "token"), "y");
}

TEST(WriteAtomic, AFixedTemporaryNameIsUsedAndGone) {
  test::TempDir dir("palvoro-fixed");
  AtomicOptions fixed;
  fixed.temp = dir / "words.json.tmp";
  PV_ASSERT_OK(write_atomic(dir / "words.json", "[]", fixed));
  EXPECT_EQ(test::read_text(dir / "words.json"), "[]");
  EXPECT_FALSE(fs::exists(dir / "words.json.tmp"));

  // What a crashed write left under the fixed name does not block the next.
  test::write_text(dir / "words.json.tmp", "[{\"torn");
  PV_ASSERT_OK(write_atomic(dir / "words.json", "[1]", fixed));
  EXPECT_EQ(test::read_text(dir / "words.json"), "[1]");
  EXPECT_FALSE(fs::exists(dir / "words.json.tmp"));

  // A folder under the name is not ours to remove: the write fails.
  fs::create_directory(dir / "words.json.tmp");
  auto r = write_atomic(dir / "words.json", "[2]", fixed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "writing " + (dir / "words.json").string());
  EXPECT_EQ(test::read_text(dir / "words.json"), "[1]");
}

}  // namespace
}  // namespace palvoro::fsutil
