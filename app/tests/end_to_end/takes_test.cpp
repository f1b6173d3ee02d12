// What a take records, judged from outside the running program under a
// private desktop (openbox, a tray): the test application fills the screen
// and writes down every click and key it gets; the program is driven with
// xdotool as a person drives it.
// - The editor gets out of the way while a take runs: the keys typed for the
//   recorded program reach it, and the open project stays as it was.
// - The control bar's pause, restart and Stop are the program's own clicks,
//   not the person's; the prompter scrolls while the take runs and stands
//   still while it is paused; a restart throws the whole attempt away, the
//   part recorded before a pause included.
// - "Film Palvoro itself" and "Show Palvoro's windows" decide what the
//   recorded frames show of the program's own windows.
// A picture of each step is kept in PALVORO_TAKES_PICTURES when it names a
// folder, else in the test's own folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/src/settings/settings.h"
#include "app/tests/end_to_end/outside_checks.h"
#include "app/tests/end_to_end/xdotool_output.h"
#include "app/tests/end_to_end/take_settings.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/input_events.h"
#include "recording-format/src/metadata.h"

extern char** environ;

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif
#ifndef PALVORO_DEMO_WINDOW
#define PALVORO_DEMO_WINDOW ""
#endif

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using e2e::Picture;
using output_folders::folders;
using output_folders::slurp;

constexpr int kWidth = 1280, kHeight = 720;
// The test application's buttons and text field (its own layout, which
// fills the screen here): centres.
struct Place {
  int x, y;
};
constexpr Place kOpen{260, 245}, kShare{1020, 245}, kField{640, 470};
// The panels' accent, which fills the control bar's Stop button.
constexpr std::uint8_t kAccent[3] = {0xff, 0x8a, 0x5c};

using Box = e2e::WindowBox;

using Ran = e2e::ProgramRun;

template <class F>
bool eventually(F check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return check();
}

// The mean difference of a channel between two pictures of one size inside
// `r`.
double mean_difference(const Picture& a, const Picture& b, Box r) {
  if (a.width != b.width || a.height != b.height || a.bgra.empty()) return 255;
  double sum = 0;
  std::size_t n = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, a.height); ++y)
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, a.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
      for (int k = 0; k < 3; ++k) sum += std::abs(int(a.bgra[i + k]) - int(b.bgra[i + k]));
      ++n;
    }
  return n ? sum / (3.0 * n) : 255;
}

class Takes : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    for (const char* program : {"xdotool", "xwd", "ffmpeg", "ffprobe"})
      if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
    platform::testing::XvfbOptions o;
    o.width = screen_width_;
    o.height = screen_height_;
    o.window_manager = true;
    o.tray = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no private desktop: " << server.error().to_string();
    x_ = std::move(*server);
    const char* keep = std::getenv("PALVORO_TAKES_PICTURES");
    pictures_ = keep && *keep ? fs::path(keep) : dir() / "pictures";
    fs::create_directories(pictures_);
    fs::create_directories(scratch());
    fs::create_directories(dir() / "runtime");
    fs::permissions(dir() / "runtime", fs::perms::owner_all);
  }
  void TearDown() override {
    for (pid_t p : running_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }

  fs::path videos() const { return dir() / "Videos"; }
  fs::path scratch() const { return dir() / "scratch"; }
  fs::path err() const { return dir() / "palvoro-stderr.txt"; }
  fs::path demo_log() const { return dir() / "demo.log"; }

  Ran run(const std::vector<std::string>& args, std::chrono::seconds limit = 30s) {
    return e2e::run_bounded(args, scratch(), limit);
  }

  Ran xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Ran r = run(args, 10s);
    EXPECT_NE(r.status, -2) << args[1] << " did not end within its time";
    return r;
  }

  std::vector<std::string> windows(const std::string& name_pattern, bool visible = true) {
    std::vector<std::string> args{"search"};
    if (visible) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", name_pattern});
    return e2e::window_ids(xdo(args).out);
  }

  std::optional<Box> geometry(const std::string& id) {
    Ran r = xdo({"getwindowgeometry", "--shell", id});
    if (r.status != 0) return std::nullopt;
    return e2e::window_geometry(r.out);
  }

  std::optional<Box> window_named(const std::string& pattern, std::chrono::milliseconds limit = 20s) {
    std::optional<Box> found;
    eventually([&] {
      for (const auto& id : windows(pattern))
        if (auto g = geometry(id); g && g->width > 1 && g->height > 1) {
          found = g;
          return true;
        }
      return false;
    }, limit);
    return found;
  }

  void click_at(Place p) {
    EXPECT_EQ(xdo({"mousemove", std::to_string(p.x), std::to_string(p.y)}).status, 0);
    EXPECT_EQ(xdo({"click", "1"}).status, 0);
  }

  // The whole screen as a person sees it, kept as a picture when named.
  Picture screen(const std::string& name = "") {
    static int counter = 0;
    const fs::path xwd = scratch() / ("screen-" + std::to_string(++counter) + ".xwd");
    Ran shot;
    // A window that closes while xwd walks the tree makes it fail: again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      shot = run({"xwd", "-root", "-silent", "-out", xwd.string()});
      if (shot.status == 0) break;
      std::this_thread::sleep_for(100ms);
    }
    auto p = e2e::frame_at(xwd, 0, scratch());
    EXPECT_TRUE(p) << (p ? "" : p.error().to_string());
    if (!p) return {};
    if (!name.empty()) keep(*p, name);
    return std::move(*p);
  }
  void keep(const Picture& p, const std::string& name) {
    (void)e2e::write_png(p, pictures_ / (name + ".png"), scratch(), 960);
  }

  settings::Settings base_settings() const {
    settings::Settings s = e2e::quiet_take_settings(videos());
    return s;
  }

  std::vector<std::string> env() const {
    // No session bus: the tray icon is docked in the desktop's X tray.
    return output_folders::program_environment(dir(),
                                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string()});
  }

  pid_t spawn(const std::vector<std::string>& args, const fs::path& stderr_file) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env();
    std::vector<char*> envp;
    for (auto& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0) << args[0];
    posix_spawn_file_actions_destroy(&fa);
    if (pid > 0) running_.push_back(pid);
    return pid;
  }

  // The test application over the whole screen, ready.
  void start_demo() {
    spawn({PALVORO_DEMO_WINDOW, demo_log().string(), "0", "0", std::to_string(kWidth), std::to_string(kHeight)},
          dir() / "demo-stderr.txt");
    ASSERT_TRUE(eventually([&] { return slurp(demo_log()).find("ready") != std::string::npos; }, 30s))
        << "the test application did not show its window";
    ASSERT_TRUE(window_named("^Palvoro test application$"));
  }

  // The program with these settings, its projects screen showing.
  pid_t start_program(const settings::Settings& s) {
    const fs::path data = dir() / "data" / "Palvoro";
    fs::create_directories(data);
    test::write_text(data / "settings.json", *s.serialize());
    const pid_t pid = spawn({PALVORO_PROGRAM}, err());
    EXPECT_TRUE(window_named("^Projects$", 30s)) << slurp(err());
    return pid;
  }
  void stop_program(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    // Quitting saves and ends what runs: on a loaded machine that takes a while.
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 90s);
    EXPECT_TRUE(ended) << "the program did not end";
    if (ended) std::erase(running_, pid);
  }

  // The recordings with a session, the newest first.
  std::vector<fs::path> recordings() {
    std::vector<fs::path> out;
    for (const fs::path& f : folders(videos(), false))
      if (output_folders::session_count(f) > 0) out.push_back(f);
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
      std::error_code ea, eb;
      return fs::last_write_time(a / "metadata.json", ea) > fs::last_write_time(b / "metadata.json", eb);
    });
    return out;
  }
  // The project folders whose project file is written.
  std::vector<fs::path> projects() {
    std::vector<fs::path> out;
    for (const fs::path& f : folders(videos(), true))
      if (fs::exists(f / "project.json")) out.push_back(f);
    return out;
  }
  std::size_t sessions_of(const fs::path& recording) { return output_folders::session_count(recording); }
  std::optional<Metadata> metadata_of(const fs::path& recording) {
    auto m = Metadata::read(recording);
    if (!m) return std::nullopt;
    return std::move(*m);
  }

  // The complete video segments of the recording's last session.
  int segments_of_last_session(const fs::path& recording) {
    auto m = metadata_of(recording);
    if (!m || m->sessions.empty()) return 0;
    const fs::path dir = recording / m->sessions.back().dir;
    int n = 0;
    while (fs::exists(dir / video_segment_file_name(static_cast<std::uint64_t>(n)))) ++n;
    return n;
  }
  // The first frame of the last complete segment of the last session.
  std::optional<Picture> late_recorded_frame(const fs::path& recording, const std::string& name) {
    auto m = metadata_of(recording);
    if (!m || m->sessions.empty()) return std::nullopt;
    const fs::path dir = recording / m->sessions.back().dir;
    const int n = segments_of_last_session(recording);
    if (n == 0) return std::nullopt;
    const fs::path movie = scratch() / (name + ".mp4");
    test::write_text(movie, slurp(dir / std::string(kInitSegmentFile)) +
                                slurp(dir / video_segment_file_name(static_cast<std::uint64_t>(n - 1))));
    auto frame = e2e::frame_at(movie, 0.0, scratch());
    if (!frame) {
      ADD_FAILURE() << name << ": " << frame.error().to_string();
      return std::nullopt;
    }
    keep(*frame, name);
    return std::move(*frame);
  }

  // The control bar's buttons, from its body's own layout (a shadow margin
  // around a body 48 points high).
  struct Bar {
    Box box;
    int margin = 0;
    Place pause() const { return {box.x + margin + 184, box.y + margin + 24}; }
    Place restart() const { return {box.x + margin + 218, box.y + margin + 24}; }
    Place stop() const { return {box.x + box.width - margin - 46, box.y + margin + 24}; }
  };
  std::optional<Bar> control_bar() {
    auto g = window_named("^Palvoro control bar$");
    if (!g) return std::nullopt;
    return Bar{*g, (g->height - 48) / 2};
  }

  void shortcut() { EXPECT_EQ(xdo({"key", "ctrl+alt+shift+2"}).status, 0); }

  int screen_width_ = kWidth, screen_height_ = kHeight;
  std::unique_ptr<platform::testing::XvfbServer> x_;
  std::vector<pid_t> running_;
  fs::path pictures_;
};

// A screen four times the size of a full HD one, recorded at 60 frames a
// second while a window keeps changing: more than the encoder of a machine
// without a GPU keeps up with.
class TakesOnALargeScreen : public Takes {
 protected:
  TakesOnALargeScreen() {
    screen_width_ = 3840;
    screen_height_ = 2160;
  }
};

// A window that fills itself with a new picture every 20 ms.
class ChangingWindow {
 public:
  ChangingWindow(int w, int h) : w_(w), h_(h) {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {s->black_pixel, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, s->root, 0, 0, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id_);
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, id_, 0, nullptr);
    xcb_flush(c_);
    painter_ = std::thread([this] {
      for (std::uint32_t frame = 0; !stop_; ++frame) {
        // Stripes that move, so that no two frames are alike.
        for (int x = 0; x < w_; x += 64) {
          const std::uint32_t colour = (((frame + x / 64) * 53) & 0xff) << 16 | ((frame * 29 + x) & 0xff) << 8 | 0x60;
          xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour);
          const xcb_rectangle_t r{static_cast<std::int16_t>(x), 0, 64, static_cast<std::uint16_t>(h_)};
          xcb_poly_fill_rectangle(c_, id_, gc_, 1, &r);
        }
        xcb_flush(c_);
        std::this_thread::sleep_for(20ms);
      }
    });
  }
  ~ChangingWindow() {
    hide();
    xcb_disconnect(c_);
  }
  // Stops painting and takes the window off the screen.
  void hide() {
    if (stop_.exchange(true)) return;
    painter_.join();
    xcb_unmap_window(c_, id_);
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t id_ = 0;
  xcb_gcontext_t gc_ = 0;
  int w_, h_;
  std::atomic<bool> stop_{false};
  std::thread painter_;
};

TEST_F(Takes, TheEditorStepsAsideAndTheKeysReachTheRecordedProgram) {
  // Each step's start is written with the time since the test's, so that a
  // run that ends in the test runner's time limit names the step it was in.
  const auto began = Clock::now();
  const auto step = [&](const char* what) {
    std::fprintf(stderr, "[%6.1f s] %s\n", std::chrono::duration<double>(Clock::now() - began).count(), what);
  };
  step("the test application");
  start_demo();
  step("the program");
  const pid_t app = start_program(base_settings());

  // A first take, started and stopped with the shortcut, opens its project.
  step("the first take");
  shortcut();
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << slurp(err());
  ASSERT_TRUE(control_bar()) << slurp(err());
  step("the first take's stop");
  shortcut();
  ASSERT_TRUE(eventually([&] { return projects().size() == 1; }, 60s)) << slurp(err());
  step("the editor of the first take");
  const fs::path project = projects().front();
  const std::string title = "^" + project.stem().string() + " \u2014 Palvoro$";
  ASSERT_TRUE(window_named(title, 30s)) << slurp(err());

  // The editor in front over the whole screen, as a person keeps it. It is
  // looked for again until it is listed: the window manager may take it off
  // the screen for a moment as it finishes what the take asked of it (the
  // window stepping aside, then back), and a window that stays off fails.
  step("the editor in front");
  std::vector<std::string> editor_ids;
  ASSERT_TRUE(eventually([&] { return !(editor_ids = windows(title)).empty(); }, 10s))
      << "the editor left the screen after the take\n" << slurp(err());
  (void)xdo({"windowactivate", "--sync", editor_ids.front()});
  (void)xdo({"windowsize", editor_ids.front(), "100%", "100%"});
  (void)xdo({"windowmove", editor_ids.front(), "0", "0"});
  EXPECT_TRUE(eventually([&] {
    auto g = geometry(editor_ids.front());
    return g && g->width >= kWidth - 40 && g->height >= kHeight - 80;
  }, 10s));
  screen("editor-1-in-front");
  const std::string saved = slurp(project / "project.json");
  ASSERT_FALSE(saved.empty());

  // Tray icon → launcher → Display → Start.
  step("the second take from the tray");
  std::optional<Box> icon;
  ASSERT_TRUE(eventually([&] {
    for (const auto& id : windows("^Palvoro$"))
      if (auto g = geometry(id); g && g->width <= 64 && g->height <= 64) icon = g;
    return icon.has_value();
  }, 20s)) << "no tray icon";
  click_at({icon->x + icon->width / 2, icon->y + icon->height / 2});
  const auto launcher = window_named("^Palvoro launcher$");
  ASSERT_TRUE(launcher) << slurp(err());
  const int lm = (launcher->width - 340) / 2;
  click_at({launcher->x + lm + 16 + 308 / 6, launcher->y + lm + 86});
  click_at({launcher->x + lm + 170, launcher->y + launcher->height - lm - 38});
  ASSERT_TRUE(eventually([&] { return recordings().size() == 2; }, 30s)) << slurp(err());
  const auto bar = control_bar();
  ASSERT_TRUE(bar);

  // The editor is out of the way; what the person types reaches the
  // program being recorded, editor shortcut letters and all.
  step("typing into the recorded program");
  EXPECT_TRUE(eventually([&] { return windows(title).empty(); }, 10s)) << "the editor stayed on screen";
  click_at(kField);
  EXPECT_EQ(xdo({"type", "--delay", "60", "shtm"}).status, 0);
  EXPECT_TRUE(eventually([&] { return slurp(demo_log()).find("text shtm") != std::string::npos; }, 10s))
      << "the recorded program got: " << slurp(demo_log());
  screen("editor-2-take-over-the-program");
  step("the second take's stop");
  click_at(bar->stop());
  ASSERT_TRUE(eventually([&] { return projects().size() == 2; }, 60s)) << slurp(err());
  step("the editor back");
  // The editor comes back with the new take.
  fs::path take;
  for (const fs::path& p : projects())
    if (p != project) take = p;
  EXPECT_TRUE(window_named("^" + take.stem().string() + " \u2014 Palvoro$", 30s)) << "the editor did not come back";
  screen("editor-3-after-the-take");

  // The project that was open is as it was.
  EXPECT_EQ(slurp(project / "project.json"), saved) << "the take edited the open project";
  step("the quit");
  stop_program(app);
  step("ended");
}

// The editor brought back over a running take rests: while nothing of it
// changes (the control bar keeps the time) it draws only the frames its own
// frame statistics ask for, four a second, and draws again as soon as the
// person points at it.
TEST_F(Takes, TheEditorOnScreenDrawsNothingWhileATakeRuns) {
  // The editor writes a line for every frame it draws, with the time since
  // the frame before.
  const fs::path frames = dir() / "editor-frames.csv";
  const fs::path data = dir() / "data" / "Palvoro";
  fs::create_directories(data);
  test::write_text(data / "settings.json", *base_settings().serialize());
  setenv("PALVORO_FRAME_STATS_LOG", frames.c_str(), 1);
  const pid_t app = spawn({PALVORO_PROGRAM}, err());
  unsetenv("PALVORO_FRAME_STATS_LOG");
  ASSERT_TRUE(window_named("^Projects$", 30s)) << slurp(err());
  // The frames drawn so far: the time from the frame before to each, in ms.
  const auto drawn = [&] {
    std::vector<double> intervals;
    std::istringstream in(slurp(frames));
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream row(line);
      std::string ui, preview, interval;
      if (std::getline(row, ui, ',') && std::getline(row, preview, ',') && std::getline(row, interval, ','))
        intervals.push_back(std::atof(interval.c_str()));
    }
    return intervals;
  };

  // A first take makes the project the editor opens.
  shortcut();
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << slurp(err());
  ASSERT_TRUE(control_bar()) << slurp(err());
  shortcut();
  ASSERT_TRUE(eventually([&] { return projects().size() == 1; }, 60s)) << slurp(err());
  const std::string title = "^" + projects().front().stem().string() + " \u2014 Palvoro$";
  ASSERT_TRUE(window_named(title, 30s)) << slurp(err());
  ASSERT_TRUE(eventually([&] { return !drawn().empty(); }, 30s)) << "the editor wrote no frames";

  // The second take puts the editor out of the way; the person brings it
  // back and leaves the pointer where it is. (The shortcut starts nothing
  // while the first take is still being finished.)
  ASSERT_TRUE(eventually([&] { return windows("^Palvoro finishing$").empty(); }, 30s)) << slurp(err());
  shortcut();
  ASSERT_TRUE(eventually([&] { return recordings().size() == 2; }, 30s)) << slurp(err());
  ASSERT_TRUE(control_bar()) << slurp(err());
  const auto ids = windows(title, false);
  ASSERT_FALSE(ids.empty());
  (void)xdo({"windowactivate", "--sync", ids.front()});
  const auto editor = window_named(title, 10s);
  ASSERT_TRUE(editor) << "the editor did not come back";
  screen("rest-1-editor-over-the-take");

  // Once it has settled, three seconds pass with no frame closer than 200 ms
  // to the one before (the recording pump polls twenty times a second and
  // the control bar animates sixty times: neither draws the editor).
  std::vector<double> during;
  EXPECT_TRUE(eventually([&] {
    const std::size_t before = drawn().size();
    std::this_thread::sleep_for(3s);
    const std::vector<double> all = drawn();
    during.assign(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
    return std::all_of(during.begin(), during.end(), [](double ms) { return ms >= 200; });
  }, 40s)) << "the editor drew " << during.size() << " frames in 3 s of a take";

  // Pointing at it draws again.
  const std::size_t rested = drawn().size();
  int step = 0;
  EXPECT_TRUE(eventually([&] {
    (void)xdo({"mousemove", std::to_string(editor->x + editor->width / 2 + 20 * (++step % 2)),
               std::to_string(editor->y + editor->height / 2)});
    return drawn().size() > rested;
  }, 10s)) << "the editor stayed still under the pointer";
  shortcut();
  ASSERT_TRUE(eventually([&] { return projects().size() == 2; }, 60s)) << slurp(err());
  stop_program(app);
}

TEST_F(Takes, TheControlBarsClicksAreNotThePersonsAndARestartKeepsOnePart) {
  start_demo();
  settings::Settings s = base_settings();
  s.speaker_notes = true;
  s.prompter.auto_scroll = true;
  const fs::path data = dir() / "data" / "Palvoro";
  fs::create_directories(data);
  std::string notes;
  for (int i = 1; i <= 60; ++i) notes += "Line " + std::to_string(i) + " of what I say while the take runs.\n";
  test::write_text(data / "speaker-notes.txt", notes);
  const pid_t app = start_program(s);

  shortcut();
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << slurp(err());
  const fs::path recording = recordings().front();
  const auto bar = control_bar();
  ASSERT_TRUE(bar) << slurp(err());
  const auto prompter = window_named("^Speaker notes$");
  ASSERT_TRUE(prompter) << "no prompter\n" << slurp(err());
  const Box notes_box{prompter->x, prompter->y, prompter->width, prompter->height};

  // Running: the notes move up.
  Picture a = screen("bar-1-running"), b;
  EXPECT_TRUE(eventually([&] {
    b = screen();
    return mean_difference(a, b, notes_box) > 0.5;
  }, 10s)) << "the prompter stood still during the take";
  click_at(kOpen);  // the person's click

  // Paused: the notes stand still.
  click_at(bar->pause());
  ASSERT_TRUE(eventually([&] {
    auto m = metadata_of(recording);
    return m && m->sessions.size() == 1 && m->sessions[0].end_process_ms.has_value();
  }, 10s)) << "Pause ended no take";
  // Two pictures a second apart show the notes where they were.
  EXPECT_TRUE(eventually([&] {
    a = screen();
    std::this_thread::sleep_for(1s);
    b = screen();
    return mean_difference(a, b, notes_box) < 0.5;
  }, 15s)) << "the prompter scrolled while paused";
  keep(b, "bar-2-paused");

  // Resume, restart, the person's click, Stop.
  click_at(bar->pause());
  ASSERT_TRUE(eventually([&] { return sessions_of(recording) == 2; }, 10s)) << "Resume began no take";
  ASSERT_TRUE(eventually([&] { return segments_of_last_session(recording) >= 1; }, 10s));
  click_at(bar->restart());
  ASSERT_TRUE(eventually([&] { return sessions_of(recording) == 3; }, 10s)) << "Restart began no take";
  click_at(kShare);  // clear of the prompter, which lies over Save
  ASSERT_TRUE(eventually([&] { return segments_of_last_session(recording) >= 1; }, 10s));
  screen("bar-3-after-the-restart");
  click_at(bar->stop());
  ASSERT_TRUE(eventually([&] { return projects().size() == 1; }, 60s)) << slurp(err());

  // One part: the take recorded after the restart.
  auto meta = metadata_of(recording);
  ASSERT_TRUE(meta);
  ASSERT_EQ(meta->sessions.size(), 3u);
  EXPECT_EQ(meta->sessions[2].retake_of, std::optional<std::uint64_t>(1));
  auto loaded = Project::load(projects().front());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  std::vector<const Slice*> parts;
  for (const Slice& sl : loaded->slices)
    if (sl.is_source()) parts.push_back(&sl);
  ASSERT_EQ(parts.size(), 1u) << "the part before the pause survived the restart";
  double before = 0;  // the source time where the last session starts
  for (std::size_t i = 0; i + 1 < meta->sessions.size(); ++i)
    before += *meta->sessions[i].end_process_ms - meta->sessions[i].start_process_ms;
  EXPECT_GE(parts[0]->source_start_ms, before - 200) << "the part kept is not the take after the restart";
  // Each take keeps the notes it was read from as its session's notes.
  for (const Session& session : meta->sessions) {
    const fs::path kept = recording / "speaker-notes" / ("session-" + std::to_string(session.index) + ".txt");
    ASSERT_TRUE(fs::exists(kept)) << kept;
    EXPECT_EQ(test::read_text(kept), notes) << kept;
  }

  // The recorded presses are the person's two, on the test application;
  // none on the control bar.
  auto events = read_input_events(recording);
  ASSERT_TRUE(events) << events.error().to_string();
  std::vector<input::MouseDown> downs;
  for (const InputEvent& e : *events)
    if (auto* d = std::get_if<input::MouseDown>(&e.kind)) downs.push_back(*d);
  std::string seen;
  for (const auto& d : downs) seen += " (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ")";
  ASSERT_EQ(downs.size(), 2u) << "presses:" << seen;
  EXPECT_NEAR(downs[0].x, kOpen.x, 2);
  EXPECT_NEAR(downs[1].x, kShare.x, 2);
  stop_program(app);
}

TEST_F(Takes, TheTwoSettingsDecideWhetherTheProgramsWindowsAreFilmed) {
  start_demo();
  const Picture desktop = screen("film-0-the-program-alone");
  struct Case {
    const char* name;
    bool film_palvoro;
    bool show_own_windows;
    bool window_filmed;
    bool bar_filmed;
  };
  const Case cases[] = {
      {"film-palvoro", true, false, true, true},
      {"show-windows", false, true, true, false},
      {"windows-left-out", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::Settings s = base_settings();
    s.film_palvoro = c.film_palvoro;
    s.show_own_windows = c.show_own_windows;
    const std::size_t before = recordings().size();
    const pid_t app = start_program(s);
    shortcut();
    ASSERT_TRUE(eventually([&] { return recordings().size() == before + 1; }, 30s)) << slurp(err());
    const fs::path recording = recordings().front();
    const auto bar = control_bar();
    ASSERT_TRUE(bar) << slurp(err());
    // The projects screen in front during the take (brought back by the
    // person when the take put it out of the way).
    const auto ids = windows("^Projects$", false);
    ASSERT_FALSE(ids.empty());
    (void)xdo({"windowactivate", "--sync", ids.front()});
    std::optional<Box> window;
    ASSERT_TRUE(eventually([&] { return (window = window_named("^Projects$", 1s)).has_value(); }, 10s));
    const Picture shown = screen(std::string(c.name) + "-1-screen");
    // Frames recorded after it came to the front.
    const int at = segments_of_last_session(recording);
    ASSERT_TRUE(eventually([&] { return segments_of_last_session(recording) >= at + 2; }, 20s)) << slurp(err());
    auto frame = late_recorded_frame(recording, std::string(c.name) + "-2-recorded");
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, kWidth);
    const Box inside{window->x + 20, window->y + 40, window->width - 40, window->height - 80};
    const double like_screen = mean_difference(*frame, shown, inside);
    const double like_desktop = mean_difference(*frame, desktop, inside);
    if (c.window_filmed) {
      EXPECT_LT(like_screen, like_desktop) << "the projects screen is not in the recording";
    } else {
      EXPECT_LT(like_desktop, like_screen) << "the projects screen is in the recording";
      EXPECT_LT(like_desktop, 8);
    }
    // The Stop button's accent where the bar is (the projects screen has
    // accent buttons of its own).
    const Picture bar_area = e2e::crop(*frame, bar->box.x, bar->box.y, bar->box.width, bar->box.height);
    const int accent = e2e::widest_run(bar_area, kAccent[0], kAccent[1], kAccent[2], 12);
    if (c.bar_filmed) {
      EXPECT_GE(accent, 24) << "the control bar is not in the recording";
    } else {
      EXPECT_LT(accent, 24) << "the control bar is in the recording";
    }
    shortcut();
    ASSERT_TRUE(eventually([&] { return projects().size() == before + 1; }, 60s)) << slurp(err());
    stop_program(app);
  }
}

TEST_F(TakesOnALargeScreen, DroppedFramesAreSaidOnTheControlBarAndWithTheProject) {
  ChangingWindow changing(screen_width_, screen_height_);
  settings::Settings s = base_settings();
  s.fps = 60;
  s.match_refresh_rate = false;
  const fs::path access = dir() / "access.txt";
  std::vector<std::string> e = env();
  const fs::path data = dir() / "data" / "Palvoro";
  fs::create_directories(data);
  test::write_text(data / "settings.json", *s.serialize());
  // The editor's records tell what its frames show (the notice with the
  // project).
  setenv("PALVORO_ACCESS_LOG", access.c_str(), 1);
  const pid_t app = spawn({PALVORO_PROGRAM}, err());
  unsetenv("PALVORO_ACCESS_LOG");
  ASSERT_TRUE(window_named("^Projects$", 30s)) << slurp(err());

  shortcut();
  ASSERT_TRUE(eventually([&] { return !recordings().empty(); }, 30s)) << slurp(err());
  const fs::path recording = recordings().front();
  const auto bar = control_bar();
  ASSERT_TRUE(bar) << slurp(err());
  // The bar's notice: a yellow sign beside the timer, its words on hover.
  const auto notice_shown = [&](const std::string& name) {
    const Picture p = screen();
    keep(e2e::crop(p, bar->box.x, bar->box.y, bar->box.width, bar->box.height), name);
    // Inside the bar's opaque body, where the notice's sign goes.
    const Picture area = e2e::crop(p, bar->box.x + bar->margin + 104, bar->box.y + bar->margin + 10, 52, 28);
    return e2e::widest_run(area, 0xf2, 0xc1, 0x4e, 24) >= 6;
  };
  const bool said = eventually([&] { return notice_shown("dropped-1-control-bar"); }, 20s);
  shortcut();
  changing.hide();
  ASSERT_TRUE(eventually([&] { return projects().size() == 1; }, 120s)) << slurp(err());
  auto meta = metadata_of(recording);
  ASSERT_TRUE(meta);
  ASSERT_FALSE(meta->sessions.empty());
  const Session& take = meta->sessions.front();
  ASSERT_TRUE(take.end_process_ms);
  const double asked = (*take.end_process_ms - take.start_process_ms) / 1000.0 * 60;
  if (double(take.frame_count) >= 0.9 * asked) {
    stop_program(app);
    GTEST_SKIP() << "this machine kept " << take.frame_count << " of " << asked << " frames: none to tell of";
  }
  EXPECT_TRUE(said) << "the control bar said nothing while frames dropped (" << take.frame_count << " of " << asked
                    << " kept)";
  // A machine busy enough to drop frames is slow to open the take too.
  EXPECT_TRUE(eventually([&] { return slurp(access).find("Some frames were dropped") != std::string::npos; }, 120s))
      << "the project opened without a word of the dropped frames";
  screen("dropped-2-with-the-project");
  stop_program(app);
}

}  // namespace
}  // namespace palvoro
