/*
 * Checks how a program's display name comes from desktop entries or else from its path, how the
 * first name found for a process sticks, and how the dock tells changed content from unchanged.
 * The name cases write their own entry files into a temporary folder. The window_list and dock
 * functions keep state between calls, so the order of calls inside those tests is part of what
 * they check.
 */
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/src/native/os.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

class AppNameTest : public test::TempDirTest {
 protected:
  void entry(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(path("share/applications"));
    std::ofstream(path("share/applications/" + file)) << text;
  }
};

TEST_F(AppNameTest, DesktopEntryNameElseFileStem) {
  entry("editor.desktop", "[Desktop Entry]\nName=Text Editor\nName[de]=Texteditor\nExec=/usr/bin/gedit %U\n");
  entry("viewer.desktop", "[Desktop Entry]\nName = Image Viewer\nExec=\"/opt/my viewer/view\" --new\n");
  entry("blank.desktop", "[Desktop Entry]\nName=   \nExec=blanky\n");
  // The first Name belongs to another section and must lose. "tooly" can match through TryExec
  // alone, as Exec starts sh.
  entry("tool.desktop", "[Desktop Action x]\nName=Not this\n[Desktop Entry]\nName=Tool\nTryExec=tooly\nExec=sh -c x\n");
  entry("notes.txt", "[Desktop Entry]\nName=Ignored\nExec=notes\n");
  // The second folder is not created, so each case also runs over a missing one.
  const std::vector<std::filesystem::path> dirs = {path("share"), path("missing")};
  struct Case {
    std::string exe, want;
  };
  const Case cases[] = {
      {"/usr/bin/gedit", "Text Editor"},
      {"/opt/my viewer/view", "Image Viewer"},
      {"/usr/local/bin/blanky", "blanky"},  // a blank Name does not count
      {"/usr/bin/tooly", "Tool"},
      {"/usr/bin/notes", "notes"},
      {"/usr/lib/firefox/firefox-bin.real", "firefox-bin"},
      {"", ""},
      {"/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(os::app_display_name_in(c.exe, dirs), c.want) << c.exe;
}

TEST(WindowList, FirstAnswerPerProcessIsKept) {
  EXPECT_EQ(window_list::app_name(4000001, std::string("/usr/bin/first-tool")), "first-tool");
  EXPECT_EQ(window_list::app_name(4000001, std::string("/usr/bin/other")), "first-tool");
  EXPECT_EQ(window_list::app_name(4000002, std::nullopt), "");
}

TEST(WindowList, ProcessImageName) {
  const auto self = os::process_image_name(std::uint32_t(::getpid()));
  ASSERT_TRUE(self);
  EXPECT_EQ(std::filesystem::path(*self), std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_EQ(os::process_image_name(0), std::nullopt);
  EXPECT_EQ(os::process_image_name(0x7ffffff0), std::nullopt);  // no such process
  // Root may read the link of another user's process, so the check would fail there.
  if (::getuid() != 0) {
    EXPECT_EQ(os::process_image_name(1), std::nullopt) << "another user's process";
  }
}

TEST(Dock, RemembersAndComparesByComponents) {
  // Needs a process in which dock::remember has not run before.
  EXPECT_FALSE(dock::unchanged(dock::Content{}));  // nothing remembered yet
  dock::Content c;
  c.recent = {{"Trip", "/home/a/Trip.palvoro"}};
  c.tasks = {{"New Recording", "palvoro://record"}};
  dock::remember(c);
  EXPECT_TRUE(dock::unchanged(c));
  dock::Content same_path = c;
  // Differs as text but not by components, so it counts as the same path.
  same_path.recent[0].path = "/home/a//Trip.palvoro";
  EXPECT_TRUE(dock::unchanged(same_path));
  dock::Content other = c;
  other.tasks[0].argument = "palvoro://stop";
  EXPECT_FALSE(dock::unchanged(other));
  other = c;
  other.recent.push_back({"B", "/b"});
  EXPECT_FALSE(dock::unchanged(other));
  EXPECT_TRUE(dock::unchanged(c));  // comparing leaves what is remembered as it was
}

}  // namespace
}  // namespace palvoro
