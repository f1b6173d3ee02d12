#include "app/src/app/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "app/src/app/capture_windows.h"
#include "editor/src/takes/record_part.h"
#include "app/src/native/tray.h"
#include "app/src/shortcuts/shortcuts.h"
#include "app/src/native/posting.h"
#include "app/src/native/menu_model.h"
#include "app/src/capture/control_bar.h"
#include "editor/src/choosers/pending_chooser.h"
#include "app/src/app/problem.h"
#include "app/src/app/screens_guide.h"
#include "app/src/app/shell_integration.h"
#include "app/src/native/device_monitors.h"
#include "app/src/settings/settings_file.h"
#include "app/tests/app/app_fixture.h"
#include "app/tests/quick_export/project_fixture.h"
#include "base/src/fsutil.h"
#include "base/src/window_jobs.h"
#include "platform/src/process.h"
#include "compositor/src/export/pdf_page_files.h"
#include "compositor/src/pictures/images.h"
#include "editor/testing/pdf_fixture.h"
#include "editor/src/commands/guard.h"
#include "editor/src/session/editor.h"
#include "editor/src/session/saving.h"
#include "editor/src/slides/typing.h"
#include "editor/src/takes/record_part_sheet.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/takes/take_recorder.h"
#include "editor/src/state/editor_state.h"
#include "project/src/document.h"
#include "project/src/presets/presets.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/testing/raster.h"
#include "updater/src/client/config.h"

namespace palvoro::app {
namespace {

using testing::AppTest;
namespace fs = std::filesystem;

TEST_F(AppTest, FirstStartShowsTheGuideAndWritesTheSettings) {
  App& a = make_app();
  EXPECT_EQ(a.screen().kind, ScreenKind::Onboarding);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.title, "Welcome to Palvoro");
  EXPECT_EQ(window.size, (ui_kit::Vec2{880, 600}));
  // The build that ran is kept, so the file exists after the first start.
  AppTestAccess::settings_written(a);
  auto saved = settings::load_from(dir() / "data" / "Palvoro" / "settings.json");
  EXPECT_EQ(saved.last_run_build, a.settings().last_run_build);
  ASSERT_TRUE(saved.last_run_build.has_value());
}

TEST_F(AppTest, FirstScreenByStart) {
  struct Case {
    std::vector<std::string> args;
    bool onboarded;
    ScreenKind screen;
    bool shown;
  };
  const Case cases[] = {
      {{"Palvoro"}, true, ScreenKind::Projects, true},
      {{"Palvoro", "--background"}, true, ScreenKind::Hidden, false},
      {{"Palvoro", "--at-login"}, true, ScreenKind::Hidden, false},
      // The guide shows even on a background start.
      {{"Palvoro", "--background"}, false, ScreenKind::Onboarding, true},
  };
  for (const Case& c : cases) {
    settings::Settings s = onboarded();
    s.onboarded = c.onboarded;
    write_settings(s);
    window.reset();
    App& a = make_app(c.args);
    frame();
    EXPECT_EQ(a.screen().kind, c.screen) << ::testing::PrintToString(c.args);
    EXPECT_EQ(window.ever_shown, c.shown) << ::testing::PrintToString(c.args);
    app.reset();
  }
}

TEST_F(AppTest, ClosingTheWindowByScreen) {
  write_settings(onboarded());
  App& a = make_app();
  // The projects screen hides; the program keeps running.
  a.close_requested();
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(window.closed);
  // ShowMainWindow brings it back.
  post(actions::ShowMainWindow{});
  frame();
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  // Settings opened from the projects screen return there once; the next
  // leave hides the window.
  a.open_settings(255);
  EXPECT_EQ(window.title, "Settings");
  a.leave_screen();
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  a.open_settings(6);
  a.close_requested();
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  a.close_requested();
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
}

TEST_F(AppTest, GuideClosedOnItsStepIsLogged) {
  App& a = make_app();
  a.close_requested();
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
  const std::string log = test::read_text(dir() / "data" / "Palvoro" / "palvoro.log");
  EXPECT_NE(log.find("onboarding: closed on welcome"), std::string::npos) << log;
}

// A guide the person closed on a later page: the window shown for an
// agent's question leaves it closed and asks on the projects screen, while
// the window shown by the person's own asking brings the guide back where
// it was.
TEST_F(AppTest, AnAgentsQuestionLeavesAClosedGuideClosed) {
  settings::Settings s = settings::Settings::defaults();
  s.onboarding_step = "shortcut";
  write_settings(s);
  App& a = make_app();
  ASSERT_EQ(a.screen().kind, ScreenKind::Onboarding);
  a.close_requested();
  ASSERT_EQ(a.screen().kind, ScreenKind::Hidden);
  a.show_main_window(/*for_question=*/true);
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  EXPECT_FALSE(a.settings().onboarded);
  a.close_requested();
  ASSERT_EQ(a.screen().kind, ScreenKind::Hidden);
  a.show_main_window();
  EXPECT_EQ(a.screen().kind, ScreenKind::Onboarding);
}

TEST_F(AppTest, OpeningProjectsAndTheEditorTitle) {
  write_settings(onboarded());
  App& a = make_app();
  // A project folder opens in the editor.
  const auto rec = quick_export::testing::write_project(dir() / "Videos", "Demo 1", 0.5);
  post(actions::OpenPathArg{rec});
  frames_until_opened();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  EXPECT_EQ(window.title, "Demo 1 \u2014 Palvoro");
  // The editor frame draws its panels: the title bar names the project, the
  // timeline's header counts its clip.
  EXPECT_TRUE(drew("Demo 1"));
  EXPECT_TRUE(drew("1 clip"));
  EXPECT_TRUE(a.editor()->notices().empty());
  // Moving between the editor and the projects screen keeps the size.
  window.size_commands.clear();
  post(actions::ShowProjects{});
  frame();
  EXPECT_TRUE(window.size_commands.empty());
  // A folder that is gone leaves the recent list with a notice.
  settings::push_recent(a.settings_mut().recent, dir() / "gone.palvoro");
  a.open_project(dir() / "gone.palvoro");
  EXPECT_TRUE(a.settings().recent.empty() ||
              !fsutil::same_path(a.settings().recent.front(), dir() / "gone.palvoro"));
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  // Closing on the editor leaves the project and hides the window.
  post(actions::OpenPathArg{rec});
  frames_until_opened();
  a.close_requested();
  frame();
  EXPECT_FALSE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
}

// Renaming the open project in the title bar moves it in the recent list
// without reordering it, renames the window, and its agent follows it to
// the new folder.
TEST_F(AppTest, RenamingInTheTitleBarKeepsTheProjectsPlaceInTheRecentList) {
  const auto rec = quick_export::testing::write_project(dir() / "Videos", "Demo 1", 0.5);
  const auto other = quick_export::testing::write_project(dir() / "Videos", "Other", 0.5);
  settings::Settings s = onboarded();
  s.recent = {other, rec};
  s.agent_projects = {{rec, "Claude Code"}};
  write_settings(s);
  App& a = make_app();
  post(actions::OpenPathArg{rec});
  frames_until_opened();
  ASSERT_TRUE(a.editor());
  // Opening it put it first; the other goes second.
  ASSERT_EQ(a.settings().recent.size(), 2u);
  a.settings_mut().recent = {other, rec};

  const ui_kit::AccessNode* name = host.find_access("Demo 1");
  ASSERT_TRUE(name);
  click_at(name->rect.center());
  frame();
  ui_kit::FrameInput typing;
  typing.text = "Launch";
  frame_with(typing);
  frame({ui_kit::KeyPress{ui_kit::Key::Enter}});
  frame();

  const auto renamed = dir() / "Videos" / "Launch.palvoro";
  ASSERT_TRUE(fs::exists(renamed));
  // The window is named for the project as it is now called.
  EXPECT_EQ(window.title, "Launch \u2014 Palvoro");
  EXPECT_EQ(a.settings().recent, (std::vector<fs::path>{other, renamed}));
  // The project is written in its new folder behind the window; once that
  // write is on disk and taken in, the place is still the one it had.
  ASSERT_TRUE(a.editor()->state()->writer);
  a.editor()->state()->writer->drain();
  frame();
  EXPECT_TRUE(fs::exists(renamed / "project.json"));
  EXPECT_EQ(a.settings().recent, (std::vector<fs::path>{other, renamed})) << "the rename's own write moved it";
  ASSERT_EQ(a.settings().agent_projects.size(), 1u);
  EXPECT_EQ(a.settings().agent_projects[0].path, renamed);
  EXPECT_EQ(a.settings().agent_projects[0].agent, "Claude Code");
  // And so it is written.
  AppTestAccess::settings_written(a);
  const auto saved = settings::load_from(dir() / "data" / "Palvoro" / "settings.json");
  EXPECT_EQ(saved.recent, (std::vector<fs::path>{other, renamed}));
}

// Every save of the open project keeps it first in the recent list; the
// settings file is written only when that moved the list.
TEST_F(AppTest, SavingTheProjectWritesTheSettingsOnlyWhenTheRecentListChanges) {
  const auto rec = quick_export::testing::write_project(dir() / "Videos", "Demo 1", 0.5);
  const auto other = quick_export::testing::write_project(dir() / "Videos", "Other", 0.5);
  write_settings(onboarded());
  App& a = make_app();
  post(actions::OpenPathArg{rec});
  frames_until_opened();
  ASSERT_TRUE(a.editor() && a.editor()->editor());
  ASSERT_EQ(a.settings().recent, (std::vector<fs::path>{rec}));
  const fs::path file = dir() / "data" / "Palvoro" / "settings.json";
  // The file as something else left it (once the open's own write is done):
  // a save that changes nothing in the list leaves it so.
  AppTestAccess::settings_written(a);
  write_settings(onboarded());
  const auto saved_project = [&] {
    const auto saved = palvoro::session::save_now(*a.editor()->editor());
    ASSERT_TRUE(saved && *saved);
    frame();
  };
  saved_project();
  AppTestAccess::settings_written(a);
  EXPECT_TRUE(settings::load_from(file).recent.empty());
  // Once another project went first, the save puts this one first again.
  a.settings_mut().recent = {other, rec};
  saved_project();
  EXPECT_EQ(a.settings().recent, (std::vector<fs::path>{rec, other}));
  AppTestAccess::settings_written(a);
  EXPECT_EQ(settings::load_from(file).recent, (std::vector<fs::path>{rec, other}));
}

// A video or a PDF handed to the program is imported into a project of its
// own (a recording of the video, slides of the pages), which then opens in
// the editor; the files themselves never join the recent list.
TEST_F(AppTest, ALoneVideoOrPdfBecomesAProjectThatOpens) {
  write_settings(onboarded());
  App& a = make_app();
  frame();
  RgbaPicture still{160, 120, std::vector<std::uint8_t>(160 * 120 * 4, 90)};
  fs::create_directories(dir() / "in");
  ASSERT_TRUE(pdf::write_page_movie(still, dir() / "in" / "Walkthrough.mp4", 2));
  const fs::path pdf = test::make_pdf(dir() / "in" / "Pitch.pdf", 3);
  struct Case {
    fs::path file;
    fs::path project;
    std::size_t slides;
  };
  for (const Case& c : {Case{dir() / "in" / "Walkthrough.mp4", dir() / "Videos" / "Walkthrough.palvoro", 0},
                        Case{pdf, dir() / "Videos" / "Pitch.palvoro", 3}}) {
    post(actions::OpenPathArg{c.file});
    frames_until_opened();
    ASSERT_TRUE(wakes.until([&] {
      frame();
      return a.editor() && a.editor()->folder() && fsutil::same_path(*a.editor()->folder(), c.project);
    })) << c.file;
    EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
    ASSERT_TRUE(a.editor()->state());
    EXPECT_EQ(a.editor()->state()->project.slides.size(), c.slides) << c.file;
    EXPECT_GT(a.editor()->state()->length_ms(), 1000) << c.file;
    for (const fs::path& r : a.settings().recent) EXPECT_FALSE(fsutil::same_path(r, c.file));
  }
}

TEST_F(AppTest, ADamagedProjectOpensFromItsLastSaveAndSaysSo) {
  write_settings(onboarded());
  App& a = make_app();
  const auto project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  const std::string saved = test::read_text(project / "project.json");
  test::write_text(project / "project.json", "{\"version\": ");

  // Neither file readable: the project stays closed and the person is told.
  test::write_text(project / "project.json.bak", "[]");
  post(actions::OpenPathArg{project});
  frames_until_opened();
  EXPECT_FALSE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  EXPECT_TRUE(drew("Couldn\u2019t open that project"));

  // A readable last save opens, and the editor screen says what happened.
  test::write_text(project / "project.json.bak", saved);
  post(actions::OpenPathArg{project});
  frames_until_opened();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  EXPECT_EQ(window.title, "Demo \u2014 Palvoro");
  ASSERT_EQ(a.editor()->notices().size(), 1u);
  const std::string& notice = a.editor()->notices().front();
  EXPECT_EQ(notice.rfind("project.json couldn\u2019t be read (", 0), 0u) << notice;
  frame();
  EXPECT_TRUE(drew("Part of the project couldn\u2019t be read"));
  EXPECT_TRUE(drew("project.json couldn\u2019t be read"));
}

// What another start hands over asks for the next frame at once, so the
// window it shows and the project it opens are drawn without waiting for the
// pointer to move.
TEST_F(AppTest, WhatAHandOverBringsIsDrawnAtOnce) {
  using namespace std::chrono_literals;
  write_settings(onboarded());
  App& a = make_app();
  const auto project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  a.close_requested();
  for (int i = 0; i < 3; ++i) frame();
  const auto asked_at_once = [&] { return std::count(window.repaints.begin(), window.repaints.end(), 0ms) > 0; };
  window.repaints.clear();
  frame();
  EXPECT_FALSE(asked_at_once()) << "a hidden window at rest asks for no frame";
  for (Action handed : {Action(actions::ShowMainWindow{}), Action(actions::OpenPathArg{project})}) {
    window.repaints.clear();
    post(std::move(handed));
    frame();
    EXPECT_TRUE(asked_at_once());
  }
  frames_until_opened();
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
}

// A video brought in as a new project opens in the editor as it is: no
// sheet to record oneself comes up unless the person asks for one.
TEST_F(AppTest, AnImportedVideoOpensWithNothingAskedOverIt) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed (scripts/deps installs it)";
  write_settings(onboarded());
  App& a = make_app();
  frame();
  const auto clip = dir() / "clip.mp4";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=duration=2:size=160x90:rate=10 -pix_fmt yuv420p "
                         "-y '" + clip.string() + "'").c_str()),
            0);
  post(actions::OpenChosenPath{clip, 1});
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return a.editor() != nullptr;
  })) << "the import did not open";
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  EditorSession* session = AppTestAccess::editor(a);
  ASSERT_TRUE(session && session->editor());
  EXPECT_FALSE(takes::record_yourself_open(*session->editor()));
}

// What is not a project, or a project that cannot be read, is turned down
// with its own reason; the open project stays open and nothing turned down
// joins the recent list.
TEST_F(AppTest, WhatDoesNotOpenSaysWhyAndLeavesTheOpenProjectOpen) {
  write_settings(onboarded());
  App& a = make_app();
  const auto project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  const auto other = quick_export::testing::write_project(dir() / "Videos", "Other", 0.5);
  const auto plain_folder = dir() / "Documents";
  std::filesystem::create_directories(plain_folder);
  test::write_text(dir() / "notes.txt", "shopping list");
  const auto hostile = dir() / "Hostile.palvoro";
  std::filesystem::create_directories(hostile);
  std::filesystem::create_symlink(other / "project.json", hostile / "project.json");

  // With nothing open, a text file named on the command line shows the
  // projects screen with its reason.
  post(actions::OpenPathArg{dir() / "notes.txt"});
  frames_until_opened();
  EXPECT_FALSE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Projects);
  frame();
  EXPECT_TRUE(drew("That isn\u2019t a Palvoro project"));
  EXPECT_FALSE(drew("moved or deleted"));
  ASSERT_TRUE(a.open_refusal(dir() / "notes.txt"));
  EXPECT_NE(a.open_refusal(dir() / "notes.txt")->find("isn\u2019t a Palvoro project, a video"), std::string::npos);

  post(actions::OpenPathArg{project});
  frames_until_opened();
  ASSERT_TRUE(a.editor());
  struct Case {
    std::filesystem::path path;
    std::string title, reason;
  };
  for (const Case& c : {Case{plain_folder, "That isn\u2019t a Palvoro project", "is a folder without a Palvoro project"},
                        Case{dir() / "notes.txt", "That isn\u2019t a Palvoro project", "isn\u2019t a Palvoro project"},
                        Case{hostile, "Couldn\u2019t open that project", "is a symbolic link"},
                        Case{dir() / "gone.palvoro", "That project can\u2019t be opened", "was moved or deleted"}}) {
    post(actions::OpenChosenPath{c.path, 0});
    frames_until_opened();
    frame();
    ASSERT_TRUE(a.editor()) << c.path;
    EXPECT_TRUE(fsutil::same_path(a.editor()->path(), project)) << c.path;
    EXPECT_EQ(a.screen().kind, ScreenKind::Editor) << c.path;
    EXPECT_TRUE(drew(c.title)) << c.path;
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"); gallery && c.path == hostile)
      ui_kit::testing::write_frame_png(host, 1280, 820, std::string(gallery) + "/app-refused-hostile-project.png");
    const auto why = a.open_refusal(c.path);
    ASSERT_TRUE(why) << c.path;
    EXPECT_NE(why->find(c.reason), std::string::npos) << *why;
    for (const auto& r : a.settings().recent) EXPECT_FALSE(fsutil::same_path(r, c.path)) << c.path;
  }

  // A chooser that stepped into a project's folder opens that project.
  std::filesystem::create_directories(other / "QuickLook");
  post(actions::OpenChosenPath{other / "QuickLook", 0});
  frames_until_opened();
  ASSERT_TRUE(a.editor());
  EXPECT_TRUE(fsutil::same_path(a.editor()->path(), other));
  EXPECT_FALSE(a.open_refusal(other));
  ASSERT_FALSE(a.settings().recent.empty());
  EXPECT_TRUE(fsutil::same_path(a.settings().recent.front(), other));
}

// The application with the demo project open in the editor.
class LeavingTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    write_settings(onboarded());
    app = &make_app();
    project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
    post(actions::OpenPathArg{project});
    frames_until_opened();
    session = AppTestAccess::editor(*app);
    ASSERT_TRUE(session && session->state() && session->editor());
  }
  App* app = nullptr;
  std::filesystem::path project;
  EditorSession* session = nullptr;
};

TEST_F(LeavingTest, SaveOnTheUnsavedChangesSheetWritesTheProjectBeforeLeaving) {
  App& a = *app;
  session->editor()->prefs.autosave = false;  // the question, not autosave, saves here
  session->state()->dirty = true;
  std::filesystem::remove(project / "project.json");

  // Closing the window asks first.
  a.close_requested();
  frame();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);

  // A save that cannot be written keeps the question and the project.
  const auto away = dir() / "Videos" / "elsewhere.palvoro";
  std::filesystem::rename(project, away);
  a.answer_unsaved_changes(0);
  frame();
  ASSERT_TRUE(a.editor());
  // The cause in words, with the project's name and no path, and another
  // place to save to.
  EXPECT_TRUE(drew("\u201cDemo\u201d couldn\u2019t be saved"));
  EXPECT_TRUE(drew("moved or deleted"));
  EXPECT_FALSE(drew(dir().string()));
  const bool save_as = std::any_of(host.access_nodes().begin(), host.access_nodes().end(), [](const auto& n) {
    return n.role == ui_kit::Role::Button && n.label == "Save As\u2026";
  });
  EXPECT_TRUE(save_as);
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y),
                                     std::string(gallery) + "/app-unsaved-changes-save-failed.png");
  a.answer_unsaved_changes(3);
  frame();
  ASSERT_TRUE(a.editor());
  EXPECT_TRUE(session->save_dialog_open()) << "Save As asks where";
  EXPECT_TRUE(drew("Choose where to save the project"));

  // Back in place, Save writes project.json behind the window and the leave
  // goes on once it is taken in.
  std::filesystem::rename(away, project);
  a.answer_unsaved_changes(0);
  ASSERT_TRUE(a.editor()) << "left before the edits were written";
  if (EditorState* st = session->state(); st && st->writer) st->writer->drain();
  frame();  // the editor takes the write in
  frame();  // the leave goes on
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "project.json"));
  EXPECT_FALSE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
}

// After a failed save, Save As on the question asks where, keeps the edits
// there, and the leave goes on.
TEST_F(LeavingTest, SaveAsOnTheUnsavedQuestionKeepsTheEditsElsewhereAndLeaves) {
  App& a = *app;
  session->editor()->prefs.autosave = false;
  session->state()->dirty = true;
  a.close_requested();
  frame();
  std::filesystem::rename(project, dir() / "Videos" / "elsewhere.palvoro");
  a.answer_unsaved_changes(0);
  frame();
  ASSERT_TRUE(a.editor());
  EXPECT_TRUE(drew("moved or deleted"));

  const auto rescued = dir() / "Rescued";
  std::atomic<int> asked{0};
  std::optional<std::filesystem::path> opened_at;
  choosers::set_backend([&](const platform::shell::ChooserRequest& r, const std::atomic<bool>&) -> platform::shell::ChosenPaths {
    ++asked;
    opened_at = r.start_folder;
    return std::vector<std::filesystem::path>{rescued};
  });
  a.answer_unsaved_changes(3);
  for (int i = 0; i < 200 && a.editor(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  choosers::close_all();
  choosers::set_backend({});
  EXPECT_EQ(asked.load(), 1);
  // The chooser opens beside the project (its folder moved, the folder that
  // held it is still there), not at the top of the file system.
  ASSERT_TRUE(opened_at);
  EXPECT_TRUE(fsutil::same_path(*opened_at, dir() / "Videos")) << *opened_at;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir() / "Rescued.palvoro" / "project.json"));
  EXPECT_FALSE(a.editor()) << "the leave did not go on after Save As";
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
}

// The question the program asks before leaving unsaved edits lays out its
// footer as every save question does: the main button at the right end,
// Cancel beside it, "Don't save" alone at the left end; a click on "Don't
// save" leaves without writing.
// A part the person asks for in the editor is a take of the program's own,
// of the test's display: while it records, the control bar shows, the tray
// says so and its menu offers Stop Recording, and the launcher is not
// offered beside it. Whichever way the person stops it (the bar, the tray's
// Stop Recording, the stop link, the start/stop shortcut) its take joins the
// edit, a marker dropped meanwhile is in the open project at once, the tray
// is idle again and the window is back on the desktop, mapped and not
// minimised.
class PartTake : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    auto s = onboarded_for_screen_takes();
    write_settings(s);
    app = &make_app();
    project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
    post(actions::OpenPathArg{project});
    frames_until_opened();
    session = AppTestAccess::editor(*app);
    ASSERT_TRUE(session && session->state() && session->editor());
  }
  void TearDown() override {
    posting::set_sink({});
    if (app) app->on_exit();
  }
  bool frames_until(const std::function<bool()>& done) {
    return test::eventually([&] {
      frame();
      return done();
    }, std::chrono::seconds(60));
  }
  std::optional<Action> tray_entry(const std::string& label) const {
    for (const MenuEntry& entry : app_menu::build(app->native_status()))
      if (const auto* item = std::get_if<MenuEntry::Item>(&entry.entry); item && item->label == label)
        return item->action;
    return std::nullopt;
  }
  App* app = nullptr;
  std::filesystem::path project;
  EditorSession* session = nullptr;
};

TEST_F(PartTake, APartStopsByEveryWayThePersonHasAndTheEditorComesBack) {
  App& a = *app;
  palvoro::Editor& e = *session->editor();
  struct Case {
    const char* name;
    std::function<void()> stop;
  };
  const Case cases[] = {
      {"the control bar's Stop",
       [&] {
         ASSERT_TRUE(a.capture_windows().control_bar);
         control_bar::ControlBarView bar(a.capture_windows().control_bar->state);
         ViewResponse response;
         bar.on_command(5, response);
         posting::set_sink([&](Action action) { post(std::move(action)); });
         for (auto& effect : response.effects) effect();
         posting::set_sink({});
         frame();
       }},
      {"the tray's Stop Recording",
       [&] {
         const auto stop = tray_entry("Stop Recording");
         ASSERT_TRUE(stop) << "the tray's menu is the idle one";
         post(*stop);
         frame();
       }},
      {"the stop link",
       [&] {
         a.run_link_command(link::FinishRecording, link::kNoArgument);
         if (a.pending_link()) a.confirm_link();
         frame();
       }},
      {"the start/stop shortcut", [&] { a.run_global_shortcut(0); }},
  };
  // The Parts tab names the keys that stop the part: the program's own.
  e.tab = InspectorTab::Parts;
  frame();
  EXPECT_TRUE(drew("While recording: " + shortcuts::shortcut_text(a.settings().stop_shortcut) + " stop"));
  EXPECT_FALSE(drew("Ctrl+Alt+Shift+S stop")) << "the hint names the editor's Save As";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> known;
    for (const TakeSpan& t : e.project->take_spans()) known.push_back(t.id);
    takes::ask_record_part(e);
    ASSERT_TRUE(e.record_part);
    takes::confirm_record_part(e);
    EXPECT_FALSE(e.take_recorder) << "the editor recorded the part out of the program's sight";
    ASSERT_TRUE(frames_until([&] {
      const auto* r = std::get_if<rec::Recording>(&a.recording());
      return r && !r->clock_waits;
    })) << "the part never recorded";
    EXPECT_TRUE(window.minimised);
    EXPECT_TRUE(a.capture_windows().control_bar);
    EXPECT_EQ(status_menu::tooltip_for(a.native_status()).first.rfind("Palvoro: recording", 0), 0u);
    EXPECT_FALSE(tray_entry("New Recording\u2026")) << "the launcher is offered beside the part";
    post(actions::NewRecording{});
    frame();
    EXPECT_FALSE(a.capture_windows().launcher) << "the launcher opened beside the part";

    const std::string label = std::string("marked during ") + c.name;
    a.add_marker(label);
    c.stop();
    ASSERT_TRUE(frames_until([&] { return std::holds_alternative<rec::Idle>(a.recording()); }))
        << "the part did not stop";

    EXPECT_TRUE(window.visible) << "the window stays withdrawn";
    EXPECT_FALSE(window.minimised) << "the window stays minimised";
    EXPECT_EQ(status_menu::tooltip_for(a.native_status()).first, "Palvoro");
    EXPECT_TRUE(tray_entry("New Recording\u2026"));
    const auto part = takes::find_new_part(e, known);
    ASSERT_TRUE(std::holds_alternative<takes::NewPart>(part)) << std::get<std::string>(part);
    const auto& marks = e.project->project.markers;
    EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const Marker& m) { return m.label == label; }))
        << "the marker waits for the project to be opened again";
    EXPECT_EQ(a.editor(), session) << "another project opened in place of this one";
  }
}

// The program quits while a part of the open project counts down, its
// recorder ready: the part is ended unrecorded, and the project's recording,
// which the part's folder is, stays whole.
TEST_F(AppTest, QuittingDuringAPartsCountdownLeavesTheProjectsRecording) {
  auto s = onboarded_for_screen_takes();
  s.countdown = true;
  s.countdown_secs = 10;
  write_settings(s);
  App& a = make_app();
  const std::filesystem::path project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  const std::filesystem::path recording = dir() / "Videos" / "Demo";
  post(actions::OpenPathArg{project});
  frames_until_opened();
  EditorSession* session = AppTestAccess::editor(a);
  ASSERT_TRUE(session && session->editor());
  palvoro::Editor& e = *session->editor();
  takes::ask_record_part(e);
  ASSERT_TRUE(e.record_part);
  takes::confirm_record_part(e);
  ASSERT_TRUE(test::eventually([&] {
    frame();
    const auto* cd = std::get_if<rec::CountingDown>(&a.recording());
    return cd && cd->ready;
  }, std::chrono::seconds(60))) << "the part's recorder never got ready";

  window_jobs::begin_quit();
  app->on_exit();
  window_jobs::finish_kept_work();
  EXPECT_TRUE(has_recorded_session(recording)) << "the quit removed the project's recording";
}

TEST_F(LeavingTest, TheUnsavedChangesSheetPutsDontSaveAtTheFootersLeftEnd) {
  App& a = *app;
  session->editor()->prefs.autosave = false;
  session->state()->dirty = true;
  const std::string saved_before = test::read_text(project / "project.json");
  a.close_requested();
  frame();
  frame();
  std::map<std::string, ui_kit::Rect> at;
  ui_kit::Rect card{};
  for (const ui_kit::AccessNode& n : host.access_nodes()) {
    if (n.role == ui_kit::Role::Button) at[n.label] = n.rect;
    if (n.role == ui_kit::Role::Dialog) card = n.rect;
  }
  ASSERT_TRUE(at.count("Save") && at.count("Cancel") && at.count("Don\u2019t save"));
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y), std::string(gallery) + "/app-unsaved-changes.png");
  const ui_kit::Rect dont = at["Don\u2019t save"];
  EXPECT_LT(at["Cancel"].max.x, at["Save"].min.x);
  EXPECT_LT(at["Save"].min.x - at["Cancel"].max.x, 20) << "Cancel beside the main button";
  EXPECT_LT(dont.max.x + 100, at["Cancel"].min.x) << "a gap between the ends";
  EXPECT_NEAR(dont.center().y, at["Cancel"].center().y, 1);
  EXPECT_LT(dont.min.x - card.min.x, 40) << "at the card's left end";

  auto press = [&](ui_kit::Vec2 p, bool down) {
    ui_kit::FrameInput in;
    in.time = time_ += 0.1;
    in.screen = window.size;
    in.pointer = p;
    in.primary_down = down;
    ui_kit::Ui root = host.begin_frame(in);
    app->logic();
    app->ui(root);
    host.end_frame();
  };
  press(dont.center(), false);
  press(dont.center(), true);
  press(dont.center(), false);
  frame();
  EXPECT_FALSE(a.editor());
  EXPECT_EQ(test::read_text(project / "project.json"), saved_before) << "nothing was written";
}

// With autosave on, leaving saves the project without asking; the saved
// file holds the edit.
TEST_F(LeavingTest, LeavingWithAutosaveOnSavesWithoutAsking) {
  App& a = *app;
  session->editor()->prefs.autosave = true;
  session->editor()->options.autosave_allowed = true;
  session->state()->dirty = true;
  std::filesystem::remove(project / "project.json");

  a.close_requested();
  // Written on the project's writer thread: the window closes once it is.
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return !a.editor();
  }));
  EXPECT_EQ(a.screen().kind, ScreenKind::Hidden);
  EXPECT_TRUE(std::filesystem::is_regular_file(project / "project.json"));
}

// Voiceover takes recorded while a project is open live in its folder until
// a save keeps them. Leaving the project (opening another, closing the
// window, or answering "Don't save") deletes those the saved project does
// not use, and keeps those it does.
TEST_F(LeavingTest, TakesTheSavedProjectDoesNotUseGoWhenItIsLeft) {
  const auto other = quick_export::testing::write_project(dir() / "Videos", "Other", 0.5);
  struct Case {
    const char* name;
    bool unsaved_edit;  // a take kept only in memory, so leaving asks first
    std::function<void(App&)> leave;
  };
  const Case cases[] = {
      {"opening another project", false, [&](App& a) { a.open_project(other); }},
      {"closing the window", false, [](App& a) { a.close_requested(); }},
      {"don't save", true, [this](App& a) {
         a.close_requested();
         frame();
         ASSERT_TRUE(a.editor()) << "the question is asked first";
         a.answer_unsaved_changes(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App& a = *app;
    if (!a.editor()) {
      post(actions::OpenPathArg{project});
      frames_until_opened();
      session = AppTestAccess::editor(a);
      ASSERT_TRUE(session && session->state());
    }
    session->editor()->prefs.autosave = false;
    EditorState& st = *session->state();
    const auto voice = project / "voiceover";
    test::write_text(voice / "kept.wav", "RIFF");
    test::write_text(voice / "dropped.wav", "RIFF");
    VoiceoverTake kept;
    kept.id = 1;
    kept.file = "kept.wav";
    st.project.voiceovers = {kept};
    ASSERT_TRUE(st.save());
    st.new_voiceover_files = {"kept.wav", "dropped.wav"};
    if (c.unsaved_edit) {
      VoiceoverTake unsaved = kept;
      unsaved.id = 2;
      unsaved.file = "dropped.wav";
      st.pending_label = "Record voiceover";
      st.apply_change(ProjectChange::voiceovers(st.project, {kept, unsaved}), st.now_ms());
      ASSERT_TRUE(st.dirty);
    }
    c.leave(a);
    frames_until_opened();
    EXPECT_TRUE(std::filesystem::exists(voice / "kept.wav"));
    EXPECT_FALSE(std::filesystem::exists(voice / "dropped.wav"));
    if (a.editor()) {
      EXPECT_TRUE(fsutil::same_path(a.editor()->path(), other));
      session = AppTestAccess::editor(a);
      // Back to the first project for the next way out.
      session->state()->dirty = false;
      a.close_requested();
      frame();
    }
    ASSERT_FALSE(a.editor());
  }
}

// Words still being typed on a slide when the window closes are in the
// saved project: nothing that showed as typed stays behind in memory.
TEST_F(LeavingTest, WordsBeingTypedOnASlideAreSavedOnTheWayOut) {
  App& a = *app;
  session->editor()->prefs.autosave = true;
  session->editor()->options.autosave_allowed = true;
  EditorState& st = *session->state();
  SlideItem slide;
  slide.id = 7;
  SlideElement box;
  box.id = 1;
  box.kind = ElementText{""};
  slide.elements.push_back(box);
  st.project.slides.push_back(slide);
  Slice card;
  card.slide = SlideRef{7, 3000, false};
  st.project.slices.insert(st.project.slices.begin(), card);
  st.dirty = true;
  slide_elements::store_typed_text(host, {"Typed before closing", slide_elements::typing_field_id(7, 1), 7, 1});

  a.close_requested();
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return !a.editor();
  }));
  auto saved = Project::load(project);
  ASSERT_TRUE(saved) << saved.error().to_string();
  ASSERT_EQ(saved->slides.size(), 1u);
  ASSERT_EQ(saved->slides[0].elements.size(), 1u);
  const auto* words = std::get_if<ElementText>(&saved->slides[0].elements[0].kind);
  ASSERT_TRUE(words);
  EXPECT_EQ(words->text, "Typed before closing");
}

// A save that fails on the way out asks the person, with the error.
TEST_F(LeavingTest, AQuietSaveThatFailsAsksWithTheError) {
  App& a = *app;
  session->editor()->prefs.autosave = true;
  session->editor()->options.autosave_allowed = true;
  session->state()->dirty = true;
  const auto away = dir() / "Videos" / "elsewhere.palvoro";
  std::filesystem::rename(project, away);

  a.close_requested();
  frame();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  EXPECT_TRUE(drew("moved or deleted"));
  // The error sits beside the warning glyph, drawn at 15 points in the icon
  // font once the sheet has faded in.
  for (int i = 0; i < 5; ++i) frame();
  const ui_kit::Shape* mark = nullptr;
  const ui_kit::Shape* said = nullptr;
  for (const ui_kit::Shape& s : host.shapes()) {
    if (s.kind == ui_kit::ShapeKind::Text && s.text == ui_kit::icons::kWarning) mark = &s;
    if (s.kind == ui_kit::ShapeKind::Text && s.text.find("moved or deleted") != std::string::npos) said = &s;
  }
  ASSERT_TRUE(mark && said);
  EXPECT_EQ(mark->font.family, ui_kit::FontFamily::Icons);
  EXPECT_FLOAT_EQ(mark->font.size, 15);
  EXPECT_LT(mark->rect.max.x, said->rect.min.x);
}

// On the projects screen, with edits that cannot be saved (the project's
// folder was moved away, autosave on): picking another project or "Blank
// project" asks there, the question is drawn on every frame until it is
// answered, and nothing is made before the answer: Cancel leaves no folder.
TEST_F(LeavingTest, AnUnsaveableProjectIsAskedAboutOnTheProjectsScreenBeforeAnythingIsMade) {
  App& a = *app;
  window.size = {1280, 820};
  session->editor()->prefs.autosave = true;
  session->editor()->options.autosave_allowed = true;
  const auto other = quick_export::testing::write_project(dir() / "Videos", "Other", 0.5);
  session->state()->dirty = true;
  std::filesystem::rename(project, dir() / "Moved away.palvoro");
  AppTestAccess::screen(a) = Screen::of(ScreenKind::Projects);
  const auto folders = [&] {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir() / "Videos")) n += e.is_directory();
    return n;
  };
  const std::size_t before = folders();
  const auto node = [&](const std::string& label) -> const ui_kit::AccessNode* {
    const ui_kit::AccessNode* n = host.find_access(label);
    return n && n->rect.width() > 0 ? n : nullptr;
  };
  const auto shown = [&](const std::string& label) {
    return wakes.until([&] {
      frame();
      return node(label) != nullptr;
    });
  };
  const std::string question = "Save changes to \u201cDemo\u201d?";
  // Asked, and still drawn over the screen frames later, where the person
  // reads it; Cancel ends it with the editor kept and nothing made.
  const auto asked_then_cancelled = [&](const std::string& what) {
    ASSERT_TRUE(a.asking_unsaved()) << what;
    for (int i = 0; i < 5; ++i) {
      frame();
      ASSERT_TRUE(node(question)) << what << ": the question is not drawn, frame " << i;
    }
    EXPECT_TRUE(drew("moved or deleted")) << what;
    EXPECT_EQ(folders(), before) << what << ": made before the answer";
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"); gallery && what == "Blank project")
      ui_kit::testing::write_frame_png(host, 1280, 820, std::string(gallery) + "/app-unsaved-on-projects.png");
    const ui_kit::AccessNode* cancel = node("Cancel");
    ASSERT_TRUE(cancel) << what;
    click_at(cancel->rect.center());
    frame();
    EXPECT_FALSE(a.asking_unsaved()) << what;
    ASSERT_TRUE(a.editor()) << what;
    EXPECT_EQ(a.screen().kind, ScreenKind::Projects) << what;
    EXPECT_EQ(folders(), before) << what << ": Cancel left a folder";
  };

  ASSERT_TRUE(shown("Other"));
  click_at(node("Other")->rect.center());
  frames_until_opened();
  asked_then_cancelled("Other");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(drew("\u201cOther\u201d wasn\u2019t opened"));

  ASSERT_TRUE(shown("Blank project"));
  click_at(node("Blank project")->rect.center());
  asked_then_cancelled("Blank project");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(drew("No blank project was made"));

  // "Don't save" makes the blank project and opens it.
  ASSERT_TRUE(shown("Blank project"));
  click_at(node("Blank project")->rect.center());
  ASSERT_TRUE(a.asking_unsaved());
  a.answer_unsaved_changes(1);
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return a.editor() && a.editor()->folder() && a.editor()->folder()->filename() == "Untitled.palvoro";
  }));
  EXPECT_TRUE(std::filesystem::is_directory(dir() / "Videos" / "Untitled.palvoro"));
  EXPECT_GT(folders(), before);
  (void)other;
}

// A folder the system refuses: the question says so in plain words, not the
// system's error text; a save that goes through while it asks (the folder
// takes files again) lets the leave go on.
TEST_F(LeavingTest, AFolderThatRefusesTheSaveIsSaidPlainlyUntilASaveGoesThrough) {
  const auto refusing = test::folder_refusing_files(dir());
  if (!refusing) GTEST_SKIP() << "no folder here refuses this user's files";
  App& a = *app;
  session->editor()->prefs.autosave = true;
  session->editor()->options.autosave_allowed = true;
  session->state()->dirty = true;
  session->state()->folder = *refusing;
  a.close_requested();
  // The save is tried on the project's writer thread; its failure asks.
  EXPECT_TRUE(wakes.until([&] {
    frame();
    return drew("can\u2019t be written to");
  }));
  ASSERT_TRUE(a.editor());
  EXPECT_FALSE(drew("os error"));
  EXPECT_TRUE(drew("Saving didn't work"));
  session->state()->folder = project;
  ASSERT_TRUE(session->state()->save());
  frame();
  frame();
  EXPECT_FALSE(drew("Saving didn't work"));
  EXPECT_FALSE(a.editor()) << "the window closed as asked";
}

// Closing, quitting or opening another project while the editor exports
// waits with a notice on the progress sheet; its texts follow the reason,
// the leave goes on when the export ends, and withdrawing the notice keeps
// the project open and calls the quit off.
TEST_F(LeavingTest, ALeaveWaitsForTheExportWithItsNotice) {
  App& a = *app;
  palvoro::Editor& e = *session->editor();
  // The work step alone runs here: the editor's own frame would read the
  // export's state from its sheets.
  e.export_running = true;

  a.close_requested();
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  ASSERT_TRUE(e.deferred_request);
  EXPECT_EQ(e.deferred_request->message, "The window closes when the export finishes.");
  EXPECT_EQ(e.deferred_request->button, "Keep Open");
  a.logic();
  ASSERT_TRUE(a.editor());

  a.begin_quit(false);
  ASSERT_TRUE(e.deferred_request);
  EXPECT_EQ(e.deferred_request->message, "Palvoro quits when the export finishes. Cancel the export to quit now.");
  EXPECT_EQ(e.deferred_request->button, "Don\u2019t Quit");

  // Withdrawn on the sheet: the project stays, nothing quits, and a toast
  // says so.
  e.deferred_request.reset();
  a.logic();
  ASSERT_TRUE(a.editor());
  EXPECT_FALSE(window.closed);
  frame();
  EXPECT_TRUE(std::any_of(host.shapes().begin(), host.shapes().end(),
                          [](const ui_kit::Shape& s) { return s.text == "Palvoro keeps running"; }));
  e.export_running = false;
  a.logic();
  ASSERT_TRUE(a.editor());
  EXPECT_FALSE(window.closed);

  // Quitting from the projects screen brings the editor forward with the
  // notice; once the export ends the quit goes on.
  post(actions::ShowProjects{});
  frame();
  ASSERT_EQ(a.screen().kind, ScreenKind::Projects);
  e.export_running = true;
  const int focus_before = window.focus_count;
  a.begin_quit(false);
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  EXPECT_GT(window.focus_count, focus_before);
  ASSERT_TRUE(e.deferred_request);
  EXPECT_EQ(e.deferred_request->button, "Don\u2019t Quit");
  a.logic();
  EXPECT_FALSE(window.closed);
  e.export_running = false;
  a.logic();
  EXPECT_FALSE(a.editor());
  EXPECT_TRUE(window.closed);
}

TEST(BusyNotice, TextsByReasonAndWork) {
  struct Case {
    LeaveReason reason;
    bool export_running;
    std::string message, button;
  } cases[] = {
      {{LeaveKind::CloseWindow, {}}, false, "The window closes when the import finishes.", "Keep Open"},
      {{LeaveKind::Quit, {}}, false, "Palvoro quits when the import finishes. Cancel the import to quit now.",
       "Don\u2019t Quit"},
      {{LeaveKind::OpenPath, "/home/p/Videos/Tour.palvoro"},
       true,
       "\u201cTour\u201d opens when the export finishes. Cancel the export to open it now.",
       "Don\u2019t Open"},
      {{LeaveKind::OpenPath, "/home/p/Videos/Plain folder"},
       false,
       "\u201cPlain folder\u201d opens when the import finishes. Cancel the import to open it now.",
       "Don\u2019t Open"},
  };
  for (const Case& c : cases) {
    const auto [message, button] = busy_notice_texts(c.reason, c.export_running);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(button, c.button);
  }
}

TEST_F(AppTest, ShortcutsPerState) {
  write_settings(onboarded());
  App& a = make_app();
  // Outside a recording only the stop shortcut (which also starts one).
  ASSERT_EQ(hotkeys.live.size(), 1u);
  EXPECT_EQ(hotkeys.live[0].first, 1);
  EXPECT_EQ(hotkeys.live[0].second, a.settings().stop_shortcut.key_code);
  const int adds = hotkeys.adds;
  a.sync_shortcuts();
  EXPECT_EQ(hotkeys.adds, adds) << "nothing changed, nothing registered again";
  // A refused shortcut is tried again at the next sync.
  hotkeys.refuse = true;
  a.settings_mut().stop_shortcut.key_code = 1;
  a.sync_shortcuts();
  ASSERT_EQ(a.shortcuts().failed().size(), 1u);
  hotkeys.refuse = false;
  a.sync_shortcuts();
  EXPECT_TRUE(a.shortcuts().failed().empty());
  EXPECT_EQ(a.shortcuts().registered().size(), 1u);
}

// The stop shortcut stays grabbed while a take gets under way and ends: a
// press at that moment must not find it let go.
TEST(GlobalShortcutsTest, OnlyWhatChangesIsLetGoAndTakenAgain) {
  testing::FakeHotkeys keys;
  GlobalShortcuts shortcuts;
  const settings::Settings s;
  const GlobalShortcuts::Wanted wanted = {{0, s.stop_shortcut}, {1, s.pause_shortcut}, {3, s.cancel_shortcut}};
  shortcuts.apply(&keys, wanted, false);
  ASSERT_EQ(keys.live.size(), 1u);
  shortcuts.apply(&keys, wanted, true);
  EXPECT_EQ(keys.live.size(), 3u);
  EXPECT_TRUE(keys.removed.empty()) << "a shortcut was let go as the take began";
  shortcuts.apply(&keys, wanted, false);
  ASSERT_EQ(keys.live.size(), 1u);
  EXPECT_EQ(keys.live[0].first, 1);
  EXPECT_EQ(keys.removed, (std::vector<int>{2, 4}));
  EXPECT_EQ(keys.adds, 3) << "the stop shortcut was taken again";
}

TEST_F(AppTest, LinksByState) {
  write_settings(onboarded());
  App& a = make_app();
  frame();
  // Idle: stopping asks nothing and does nothing; recording asks first.
  a.run_link_command(link::FinishRecording, link::kNoArgument);
  EXPECT_FALSE(a.pending_link());
  a.run_link_command(link::Record, 2);
  ASSERT_TRUE(a.pending_link());
  EXPECT_EQ(a.pending_link()->question.title, "Start recording?");
  // A second asking link waits for nothing: it is not run, and the open
  // question says so.
  a.run_link_command(link::Record, 0);
  EXPECT_EQ(a.pending_link()->argument, 2);
  ASSERT_TRUE(a.capture_windows().link);
  const auto* asked = std::get_if<link_panel::Request>(&a.capture_windows().link->state->content);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->title, "Start recording?");
  EXPECT_NE(asked->message.find("Another link, palvoro://" + link::command_text(link::Record, 0) +
                                ", came in meanwhile and wasn\u2019t run"),
            std::string::npos)
      << asked->message;
  a.decline_link();
  EXPECT_FALSE(a.pending_link());
  // Export with no project anywhere: a notice that closes by itself.
  a.run_link_command(link::Export, 0, "palvoro://export");
  ASSERT_TRUE(a.pending_link());
  EXPECT_TRUE(a.pending_link()->notice);
  EXPECT_EQ(a.pending_link()->question.title, "There\u2019s no project yet");
  ASSERT_TRUE(a.capture_windows().link);
  EXPECT_TRUE(std::holds_alternative<link_panel::Warning>(a.capture_windows().link->state->content));
  // The notice names the link it answers, in the words it was given.
  EXPECT_EQ(a.capture_windows().link->state->link, "export");
  // After a quit was asked, only the three toggles run.
  a.decline_link();
  a.begin_quit(false);
  EXPECT_TRUE(window.closed);
}

TEST_F(AppTest, LinkFromTheCommandLineIsAskedInTheFirstFrame) {
  write_settings(onboarded());
  App& a = make_app({"Palvoro", "--background", "palvoro://record"});
  EXPECT_FALSE(a.pending_link());
  frame();
  ASSERT_TRUE(a.pending_link());
  EXPECT_EQ(a.pending_link()->command, link::Record);
  // The question is its own panel; a background start keeps the window hidden.
  EXPECT_FALSE(window.ever_shown);
  ASSERT_TRUE(a.capture_windows().link);
  const auto* asked = std::get_if<link_panel::Request>(&a.capture_windows().link->state->content);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->title, "Start recording?");
  EXPECT_EQ(a.capture_windows().link->state->link, link::command_text(link::Record, a.pending_link()->argument));
  // An answer closes it.
  a.decline_link();
  EXPECT_FALSE(a.capture_windows().link);
}

TEST_F(AppTest, AFailedStartReachesTheLauncherAndLeavesNoFolder) {
  write_settings([&] {
    auto s = onboarded();
    s.countdown = false;
    return s;
  }());
  App& a = make_app({"Palvoro"}, [](RecorderConfig) -> Result<RecorderHandle> {
    return fail(Error("no screen to record").context("starting the capture"));
  });
  post(actions::ShortcutPressed{0});
  frame();
  // The worker answers on its own thread; frames run until it has.
  for (int i = 0; i < 200 && !std::holds_alternative<rec::Idle>(a.recording()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  ASSERT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  app->on_exit();  // joins the clean-up worker
  // The notice went to the launcher, which shows it on the projects screen.
  EXPECT_FALSE(a.launcher_notice());
  std::size_t folders = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir() / "Videos")) ++folders;
  EXPECT_EQ(folders, 0u);
}

// A take given up while its start is still on its way, and the program quits
// before the start comes back: the quit waits for the start (within its
// bound), and the take's folder is gone once it has ended.
TEST_F(AppTest, AStartGivenUpAndStillOnItsWayAtTheQuitLeavesNoFolder) {
  write_settings([&] {
    auto s = onboarded();
    s.countdown = false;
    return s;
  }());
  auto gate = std::make_shared<test::Gate>();
  App& a = make_app({"Palvoro"}, [gate](RecorderConfig) -> Result<RecorderHandle> {
    EXPECT_TRUE(gate->wait());
    return fail(Error("no screen to record"));
  });
  post(actions::ShortcutPressed{0});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::CountingDown>(a.recording()));
  a.run_global_shortcut(0);
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  std::size_t folders = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir() / "Videos")) ++folders;
  ASSERT_EQ(folders, 1u) << "the start had no folder, or it went before the start came back";

  gate->release();
  window_jobs::begin_quit();
  app->on_exit();
  window_jobs::finish_kept_work();
  folders = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir() / "Videos")) ++folders;
  EXPECT_EQ(folders, 0u);
}

// A running microphone meter counts as a device monitor, and the recorder is
// started only once the monitors that ran at the start have let go.
TEST_F(AppTest, TheRecorderStartsOnceTheMeterThatRanHasLetGo) {
  write_settings([&] {
    auto s = onboarded();
    s.countdown = false;
    return s;
  }());
  const auto before = device_monitors::snapshot();
  auto meter = MicLevel::start(std::nullopt);
  ASSERT_TRUE(meter) << meter.error().to_string();
  std::optional<std::uint64_t> meter_id;
  for (std::uint64_t id : device_monitors::snapshot())
    if (std::find(before.begin(), before.end(), id) == before.end()) meter_id = id;
  ASSERT_TRUE(meter_id) << "the meter is not among the device monitors";
  std::atomic<bool> started{false}, meter_live_at_start{false};
  App& a = make_app({"Palvoro"}, [&](RecorderConfig) -> Result<RecorderHandle> {
    const auto live = device_monitors::snapshot();
    meter_live_at_start = std::find(live.begin(), live.end(), *meter_id) != live.end();
    started = true;
    return fail(Error("no screen to record"));
  });
  post(actions::ShortcutPressed{0});
  frame();
  meter->reset();  // the meter goes while the start waits for it
  for (int i = 0; i < 300 && !std::holds_alternative<rec::Idle>(a.recording()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  app->on_exit();
  EXPECT_TRUE(started);
  EXPECT_FALSE(meter_live_at_start) << "the recorder opened the devices while the meter still held one";
}

// The running program keeps its dock menu in step: its recent projects, and
// the tasks of a recording once one starts.
TEST_F(AppTest, TheDockMenuFollowsTheRecentProjectsAndTheRecording) {
  test::ScopedEnv data("XDG_DATA_HOME", (dir() / "share").string());
  const auto program = platform::current_program();
  ASSERT_TRUE(program);
  std::filesystem::create_directories(desktop_entry_path().parent_path());
  test::write_text(desktop_entry_path(), desktop_entry(*program));  // as registered at start
  write_settings([&] {
    auto s = onboarded();
    s.countdown = true;
    s.countdown_secs = 3;
    s.recent = {dir() / "Launch demo"};
    return s;
  }());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  App& a = make_app({"Palvoro"}, [released](RecorderConfig) -> Result<RecorderHandle> {
    released.wait();
    return fail(Error("no screen to record"));
  });
  frame();
  AppTestAccess::dock_written(a);
  std::string entry = test::read_text(desktop_entry_path());
  EXPECT_NE(entry.find("Name=Launch demo\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Name=New Recording\n"), std::string::npos) << entry;
  post(actions::ShortcutPressed{0});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::CountingDown>(a.recording()));
  AppTestAccess::dock_written(a);
  entry = test::read_text(desktop_entry_path());
  EXPECT_NE(entry.find("Name=Stop Recording\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Name=Add Marker\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Name=New Recording\n"), std::string::npos) << entry;
  release.set_value();
  for (int i = 0; i < 600 && !std::holds_alternative<rec::Idle>(a.recording()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  app->on_exit();
}

// The notes kept at an installation are shown by the build that was
// installed; every build of a version has the same version, so notes kept
// for a build that didn't install are dropped (notes kept by older copies
// carry no build and go by the version).
TEST_F(AppTest, WhatsNewByBuild) {
  const auto [version, build] = updater::app_version();
  struct Case {
    std::string notes_version;
    std::string notes_build;
    bool shown;
  };
  const std::string other_build = build == "952" ? "953" : "952";
  for (const Case& c : {Case{"9.9.9", "", false}, Case{version, "", true}, Case{version, other_build, false},
                        Case{version, build, true}}) {
    auto s = onboarded();
    s.pending_whats_new = settings::WhatsNew{c.notes_version, {"\u2022 Something new"}, c.notes_build};
    s.last_run_build = "1";
    write_settings(s);
    App& a = make_app();
    frame();
    frame();  // a sheet's first frame lays it out unseen
    const auto* sheet =
        host.find_access("What\u2019s new in Palvoro " + updater::version_label(c.notes_version, c.notes_build));
    EXPECT_EQ(sheet != nullptr, c.shown) << c.notes_version;
    // Kept until the sheet is closed; notes for another version are dropped.
    EXPECT_EQ(a.settings().pending_whats_new.has_value(), c.shown) << c.notes_version;
    if (c.shown) {
      frame({ui_kit::KeyPress{ui_kit::Key::Escape}});
      EXPECT_FALSE(a.settings().pending_whats_new);
      AppTestAccess::settings_written(a);
      EXPECT_FALSE(settings::load_from(dir() / "data" / "Palvoro" / "settings.json").pending_whats_new);
    }
    app.reset();
  }
}

TEST_F(AppTest, TheLastProblemIsToldOnce) {
  write_settings(onboarded());
  const Problem p{1, "0.3.3", "950", "export", "src/x:10", "boom"};
  ASSERT_TRUE(Problem::write(dir() / "data" / "Palvoro", p));
  make_app();
  frame();
  auto stored = Problem::read(dir() / "data" / "Palvoro");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->told);
  const bool toast = std::any_of(host.shapes().begin(), host.shapes().end(), [](const ui_kit::Shape& s) {
    return s.text.find("ran into a problem") != std::string::npos;
  });
  EXPECT_TRUE(toast);
  app.reset();
  make_app();
  frame();
  EXPECT_FALSE(Problem::read_untold(dir() / "data" / "Palvoro"));
}

TEST_F(AppTest, UnsavedSettingsLeaveANotice) {
  write_settings(onboarded());
  App& a = make_app();
  // What the start wrote is on disk first: the folder is not taken away
  // from under a write.
  AppTestAccess::settings_written(a);
  // The data folder turns into a file: saving fails.
  std::filesystem::remove_all(dir() / "data" / "Palvoro");
  test::write_text(dir() / "data" / "Palvoro", "not a folder");
  a.save_settings();
  // The file is written off the window's thread; its failure is told at the
  // next step.
  AppTestAccess::settings_written(a);
  frame();
  ASSERT_TRUE(a.launcher_notice());
  EXPECT_EQ(a.launcher_notice()->rfind("Couldn't save settings: ", 0), 0u) << *a.launcher_notice();
}

TEST_F(AppTest, NewBlankProjectMakesItAndOpensItWhileRecordingRefuses) {
  write_settings(onboarded());
  App& a = make_app();
  frame();
  // Refused while a take runs, with nothing made.
  AppTestAccess::recording(a) = rec::Choosing{};
  post(actions::OpenEditor{});
  frame();
  EXPECT_TRUE(drew("Finish recording first"));
  AppTestAccess::recording(a) = rec::Idle{};
  EXPECT_FALSE(std::filesystem::exists(dir() / "Videos" / "Untitled"));

  // The menu's New Blank Project: the sheet while the job runs, then the editor.
  post(actions::OpenEditor{});
  frame();
  EXPECT_TRUE(drew("Making a blank project"));
  ASSERT_TRUE(wakes.until([&] {
    window.repaints.clear();
    frame();
    return a.editor() != nullptr;
  }));
  // The frame that took the finished job drew the projects screen: it asks
  // for the editor's first frame at once, with no input to come.
  EXPECT_EQ(std::count(window.repaints.begin(), window.repaints.end(), std::chrono::milliseconds(0)), 1);
  EXPECT_EQ(window.title, "Untitled \u2014 Palvoro");
  ASSERT_TRUE(a.editor()->folder());
  EXPECT_EQ(*a.editor()->folder(), dir() / "Videos" / "Untitled.palvoro");
  ASSERT_TRUE(a.editor()->state());
  EXPECT_EQ(a.editor()->state()->project.slides.size(), 1u);
}

// The editor's own New Blank Project command (palette, shortcut) asks the
// program, whose import job makes the project and opens it; the editor's
// import slot stays free, so a later import is not refused.
TEST_F(AppTest, TheEditorsNewBlankProjectCommandMakesItThroughTheProgram) {
  write_settings(onboarded());
  App& a = make_app();
  const auto rec = quick_export::testing::write_project(dir() / "Videos", "Demo 1", 0.5);
  post(actions::OpenPathArg{rec});
  frames_until_opened();
  ASSERT_TRUE(a.editor() && AppTestAccess::editor(a)->editor());
  workflow::guard_command(*AppTestAccess::editor(a)->editor(), host, EditorCommand::of(CommandTag::NewBlankProject));
  EXPECT_FALSE(AppTestAccess::editor(a)->editor()->import_running);
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return a.editor() && a.editor()->folder() && *a.editor()->folder() == dir() / "Videos" / "Untitled.palvoro";
  }));
  ASSERT_TRUE(a.editor()->state());
  EXPECT_EQ(a.editor()->state()->project.slides.size(), 1u);
  EXPECT_FALSE(AppTestAccess::editor(a)->editor()->import_running);
}

TEST_F(AppTest, APresetPackageIsAddedToThePresetsFolder) {
  write_settings(onboarded());
  App& a = make_app();
  frame();
  auto written = presets::write_preset(dir() / "in" / "Warm.palvoropreset", "Warm", json::Value::object(), std::nullopt);
  ASSERT_TRUE(written) << test::error_text(written);
  post(actions::OpenPathArg{written->folder});
  frames_until_opened();
  EXPECT_TRUE(drew("Added the preset \u201cWarm\u201d"));
  const auto folder = presets::presets_folder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(presets::contains(*folder, "Warm"));

  test::write_text(dir() / "in" / "Broken.palvoropreset" / "preset.json", "{");
  post(actions::OpenPathArg{dir() / "in" / "Broken.palvoropreset"});
  frames_until_opened();
  EXPECT_TRUE(drew("Couldn\u2019t add that preset"));
  (void)a;
}

}  // namespace
}  // namespace palvoro::app
