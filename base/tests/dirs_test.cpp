/*
 * Checks where the program keeps its data, cache and videos, and how it opens the first two. The
 * fixture unsets the variables involved, and each test then sets its own, which the helpers read
 * again at every call. The path tests only compare names and create nothing; the opening test
 * makes real folders and checks their modes, the sweep of leftover temporaries and the error when
 * a file is in the way.
 */
#include "base/src/dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Both the fixture and the table loop clear this list. A variable the helpers read but that is
// absent here would let the settings of the machine running the tests change the results.
const char* const kVars[] = {"APPDATA",       "LOCALAPPDATA",   "USERPROFILE",   "HOME",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR"};

// Clears every variable the helpers read and puts the old values back after.
class DirsTest : public test::TempDirTest {
 protected:
  DirsTest() {
    // Each guard unsets its variable now and restores it when destroyed, so the tests can call
    // setenv directly without undoing it.
    for (const char* v : kVars) cleared_.push_back(std::make_unique<test::ScopedEnv>(v, std::nullopt));
  }

 private:
  std::vector<std::unique_ptr<test::ScopedEnv>> cleared_;
};

TEST_F(DirsTest, FollowsTheVariablesThatAreSet) {
  const std::string a = (dir() / "roaming").string();
  const std::string l = (dir() / "local").string();
  const std::string u = (dir() / "profile").string();
  const std::string h = (dir() / "home").string();
  const std::string d = (dir() / "xdg-data").string();
  const std::string c = (dir() / "xdg-cache").string();
  const std::string v = (dir() / "xdg-videos").string();

  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> env;
    // No value means no home is known, while an empty path means the variable was set to nothing;
    // the last case of the table depends on the difference.
    std::optional<fs::path> home;
    fs::path app_data, cache, videos;
  };
  // Each folder is settled by itself. Its own Windows variable comes first, then USERPROFILE with
  // the Windows layout, then an absolute XDG path, then the XDG default under HOME. So with
  // APPDATA and HOME alone, data goes to APPDATA and the cache to .cache under HOME. An empty
  // APPDATA still counts and yields the bare name Palvoro, but an empty XDG path is ignored as not
  // absolute.
  const Case cases[] = {
      {"every Windows variable",
       {{"APPDATA", a}, {"LOCALAPPDATA", l}, {"USERPROFILE", u}, {"HOME", h}},
       fs::path(u),
       fs::path(a) / "Palvoro",
       fs::path(l) / "Palvoro" / "Cache",
       fs::path(u) / "Videos" / "Palvoro"},
      {"only USERPROFILE",
       {{"USERPROFILE", u}, {"HOME", h}},
       fs::path(u),
       fs::path(u) / "AppData" / "Roaming" / "Palvoro",
       fs::path(u) / "AppData" / "Local" / "Palvoro" / "Cache",
       fs::path(u) / "Videos" / "Palvoro"},
      {"Windows variables win over XDG ones",
       {{"USERPROFILE", u}, {"XDG_DATA_HOME", d}, {"XDG_CACHE_HOME", c}, {"XDG_VIDEOS_DIR", v}},
       fs::path(u),
       fs::path(u) / "AppData" / "Roaming" / "Palvoro",
       fs::path(u) / "AppData" / "Local" / "Palvoro" / "Cache",
       fs::path(u) / "Videos" / "Palvoro"},
      {"only HOME: the XDG defaults",
       {{"HOME", h}},
       fs::path(h),
       fs::path(h) / ".local" / "share" / "Palvoro",
       fs::path(h) / ".cache" / "Palvoro" / "Cache",
       fs::path(h) / "Videos" / "Palvoro"},
      {"HOME and the XDG variables",
       {{"HOME", h}, {"XDG_DATA_HOME", d}, {"XDG_CACHE_HOME", c}, {"XDG_VIDEOS_DIR", v}},
       fs::path(h),
       fs::path(d) / "Palvoro",
       fs::path(c) / "Palvoro" / "Cache",
       fs::path(v) / "Palvoro"},
      {"relative XDG paths are ignored",
       {{"HOME", h}, {"XDG_DATA_HOME", "rel"}, {"XDG_CACHE_HOME", ""}},
       fs::path(h),
       fs::path(h) / ".local" / "share" / "Palvoro",
       fs::path(h) / ".cache" / "Palvoro" / "Cache",
       fs::path(h) / "Videos" / "Palvoro"},
      {"APPDATA alone decides only the data folder",
       {{"APPDATA", a}, {"HOME", h}},
       fs::path(h),
       fs::path(a) / "Palvoro",
       fs::path(h) / ".cache" / "Palvoro" / "Cache",
       fs::path(h) / "Videos" / "Palvoro"},
      {"nothing set: relative to the current folder",
       {},
       std::nullopt,
       fs::path(".") / "AppData" / "Roaming" / "Palvoro",
       fs::path(".") / "AppData" / "Local" / "Palvoro" / "Cache",
       fs::path(".") / "Videos" / "Palvoro"},
      {"present but empty counts as set",
       {{"APPDATA", ""}, {"LOCALAPPDATA", ""}, {"USERPROFILE", ""}, {"HOME", h}},
       fs::path(""),
       fs::path("Palvoro"),
       fs::path("Palvoro") / "Cache",
       fs::path("Videos") / "Palvoro"},
  };
  for (const auto& k : cases) {
    // Without this, a variable set by one case would carry over into the next, such as USERPROFILE
    // into the cases that rely on HOME alone.
    for (const char* var : kVars) ::unsetenv(var);
    for (const auto& [name, value] : k.env) ::setenv(name, value.c_str(), 1);
    EXPECT_EQ(home_dir(), k.home) << k.what;
    EXPECT_EQ(app_data_dir(), k.app_data) << k.what;
    EXPECT_EQ(cache_dir(), k.cache) << k.what;
    EXPECT_EQ(videos_dir(), k.videos) << k.what;
  }
}

TEST_F(DirsTest, ReadsTheEnvironmentOnEveryCall) {
  ::setenv("APPDATA", (dir() / "one").c_str(), 1);
  // Two values in one process: a path remembered from the first call would fail the second check.
  EXPECT_EQ(app_data_dir(), dir() / "one" / "Palvoro");
  ::setenv("APPDATA", (dir() / "two").c_str(), 1);
  EXPECT_EQ(app_data_dir(), dir() / "two" / "Palvoro");
  EXPECT_FALSE(fs::exists(dir() / "two"));  // nothing is created
}

// Opening the data folder makes it the owner's alone and, once per process,
// clears the temporaries that killed saves left in it; a person's files and
// the temporaries of a writer still at work stay.
TEST_F(DirsTest, OpeningTheDataFolderMakesItPrivateAndSweepsIt) {
  // Under this umask a folder made the ordinary way gets mode 0755, so the 0700 found below must
  // come from the code that opens it.
  test::ScopedUmask usual(022);
  ::setenv("XDG_DATA_HOME", (dir() / "share").c_str(), 1);
  auto opened = open_app_data_dir();
  PV_ASSERT_OK(opened);
  EXPECT_EQ(*opened, dir() / "share" / "Palvoro");
  // `share` did not exist either, so it was made along with the folder inside it and is private
  // too. Compare `roaming` below, which was there before and keeps its mode.
  EXPECT_EQ(test::mode_of(dir() / "share"), 0700u);
  EXPECT_EQ(test::mode_of(*opened), 0700u);

  // A folder that is already there is narrowed to its owner and swept.
  const fs::path roaming = dir() / "roaming";
  fs::create_directories(roaming / "Palvoro");
  fs::permissions(roaming, fs::perms(0755));
  fs::permissions(roaming / "Palvoro", fs::perms(0755));
  // The number after `.tmp-` names the writing process. One that is no longer running marks the
  // file as abandoned; the test's own number marks it as still in use.
  const std::string dead = std::to_string(test::dead_pid());
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> stale = {".settings.json.tmp-" + dead + "-3", ".ai.json.tmp-" + dead + "-0"};
  // Each is kept for a different reason: an ordinary name, a writer that is alive, and a name
  // without the counter that ends a real temporary's name.
  const std::vector<std::string> kept = {"settings.json", ".settings.json.tmp-" + self + "-7", ".notes.tmp-" + dead};
  for (const auto& n : stale) test::write_text(roaming / "Palvoro" / n, "torn");
  for (const auto& n : kept) test::write_text(roaming / "Palvoro" / n, "{}");
  ::setenv("APPDATA", roaming.c_str(), 1);
  // An earlier open in this test does not use up the sweep: this is a different folder, and its
  // leftovers must go as well.
  PV_ASSERT_OK(open_app_data_dir());
  EXPECT_EQ(test::mode_of(roaming / "Palvoro"), 0700u);
  EXPECT_EQ(test::mode_of(roaming), 0755u);  // the folder above is not ours
  for (const auto& n : stale) EXPECT_FALSE(fs::exists(roaming / "Palvoro" / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(roaming / "Palvoro" / n)) << n;

  // The cache folder the same way: the program's folder and the cache in it.
  const fs::path local = dir() / "local";
  fs::create_directories(local / "Palvoro");
  fs::permissions(local / "Palvoro", fs::perms(0755));
  ::setenv("LOCALAPPDATA", local.c_str(), 1);
  auto cache = open_cache_dir();
  PV_ASSERT_OK(cache);
  EXPECT_EQ(*cache, local / "Palvoro" / "Cache");
  // Both levels end up private: the program's folder is narrowed from 0755, and the cache inside
  // it is newly made.
  EXPECT_EQ(test::mode_of(local / "Palvoro"), 0700u);
  EXPECT_EQ(test::mode_of(*cache), 0700u);

  // Something other than a folder in the way.
  ::setenv("APPDATA", (dir() / "settings.json").c_str(), 1);
  // APPDATA now names a plain file, so no folder can be made beneath it. The error gives the whole
  // path that was wanted, not just the part in the way.
  test::write_text(dir() / "settings.json", "{}");
  auto blocked = open_app_data_dir();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "creating " + (dir() / "settings.json" / "Palvoro").string());
}

}  // namespace
}  // namespace palvoro
