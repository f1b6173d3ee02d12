// Quick export as the application runs it: the panel offered when a
// recording is finished, the panel's actions through the dispatch, the
// per-frame poll, and quitting in the middle of an export.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/src/quick_export/quick_exports.h"
#include "app/tests/app/app_fixture.h"
#include "app/tests/quick_export/project_fixture.h"
#include "base/src/channel.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;
using testing::AppTest;

using test_support::names_in;
class QuickExportApp : public AppTest {
 protected:
  // An onboarded program that offers quick exports, with a small export
  // request, and a project made from a half-second recording.
  App& start() {
    settings::Settings s = onboarded();
    s.quick_export_widget = true;
    write_settings(s);
    test::write_text(dir() / "data" / "Palvoro" / "export-settings.json",
                     R"({"mp4": {"fps": 10, "height": 720, "quality": "web"}})");
    project_ = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
    return make_app();
  }
  // The finishing worker reports the project made, as after a stopped take.
  void finish_recording() {
    AppTestAccess::begin_finishing(*app);
    AppTestAccess::finishing_answered(*app, ProjectMade{project_, std::nullopt});
    frame();
    // The finishing panel's last half second is not what these tests look at.
    ASSERT_TRUE(std::holds_alternative<rec::Finishing>(app->recording()));
    AppTestAccess::recording(*app) = rec::Idle{};
  }
  const quick_export::QuickExports& exports() const { return quick_export::on_ui_thread(); }
  fs::path exports_folder() const { return dir() / "Videos" / "Exports"; }

  fs::path project_;
  // Headless: the panels exist without windows, whatever X server the
  // process talked to before.
  test::ScopedEnv no_display_{"DISPLAY", std::nullopt};
};

TEST_F(QuickExportApp, AFinishedRecordingOffersThePanelWhoseSaveWritesIntoExports) {
  App& a = start();
  finish_recording();
  ASSERT_TRUE(exports().current());
  ASSERT_TRUE(exports().current()->panel);
  EXPECT_EQ(exports().current()->panel->state->name, "Demo");
  EXPECT_FALSE(a.editor()) << "the panel takes the editor's place";
  ASSERT_FALSE(a.settings().recent.empty());
  EXPECT_EQ(a.settings().recent.front(), project_);

  // Save MP4 from the panel; the program is behind another one when it ends.
  window.front = false;
  post(actions::QuickExport{false});
  frame();
  EXPECT_TRUE(exports().busy());
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return !exports().busy();
  }));
  EXPECT_EQ(names_in(exports_folder()), std::vector<std::string>{"Demo.mp4"});
  EXPECT_EQ(window.attention_requests, 1);
  ASSERT_TRUE(exports().current()->last);
  EXPECT_EQ(exports().current()->last->path, exports_folder() / "Demo.mp4");

  // "Edit" opens the project in the editor and lets the panel go.
  post(actions::OpenQuickExport{});
  frames_until_opened();
  ASSERT_TRUE(a.editor());
  EXPECT_EQ(a.screen().kind, ScreenKind::Editor);
  EXPECT_FALSE(exports().current());
}

TEST_F(QuickExportApp, TheFinishingPanelFollowsTheStepsAndClosesOnceReady) {
  start();
  AppTestAccess::begin_finishing(*app);
  auto* f = std::get_if<rec::Finishing>(&app->recording());
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->panel);
  const std::weak_ptr<Panel> shown = f->panel->panel;
  {
    const auto live = panel::snapshot();
    EXPECT_NE(std::find(live.begin(), live.end(), shown.lock()), live.end());
  }
  EXPECT_EQ(f->panel->panel->frame.width, finishing::kWidth);
  EXPECT_EQ(f->panel->state->stage, 0);

  // The worker's step moves the panel on and starts the step's clock again.
  const auto before = f->panel->state->stage_at;
  AppTestAccess::finishing_progressed(*app, FinishProgress{1});
  frame();
  f = std::get_if<rec::Finishing>(&app->recording());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->panel->state->stage, 1);
  EXPECT_STREQ(finishing::step(f->panel->state->stage).line, "Creating the project\u2026");
  EXPECT_GE(f->panel->state->stage_at, before);

  // The project made: "Ready" for half a second, then the panel goes.
  AppTestAccess::finishing_answered(*app, ProjectMade{project_, std::nullopt});
  frame();
  f = std::get_if<rec::Finishing>(&app->recording());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->panel->state->stage, 3);
  EXPECT_FALSE(shown.expired());
  for (int i = 0; i < 200 && !std::holds_alternative<rec::Idle>(app->recording()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(app->recording()));
  EXPECT_TRUE(shown.expired()) << "dropping the state closes the panel";
}

TEST_F(QuickExportApp, AFailedFinishClosesTheFinishingPanelAtOnce) {
  App& a = start();
  AppTestAccess::begin_finishing(a);
  const std::weak_ptr<Panel> shown = std::get<rec::Finishing>(a.recording()).panel->panel;
  AppTestAccess::finishing_answered(a, FinishFailed{"The disk is full."});
  frame();
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  EXPECT_TRUE(shown.expired());
}

TEST_F(QuickExportApp, QuittingCancelsTheExportAndLeavesNoPartialFile) {
  App& a = start();
  finish_recording();
  post(actions::QuickExport{false});
  frame();
  ASSERT_TRUE(exports().busy());
  a.begin_quit(false);
  // The window closes once the cancelled job has ended.
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return window.closed;
  }));
  EXPECT_FALSE(exports().busy());
  app->on_exit();
  EXPECT_FALSE(exports().busy());
  EXPECT_FALSE(exports().current());
  // Either the job had not reached its output yet or it removed what it wrote.
  for (const std::string& name : names_in(exports_folder())) EXPECT_EQ(name.find(".partial."), std::string::npos) << name;
  EXPECT_EQ(names_in(exports_folder()).size(), 0u);
}

TEST_F(QuickExportApp, ALinkExportsTheLatestProjectAndIsRefusedWhileOneRuns) {
  App& a = start();
  // The project is in the recent list, as after any recording.
  settings::push_recent(a.settings_mut().recent, project_);
  frame();
  a.run_link_command(link::Export, 0);
  ASSERT_TRUE(a.pending_link());
  EXPECT_EQ(a.pending_link()->command, link::Export);
  a.confirm_link();
  ASSERT_TRUE(exports().busy());
  ASSERT_TRUE(exports().current()->panel);
  // A second link while it runs is refused without touching the first.
  a.run_link_command(link::Export, 0);
  a.confirm_link();
  frame();
  const bool refused = std::any_of(host.shapes().begin(), host.shapes().end(), [](const ui_kit::Shape& s) {
    return s.text.find("An export is already running") != std::string::npos;
  });
  EXPECT_TRUE(refused);
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return !exports().busy();
  }));
  EXPECT_EQ(names_in(exports_folder()), std::vector<std::string>{"Demo.mp4"});
}

}  // namespace
}  // namespace palvoro::app
