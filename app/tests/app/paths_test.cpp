#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/src/app/editor_session.h"
#include "app/src/app/open_target.h"
#include "app/src/app/recording_jobs.h"
#include "app/src/app/shell_integration.h"
#include "app/src/app/whats_new.h"
#include "app/src/native/menu_model.h"
#include "base/src/dirs.h"
#include "base/testing/testing.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;
using Kind = OpenTarget::Kind;

class OpenablePaths : public test::TempDirTest {};

TEST_F(OpenablePaths, ClassifyTable) {
  fs::create_directories(dir() / "Only metadata");
  test::write_text(dir() / "Only metadata" / "metadata.json", "{}");
  fs::create_directories(dir() / "folder.mp4");
  test::write_text(dir() / "folder.mp4" / "project.json", "{}");
  test::write_text(dir() / "notes.pdf", "%PDF");
  test::write_text(dir() / "readme.txt", "x");
  struct Case {
    fs::path path;
    std::optional<Kind> kind;
  };
  const Case cases[] = {
      {dir() / "Demo.MP4", Kind::Video},
      {dir() / "Demo.Mp4", Kind::Video},
      {dir() / "Only metadata", Kind::Project},
      {dir() / "folder.mp4", Kind::Project},     // what the folder holds wins over its name
      {dir() / "a.palvoro", Kind::Project},      // without looking at the disk
      {dir() / "missing.pdf", std::nullopt},
      {dir() / "notes.pdf", Kind::Pdf},
      {dir() / "look.PALVOROPRESET", Kind::PresetPackage},
      {dir() / "old.hbrspreset", Kind::PresetPackage},
      {dir() / "readme.txt", std::nullopt},
      {dir() / "nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = open_target::classify(c.path);
    EXPECT_EQ(got ? std::optional<Kind>(got->kind) : std::nullopt, c.kind) << c.path;
  }
  EXPECT_TRUE(is_openable_path(dir() / "Only metadata"));
  EXPECT_FALSE(is_openable_path(dir() / "a.palvoro"));
  EXPECT_TRUE(is_openable_file(dir() / "notes.pdf"));
}

TEST(WhatsNewNotes, HeadingAndCap) {
  using whats_new::note_lines;
  EXPECT_EQ(note_lines({"What\u2019s New in 2.3", "a"}), (std::vector<std::string>{"a"}));
  EXPECT_EQ(note_lines({"What's new", "a"}), (std::vector<std::string>{"a"}));
  EXPECT_EQ(note_lines({"Whats new", "a"}), (std::vector<std::string>{"Whats new", "a"}));
  EXPECT_TRUE(note_lines({}).empty());
  std::vector<std::string> many(51, "x");
  many[0] = "What's new";
  EXPECT_EQ(note_lines(many).size(), 40u);
  many[0] = "first";
  EXPECT_EQ(note_lines(many).front(), "first");
  EXPECT_EQ(note_lines(many).size(), 40u);
}

class RecordingNames : public test::TempDirTest {};

TEST_F(RecordingNames, ProjectFolderAndNewRecordingFolders) {
  EXPECT_EQ(project_folder_for("/v/Demo 1"), fs::path("/v/Demo 1.palvoro"));
  EXPECT_EQ(project_folder_for("/v/Demo.take"), fs::path("/v/Demo.palvoro"));
  EXPECT_EQ(project_folder_for("/v/Demo/"), fs::path("/v/Demo.palvoro"));
  auto a = make_recording_folder(dir() / "Videos");
  auto b = make_recording_folder(dir() / "Videos");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::is_directory(*a));
  EXPECT_EQ(a->filename().string().rfind("Recording ", 0), 0u);
  // A recording folder that lists no take is nothing to keep.
  EXPECT_FALSE(has_recorded_session(*a));
  auto made = project_from_recording(*a, settings::Settings::defaults());
  EXPECT_FALSE(made);
  EXPECT_FALSE(fs::exists(project_folder_for(*a)));
  test::write_text(dir() / "file", "x");
  EXPECT_FALSE(make_recording_folder(dir() / "file" / "Videos"));
}

// Under the usual umask a recording folder is its owner's alone, whichever
// folder it goes into; a folder the person chose keeps its mode, the
// standard one (ours) is narrowed when it was left open.
TEST_F(RecordingNames, RecordingFoldersAreTheOwnersAlone) {
  test::ScopedUmask usual(022);
  const fs::path chosen = dir() / "Desktop";
  fs::create_directories(chosen);
  fs::permissions(chosen, fs::perms(0755));
  auto a = make_recording_folder(chosen);
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(test::mode_of(*a), 0700u);
  EXPECT_EQ(test::mode_of(chosen), 0755u);

  test::ScopedEnv home("HOME", dir().string());
  test::ScopedEnv profile("USERPROFILE", std::nullopt);
  test::ScopedEnv xdg("XDG_VIDEOS_DIR", std::nullopt);
  const fs::path standard = videos_dir();
  ASSERT_EQ(standard, dir() / "Videos" / "Palvoro");
  auto first = make_recording_folder(standard);  // makes Videos and its folder of ours
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(test::mode_of(standard), 0700u);
  EXPECT_EQ(test::mode_of(*first), 0700u);
  fs::permissions(dir() / "Videos", fs::perms(0755));
  fs::permissions(standard, fs::perms(0755));
  ASSERT_TRUE(make_recording_folder(standard));
  EXPECT_EQ(test::mode_of(standard), 0700u);
  EXPECT_EQ(test::mode_of(dir() / "Videos"), 0755u);  // the person's Videos folder keeps its mode
}

class ShellEntries : public test::TempDirTest {};

TEST_F(ShellEntries, ASourceBuildWritesAnEntryOfItsOwnOnlyWhenExecDiffers) {
  test::ScopedEnv data("XDG_DATA_HOME", (dir() / "share").string());
  test::ScopedEnv path("PATH", (dir() / "no-tools").string());  // xdg-mime is not run here
  EXPECT_TRUE(register_url_scheme("/opt/palvoro/Palvoro"));
  // Its own ID, so that the package's entry is never hidden by it.
  EXPECT_EQ(desktop_entry_path(), dir() / "share" / "applications" / kOwnDesktopId);
  EXPECT_NE(std::string(kOwnDesktopId), kPackagedDesktopId);
  EXPECT_FALSE(fs::exists(dir() / "share" / "applications" / kPackagedDesktopId));
  const std::string entry = test::read_text(desktop_entry_path());
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/palvoro;"), std::string::npos);
  EXPECT_NE(entry.find("StartupWMClass=palvoro"), std::string::npos);
  // A plain path stands unquoted: xdg-open's own reading of the entry runs it.
  EXPECT_NE(entry.find("\nExec=/opt/palvoro/Palvoro %u\n"), std::string::npos) << entry;
  // The launcher's own menu of the entry offers the idle tasks as links.
  for (const char* task : {"Name=New Recording\nExec=/opt/palvoro/Palvoro palvoro://new-recording",
                           "Name=Projects\nExec=/opt/palvoro/Palvoro palvoro://open-projects",
                           "Name=Settings\nExec=/opt/palvoro/Palvoro palvoro://settings"})
    EXPECT_NE(entry.find(task), std::string::npos) << task;
  EXPECT_FALSE(register_url_scheme("/opt/palvoro/Palvoro"));
  // A path that needs quoting is quoted.
  EXPECT_TRUE(register_url_scheme("/home/me/Palvoro 2/Palvoro"));
  EXPECT_NE(test::read_text(desktop_entry_path()).find("Exec=\"/home/me/Palvoro 2/Palvoro\" %u"), std::string::npos);
}

// An installed copy (PREFIX/bin beside the package's entry) writes no entry;
// any copy takes away an entry it wrote at the package's ID before, with the
// mimeapps lines that pointed at it, and leaves one of the person's own.
TEST_F(ShellEntries, AnInstalledCopyWritesNoEntryAndTakesAnOldOneOfItsOwnAway) {
  test::ScopedEnv data("XDG_DATA_HOME", (dir() / "share").string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir() / "config").string());
  test::ScopedEnv path("PATH", (dir() / "no-tools").string());
  const fs::path prefix = dir() / "usr";
  const fs::path program = prefix / "bin" / "Palvoro";
  fs::create_directories(program.parent_path());
  test::write_text(program, "");
  EXPECT_FALSE(uses_packaged_entry(program));  // no package's entry: a copy of its own
  test::write_text(prefix / "share" / "applications" / kPackagedDesktopId, "[Desktop Entry]\n");
  EXPECT_TRUE(uses_packaged_entry(program));
  EXPECT_FALSE(uses_packaged_entry(prefix / "libexec" / "Palvoro"));

  // What an earlier version wrote at the package's ID: recent projects, a
  // quoted Exec, the links pointed at it.
  const fs::path apps = dir() / "share" / "applications";
  fs::create_directories(apps);
  const std::string old_entry =
      "[Desktop Entry]\nType=Application\nName=Palvoro\nGenericName=Screen Recorder\n"
      "Comment=Record your screen and make product demos\nExec=\"/usr/bin/Palvoro\" %u\nIcon=palvoro\n"
      "Terminal=false\nCategories=AudioVideo;Video;Recorder;\n"
      "MimeType=x-scheme-handler/palvoro;x-scheme-handler/dovizedadazora;\nStartupWMClass=palvoro\n"
      "StartupNotify=true\nActions=recent-1;new-recording;\n\n[Desktop Action recent-1]\nName=Secret launch\n"
      "Exec=\"/usr/bin/Palvoro\" \"/home/me/Secret launch\"\n";
  EXPECT_TRUE(is_old_own_entry(old_entry));
  test::write_text(apps / kPackagedDesktopId, old_entry);
  fs::create_directories(dir() / "config");
  const std::string mimeapps =
      "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/palvoro=palvoro.desktop\n"
      "x-scheme-handler/dovizedadazora=palvoro.desktop;other.desktop;\n\n[Added Associations]\n"
      "x-scheme-handler/palvoro=palvoro.desktop;\nimage/png=palvoro.desktop;\n";
  test::write_text(dir() / "config" / "mimeapps.list", mimeapps);

  EXPECT_FALSE(register_url_scheme(program));
  EXPECT_FALSE(fs::exists(apps / kPackagedDesktopId));
  EXPECT_FALSE(fs::exists(desktop_entry_path()));
  EXPECT_EQ(test::read_text(dir() / "config" / "mimeapps.list"),
            "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/dovizedadazora=other.desktop;\n\n"
            "[Added Associations]\nimage/png=palvoro.desktop;\n");

  // Entries at that ID that this program did not write stay.
  const std::string edited[] = {
      "[Desktop Entry]\nType=Application\nName=My Palvoro\nExec=\"/usr/bin/Palvoro\" %u\n",
      old_entry.substr(0, old_entry.find("Icon=")) + "Icon=palvoro\nNoDisplay=true\n" +
          old_entry.substr(old_entry.find("Terminal=")),
      [&] {
        std::string other = old_entry;
        other.replace(other.find("\"/usr/bin/Palvoro\" %u"), 21, "\"/usr/bin/other-app\" %u");
        return other;
      }(),
  };
  for (const std::string& text : edited) {
    EXPECT_FALSE(is_old_own_entry(text)) << text;
    test::write_text(apps / kPackagedDesktopId, text);
    EXPECT_FALSE(register_url_scheme(program));
    EXPECT_EQ(test::read_text(apps / kPackagedDesktopId), text);
  }
  // A source build takes the old entry away too, and writes its own.
  test::write_text(apps / kPackagedDesktopId, old_entry);
  EXPECT_TRUE(register_url_scheme("/opt/palvoro/Palvoro"));
  EXPECT_FALSE(fs::exists(apps / kPackagedDesktopId));
  EXPECT_TRUE(fs::exists(desktop_entry_path()));
}

// The entry a source build registers opens links with both of the desktop's
// openers: gio's, and xdg-open's own reading of the entry on a desktop
// xdg-utils does not know. The program is a stand-in that writes down its
// arguments.
TEST_F(ShellEntries, XdgOpenAndGioOpenBothRunTheRegisteredEntry) {
  for (const char* tool : {"xdg-open", "xdg-mime", "gio"})
    if (std::system(fmt::format("command -v {} >/dev/null", tool).c_str()) != 0)
      GTEST_SKIP() << tool << " is not installed";
  test::ScopedEnv data("XDG_DATA_HOME", (dir() / "share").string());
  test::ScopedEnv dirs("XDG_DATA_DIRS", (dir() / "no-system-data").string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir() / "config").string());
  test::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (dir() / "no-system-config").string());
  test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "Unknown");
  test::ScopedEnv session("DESKTOP_SESSION", std::nullopt);
  test::ScopedEnv kde("KDE_FULL_SESSION", std::nullopt);
  test::ScopedEnv gnome("GNOME_DESKTOP_SESSION_ID", std::nullopt);
  test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir() / "no-bus").string());
  const fs::path program = dir() / "bin" / "Palvoro";
  const fs::path said = dir() / "said";
  fs::create_directories(program.parent_path());
  test::write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + said.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_TRUE(register_url_scheme(program));
  for (const char* opener : {"xdg-open", "gio open"}) {
    fs::remove(said);
    const std::string link = fmt::format("palvoro://new-recording?from={}", opener[0]);
    ASSERT_EQ(std::system(fmt::format("{} '{}' >/dev/null 2>&1", opener, link).c_str()), 0) << opener;
    ASSERT_TRUE(test::eventually([&] { return fs::exists(said); })) << opener << " ran nothing";
    ASSERT_TRUE(test::eventually([&] { return test::read_text(said) == link + "\n"; }))
        << opener << ": " << test::read_text(said);
  }
}

// The dock's menu of the program follows the recording state and the recent
// projects; it is written only into this program's own registered entry and
// only when what it offers changed.
TEST_F(ShellEntries, TheDockOffersTheRecentProjectsAndTheTasksOfTheMoment) {
  test::ScopedEnv data("XDG_DATA_HOME", (dir() / "share").string());
  test::ScopedEnv path("PATH", (dir() / "no-tools").string());
  const fs::path program = "/opt/palvoro/Palvoro";
  dock::remember({{}, {{"from an earlier test", ""}}});  // what the dock showed last is this thread's
  NativeStatus status;
  for (int i = 1; i <= 9; ++i) status.recent.push_back({fmt::format("Demo {}", i), fmt::format("/p/Demo {}", i), 0});
  status.recent[0] = {"50% \"done\"\nnow", "/p/50% \"done\"\nnow", 0};
  // Nothing registered yet: nothing is written.
  EXPECT_FALSE(update_dock(program, dock_content(status)));
  EXPECT_FALSE(fs::exists(desktop_entry_path()));
  ASSERT_TRUE(register_url_scheme(program));

  struct Case {
    const char* what;
    bool recording, paused;
    std::vector<std::string> tasks;
  };
  const Case cases[] = {
      {"idle", false, false, {"New Recording", "Projects", "Settings"}},
      {"recording", true, false, {"Stop Recording", "Pause", "Add Marker", "Projects", "Settings"}},
      {"paused", true, true, {"Stop Recording", "Resume", "Projects", "Settings"}},
  };
  for (const Case& c : cases) {
    status.recording = c.recording;
    status.paused = c.paused;
    ASSERT_TRUE(update_dock(program, dock_content(status))) << c.what;
    const std::string entry = test::read_text(desktop_entry_path());
    std::vector<std::string> names;
    for (std::size_t at = entry.find("\nName="); at != std::string::npos; at = entry.find("\nName=", at + 1))
      names.push_back(entry.substr(at + 6, entry.find('\n', at + 1) - at - 6));
    ASSERT_EQ(names.size(), 1 + 8 + c.tasks.size()) << c.what << "\n" << entry;  // the program, 8 projects, tasks
    EXPECT_EQ(names[2], "Demo 2") << c.what;
    EXPECT_EQ(std::vector<std::string>(names.begin() + 9, names.end()), c.tasks) << c.what;
    // The link scheme stays registered.
    EXPECT_NE(entry.find("Exec=/opt/palvoro/Palvoro %u\n"), std::string::npos) << c.what;
    // Written as the format asks: the name's line break escaped, the path's
    // quote and per cent sign too, so that it reaches the program whole.
    EXPECT_NE(entry.find("Name=50% \"done\"\\nnow\nExec=/opt/palvoro/Palvoro \"/p/50%% \\\\\"done\\\\\"\\nnow\"\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("Exec=/opt/palvoro/Palvoro \"/p/Demo 8\""), std::string::npos) << c.what;
    EXPECT_EQ(entry.find("Demo 9"), std::string::npos) << c.what;
  }
  // The same offer again, or another elapsed time: nothing is written.
  status.elapsed = 42;
  EXPECT_FALSE(update_dock(program, dock_content(status)));
  // Another copy's entry is left as it is.
  ASSERT_TRUE(register_url_scheme("/home/me/Palvoro"));
  status.paused = false;
  EXPECT_FALSE(update_dock(program, dock_content(status)));
  EXPECT_NE(test::read_text(desktop_entry_path()).find("Exec=/home/me/Palvoro %u"), std::string::npos);
}

TEST_F(ShellEntries, OpenAtLoginStates) {
  test::ScopedEnv config("XDG_CONFIG_HOME", (dir() / "config").string());
  const fs::path program = dir() / "opt" / "Palvoro";
  fs::create_directories(program.parent_path());
  EXPECT_EQ(login_item::state(program), LoginItemState::Off);
  auto on = login_item::set(program, true);
  ASSERT_TRUE(on);
  EXPECT_EQ(*on, LoginItemState::On);
  EXPECT_NE(test::read_text(login_item::autostart_path()).find("--at-login"), std::string::npos);
  // Once the program is removed, the desktop skips the entry at the next
  // login instead of trying to start what is gone.
  EXPECT_NE(test::read_text(login_item::autostart_path()).find("\nTryExec=" + program.string() + "\n"),
            std::string::npos);
  // Turned off by the desktop's own startup settings.
  test::write_text(login_item::autostart_path(), test::read_text(login_item::autostart_path()) + "Hidden=true\n");
  EXPECT_EQ(login_item::state(program), LoginItemState::TurnedOffElsewhere);
  EXPECT_EQ(login_item::state(dir() / "other" / "Palvoro"), LoginItemState::OtherCopy);
  EXPECT_EQ(*login_item::set(program, false), LoginItemState::Off);
  EXPECT_EQ(*login_item::set(program, false), LoginItemState::Off);
  // A program inside a build tree is a development build.
  test::write_text(dir() / "opt" / "CMakeCache.txt", "");
  EXPECT_EQ(login_item::state(program), LoginItemState::Unsupported);
  EXPECT_FALSE(login_item::set(program, true));
}

TEST(Help, PagesAndFolders) {
  EXPECT_EQ(help::online_page(0), help::kDocsBase);
  EXPECT_EQ(help::online_page(3), std::string(help::kDocsBase) + "shortcuts/");
  test::TempDir d;
  fs::create_directories(d / "help");
  EXPECT_FALSE(help::local_folder(d / "Palvoro")) << "no index.html";
  test::write_text(d / "help" / "index.html", "<html>");
  ASSERT_TRUE(help::local_folder(d / "Palvoro"));
  EXPECT_EQ(help::local_page(2, *help::local_folder(d / "Palvoro")).filename(), "index.html");
  EXPECT_EQ(help::local_page(2, fs::path("/h")), fs::path("/h/permissions/index.html"));
}

TEST(Consent, CameraNodes) {
  test::TempDir d;
  // A node this user may not open is denied; a missing one is not.
  EXPECT_FALSE(consent::camera_node_denied(d / "video9"));
  if (::geteuid() != 0) {
    test::write_text(d / "video0", "");
    fs::permissions(d / "video0", fs::perms::none);
    EXPECT_TRUE(consent::camera_node_denied(d / "video0"));
  }
  EXPECT_FALSE(consent::is_denied(Permission::Screen));
  EXPECT_FALSE(consent::is_denied(Permission::Keystrokes));
}

TEST(TourSource, EnvironmentThenFileThenSite) {
  test::TempDir d;
  {
    test::ScopedEnv tour("PALVORO_TOUR_URL", "");
    EXPECT_EQ(tour_video_source(d / "Palvoro").rfind("https://", 0), 0u);
    test::write_text(d / "palvoro-tour.mp4", "x");
    EXPECT_EQ(tour_video_source(d / "Palvoro"), (d / "palvoro-tour.mp4").string());
  }
  test::ScopedEnv tour("PALVORO_TOUR_URL", "/x/tour.mp4");
  EXPECT_EQ(tour_video_source(d / "Palvoro"), "/x/tour.mp4");
  EXPECT_EQ(existing_ancestor(d / "gone" / "deeper"), d.path());
}

}  // namespace
}  // namespace palvoro::app
