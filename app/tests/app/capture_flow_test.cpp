// The application's side of the capture windows: what a pick records, the
// launcher's choices in the settings, and the recording states that open and
// close the picker and the windows of a take.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/src/app/capture_windows.h"
#include "app/src/app/link.h"
#include "app/src/native/displays.h"
#include "app/src/settings/settings_file.h"
#include "app/tests/app/app_fixture.h"
#include "platform/src/screen/capture_exclusion.h"
#include "recorder/src/recorder.h"
#include "recording-format/src/metadata.h"

namespace palvoro::app {
namespace {

using testing::AppTest;

TEST(CaptureTargets, APickRecordsItsTargetAndMarksAreasAndWindows) {
  struct Case {
    const char* name;
    actions::PickedTarget pick;
    std::size_t capture_index;  // 0 display, 1 window, 2 area
    std::uint32_t display;
    bool marked;
  };
  const Case cases[] = {
      {"display", actions::PickedDisplay{7}, 0, 7, false},
      {"window", actions::PickedWindow{0x400001, 2, 99, {10, 20, 300, 200}}, 1, 2, true},
      {"area", actions::PickedArea{{1930, 40, 640, 360}, 2}, 2, 2, true},
  };
  test::for_each_case(cases, [](const Case& c) {
    const ChosenTarget t = target_from_pick(c.pick);
    EXPECT_EQ(t.capture.index(), c.capture_index);
    EXPECT_EQ(t.display_id, c.display);
    EXPECT_EQ(t.highlight.has_value(), c.marked);
  });
  const ChosenTarget area = target_from_pick(actions::PickedArea{{1930, 40, 640, 360}, 2});
  const auto& rect = std::get<capture_target::Area>(area.capture).rect;
  EXPECT_EQ(rect.x, 1930);
  EXPECT_EQ(rect.width, 640);
  EXPECT_EQ(std::get<capture_target::Window>(target_from_pick(actions::PickedWindow{0x400001, 2, 99, {}}).capture).window_id,
            0x400001u);
}

TEST(CaptureTargets, TheCountdownIsCentredOnItsDisplay) {
  Display d;
  d.frame = {0, 0, 1920, 1080};
  EXPECT_EQ(countdown_box(d), (Rect{820, 390, 280, 300}));
  d.frame = {1920, -200, 1280, 1024};
  EXPECT_EQ(countdown_box(d), (Rect{1920 + 500, -200 + 362, 280, 300}));
}

TEST(CaptureTargets, LauncherChoicesGoIntoTheSettingsAndBack) {
  settings::Settings s = settings::Settings::defaults();
  s.countdown_secs = 5;
  actions::LauncherChoices c = launcher_choices(s, s.speaker_notes, s.highlight_area);
  c.target = settings::TargetKind::area;
  c.capture_camera = !s.capture_camera;
  c.speaker_notes = !s.speaker_notes;
  // No countdown keeps the stored length for when it is turned on again.
  c.countdown_secs = 0;
  const auto [notes, highlight] = apply_choices(s, c);
  EXPECT_TRUE(notes);
  EXPECT_FALSE(highlight);
  EXPECT_EQ(s.target, settings::TargetKind::area);
  EXPECT_FALSE(s.countdown);
  EXPECT_EQ(s.countdown_secs, 5u);
  EXPECT_EQ(launcher_choices(s, s.speaker_notes, s.highlight_area), c);
  c.countdown_secs = 10;
  apply_choices(s, c);
  EXPECT_TRUE(s.countdown);
  EXPECT_EQ(s.countdown_secs, 10u);
}

TEST(CaptureTargets, DisplayListsDifferByCountIdOrGeometry) {
  Display a;
  a.id = 1;
  a.frame = {0, 0, 1920, 1080};
  Display b = a;
  b.id = 2;
  b.frame = {1920, 0, 1280, 1024};
  EXPECT_FALSE(displays_differ({a, b}, {a, b}));
  EXPECT_TRUE(displays_differ({a, b}, {a}));
  Display moved = b;
  moved.frame.x += 1;
  EXPECT_TRUE(displays_differ({a, b}, {a, moved}));
  Display renumbered = b;
  renumbered.id = 3;
  EXPECT_TRUE(displays_differ({a, b}, {a, renumbered}));
}

// The recorder start as the application asks for it, answered with a
// failure so that no real capture runs.
class CaptureFlow : public AppTest {
 protected:
  App& start(settings::Settings s) {
    s.countdown = false;
    write_settings(s);
    return make_app({"Palvoro"}, [this](RecorderConfig c) -> Result<RecorderHandle> {
      std::lock_guard lock(mutex_);
      asked_.push_back(std::move(c));
      return fail(Error("no screen here"));
    });
  }
  // Frames until the application is idle again (the start worker answers
  // on its own thread).
  void until_idle() {
    for (int i = 0; i < 300 && !std::holds_alternative<rec::Idle>(app->recording()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frame();
    }
    ASSERT_TRUE(std::holds_alternative<rec::Idle>(app->recording()));
  }
  std::vector<RecorderConfig> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::mutex mutex_;
  std::vector<RecorderConfig> asked_;
};

TEST_F(CaptureFlow, AnAreaIsChosenInThePickerAndRecordedWhereItWasPicked) {
  auto s = onboarded();
  s.target = settings::TargetKind::area;
  App& a = start(s);
  // A pick outside the picker is dropped.
  post(actions::TargetPicked{actions::PickedArea{{0, 0, 100, 100}, 1}});
  frame();
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  EXPECT_TRUE(asked().empty());

  post(actions::StartRecording{});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Choosing>(a.recording()));
  EXPECT_TRUE(a.capture_windows().picker.has_value());
  EXPECT_FALSE(a.capture_windows().launcher);

  const settings::Rect area{40, 60, 640, 360};
  post(actions::TargetPicked{actions::PickedArea{area, 1}});
  frame();
  EXPECT_FALSE(a.capture_windows().picker.has_value());
  ASSERT_TRUE(a.settings().last_area);
  EXPECT_EQ(a.settings().last_area->rect, area);
  until_idle();
  app->on_exit();
  ASSERT_EQ(asked().size(), 1u);
  const RecorderConfig c = asked().front();
  ASSERT_TRUE(std::holds_alternative<capture_target::Area>(c.capture));
  EXPECT_EQ(std::get<capture_target::Area>(c.capture).rect, (Rect{40, 60, 640, 360}));
  EXPECT_EQ(c.display_id, 1u);
}

// An area saved from the picker's menu is kept in the settings and listed
// by the same picker at once; saving it again keeps one copy.
TEST_F(CaptureFlow, AnAreaSavedFromThePickerIsListedByItAtOnce) {
  auto s = onboarded();
  s.target = settings::TargetKind::area;
  App& a = start(s);
  post(actions::StartRecording{});
  frame();
  ASSERT_TRUE(a.capture_windows().picker.has_value());
  EXPECT_TRUE(a.capture_windows().picker->state->area_presets.empty());
  const settings::Rect area{40, 60, 640, 360};
  for (int i = 0; i < 2; ++i) {
    post(actions::SaveArea{area, 1});
    frame();
  }
  ASSERT_EQ(a.settings().area_presets.size(), 1u);
  EXPECT_EQ(a.settings().area_presets[0].name, "640 \u00d7 360");
  ASSERT_TRUE(a.capture_windows().picker.has_value());
  ASSERT_EQ(a.capture_windows().picker->state->area_presets.size(), 1u);
  EXPECT_EQ(a.capture_windows().picker->state->area_presets[0].rect, area);
  post(actions::PickerCancelled{});
  frame();
  until_idle();
}

TEST_F(CaptureFlow, TheLauncherSaysOnceWhereClicksAndKeysCannotBeRecorded) {
  input_access = platform::input::DeviceAccess::NotAllowed;
  App& a = start(onboarded());
  post(actions::NewRecording{});
  frame();
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_EQ(a.capture_windows().launcher->window().state->notice, std::optional<std::string>(kNoInputNotice));
  // A click on it opens the permissions page, where access is allowed.
  EXPECT_TRUE(a.capture_windows().launcher->window().state->notice_opens_permissions);
  // Opened again, it says it no more.
  post(actions::CloseLauncher{});
  frame();
  ASSERT_FALSE(a.capture_windows().launcher);
  post(actions::NewRecording{});
  frame();
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_NE(a.capture_windows().launcher->window().state->notice, std::optional<std::string>(kNoInputNotice));
}

// The launcher left open after a take that could not start would lie over
// an agent's question and the desktop's next dialog: the question closes it.
TEST_F(CaptureFlow, AnAgentsQuestionClosesALauncherLeftOpen) {
  App& a = start(onboarded());
  post(actions::ShortcutPressed{0});
  frame();
  until_idle();  // the start fails here, and the launcher tells it
  ASSERT_TRUE(a.capture_windows().launcher);
  a.show_main_window(/*for_question=*/true);
  frame();
  EXPECT_FALSE(a.capture_windows().launcher);
}

TEST_F(CaptureFlow, TheLauncherSaysNothingOfInputWhereTheDevicesCanBeRead) {
  input_access = platform::input::DeviceAccess::Readable;
  App& a = start(onboarded());
  post(actions::NewRecording{});
  frame();
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_NE(a.capture_windows().launcher->window().state->notice, std::optional<std::string>(kNoInputNotice));
}

// The projects screen's "New recording" opens the launcher, where the person
// chooses what to record and starts; nothing starts before that Start.
TEST_F(CaptureFlow, NewRecordingOnTheProjectsScreenOpensTheLauncher) {
  App& a = start(onboarded());
  frame();
  frame();
  const ui_kit::AccessNode* button = host.find_access("New recording");
  ASSERT_TRUE(button);
  click_at(button->rect.center());
  frame();
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  EXPECT_TRUE(asked().empty());
  post(actions::StartRecording{});
  frame();
  until_idle();
  EXPECT_EQ(asked().size(), 1u);
}

// While a take starts and runs the main window steps aside: where the
// desktop's own dialog picks what is shared it is withdrawn, not minimised
// (that dialog offers minimised windows), and it comes back when the take
// ends, where it stood; elsewhere it is minimised, in the taskbar.
TEST_F(CaptureFlow, TheMainWindowIsWithdrawnForATakeAndComesBack) {
  desktop_picks_windows = true;
  App& a = start(onboarded());
  window.movable = true;
  window.outer = editor::WindowBounds{120, 80, 900, 640};
  a.show_main_window();
  frame();
  ASSERT_TRUE(window.visible);
  const int hides = window.hides;
  post(actions::ShortcutPressed{0});
  frame();
  until_idle();  // the start fails here: the take ends at once
  EXPECT_EQ(window.hides, hides + 1);
  EXPECT_FALSE(window.minimised);
  EXPECT_TRUE(window.visible);
  ASSERT_FALSE(window.shape.moves.empty());
  EXPECT_EQ(window.shape.moves.back(), (ui_kit::Vec2{120, 80}));

  // On X the window is minimised as before.
  desktop_picks_windows = false;
  post(actions::ShortcutPressed{0});
  frame();
  until_idle();
  EXPECT_EQ(window.hides, hides + 1);
  EXPECT_FALSE(window.minimised);  // restored after the failed start
  EXPECT_TRUE(window.visible);
}

TEST_F(CaptureFlow, BackingOutOfThePickerReturnsToWhereTheChoiceBegan) {
  auto s = onboarded();
  s.target = settings::TargetKind::window;
  App& a = start(s);
  // From the launcher: back to the launcher.
  post(actions::StartRecording{});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Choosing>(a.recording()));
  post(actions::PickerCancelled{});
  frame();
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  EXPECT_FALSE(a.capture_windows().picker.has_value());
  EXPECT_TRUE(a.capture_windows().launcher);
  // From the stop shortcut: the shortcut again ends the choosing, and
  // nothing reopens.
  post(actions::CloseLauncher{});
  post(actions::ShortcutPressed{0});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Choosing>(a.recording()));
  post(actions::ShortcutPressed{0});
  frame();
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));
  EXPECT_FALSE(a.capture_windows().launcher);
  EXPECT_TRUE(asked().empty());
}

TEST_F(CaptureFlow, APickedWindowChangesNoSettingAndTheWindowsOfATakeGoWithIt) {
  auto s = onboarded();
  s.target = settings::TargetKind::window;
  App& a = start(s);
  post(actions::ShortcutPressed{0});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Choosing>(a.recording()));
  const settings::Settings before = a.settings();
  post(actions::TargetPicked{actions::PickedWindow{0x600002, 1, 42, {100, 100, 800, 600}}});
  frame();
  EXPECT_EQ(a.settings(), before);
  // While the start runs, the control bar waits (hidden) for the take.
  if (std::holds_alternative<rec::CountingDown>(a.recording())) {
    EXPECT_TRUE(a.capture_windows().control_bar.has_value());
  }
  until_idle();
  // The failed start took its windows with it.
  EXPECT_FALSE(a.capture_windows().control_bar.has_value());
  EXPECT_FALSE(a.capture_windows().countdown.has_value());
  app->on_exit();
  ASSERT_EQ(asked().size(), 1u);
  ASSERT_TRUE(std::holds_alternative<capture_target::Window>(asked().front().capture));
  EXPECT_EQ(std::get<capture_target::Window>(asked().front().capture).window_id, 0x600002u);
  EXPECT_FALSE(asked().front().hide_desktop_icons);
}

// On a Wayland desktop the desktop's dialog picks the window as the take
// starts: the launcher says so, our picker (which could list only the windows
// X knows) does not open, and the take names no window of ours.
TEST_F(CaptureFlow, AWindowTakeOnWaylandLeavesThePickToTheDesktopsDialog) {
  desktop_picks_windows = true;
  auto s = onboarded();
  s.target = settings::TargetKind::window;
  App& a = start(s);
  post(actions::NewRecording{});
  frame();
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_TRUE(a.capture_windows().launcher->window().state->window_from_desktop);
  post(actions::StartRecording{});
  frame();
  EXPECT_FALSE(std::holds_alternative<rec::Choosing>(a.recording()));
  EXPECT_FALSE(a.capture_windows().picker.has_value());
  until_idle();
  app->on_exit();
  ASSERT_EQ(asked().size(), 1u);
  ASSERT_TRUE(std::holds_alternative<capture_target::Window>(asked().front().capture));
  EXPECT_EQ(std::get<capture_target::Window>(asked().front().capture).window_id, 0u);
}

// Where the desktop asks the person what to share in a dialog of its own
// (Wayland), the time they take there is theirs: the launcher says that the
// desktop is asking and offers to give up, and no countdown runs until the
// desktop has answered. A refusal is told and a give-up is not; neither
// leaves a recording folder behind.
class DesktopAsks : public AppTest {
 protected:
  // The start's worker is never left waiting.
  void TearDown() override {
    answer("the test ended");
    AppTest::TearDown();
  }
  App& start() {
    desktop_picks_windows = true;
    auto s = onboarded();
    s.countdown = true;
    s.countdown_secs = 3;
    write_settings(s);
    return make_app({"Palvoro"}, [this](RecorderConfig c) -> Result<RecorderHandle> {
      std::unique_lock lock(mutex_);
      folder_ = c.output_dir;
      asked_ = true;
      answered_.wait(lock, [&] { return answer_.has_value(); });
      return fail(Error(*answer_));
    });
  }
  void answer(std::string text) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(text);
    answered_.notify_all();
  }
  bool asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  void until(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frame();
    }
    ASSERT_TRUE(done());
  }
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<std::string> answer_;
  std::filesystem::path folder_;
  bool asked_ = false;
};

TEST_F(DesktopAsks, NoCountdownRunsWhileTheDesktopAsksAndARefusalIsTold) {
  App& a = start();
  post(actions::NewRecording{});
  frame();
  post(actions::StartRecording{});
  frame();
  ASSERT_NO_FATAL_FAILURE(until([&] { return asked(); }));
  // An answer that does not come at once: the launcher says the desktop
  // asks, and no countdown runs meanwhile.
  ASSERT_NO_FATAL_FAILURE(until([&] {
    return a.capture_windows().launcher && a.capture_windows().launcher->window().state->desktop_asking;
  }));
  ASSERT_TRUE(std::holds_alternative<rec::CountingDown>(a.recording()));
  EXPECT_TRUE(std::get<rec::CountingDown>(a.recording()).asking);
  EXPECT_FALSE(a.capture_windows().countdown);
  EXPECT_NE(a.capture_windows().launcher->window().state->notice.value_or("").find("The desktop is asking"),
            std::string::npos);

  answer("the desktop portal refused recording the screen (answer 2)");
  ASSERT_NO_FATAL_FAILURE(until([&] { return std::holds_alternative<rec::Idle>(a.recording()); }));
  EXPECT_FALSE(a.capture_windows().countdown);
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_NE(a.capture_windows().launcher->window().state->notice.value_or("").find("refused"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(until([&] { return !std::filesystem::exists(folder_); }));
  app->on_exit();
}

TEST_F(DesktopAsks, GivingUpOnTheDesktopsDialogReturnsToTheLauncherQuietly) {
  App& a = start();
  post(actions::NewRecording{});
  frame();
  post(actions::StartRecording{});
  frame();
  ASSERT_NO_FATAL_FAILURE(until([&] { return asked(); }));
  ASSERT_NO_FATAL_FAILURE(until([&] {
    return a.capture_windows().launcher && a.capture_windows().launcher->window().state->desktop_asking;
  }));
  // The start button reads "Give up" now; it posts the same action.
  post(actions::StartRecording{});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::CountingDown>(a.recording()));
  EXPECT_TRUE(std::get<rec::CountingDown>(a.recording()).given_up);
  answer("recording the screen was cancelled");
  ASSERT_NO_FATAL_FAILURE(until([&] { return std::holds_alternative<rec::Idle>(a.recording()); }));
  ASSERT_TRUE(a.capture_windows().launcher);
  EXPECT_FALSE(a.capture_windows().launcher->window().state->desktop_asking);
  EXPECT_EQ(a.capture_windows().launcher->window().state->notice, std::nullopt);
  ASSERT_NO_FATAL_FAILURE(until([&] { return !std::filesystem::exists(folder_); }));
  app->on_exit();
}

// A real take of the test's display, stopped by the stop link as a shortcut
// the person bound runs it. Where the desktop makes the recorded pictures
// (Wayland) no panel of ours may show over the take to ask, so the link
// stops it at once and the take is kept; elsewhere it asks first. Either
// way the bar's clock starts with the take's first picture.
class StopLink : public AppTest {
 protected:
  App& take(bool wayland) {
    desktop_picks_windows = wayland;
    auto s = onboarded_for_screen_takes();
    s.warn_cursor_size = false;
    write_settings(s);
    App& a = make_app({"Palvoro"}, [](RecorderConfig c) { return recorder::start(std::move(c), false, false); });
    post(actions::NewRecording{});
    frame();
    post(actions::StartRecording{});
    frame();
    until([&] { return std::holds_alternative<rec::Recording>(a.recording()); });
    until([&] {
      const auto* r = std::get_if<rec::Recording>(&a.recording());
      return r && !r->clock_waits;
    });
    const auto& r = std::get<rec::Recording>(a.recording());
    EXPECT_GT(r.recorder->status().captured_frames.load(), 0u) << "the clock ran before the first picture";
    return a;
  }
  void until(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frame();
    }
    ASSERT_TRUE(done());
  }
};

TEST_F(StopLink, OnWaylandTheStopLinkStopsAndKeepsTheTakeAtOnce) {
  App& a = take(true);
  a.run_link_command(link::FinishRecording, link::kNoArgument);
  EXPECT_FALSE(a.pending_link()) << "a question was put that no one can see";
  EXPECT_TRUE(std::holds_alternative<rec::Finishing>(a.recording()));
  ASSERT_NO_FATAL_FAILURE(until([&] { return std::holds_alternative<rec::Idle>(a.recording()); }));
  app->on_exit();
}

// The links that throw a take away still ask; on Wayland their question is
// not one of the panels kept off the screen while a take records, so the
// person sees what they answer.
TEST_F(StopLink, OnWaylandTheQuestionOfACancelLinkShows) {
  App& a = take(true);
  a.run_link_command(link::CancelRecording, link::kNoArgument);
  ASSERT_TRUE(a.pending_link());
  ASSERT_TRUE(a.capture_windows().link);
  const std::uint32_t window = a.capture_windows().link->panel->window;
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(platform::screen::is_excluded_from_capture(window)) << "the question would be unmapped";
  a.decline_link();
  EXPECT_TRUE(std::holds_alternative<rec::Recording>(a.recording()));
  a.stop_recording(true);
  app->on_exit();
}

TEST_F(StopLink, ElsewhereTheStopLinkAsksFirst) {
  App& a = take(false);
  a.run_link_command(link::FinishRecording, link::kNoArgument);
  ASSERT_TRUE(a.pending_link());
  EXPECT_EQ(a.pending_link()->question.title, "Stop recording?");
  EXPECT_TRUE(std::holds_alternative<rec::Recording>(a.recording()));
  a.decline_link();
  a.stop_recording(true);
  app->on_exit();
}

// Docked under the camera, the notes open on the computer's own screen, not
// on the first one.
TEST_F(CaptureFlow, DockedNotesOpenOnTheComputersOwnScreen) {
  auto screen = [](std::int32_t x, std::uint32_t id, bool primary) {
    display::Display d;
    d.bounds = d.work_area = {x, 0, 1920, 1080};
    d.logical_origin = {double(x), 0};
    d.id = id;
    d.primary = primary;
    return d;
  };
  panel::DisplaySource source;
  source.list = [&] { return std::vector<display::Display>{screen(0, 1, true), screen(1920, 2, false)}; };
  source.name = [](std::uint32_t id) { return "Display " + std::to_string(id); };
  source.built_in = [](std::uint32_t id) { return id == 2; };
  source.pointer = [] { return std::optional(std::pair<std::int32_t, std::int32_t>{100, 100}); };
  source.now = [] { return std::chrono::steady_clock::now(); };
  panel::set_display_source(std::move(source));
  struct Restore {
    ~Restore() { panel::set_display_source(panel::system_display_source()); }
  } restore;
  auto s = onboarded();
  s.speaker_notes = true;
  s.prompter.under_camera = true;
  App& a = start(s);
  post(actions::NewRecording{});
  frame();
  ASSERT_TRUE(a.capture_windows().prompter);
  const Rect f = a.capture_windows().prompter->window().panel->frame;
  EXPECT_GE(f.x, 1920) << "docked on the first screen, not on the built-in one";
  EXPECT_LE(f.x + f.width, 3840);
}

TEST_F(CaptureFlow, LauncherChoicesAreStoredAtOnce) {
  App& a = start(onboarded());
  actions::LauncherChoices c = launcher_choices(a.settings(), false, true);
  c.target = settings::TargetKind::area;
  post(c);
  frame();
  EXPECT_EQ(a.settings().target, settings::TargetKind::area);
  AppTestAccess::settings_written(a);
  EXPECT_EQ(settings::load_from(dir() / "data" / "Palvoro" / "settings.json").target, settings::TargetKind::area);
}

TEST(PartChecks, ADeviceIsRefusedOnlyWhenItIsStillDeniedOnTheSecondLook) {
  struct Case {
    const char* name;
    bool camera, microphone;
    int camera_denials, microphone_denials;  // how many looks say "denied"
    const char* refused;                     // the device named, or ""
  };
  const Case cases[] = {
      {"both denied: the camera is named", true, true, 9, 9, "camera"},
      {"camera allowed on the second look", true, true, 1, 9, "microphone"},
      {"both allowed on the second look", true, true, 1, 1, ""},
      {"a denied device that is not asked for", false, true, 9, 0, ""},
  };
  test::for_each_case(cases, [](const Case& c) {
    int camera_left = c.camera_denials, microphone_left = c.microphone_denials;
    auto denied = [&](Permission p) {
      int& left = p == Permission::Camera ? camera_left : microphone_left;
      return left-- > 0;
    };
    std::vector<std::uint8_t> watched;
    const auto refusal = part_device_refusal(c.camera, c.microphone, denied, watched);
    if (std::string(c.refused).empty()) {
      EXPECT_FALSE(refusal) << *refusal;
      EXPECT_TRUE(watched.empty());
    } else {
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->rfind(std::string("Palvoro isn\u2019t allowed to use the ") + c.refused + ".", 0), 0u)
          << *refusal;
      EXPECT_EQ(watched.size(), 1u);
    }
  });
}

TEST_F(CaptureFlow, APartIsRefusedWhileChoosingAndWithoutARecording) {
  auto s = onboarded();
  s.target = settings::TargetKind::area;
  App& a = start(s);
  PartAsk ask;
  ask.folder = dir() / "no recording here";
  const auto missing = a.record_part(ask);
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("reading "), std::string::npos) << *missing;
  EXPECT_TRUE(std::holds_alternative<rec::Idle>(a.recording()));

  post(actions::StartRecording{});
  frame();
  ASSERT_TRUE(std::holds_alternative<rec::Choosing>(a.recording()));
  EXPECT_EQ(a.record_part(ask), std::optional<std::string>("A recording is already running."));
  EXPECT_TRUE(std::holds_alternative<rec::Choosing>(a.recording()));
}

// A part takes its sources from the recording it joins, whatever the
// launcher's switches say now: the computer's sound when an earlier take
// had it, the recording's frame rate and codec, the camera and microphone
// as asked.
TEST_F(CaptureFlow, APartRecordsTheSoundItsRecordingHas) {
  struct Case {
    const char* name;
    bool recorded_system_sound;  // the recording's first take had it
    bool setting;                // the launcher's computer-sound switch
  };
  const Case cases[] = {
      {"had it, the switch off", true, false},
      {"never had it, the switch on", false, true},
  };
  test::for_each_case(cases, [&](const Case& c) {
    auto s = onboarded();
    s.capture_system_audio = c.setting;
    s.fps = 60;
    s.codec = settings::VideoCodec::h264;
    s.microphone_id = "usb-mic";
    s.camera_id = "cam-1";
    App& a = start(s);
    const auto folder = dir() / c.name;
    Metadata m;
    m.fps = 24;
    m.codec = VideoCodec::Hevc;
    Session first;
    first.dir = "session-0";
    AudioTrackInfo mic;
    mic.kind = AudioKind::Microphone;
    first.audio_tracks.push_back(mic);
    if (c.recorded_system_sound) {
      AudioTrackInfo system;
      system.kind = AudioKind::System;
      first.audio_tracks.push_back(system);
    }
    m.sessions.push_back(first);
    std::filesystem::create_directories(folder);
    PV_ASSERT_OK(m.write(folder));

    PartAsk ask;
    ask.folder = folder;
    ask.microphone = true;
    ask.picked = ChosenTarget{};
    EXPECT_EQ(a.record_part(ask), std::nullopt);
    until_idle();
    app->on_exit();
    ASSERT_EQ(asked().size(), 1u);
    const RecorderConfig got = asked().front();
    EXPECT_TRUE(got.append);
    EXPECT_EQ(got.output_dir, folder);
    EXPECT_EQ(got.capture_system_audio, c.recorded_system_sound);
    EXPECT_EQ(got.fps, 24u);
    EXPECT_EQ(got.codec, VideoCodec::Hevc);
    EXPECT_TRUE(got.capture_microphone);
    EXPECT_EQ(got.microphone_device_id, std::optional<std::string>("usb-mic"));
    EXPECT_FALSE(got.capture_camera);
    asked_.clear();
  });
}

}  // namespace
}  // namespace palvoro::app
