// The settings screen and the first-run guide inside the application: the
// real screens drawn by the real `App`, clicked headless, judged by what the
// application did with their requests and effects (the settings file on
// disk, the global shortcuts, the screen and window it shows).

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "app/src/app/screens_guide.h"
#include "app/src/settings/settings_file.h"
#include "app/tests/app/app_fixture.h"
#include "app/tests/quick_export/project_fixture.h"
#include "editor/src/commands/guard.h"
#include "recorder/src/capture_devices.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::app {

namespace testing {
namespace {

namespace ob = palvoro::onboarding;
namespace sv = palvoro::settings_view;
using ob::OnboardingStep;

class ScreensTest : public AppTest {
 protected:
  // One frame with the pointer at `at`, pressed or not.
  void frame_at(ui_kit::Vec2 at, bool down, std::vector<ui_kit::KeyPress> keys = {}) {
    ui_kit::FrameInput in;
    in.time = time_ += 0.1;
    in.screen = window.size;
    in.pointer = at;
    in.primary_down = down;
    in.keys = std::move(keys);
    ui_kit::Ui root = host.begin_frame(in);
    app->logic();
    app->ui(root);
    host.end_frame();
  }
  // Clicks what the last frame described under `label` (with `role`, when
  // one is given).
  void click(std::string_view label, std::optional<ui_kit::Role> role = std::nullopt) {
    frame();
    const ui_kit::AccessNode* n = nullptr;
    for (const ui_kit::AccessNode& a : host.access_nodes())
      if (a.label == label && (!role || a.role == *role)) {
        n = &a;
        break;
      }
    ASSERT_NE(n, nullptr) << "nothing labelled " << label;
    const ui_kit::Vec2 at = n->rect.center();
    frame_at(at, false);
    frame_at(at, true);
    frame_at(at, false);
    frame();
  }
  bool drew_text(std::string_view text) const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text.find(text) != std::string::npos) return true;
    return false;
  }
  // The settings as written, once what the program saved so far is on disk.
  settings::Settings on_disk() {
    if (app) AppTestAccess::settings_written(*app);
    return settings::load();
  }
  Screen& screen() { return AppTestAccess::screen(*app); }
};

TEST_F(ScreensTest, TheGuideSavesEachStepAndItsLastButtonLeavesForTheLauncher) {
  make_app();
  ASSERT_EQ(app->screen().kind, ScreenKind::Onboarding);
  EXPECT_EQ(window.title, "Welcome to Palvoro");
  EXPECT_EQ(window.size, (ui_kit::Vec2{880, 600}));
  click("Get started");
  EXPECT_NE(screen().guide.step, OnboardingStep::Welcome);
  // The step the guide moved to is on disk, so a restart resumes there.
  ASSERT_TRUE(on_disk().onboarding_step.has_value());
  EXPECT_EQ(*on_disk().onboarding_step, ob::stored_name(screen().guide.step));

  screen().guide.show_step(OnboardingStep::Ready);
  click("Record my first video");
  EXPECT_TRUE(on_disk().onboarded);
  EXPECT_FALSE(on_disk().onboarding_step);
  // Finishing leaves the guide (the window hides, no project being open)
  // and opens the capture launcher for the first recording.
  EXPECT_EQ(app->screen().kind, ScreenKind::Hidden);
  EXPECT_FALSE(window.visible);
}

TEST_F(ScreensTest, TheCheckStepKeepsItsDevicesOnlyWhileItShows) {
  make_app();
  screen().guide.show_step(OnboardingStep::Check);
  frame();
  frame();
  ASSERT_NE(app->device_check(), nullptr);
  // The guide's permission rows come from the core's device check.
  EXPECT_EQ(app->permission_states().size(), 5u);
  screen().guide.show_step(OnboardingStep::Shortcut);
  frame();
  EXPECT_EQ(app->device_check(), nullptr);
  screen().guide.show_step(OnboardingStep::Check);
  frame();
  ASSERT_NE(app->device_check(), nullptr);
  app->set_screen(Screen::of(ScreenKind::Projects));
  frame();
  EXPECT_EQ(app->device_check(), nullptr);
}

// The ready page's device rows say what this computer has, whether or not
// the person went through the check; nothing of the check runs there.
TEST_F(ScreensTest, TheReadyPageSaysWhichDevicesTheComputerHas) {
  make_app();
  screen().guide.show_step(OnboardingStep::Ready);
  frame();
  frame();
  ASSERT_NE(app->device_check(), nullptr);
  EXPECT_EQ(drew_text("Microphone \u00b7 none found"), list_microphones().empty());
  EXPECT_EQ(drew_text("Camera \u00b7 none found"), list_cameras().empty());
  EXPECT_FALSE(app->device_check()->monitor);
  EXPECT_FALSE(app->device_check()->preview);
}

TEST_F(ScreensTest, PermissionsAgainMovesAFirstRunGuideAndReplacesAnyOther) {
  make_app();
  app->reopen_onboarding_for_permissions();
  EXPECT_EQ(screen().guide.mode, ob::OnboardingMode::FirstRun);
  EXPECT_EQ(screen().guide.step, OnboardingStep::Permissions);
  EXPECT_FALSE(screen().guide.notice) << "a first-run guide only moves";

  app->set_screen(Screen::of_guide(ob::OnboardingState::tour_only()));
  EXPECT_EQ(window.title, "Palvoro tour");
  app->reopen_onboarding_for_permissions();
  EXPECT_EQ(screen().guide.mode, ob::OnboardingMode::Permissions);
  EXPECT_EQ(window.title, "Permissions");
  EXPECT_EQ(screen().guide.notice.value_or(""), "Taking you back");

  app->set_screen(Screen::of_guide(ob::OnboardingState::permissions_only()));
  app->reopen_onboarding_for_tour();
  EXPECT_EQ(screen().guide.mode, ob::OnboardingMode::Tour);
  EXPECT_EQ(screen().guide.notice.value_or(""), "Taking you back");
}

// Where the input devices cannot be read (these machines have none at all),
// the permissions page says the keys row is off, what a take lacks and how
// to allow it; its button hands the grant to pkexec (a stand-in here that
// records what it was given) and the devices are looked at again at once.
TEST_F(ScreensTest, TheInputDevicesGrantGoesThroughPkexecAndIsSeenAtOnce) {
  namespace fs = std::filesystem;
  const fs::path bin = dir() / "bin";
  const fs::path args = dir() / "pkexec-args";
  fs::create_directories(bin);
  test::write_text(bin / "pkexec",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() + "'\n");
  fs::permissions(bin / "pkexec", fs::perms::owner_all);
  input_grant_helper = dir() / "palvoro-input-access";
  test::write_text(*input_grant_helper, "#!/bin/sh\nexit 9\n");
  fs::permissions(*input_grant_helper, fs::perms::owner_all);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  // The rule in place (the stand-in ran), the devices can be read.
  input_access_source = [&] {
    return fs::exists(args) ? platform::input::DeviceAccess::Readable : platform::input::DeviceAccess::NoDevices;
  };
  make_app();
  app->reopen_onboarding_for_permissions();
  frame();
  click("Keys on screen");
  auto value_of = [&](std::string_view label) {
    for (const ui_kit::AccessNode& a : host.access_nodes())
      if (a.label == label) return a.value;
    return std::string("(none)");
  };
  // Wrapped texts are recorded with their rows joined where they broke.
  auto drew = [&](std::string text) {
    auto flat = [](std::string t) {
      std::erase_if(t, [](char ch) { return ch == ' ' || ch == '\n'; });
      return t;
    };
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && flat(sh.text).find(flat(text)) != std::string::npos) return true;
    return false;
  };
  EXPECT_EQ(value_of("Keys on screen"), "Off: no input devices found");
  EXPECT_TRUE(drew("so a take records only the pointer\u2019s path: no clicks, no keys, no zooms at clicks."));
  EXPECT_FALSE(drew("Clicks and zooms work without it"));
  click("Allow access");
  ASSERT_TRUE(test::eventually([&] {
    frame();
    return drew("Access allowed: clicks and keys are recorded from the next take on.");
  }));
  EXPECT_EQ(test::read_text(args), input_grant_helper->string() + "\ngrant\n");
  EXPECT_EQ(value_of("Keys on screen"), "On");
}

// The grant says what it reaches before the password is asked, and once its
// rule is in place the guide offers to take it back through the same helper
// (a stand-in pkexec that writes and deletes the rule as the helper would).
TEST_F(ScreensTest, TheInputGrantSaysWhatItReachesAndIsTakenBackFromTheGuide) {
  namespace fs = std::filesystem;
  const fs::path bin = dir() / "bin";
  const fs::path args = dir() / "pkexec-args";
  fs::create_directories(bin);
  test::write_text(bin / "pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + args.string() +
                                       "'\ncase \"$2\" in grant) : > '" + input_rule_path.string() +
                                       "' ;; remove) rm -f '" + input_rule_path.string() + "' ;; esac\n");
  fs::permissions(bin / "pkexec", fs::perms::owner_all);
  input_grant_helper = dir() / "palvoro-input-access";
  test::write_text(*input_grant_helper, "#!/bin/sh\nexit 9\n");
  fs::permissions(*input_grant_helper, fs::perms::owner_all);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  input_access_source = [&] {
    return fs::exists(input_rule_path) ? platform::input::DeviceAccess::Readable
                                       : platform::input::DeviceAccess::NotAllowed;
  };
  make_app();
  app->reopen_onboarding_for_permissions();
  frame();
  click("Keys on screen");
  auto flat = [](std::string t) {
    std::erase_if(t, [](char ch) { return ch == ' ' || ch == '\n'; });
    return t;
  };
  auto drew = [&](std::string text) {
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && flat(sh.text).find(flat(text)) != std::string::npos) return true;
    return false;
  };
  auto labelled = [&](std::string_view label) {
    for (const ui_kit::AccessNode& a : host.access_nodes())
      if (a.label == label) return true;
    return false;
  };
  const std::string reach = "every program you run can then read every keyboard and mouse, what you type included.";
  EXPECT_TRUE(drew(reach)) << "said before the password is asked";
  EXPECT_FALSE(labelled("Remove access"));
  click("Allow access");
  ASSERT_TRUE(test::eventually([&] {
    frame();
    return drew("Access allowed: clicks and keys are recorded from the next take on.");
  }));
  EXPECT_TRUE(fs::exists(input_rule_path));
  EXPECT_TRUE(drew("through the rule Palvoro added"));
  EXPECT_TRUE(drew(reach)) << "said beside the offer to take it back";
  // A granted row moves on after a pause; picked again, it stays and offers
  // to take the access back.
  click("Keys on screen");
  frame();
  click("Remove access");
  ASSERT_TRUE(test::eventually(
      [&] {
        frame();
        if (drew("Access removed: programs you run no longer read the keyboards and mice through Palvoro\u2019s rule."))
          return true;
        // The row moved on after its pause: picked again, it says how the removal ended.
        if (!labelled("Allow access") && !labelled("Remove access")) click("Keys on screen");
        return false;
      },
      std::chrono::seconds(30)))
      << [&] {
           std::string said;
           for (const ui_kit::Shape& sh : host.shapes())
             if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find("ccess") != std::string::npos) said += sh.text + "\n";
           return said + test::read_text(args);
         }();
  EXPECT_FALSE(fs::exists(input_rule_path));
  EXPECT_EQ(test::read_text(args), input_grant_helper->string() + "\ngrant\n" + input_grant_helper->string() +
                                       "\nremove\n");
  EXPECT_TRUE(labelled("Allow access"));
  EXPECT_FALSE(labelled("Remove access"));
}

TEST_F(ScreensTest, TheSettingsScreenSavesAChangedRowAndMeasuresTheFolder) {
  write_settings(onboarded());
  make_app();
  post(actions::OpenSettingsPage{0});
  frame();
  ASSERT_EQ(app->screen().kind, ScreenKind::Settings);
  EXPECT_EQ(window.title, "Settings");
  EXPECT_EQ(window.size, (ui_kit::Vec2{780, 580}));
  const bool before = app->settings().launcher_on_start;
  click("Open the recorder on launch");
  EXPECT_NE(app->settings().launcher_on_start, before);
  EXPECT_EQ(on_disk().launcher_on_start, app->settings().launcher_on_start);

  // The storage page's numbers come from the probe's thread.
  for (int i = 0; i < 2000 && !app->output_folder_info(); ++i) {
    std::this_thread::yield();
    frame();
  }
  EXPECT_TRUE(app->output_folder_info().has_value());
}

TEST_F(ScreensTest, SettingsRequestsAreCarriedOutInOrder) {
  settings::Settings s = onboarded();
  s.recent = {dir() / "A.palvoro", dir() / "B.palvoro"};
  write_settings(s);
  make_app();
  app->open_settings(255);
  frame();
  using K = sv::RequestKind;
  AppTestAccess::apply(*app, {sv::SettingsRequest::of(K::ClearRecent), sv::SettingsRequest::copy_text("one"),
                              sv::SettingsRequest::copy_text("two")});
  EXPECT_TRUE(app->settings().recent.empty());
  EXPECT_TRUE(on_disk().recent.empty());
  EXPECT_TRUE(app->native_status().recent.empty());
  EXPECT_EQ(host.clipboard(), "two");

  // The test program lives in a build tree: open at login is refused with
  // the reason, and the row shows what the desktop has.
  AppTestAccess::apply(*app, {sv::SettingsRequest::set_open_at_login(true)});
  EXPECT_EQ(app->open_at_login(), LoginItemState::Unsupported);
  frame();
  EXPECT_TRUE(drew_text("Couldn\u2019t change the login item"));

  AppTestAccess::apply(*app, {sv::SettingsRequest::of(K::ShowWelcomeAgain)});
  EXPECT_EQ(app->screen().kind, ScreenKind::Onboarding);
  EXPECT_EQ(screen().guide.step, OnboardingStep::Welcome);
  EXPECT_FALSE(screen().guide.resume_request);
}

TEST_F(ScreensTest, AShortcutFieldThatCapturesHoldsTheGlobalShortcutsBack) {
  write_settings(onboarded());
  make_app();
  ASSERT_FALSE(hotkeys.live.empty());
  app->open_settings(6);
  click("Start / stop recording", ui_kit::Role::TextField);
  frame();
  EXPECT_TRUE(app->shortcut_capture());
  EXPECT_TRUE(hotkeys.live.empty());
  frame_at({-1e6f, -1e6f}, false, {ui_kit::KeyPress{ui_kit::Key::Escape}});
  frame();
  frame();
  EXPECT_FALSE(app->shortcut_capture());
  EXPECT_FALSE(hotkeys.live.empty());

  // Leaving the screen ends a capture that was still going.
  click("Start / stop recording", ui_kit::Role::TextField);
  frame();
  ASSERT_TRUE(app->shortcut_capture());
  app->set_screen(Screen::of(ScreenKind::Projects));
  frame();
  EXPECT_FALSE(app->shortcut_capture());
  EXPECT_FALSE(hotkeys.live.empty());
}

// The way home and back: the editor's Projects button and Ctrl+P reach the
// projects screen, its card returns to the open project; the settings
// leave by Back or Escape to where they were opened from, and Ctrl+P works
// there as the menu shows it.
TEST_F(ScreensTest, ProjectsAndBackFromTheEditorAndOutOfTheSettings) {
  write_settings(onboarded());
  make_app();
  const auto project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  post(actions::OpenPathArg{project});
  frames_until_opened();
  ASSERT_TRUE(app->editor());
  const ui_kit::KeyPress ctrl_p{ui_kit::Key::P, false, true};

  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y), std::string(gallery) + "/app-editor-projects-button.png");
  click("Projects", ui_kit::Role::Button);
  EXPECT_EQ(app->screen().kind, ScreenKind::Projects);
  app->open_project(project);
  frames_until_opened();
  EXPECT_EQ(app->screen().kind, ScreenKind::Editor);
  frame({ctrl_p});
  frame();
  EXPECT_EQ(app->screen().kind, ScreenKind::Projects);
  EXPECT_TRUE(app->editor()) << "the project stays open behind the projects screen";
  app->open_project(project);
  frames_until_opened();
  ASSERT_EQ(app->screen().kind, ScreenKind::Editor);

  // Settings from the editor: Escape returns to it; from the projects
  // screen, Back returns there.
  app->open_settings(255);
  frame();
  EXPECT_TRUE(drew_text("Back"));
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y), std::string(gallery) + "/app-settings-back.png");
  frame({ui_kit::KeyPress{ui_kit::Key::Escape}});
  frame();
  EXPECT_EQ(app->screen().kind, ScreenKind::Editor);
  app->set_screen(Screen::of(ScreenKind::Projects));
  app->open_settings(255);
  click("Back", ui_kit::Role::Button);
  EXPECT_EQ(app->screen().kind, ScreenKind::Projects);
  app->open_settings(255);
  frame({ctrl_p});
  frame();
  EXPECT_EQ(app->screen().kind, ScreenKind::Projects);

  // Ctrl+Shift+N, shown beside New Blank Project, starts one from the
  // projects screen too.
  const std::string before = app->editor()->project_name();
  ui_kit::KeyPress ctrl_shift_n{ui_kit::Key::N, false, true};
  ctrl_shift_n.shift = true;
  frame({ctrl_shift_n});
  // The blank project is made on its own thread, then opens.
  for (int i = 0; i < 400 && !(app->screen().kind == ScreenKind::Editor && app->editor() &&
                               app->editor()->project_name() != before);
       ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app->screen().kind, ScreenKind::Editor);
  ASSERT_TRUE(app->editor());
  EXPECT_NE(app->editor()->project_name(), before) << "a new blank project, not the open one";
}

// The share sheet of a program with no share server set up sends the person
// to the Sharing page, where the server's address and key are entered.
TEST_F(ScreensTest, OpenSettingsSharingFromTheShareSheetShowsTheSharingPage) {
  write_settings(onboarded());
  make_app();
  const auto project = quick_export::testing::write_project(dir() / "Videos", "Demo", 0.5);
  post(actions::OpenPathArg{project});
  frames_until_opened();
  ASSERT_TRUE(app->editor());
  palvoro::Editor* editor = app->editor()->editor();
  ASSERT_NE(editor, nullptr);
  palvoro::workflow::guard_command(*editor, host, palvoro::EditorCommand::of(palvoro::CommandTag::ShareLink));
  frame();
  frame();
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y), std::string(gallery) + "/app-share-not-set-up.png");
  click("Open Settings \u203a Sharing", ui_kit::Role::Button);
  ASSERT_EQ(app->screen().kind, ScreenKind::Settings);
  EXPECT_EQ(screen().settings.page, sv::SettingsPage::Sharing);
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y), std::string(gallery) + "/app-settings-sharing.png");
}

TEST(LevelMeter, RisesAtOnceAndFallsAThirdOfItsRangeASecond) {
  using namespace std::chrono_literals;
  const auto t0 = std::chrono::steady_clock::time_point{};
  LevelMeter m;
  EXPECT_FLOAT_EQ(m.update(0.0f, t0), 0.0f);
  EXPECT_FLOAT_EQ(m.update(1.0f, t0 + 10ms), 1.0f);
  // Silence: one second takes off a third, three bring it to rest.
  EXPECT_NEAR(m.update(0.0f, t0 + 1010ms), 2.0f / 3, 1e-4);
  EXPECT_NEAR(m.update(0.0f, t0 + 3010ms), 0.0f, 1e-4);
  // A quieter sound holds the meter at its own level while it falls.
  m.update(1.0f, t0 + 4s);
  EXPECT_NEAR(m.update(0.1f, t0 + 6s), 2.0f / 3, 1e-4);  // -20 dB
}

TEST(PermissionStates, OnlyTheMicrophoneAndCameraCanBeDeniedAndAMissingKindCountsAsDenied) {
  const PermissionStates states{{0, false}, {1, true}, {2, false}};
  EXPECT_TRUE(allowed(states, 2));
  EXPECT_FALSE(allowed(states, 1));
  EXPECT_FALSE(allowed(states, 4));
  const auto snap = permission_snapshot(states, {1, 1});
  EXPECT_EQ(snap.statuses, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0, 0}, {1, 1}, {2, 0}}));
  EXPECT_EQ(snap.asked, (std::vector<std::uint8_t>{1, 1}));
  for (const auto& [kind, denied] : read_permission_states()) {
    if (kind == 0 || kind == 3 || kind == 4) {
      EXPECT_FALSE(denied);
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace palvoro::app
