// Project ZIP packages, judged by the archive tools themselves.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <sys/stat.h>

#include "compositor/src/style/style.h"
#include "editor/src/projects/projects.h"
#include "editor/src/projects/zip_package.h"
#include "editor/tests/home/home_fixture.h"
#include "project/src/document.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using namespace palvoro::home;


// Adds to the home fixture a project that holds one example of each thing a package must bring
// along, rename or leave out. The tests that need less call make_project directly.
class ZipPackage : public HomeFixture {
 protected:
  // A project beside its recording, with two outside pictures named alike
  // in its look and the leftovers a package must not carry.
  fs::path make_rich_project() {
    const fs::path v = dir / "v";
    const fs::path p = make_project(v / "Demo.palvoro");
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    write_text(dir / "one" / "logo.png", "first");
    write_text(dir / "two" / "logo.png", "second");
    auto doc = Project::load(p);
    // ASSERT_TRUE returns void and so cannot be used in a function that returns a path;
    // EXPECT_TRUE records the failure instead.
    EXPECT_TRUE(doc);
    Style style = Style::defaults();
    // Both pictures lie outside the project folder and are called logo.png, so packing must copy
    // them in and give one a new name.
    style.background.choice = Background::Image{dir / "one" / "logo.png"};
    style.camera.background.choice = CameraBackground::Image{dir / "two" / "logo.png"};
    doc->style = style.to_value();
    EXPECT_TRUE(Project::save(*doc, p));
    EXPECT_TRUE(Project::save(*doc, p));  // leaves project.json.bak
    fs::create_directories(p / "cache");
    write_text(p / "cache" / "thumbnail.png", "x");
    fs::create_directories(p / "backup");
    write_text(p / "backup" / "old.json", "x");
    write_text(p / ".project.json.tmp-123-4", "x");
    // In byte order 'B' (0x42) comes before 'a' (0x61), while an order that ignores case would put
    // anotes.txt first. The pair tells the two apart.
    write_text(p / "Bnotes.txt", "B");
    write_text(p / "anotes.txt", "a");
    // The link points outside the project; following it would put a system file into the package.
    fs::create_symlink("/etc/passwd", p / "link-out");
    return p;
  }
};

TEST_F(ZipPackage, PacksASelfContainedProjectThatOpensAgain) {
  if (!have_tool("unzip") || !have_tool("zipinfo")) GTEST_SKIP() << "unzip is not installed";
  const fs::path p = make_rich_project();
  const fs::path zips = dir / "zips";
  auto zip = zip_project(p, zips);
  ASSERT_TRUE(zip) << zip.error().to_string();
  EXPECT_EQ(zip->filename(), "Demo.zip");
  // unzip -t reads every entry back and compares its checksum, so this covers the contents as well
  // as the directory.
  EXPECT_NE(run_command("unzip -tq '" + zip->string() + "'").find("No errors"), std::string::npos);

  const std::string listing = run_command("zipinfo -T '" + zip->string() + "'");
  const std::string names = run_command("zipinfo -1 '" + zip->string() + "'");
  EXPECT_EQ(names.rfind("Demo.palvoro/\n", 0), 0u) << names;  // one top-level folder
  EXPECT_EQ(names.find("cache"), std::string::npos);
  EXPECT_EQ(names.find("backup"), std::string::npos);
  EXPECT_EQ(names.find(".bak"), std::string::npos);
  EXPECT_EQ(names.find(".tmp-"), std::string::npos);
  EXPECT_EQ(names.find("link-out"), std::string::npos);
  EXPECT_LT(names.find("Bnotes.txt"), names.find("anotes.txt"));  // byte order
  EXPECT_NE(names.find("Demo.palvoro/assets/logo.png"), std::string::npos);
  // The second picture with a taken name gets the prefix "2-".
  EXPECT_NE(names.find("Demo.palvoro/assets/2-logo.png"), std::string::npos);
  EXPECT_NE(names.find("Demo.palvoro/recording/session-0/init.mp4"), std::string::npos);
  // Stored media, deflated documents, fixed times.
  for (std::size_t at = 0; (at = listing.find('\n', at)) != std::string::npos; ++at) {
    // Each pass starts after a newline, so the listing's first line, zipinfo's heading, is never
    // examined. The last line may have no newline after it, hence the npos case.
    const std::size_t end = listing.find('\n', at + 1);
    const std::string line = listing.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    // The find must come first: a newline at the very end yields an empty line, and back() on an
    // empty string is undefined. Folder entries end in '/' and are skipped, as they hold no data.
    if (line.find("Demo.palvoro/") == std::string::npos || line.back() == '/') continue;
    const bool media = line.find(".mp4") != std::string::npos || line.find(".m4s") != std::string::npos ||
                       line.find(".png") != std::string::npos;
    // zipinfo writes "stor" for stored entries but adds a letter to deflated ones, as in "defN",
    // so only the first pattern ends in a space.
    EXPECT_NE(line.find(media ? " stor " : " def"), std::string::npos) << line;
    // 1 January 1980 is the earliest date a ZIP entry's time field can hold. A fixed time keeps
    // the files' own dates out of the package.
    EXPECT_NE(line.find("19800101.000000"), std::string::npos) << line;
  }

  const fs::path out = dir / "unpacked";
  fs::create_directories(out);
  ASSERT_EQ(std::system(("unzip -q '" + zip->string() + "' -d '" + out.string() + "'").c_str()), 0);
  auto opened = Project::open(out / "Demo.palvoro");
  ASSERT_TRUE(opened) << opened.error().to_string();
  // The source kept its recording beside the project; the unpacked one must find it inside its own
  // folder.
  EXPECT_EQ(opened->project.recording, out / "Demo.palvoro" / "recording");
  auto style = Style::from_value(*opened->project.style);
  ASSERT_TRUE(style);
  // The packed style names its pictures relative to the project folder, so they still resolve
  // wherever the package is unpacked.
  EXPECT_EQ(std::get<Background::Image>(style->background.choice).path, fs::path("assets/logo.png"));
  EXPECT_EQ(std::get<CameraBackground::Image>(style->camera.background.choice).path, fs::path("assets/2-logo.png"));
  // The contents show that the renamed file is the camera picture and not a second copy of the
  // first logo.
  EXPECT_EQ(read_text(out / "Demo.palvoro" / "assets" / "2-logo.png"), "second");

  // The same day again: a name of its own; no staging folder stays.
  auto again = zip_project(p, zips);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->filename(), "Demo 2.zip");
  for (auto& e : fs::directory_iterator(zips)) EXPECT_EQ(e.path().filename().string().rfind(".staging", 0), std::string::npos);
  // The source project is untouched.
  EXPECT_TRUE(fs::exists(p / "cache" / "thumbnail.png"));
  // The style was rewritten for the package alone: the source still names the picture by its full
  // path outside the project.
  EXPECT_EQ(std::get<Background::Image>(Style::from_value(*Project::load(p)->style)->background.choice).path,
            dir / "one" / "logo.png");
}

TEST_F(ZipPackage, MissingRecordingFailsAndLeavesNothing) {
  const fs::path p = make_project(dir / "v" / "Demo.palvoro");
  // The recording of v/Demo.palvoro is the folder v/Demo next to it.
  fs::remove_all(dir / "v" / "Demo");
  const fs::path zips = dir / "zips";
  auto zip = zip_project(p, zips);
  ASSERT_FALSE(zip);
  EXPECT_NE(zip.error().to_string().find("is missing; there is nothing to share"), std::string::npos);
  // is_empty throws for a path that does not exist, so this also needs the zips folder to have
  // been created.
  EXPECT_TRUE(fs::is_empty(zips));
}

TEST_F(ZipPackage, CleansOnlyWhatIsOlderThanADay) {
  const fs::path p = make_project(dir / "v" / "Demo.palvoro");
  const fs::path zips = dir / "zips";
  fs::create_directories(zips / ".staging-1-0");
  fs::create_directories(zips / ".staging-1-1");
  // The times are set after both folders exist, because creating them stamps them with the
  // present. One is put 48 hours back and the other 1 hour, on either side of the one-day limit.
  fs::last_write_time(zips / ".staging-1-0", fs::file_time_type::clock::now() - std::chrono::hours(48));
  fs::last_write_time(zips / ".staging-1-1", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The cleaning happens as part of an ordinary zip_project call.
  ASSERT_TRUE(zip_project(p, zips));
  EXPECT_FALSE(fs::exists(zips / ".staging-1-0"));
  EXPECT_TRUE(fs::exists(zips / ".staging-1-1"));
}

TEST_F(ZipPackage, SpecialFilesAreNeverOpened) {
  const fs::path p = make_project(dir / "v" / "Demo.palvoro");
  // Opening a FIFO for reading blocks until something opens it for writing. Were the packer to
  // open this one, the test would hang rather than fail.
  ASSERT_EQ(::mkfifo((p / "pipe").c_str(), 0600), 0);
  auto zip = zip_project(p, dir / "zips");
  ASSERT_TRUE(zip) << zip.error().to_string();
  if (have_tool("zipinfo")) {
    EXPECT_EQ(run_command("zipinfo -1 '" + zip->string() + "'").find("pipe"), std::string::npos);
  }
}

// Slow: five-gigabyte files (sparse on disk) need ZIP64 sizes. Runs when
// PALVORO_SLOW_TESTS is set.
TEST_F(ZipPackage, LargeFilesGetZip64Sizes) {
  if (!std::getenv("PALVORO_SLOW_TESTS")) GTEST_SKIP() << "a slow test: set PALVORO_SLOW_TESTS=1 to run it";
  if (!have_tool("zipinfo") || !have_tool("unzip")) GTEST_SKIP() << "unzip is not installed";
  const fs::path p = make_project(dir / "v" / "Demo.palvoro");
  // One name of each kind: .mp4 is stored and .wav is deflated, so both methods meet a size above
  // 32 bits.
  for (const char* name : {"big.mp4", "big.wav"}) {
    // resize_file needs an existing file, so an empty one is created first.
    std::ofstream(p / name).close();
    // 5 × 2^30 is 5368709120, above the 4294967295 that a 32-bit size field can hold. The ull
    // suffix keeps the shift from overflowing an int.
    fs::resize_file(p / name, 5ull << 30);
  }
  auto zip = zip_project(p, dir / "zips");
  ASSERT_TRUE(zip) << zip.error().to_string();
  const std::string listing = run_command("zipinfo -l '" + zip->string() + "' | grep big");
  EXPECT_NE(listing.find("5368709120"), std::string::npos) << listing;
  EXPECT_NE(listing.find("stor"), std::string::npos) << listing;
  EXPECT_NE(listing.find("def"), std::string::npos) << listing;
  EXPECT_NE(run_command("unzip -tq '" + zip->string() + "'").find("No errors"), std::string::npos);
}

TEST(ZipMethods, StoredExtensions) {
  // Upper-case extensions are mixed in because the match must ignore case.
  for (const char* s : {"a.mp4", "b.M4S", "c.mov", "d.m4a", "e.png", "f.JPG", "g.jpeg", "h.webp", "i.heic"})
    EXPECT_TRUE(stored_uncompressed(s)) << s;
  // Raw sound, text and names without an extension are compressed.
  for (const char* s : {"a.wav", "project.json", "noext", "x.pcm"}) EXPECT_FALSE(stored_uncompressed(s)) << s;
}

TEST(ZipFolder, IsPrivateToThisUser) {
  const fs::path f = project_zips_folder();
  EXPECT_EQ(f.filename(), "Project Zips");
  struct stat st {};
  // The check is on the parent, which must exist once project_zips_folder has returned.
  ASSERT_EQ(::stat(f.parent_path().c_str(), &st), 0);
  // The mask 077 keeps the group and other permission bits: 0700 leaves 0, while 0755 would leave
  // 055.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace palvoro::test
