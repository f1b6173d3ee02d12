#pragma once
// A headless application: the real `App` over a window stand-in that
// records what it was asked, a private action channel and a temporary data
// folder.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/src/app/app.h"
#include "app/tests/support/wakes.h"
#include "base/testing/testing.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::app {

// Reaches the state the application keeps to itself.
struct AppTestAccess {
  static Screen& screen(App& a) { return a.screen_; }
  static RecordingState& recording(App& a) { return a.recording_; }
  // The finishing state as a stopped take enters it; the test then says
  // what its job would have answered.
  static void begin_finishing(App& a) { a.begin_finishing(WindowJob()); }
  static void finishing_progressed(App& a, FinishProgress p) { a.finishing_progressed(p); }
  static void finishing_answered(App& a, FinishOutcome o) { a.finishing_answered(std::move(o)); }
  static EditorSession* editor(App& a) { return a.editor_.get(); }
  static void apply(App& a, const settings_view::RequestList& r) { a.apply_settings_requests(r); }
  // Waits until the settings saved so far are on disk.
  static void settings_written(App& a) { a.settings_saver_->flush(); }
  // Waits until the dock's entry is written as the program last asked.
  static void dock_written(App& a) { a.dock_writer_.flush(); }
};

}  // namespace palvoro::app

namespace palvoro::app::testing {

using test_support::Wakes;

class FakeWindow final : public WindowControl {
 public:
  void set_visible(bool v) override {
    visible = v;
    if (v) ever_shown = true;
    else ++hides;
  }
  void set_title(const std::string& t) override { title = t; }
  void set_inner_size(ui_kit::Vec2 s) override {
    size = s;
    size_commands.push_back(s);
  }
  std::optional<ui_kit::Vec2> inner_size() const override { return size; }
  void focus() override { ++focus_count; }
  void minimise() override { minimised = true; }
  void restore() override { minimised = false; }
  void close() override { closed = true; }
  void repaint_after(std::chrono::milliseconds delay) override { repaints.push_back(delay); }
  void request_attention() override { ++attention_requests; }
  bool in_front() const override { return front; }
  void request_screenshot(Picture done) override {
    // A small grey picture of the window, as the real one would hand over.
    if (answer_screenshots) done(std::vector<std::uint8_t>(64 * 48 * 4, 128), 64, 48);
  }
  std::optional<editor::WindowBounds> outer_bounds() const override { return outer; }
  editor_chrome::WindowChrome* chrome() override { return movable ? &shape : nullptr; }
  void reset() { *this = FakeWindow(); }

  // What the editor asked of the window's place and limits.
  struct Shape final : editor_chrome::WindowChrome {
    void set_min_inner_size(float w, float h) override { min = {w, h}; }
    void move_outer_to(float x, float y) override { moves.push_back({x, y}); }
    void set_inner_size(float w, float h) override { sizes.push_back({w, h}); }
    void maximize() override { ++maximized; }
    ui_kit::Vec2 min{560, 420};
    int maximized = 0;
    std::vector<ui_kit::Vec2> moves, sizes;
  };
  bool movable = false;
  Shape shape;
  std::optional<editor::WindowBounds> outer;
  bool answer_screenshots = true;

  bool visible = false;
  bool minimised = false;
  bool ever_shown = false;
  int hides = 0;
  bool closed = false;
  std::string title;
  ui_kit::Vec2 size{780, 580};
  std::vector<ui_kit::Vec2> size_commands;
  int focus_count = 0;
  std::vector<std::chrono::milliseconds> repaints;  // every repaint_after asked, in order
  bool front = true;
  int attention_requests = 0;
};

class FakeHotkeys final : public HotkeyRegistrar {
 public:
  bool add(int id, const settings::Shortcut& s) override {
    if (refuse) return false;
    live.emplace_back(id, s.key_code);
    ++adds;
    return true;
  }
  void remove(int id) override {
    std::erase_if(live, [&](const auto& p) { return p.first == id; });
    removed.push_back(id);
  }
  std::vector<std::pair<int, std::uint32_t>> live;
  std::vector<int> removed;
  int adds = 0;
  bool refuse = false;
};

class AppTest : public test::TempDirTest {
 protected:
  // What the desktop lets the program watch of clicks and keys.
  platform::input::DeviceAccess input_access = platform::input::DeviceAccess::NotNeeded;
  // When set, asked in place of `input_access` each time.
  std::function<platform::input::DeviceAccess()> input_access_source;
  // The grant's helper program.
  std::optional<std::filesystem::path> input_grant_helper;
  // Where the grant's rule lies (a test's stand-in pkexec writes and deletes
  // it): in the test's folder, never /etc.
  std::filesystem::path input_rule_path = dir() / "70-palvoro-input.rules";
  // Whether the desktop's own dialog picks the window of a Window take.
  bool desktop_picks_windows = false;
  // The global shortcuts' registrar in place of `hotkeys`, when set.
  HotkeyRegistrar* registrar = nullptr;
  AppTest()
      : appdata_("APPDATA", (dir() / "data").string()),
        profile_("USERPROFILE", dir().string()),
        home_("HOME", dir().string()) {}

  // Writes a settings file the next `make_app` reads.
  void write_settings(const settings::Settings& s) {
    std::filesystem::create_directories(dir() / "data" / "Palvoro");
    test::write_text(dir() / "data" / "Palvoro" / "settings.json", *s.serialize());
  }
  settings::Settings onboarded() {
    settings::Settings s = settings::Settings::defaults();
    s.onboarded = true;
    s.output_dir = dir() / "Videos";
    return s;
  }
  // Onboarded, its takes recording the screen alone, at once, and opening in
  // the editor when they end.
  settings::Settings onboarded_for_screen_takes() {
    settings::Settings s = onboarded();
    s.countdown = false;
    s.capture_microphone = false;
    s.capture_system_audio = false;
    s.capture_camera = false;
    s.quick_export_widget = false;
    return s;
  }

  App& make_app(std::vector<std::string> args = {"Palvoro"},
                std::function<Result<RecorderHandle>(RecorderConfig)> start = {}) {
    AppOptions o;
    o.window = &window;
    o.hotkeys = registrar ? registrar : &hotkeys;
    o.args = args;
    o.launch = launch_requests(args);
    o.data_dir = dir() / "data" / "Palvoro";
    o.channel = &channel;
    o.start_recorder = std::move(start);
    o.wake = wakes.wake();
    o.zip_project = zip_packer;
    o.input_access = [this] { return input_access_source ? input_access_source() : input_access; };
    o.input_grant_helper = input_grant_helper;
    o.input_rule_path = input_rule_path;
    o.desktop_picks_windows = [this] { return desktop_picks_windows; };
    o.feedback_client = feedback_client;
    app = std::make_unique<App>(host, std::move(o));
    return *app;
  }

  // One frame: the work step and the drawing step.
  void frame(std::vector<ui_kit::KeyPress> keys = {}) {
    ui_kit::FrameInput in;
    in.keys = std::move(keys);
    frame_with(std::move(in));
  }
  // One frame with the pointer, the buttons and the typing given.
  void frame_with(ui_kit::FrameInput in) {
    in.time = time_ += 0.1;
    in.screen = window.size;
    ui_kit::Ui root = host.begin_frame(in);
    app->logic();
    app->ui(root);
    host.end_frame();
  }
  // Frames until the project asked to open is read behind the window and
  // opens (or is refused), each after the window's wake.
  void frames_until_opened() {
    frame();
    ASSERT_TRUE(wakes.until([&] {
      if (app->opening_project()) frame();
      return !app->opening_project();
    })) << "the project never opened";
  }
  // A press and a release of the primary button at `at`.
  void click_at(ui_kit::Vec2 at) {
    ui_kit::FrameInput press;
    press.pointer = at;
    press.primary_down = true;
    frame_with(press);
    ui_kit::FrameInput release;
    release.pointer = at;
    frame_with(release);
  }
  void post(Action a) { channel.post(std::move(a)); }
  // Whether the last frame drew a text holding `text`.
  bool drew(const std::string& text) const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.text.find(text) != std::string::npos) return true;
    return false;
  }

  test::ScopedEnv appdata_, profile_, home_;
  Wakes wakes;
  FakeWindow window;
  FakeHotkeys hotkeys;
  actions::Channel channel;
  ui_kit::Host host;
  std::unique_ptr<App> app;
  std::function<Result<std::filesystem::path>(const std::filesystem::path&)> zip_packer;
  std::optional<FeedbackClient> feedback_client;  // the program's own, from its build, when none
  double time_ = 0;
};

}  // namespace palvoro::app::testing
