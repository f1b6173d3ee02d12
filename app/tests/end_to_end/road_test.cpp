// The person's road through the program: under a private desktop with two
// displays, a window manager, a compositing manager and a tray, the person
// clicks the tray icon, chooses Display in the launcher, starts, picks the
// second display, watches the countdown, uses an application while the take
// runs, stops on the control bar and lands on the project in the editor.
// Judged from outside: the folders on disk, FFmpeg's tools on the video, the
// recorded input events and the window titles; a picture of each step.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/src/settings/settings.h"
#include "app/tests/end_to_end/outside_checks.h"
#include "app/tests/end_to_end/xdotool_output.h"
#include "base/testing/output_folders.h"
#include "base/testing/testing.h"
#include "compositor/src/scene/scene.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/document.h"
#include "recording-format/src/folder.h"

extern char** environ;

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The second display of `XvfbOptions::two_monitors`, where the take happens.
constexpr int kSecondX = 1920, kSecondW = 1280, kSecondH = 1024;
// The test application's buttons (its own layout), centres in its window.
struct DemoButton {
  const char* name;
  int cx, cy;
};
constexpr DemoButton kButtons[] = {{"Open", 260, 245}, {"Save", 640, 245}, {"Share", 1020, 245}};
// The panels' accent, which the Stop button and the countdown ring are
// filled with and nothing in the test application uses.
constexpr std::uint8_t kAccent[3] = {0xff, 0x8a, 0x5c};

using output_folders::folders;
using output_folders::slurp;

// Every program the road starts is waited for with a deadline and stopped by
// its own id when it runs over, so a stuck tool fails the step it belongs to
// instead of hanging the suite.
using Ran = e2e::ProgramRun;

Ran run_bounded(const std::vector<std::string>& args, const fs::path& scratch, std::chrono::seconds limit = 10s) {
  return e2e::run_bounded(args, scratch, limit);
}

template <class F>
bool eventually(F check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return check();
}

using Geometry = e2e::WindowBox;

class Road : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    for (const char* program : {"xdotool", "xwd", "ffmpeg", "ffprobe"})
      if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
    auto o = platform::testing::XvfbOptions::two_monitors();
    o.window_manager = true;
    o.compositor = true;
    o.tray = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no private desktop for the road: " << server.error().to_string();
    x_ = std::move(*server);
    const char* keep = std::getenv("PALVORO_ROAD_PICTURES");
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

  fs::path data() const { return dir() / "data" / "Palvoro"; }
  fs::path videos() const { return dir() / "Videos"; }
  fs::path scratch() const { return dir() / "scratch"; }

  pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& err) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0) << args[0];
    posix_spawn_file_actions_destroy(&fa);
    if (pid > 0) running_.push_back(pid);
    return pid;
  }

  // The program's environment: its own data, runtime and home folders.
  std::vector<std::string> program_env() const {
    // No session bus: the tray icon is embedded in the desktop's tray.
    return output_folders::program_environment(dir(),
                                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string()});
  }

  int wait_exit(pid_t pid, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // xdotool, bounded; a failure names the command.
  Ran xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Ran r = run_bounded(args, scratch());
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_NE(r.status, -2) << line << "did not end within its time";
    return r;
  }

  // Visible windows whose name matches the pattern.
  std::vector<std::string> windows(const std::string& name_pattern) {
    return e2e::window_ids(xdo({"search", "--onlyvisible", "--name", name_pattern}).out);
  }

  // Whether the window manager holds the window maximised both ways.
  bool maximised(const std::string& id) {
    const Ran r = run_bounded({"xprop", "-id", id, "_NET_WM_STATE"}, scratch());
    return r.out.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           r.out.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  }

  // The middle of the title bar the window manager puts over the window, in
  // desktop pixels: above the client's top by half the frame's top edge.
  std::optional<std::pair<int, int>> title_bar(const std::string& id) {
    const Ran info = run_bounded({"xwininfo", "-id", id}, scratch());
    const Ran extents = run_bounded({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, scratch());
    const auto number_after = [](const std::string& text, const std::string& label) -> std::optional<int> {
      const auto at = text.find(label);
      if (at == std::string::npos) return std::nullopt;
      return std::atoi(text.c_str() + at + label.size());
    };
    const auto x = number_after(info.out, "Absolute upper-left X:");
    const auto y = number_after(info.out, "Absolute upper-left Y:");
    const auto width = number_after(info.out, "Width:");
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const auto eq = extents.out.find('=');
    if (!x || !y || !width || eq == std::string::npos) return std::nullopt;
    int edges[4] = {0, 0, 0, 0};
    std::istringstream in(extents.out.substr(eq + 1));
    for (int& e : edges) {
      in >> e;
      in.ignore(1, ',');
    }
    if (edges[2] <= 0) return std::nullopt;
    return std::pair{*x + *width / 2, *y - edges[2] / 2};
  }

  std::optional<Geometry> geometry(const std::string& id) {
    Ran r = xdo({"getwindowgeometry", "--shell", id});
    if (r.status != 0) return std::nullopt;
    return e2e::window_geometry(r.out);
  }

  std::optional<Geometry> window_named(const std::string& pattern, std::chrono::milliseconds limit = 20s) {
    std::optional<Geometry> found;
    eventually([&] {
      for (const auto& id : windows(pattern)) {
        if (auto g = geometry(id); g && g->width > 1 && g->height > 1) {
          found = g;
          return true;
        }
      }
      return false;
    }, limit);
    return found;
  }

  void click_at(int x, int y) {
    EXPECT_EQ(xdo({"mousemove", std::to_string(x), std::to_string(y)}).status, 0);
    EXPECT_EQ(xdo({"click", "1"}).status, 0);
  }

  // A picture of the whole desktop, as a person would see it.
  void picture(const std::string& name) {
    const fs::path xwd = scratch() / (name + ".xwd");
    // xwd walks the desktop's window tree for the visuals it holds, so a
    // window that closes meanwhile (the control bar as the take ends) makes
    // it fail with an X error: it is then taken again.
    Ran shot;
    for (int attempt = 0; attempt < 5; ++attempt) {
      shot = run_bounded({"xwd", "-root", "-silent", "-out", xwd.string()}, scratch(), 30s);
      if (shot.status != 1) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(shot.status, 0) << "xwd for " << name;
    Ran png = run_bounded({"ffmpeg", "-v", "error", "-y", "-i", xwd.string(), "-vf", "scale=1600:-2",
                           (pictures_ / (name + ".png")).string()},
                          scratch(), 60s);
    EXPECT_EQ(png.status, 0) << "converting " << name;
  }

  // Where the program drew a control, from its accessibility records:
  // role, label, value, box, states a line.
  static std::optional<Geometry> control_in(const fs::path& access, const std::string& role, const std::string& label) {
    std::istringstream lines(slurp(access));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(role + "\t" + label + "\t", 0) != 0) continue;
      std::size_t at = 0;
      for (int field = 0; field < 3 && at != std::string::npos; ++field) at = line.find('\t', at) + 1;
      std::istringstream box(line.substr(at));
      Geometry g;
      box >> g.x >> g.y >> g.width >> g.height;
      if (g.width > 0 && g.height > 0) return g;
    }
    return std::nullopt;
  }

  std::unique_ptr<platform::testing::XvfbServer> x_;
  std::vector<pid_t> running_;
  fs::path pictures_;
};

TEST_F(Road, FromTheTrayToTheProject) {
  // The person's settings: set up already, the screen alone (no sound server
  // is needed), a three-second countdown.
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  s.output_dir = videos();
  s.capture_microphone = false;
  s.capture_system_audio = false;
  s.capture_camera = false;
  s.countdown = true;
  s.countdown_secs = 3;
  s.quick_export_widget = false;
  fs::create_directories(data());
  test::write_text(data() / "settings.json", *s.serialize());

  // The application the person uses during the take, on the second display.
  const fs::path demo_log = dir() / "demo.log";
  spawn({PALVORO_DEMO_WINDOW, demo_log.string(), std::to_string(kSecondX), "0", std::to_string(kSecondW),
         std::to_string(kSecondH)},
        program_env(), dir() / "demo-stderr.txt");
  ASSERT_TRUE(eventually([&] { return slurp(demo_log).find("ready") != std::string::npos; }, 30s))
      << "the test application did not show its window";
  const auto demo = window_named("^Palvoro test application$");
  ASSERT_TRUE(demo);

  // 1. The program starts on its projects screen.
  const fs::path err = dir() / "palvoro-stderr.txt";
  const fs::path first_access = dir() / "first-access.txt";
  std::vector<std::string> first_env = program_env();
  first_env.push_back("PALVORO_ACCESS_LOG=" + first_access.string());
  const pid_t app = spawn({PALVORO_PROGRAM}, first_env, err);
  ASSERT_TRUE(window_named("^Projects$", 30s)) << slurp(err);
  // The projects screen takes its size once it shows.
  EXPECT_TRUE(eventually([&] {
    const auto g = window_named("^Projects$", 1s);
    return g && g->width >= 1280;
  }, 10s));
  picture("01-main-window");

  // 2. The tray icon: the small window named Palvoro inside the tray.
  std::optional<Geometry> icon;
  ASSERT_TRUE(eventually([&] {
    for (const auto& id : windows("^Palvoro$"))
      if (auto g = geometry(id); g && g->width <= 64 && g->height <= 64) icon = g;
    return icon.has_value();
  }, 20s)) << "no tray icon\n" << slurp(err);
  click_at(icon->x + icon->width / 2, icon->y + icon->height / 2);
  const auto launcher = window_named("^Palvoro launcher$");
  ASSERT_TRUE(launcher) << slurp(err);
  picture("02-launcher");

  // 3. Display, then Start. The window holds the body and its shadow margin.
  const int lm = (launcher->width - 340) / 2;
  click_at(launcher->x + lm + 16 + 308 / 6, launcher->y + lm + 86);
  click_at(launcher->x + lm + 170, launcher->y + launcher->height - lm - 38);
  ASSERT_TRUE(eventually([&] { return windows("^Palvoro picker$").size() >= 2; }, 20s)) << slurp(err);
  picture("03-picker");

  // 4. The second display; the countdown runs on it.
  click_at(kSecondX + kSecondW / 2, kSecondH / 2);
  const auto countdown = window_named("^Palvoro countdown$", 10s);
  ASSERT_TRUE(countdown) << slurp(err);
  EXPECT_GE(countdown->x, kSecondX) << "the countdown is not on the chosen display";
  picture("04-countdown");

  // 5. The take runs: the control bar shows on the second display.
  ASSERT_TRUE(eventually([&] { return output_folders::some_recording_has_session(videos()); }, 30s)) << slurp(err);
  const auto bar = window_named("^Palvoro control bar$");
  ASSERT_TRUE(bar) << slurp(err);
  EXPECT_GE(bar->x, kSecondX);
  EXPECT_TRUE(windows("^Palvoro countdown$").empty());

  // 6. The person uses the application: three buttons, a few letters.
  for (const DemoButton& b : kButtons) {
    click_at(demo->x + b.cx, demo->y + b.cy);
    const std::string line = std::string("click ") + b.name;
    EXPECT_TRUE(eventually([&] { return slurp(demo_log).find(line) != std::string::npos; }, 10s)) << line;
  }
  EXPECT_EQ(xdo({"type", "--delay", "40", "road"}).status, 0);
  ASSERT_TRUE(eventually([&] { return slurp(demo_log).find("text road") != std::string::npos; }, 10s));
  picture("05-recording");

  // The take runs on until its first two segments are on disk, so that the
  // recording holds a segment boundary however quickly the clicks went.
  const auto complete_segments = [&] {
    int most = 0;
    for (const fs::path& recording : folders(videos(), false)) {
      std::error_code ec;
      for (fs::recursive_directory_iterator e(recording, ec), end; !ec && e != end; e.increment(ec)) {
        if (e->path().filename() != std::string(kInitSegmentFile)) continue;
        int n = 0;
        while (fs::exists(e->path().parent_path() / video_segment_file_name(static_cast<std::uint64_t>(n)))) ++n;
        most = std::max(most, n);
      }
    }
    return most;
  };
  ASSERT_TRUE(eventually([&] { return complete_segments() >= 2; }, 20s)) << slurp(err);

  // 7. Stop on the control bar.
  const int bm = (bar->height - 48) / 2;
  const int body_w = bar->width - 2 * bm;
  click_at(bar->x + bm + body_w - 46, bar->y + bm + 24);
  // The finishing panel shows while the take becomes a project, centred at
  // the top of the display the pointer is on.
  const auto finishing = window_named("^Palvoro finishing$", 20s);
  ASSERT_TRUE(finishing) << slurp(err);
  EXPECT_GE(finishing->x, kSecondX);
  EXPECT_NEAR(finishing->y, 28, 4) << "28 points below the top of the display";
  EXPECT_NEAR(finishing->x + finishing->width / 2.0, kSecondX + kSecondW / 2.0, 4);
  picture("06-finishing");

  // 8. The editor screen with the project's name in the title.
  ASSERT_TRUE(eventually([&] { return folders(videos(), true).size() == 1; }, 60s)) << slurp(err);
  const fs::path project = folders(videos(), true).front();
  const std::string title = project.stem().string() + " \u2014 Palvoro";
  ASSERT_TRUE(window_named("^" + title + "$", 30s)) << "no window titled " << title << "\n" << slurp(err);
  picture("07-editor");
  EXPECT_TRUE(windows("^Palvoro control bar$").empty());
  EXPECT_TRUE(eventually([&] { return windows("^Palvoro finishing$").empty(); }, 10s)) << "the finishing panel closes";

  // Judged from outside: the project reads back.
  auto loaded = Project::load(project);
  EXPECT_TRUE(loaded) << loaded.error().to_string();

  // Each segment is a movie FFmpeg reads and decodes whole, of the second
  // display's size, with no panel in it.
  const auto recordings = folders(videos(), false);
  ASSERT_EQ(recordings.size(), 1u);
  const fs::path recording = recordings.front();
  std::vector<fs::path> inits;
  for (const auto& e : fs::recursive_directory_iterator(recording))
    if (e.path().filename() == std::string(kInitSegmentFile)) inits.push_back(e.path());
  ASSERT_FALSE(inits.empty()) << "no video in " << recording;
  int segments = 0;
  for (const fs::path& init : inits) {
    for (std::uint64_t i = 0;; ++i) {
      const fs::path seg = init.parent_path() / video_segment_file_name(i);
      if (!fs::exists(seg)) break;
      ++segments;
      const fs::path movie = scratch() / ("segment-" + std::to_string(segments) + ".mp4");
      test::write_text(movie, slurp(init) + slurp(seg));
      auto probe = e2e::probe(movie, scratch());
      ASSERT_TRUE(probe) << seg << ": " << probe.error().to_string();
      ASSERT_FALSE(probe->streams.empty()) << seg;
      EXPECT_EQ(probe->streams[0].type, "video") << seg;
      EXPECT_EQ(probe->streams[0].width, kSecondW) << seg;
      EXPECT_EQ(probe->streams[0].height, kSecondH) << seg;
      // What the decoder says; the null muxer's notes on the timestamps of
      // a capture's variable frame rate are not about decoding, nor is the
      // log's "Last message repeated" after one of them.
      std::string errors;
      std::istringstream lines(e2e::decode_errors(movie, scratch()));
      bool muxer_note = false;
      for (std::string line; std::getline(lines, line);) {
        if (line.find("Last message repeated") != std::string::npos && muxer_note) continue;
        muxer_note = line.find("[null @") != std::string::npos;
        if (!muxer_note) errors += line + "\n";
      }
      EXPECT_EQ(errors, "") << seg;
      auto frame = e2e::frame_at(movie, 0.0, scratch());
      ASSERT_TRUE(frame) << seg << ": " << frame.error().to_string();
      EXPECT_LT(e2e::widest_run(*frame, kAccent[0], kAccent[1], kAccent[2], 12), 24)
          << seg << " shows a panel of the program";
      if (segments == 1) (void)e2e::write_png(*frame, pictures_ / "08-recorded-frame.png", scratch(), 640);
    }
  }
  EXPECT_GE(segments, 2);

  // The clicks are in the recorded input, where the buttons were.
  auto events = read_input_events(recording);
  ASSERT_TRUE(events) << events.error().to_string();
  std::vector<input::MouseDown> downs;
  for (const InputEvent& e : *events)
    if (auto* d = std::get_if<input::MouseDown>(&e.kind)) downs.push_back(*d);
  std::size_t matched = 0;
  for (const DemoButton& b : kButtons) {
    const double bx = demo->x + b.cx, by = demo->y + b.cy;  // desktop pixels
    for (const auto& d : downs)
      if (std::abs(d.x - bx) <= 2 && std::abs(d.y - by) <= 2) {
        ++matched;
        break;
      }
  }
  std::string seen;
  for (const auto& d : downs) seen += " (" + std::to_string(d.x) + ", " + std::to_string(d.y) + ")";
  EXPECT_EQ(matched, 3u) << "demo at " << demo->x << "," << demo->y << "; presses:" << seen;

  // Until it moves, the pointer of the finished video stands where it was as
  // the take began (on the display the person picked, at its middle), not
  // where the first click comes: the pointer jumped from there to the first
  // button, as a quick hand does.
  if (loaded) {
    auto rec = LoadedRecording::load(recording);
    ASSERT_TRUE(rec) << rec.error().to_string();
    ASSERT_FALSE(rec->pointer.samples.empty());
    const TimedPoint began = rec->pointer.samples.front();
    EXPECT_LT(began.t, 0.1) << "noted as the take began";
    EXPECT_NEAR(began.x, kSecondW / 2.0, 3);
    EXPECT_NEAR(began.y, kSecondH / 2.0, 3);
    ConstructionInputs in;
    in.recording = &*rec;
    in.project = &*loaded;
    auto style = compositor::load_project_style(loaded->style);
    ASSERT_TRUE(style) << style.error().to_string();
    const Scene scene = Scene::from_project(in, *style);
    const auto at_start = scene.pointer_at(0);
    ASSERT_TRUE(at_start);
    const Vec2 want = scene.frame_point_at(0, began.x, began.y);
    const Vec2 click = scene.frame_point_at(0, kButtons[0].cx + demo->x - kSecondX, kButtons[0].cy + demo->y);
    EXPECT_NEAR(at_start->position.x, want.x, 0.005) << "the first click is at x " << click.x;
    EXPECT_NEAR(at_start->position.y, want.y, 0.005) << "the first click is at y " << click.y;
  }

  // Home and back, and out of the settings, by the keys the menus show.
  // Ctrl+P from the editor shows the projects screen; Ctrl+, there shows
  // the settings and Escape returns; the projects screen's "Back to" button
  // (its top left) is the editor still open behind it.
  {
    const auto editor_window = window_named("^" + title + "$", 10s);
    ASSERT_TRUE(editor_window);
    click_at(editor_window->x + editor_window->width / 2, editor_window->y + 12);
    EXPECT_EQ(xdo({"key", "ctrl+p"}).status, 0);
    EXPECT_TRUE(window_named("^Projects$", 10s)) << "Ctrl+P did not reach the projects screen\n" << slurp(err);
    picture("09-projects-from-the-editor");
    EXPECT_EQ(xdo({"key", "ctrl+comma"}).status, 0);
    EXPECT_TRUE(window_named("^Settings$", 10s)) << slurp(err);
    picture("10-settings-from-the-projects");
    EXPECT_EQ(xdo({"key", "Escape"}).status, 0);
    EXPECT_TRUE(window_named("^Projects$", 10s)) << "Escape did not leave the settings\n" << slurp(err);
    const auto projects_window = window_named("^Projects$", 10s);
    ASSERT_TRUE(projects_window);
    // xdotool places a framed window's client as far below its true top as
    // the frame's title bar is high (20 points here): the button's centre,
    // 22 points into the client, is 2 points below the reported top.
    click_at(projects_window->x + 60, projects_window->y + 2);
    EXPECT_TRUE(window_named("^" + title + "$", 20s)) << "the project did not come back\n" << slurp(err);
    picture("11-back-in-the-editor");

    // A gallery wallpaper changes the stage: the third Featured tile of the
    // Frame tab (open since the project opened), judged by the stage's
    // padding in the pictures before and after.
    const auto again = window_named("^" + title + "$", 10s);
    ASSERT_TRUE(again);
    auto mean_of = [&](const std::string& name) -> std::optional<std::array<double, 3>> {
      auto shot = e2e::frame_at(pictures_ / (name + ".png"), 0.0, scratch());
      if (!shot) return std::nullopt;
      // The stage's top left padding: picture pixels at half the desktop's.
      const e2e::Picture corner = e2e::crop(*shot, (again->x + 120) / 2, (again->y + 80) / 2, 12, 8);
      std::array<double, 3> sum{};
      for (std::size_t i = 0; i + 3 < corner.bgra.size(); i += 4)
        for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += corner.bgra[i + std::size_t(c)];
      const double n = double(std::max<std::size_t>(corner.bgra.size() / 4, 1));
      return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
    };
    const auto before = mean_of("11-back-in-the-editor");
    ASSERT_TRUE(before);
    // The third tile where the program's records put it, inside the
    // Featured group (rows above it come and go with the section's state).
    const auto third_featured = [&]() -> std::optional<Geometry> {
      const auto group = control_in(first_access, "group", "Featured");
      if (!group) return std::nullopt;
      std::vector<Geometry> tiles;
      std::istringstream lines(slurp(first_access));
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("radio\t", 0) != 0) continue;
        const std::size_t name_end = line.find('\t', 6);
        if (name_end == std::string::npos) continue;
        if (auto t = control_in(first_access, "radio", line.substr(6, name_end - 6))) {
          const int cx = t->x + t->width / 2, cy = t->y + t->height / 2;
          if (cx > group->x && cx < group->x + group->width && cy > group->y && cy < group->y + group->height)
            tiles.push_back(*t);
        }
      }
      std::sort(tiles.begin(), tiles.end(),
                [](const Geometry& a, const Geometry& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      tiles.erase(std::unique(tiles.begin(), tiles.end(),
                              [](const Geometry& a, const Geometry& b) { return a.x == b.x && a.y == b.y; }),
                  tiles.end());
      if (tiles.size() < 3) return std::nullopt;
      return tiles[2];
    };
    std::optional<Geometry> tile;
    ASSERT_TRUE(eventually([&] { return (tile = third_featured()).has_value(); }, 20s))
        << "the Frame tab lists no third Featured wallpaper\n" << slurp(first_access);
    const auto gallery_window = windows("^" + title + "$");
    ASSERT_FALSE(gallery_window.empty());
    EXPECT_EQ(xdo({"mousemove", "--window", gallery_window.front(), std::to_string(tile->x + tile->width / 2),
                   std::to_string(tile->y + tile->height / 2)})
                  .status,
              0);
    EXPECT_EQ(xdo({"click", "1"}).status, 0);
    // The stage's next pictures, until the new wallpaper shows there (a
    // loaded machine draws it late): a bound on a stage that never changes.
    double moved = 0;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (moved <= 20 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(250ms);
      picture("12-gallery-wallpaper");
      const auto after = mean_of("12-gallery-wallpaper");
      ASSERT_TRUE(after);
      moved = std::abs((*before)[0] - (*after)[0]) + std::abs((*before)[1] - (*after)[1]) +
              std::abs((*before)[2] - (*after)[2]);
    }
    EXPECT_GT(moved, 20) << "the stage kept its wallpaper";
  }

  // In the editor: a command from the palette, then Ctrl+Z still undoes;
  // a marker added shows on the ruler at once.
  {
    const auto editor_windows = windows("^" + title + "$");
    ASSERT_FALSE(editor_windows.empty());
    const auto eg = geometry(editor_windows.front());
    ASSERT_TRUE(eg);
    EXPECT_EQ(xdo({"windowactivate", "--sync", editor_windows.front()}).status, 0);
    const auto markers_on_disk = [&] {
      auto p = Project::load(project);
      if (!p) return -1;
      int n = 0;
      for (const Marker& m : p->markers) n += m.origin != MarkerOrigin::Removed;
      return n;
    };
    // Pixels of the ruler's marker colour in the band of the timeline's
    // header and ruler (the timeline is 300 high at the window's foot; the
    // clips' pictures below the ruler are left out).
    const auto marker_pixels = [&](const std::string& name) {
      picture(name);
      auto shot = e2e::frame_at(scratch() / (name + ".xwd"), 0, scratch());
      if (!shot) {
        ADD_FAILURE() << name << ": " << shot.error().to_string();
        return -1;
      }
      const e2e::Picture band = e2e::crop(*shot, eg->x, eg->y + eg->height - 300, eg->width, 60);
      (void)e2e::write_png(band, pictures_ / (name + "-ruler.png"), scratch());
      int n = 0;
      for (std::size_t i = 0; i + 3 < band.bgra.size(); i += 4)
        n += std::abs(band.bgra[i + 2] - 0xCF) <= 8 && std::abs(band.bgra[i + 1] - 0xC8) <= 8 &&
             std::abs(band.bgra[i] - 0xBE) <= 8;
      return n;
    };
    // The editor window's mean brightness: the open palette dims it.
    const auto window_brightness = [&] {
      const fs::path xwd = scratch() / "brightness.xwd";
      if (run_bounded({"xwd", "-root", "-silent", "-out", xwd.string()}, scratch(), 30s).status != 0) return -1.0;
      auto shot = e2e::frame_at(xwd, 0, scratch());
      if (!shot) return -1.0;
      const e2e::Picture w = e2e::crop(*shot, eg->x, eg->y, eg->width, eg->height);
      double sum = 0;
      for (std::size_t i = 0; i + 3 < w.bgra.size(); i += 4) sum += w.bgra[i + 1];
      return sum / double(std::max<std::size_t>(w.bgra.size() / 4, 1));
    };
    ASSERT_EQ(markers_on_disk(), 0);
    const int before = marker_pixels("13-editor-before-marker");
    const double lit = window_brightness();
    EXPECT_EQ(xdo({"key", "ctrl+k"}).status, 0);
    // Typed once the palette shows: keys that reach a busy window in one
    // frame with the shortcut would not all be the palette's.
    EXPECT_TRUE(eventually([&] { return window_brightness() < lit - 4; }, 20s)) << "Ctrl+K opened no palette";
    EXPECT_EQ(xdo({"type", "--delay", "40", "add marker"}).status, 0);
    EXPECT_EQ(xdo({"key", "Return"}).status, 0);
    ASSERT_TRUE(eventually([&] { return markers_on_disk() == 1; }, 20s))
        << "the palette's Add marker did not reach the project\n" << slurp(err);
    // The playhead's time pill moves off the flag it stands on.
    EXPECT_EQ(xdo({"key", "shift+Right"}).status, 0);
    EXPECT_TRUE(eventually([&] { return marker_pixels("14-marker-from-the-palette") - before >= 30; }, 10s))
        << "the new marker is not on the ruler";
    EXPECT_EQ(xdo({"key", "ctrl+z"}).status, 0);
    EXPECT_TRUE(eventually([&] { return markers_on_disk() == 0; }, 20s)) << "Ctrl+Z after a palette command undid nothing";
    EXPECT_EQ(xdo({"key", "m"}).status, 0);
    EXPECT_TRUE(eventually([&] { return markers_on_disk() == 1; }, 20s)) << "M after the palette added no marker";
    EXPECT_EQ(xdo({"key", "Home"}).status, 0);
    EXPECT_TRUE(eventually([&] { return marker_pixels("15-marker-from-its-key") - before >= 30; }, 10s))
        << "the marker added by its key is not on the ruler";

    // Shift+T opens the add-a-slide panel; the timeline shows the slide
    // where it would land (its clip among the others, marked in the accent
    // colour) until Escape closes the panel, and the project is unchanged.
    const auto accent_pixels = [&](const std::string& name) {
      picture(name);
      auto shot = e2e::frame_at(scratch() / (name + ".xwd"), 0, scratch());
      if (!shot) return -1;
      const e2e::Picture lanes = e2e::crop(*shot, eg->x, eg->y + eg->height - 240, eg->width, 80);
      int n = 0;
      for (std::size_t i = 0; i + 3 < lanes.bgra.size(); i += 4)
        n += lanes.bgra[i + 2] > 200 && lanes.bgra[i + 1] > 100 && lanes.bgra[i + 1] < 170 && lanes.bgra[i] < 120;
      return n;
    };
    const int plain = accent_pixels("16-timeline-before-a-slide");
    EXPECT_EQ(xdo({"key", "shift+t"}).status, 0);
    EXPECT_TRUE(eventually([&] { return accent_pixels("17-slide-in-place-on-the-timeline") - plain >= 200; }, 20s))
        << "the timeline shows no slide to insert\n" << slurp(err);
    EXPECT_EQ(xdo({"key", "Escape"}).status, 0);
    EXPECT_TRUE(eventually([&] { return accent_pixels("18-slide-preview-closed") - plain < 200; }, 20s))
        << "the slide stayed on the timeline after Escape";
    EXPECT_EQ(markers_on_disk(), 1) << "the project is as it was";

    // T adds a callout; its words are typed in the inspector's field, Tab
    // moves the keyboard on to the next control, and Ctrl+Z still undoes
    // the words.
    const auto callout_texts = [&] {
      std::vector<std::string> texts;
      if (auto p = Project::load(project))
        for (const Callout& c : p->callouts) texts.push_back(c.text);
      return texts;
    };
    ASSERT_TRUE(callout_texts().empty());
    EXPECT_EQ(xdo({"key", "t"}).status, 0);
    ASSERT_TRUE(eventually([&] { return callout_texts().size() == 1; }, 20s)) << "T added no callout\n" << slurp(err);
    const auto words_focused = [&] {
      std::istringstream lines(slurp(first_access));
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("textfield\tWhat it says\t", 0) == 0) return line.find("focused") != std::string::npos;
      return false;
    };
    // The panel may still be settling: the field is clicked where two
    // records in a row put it, and a click that missed is given again.
    for (int attempt = 0; attempt < 3 && !words_focused(); ++attempt) {
      std::optional<Geometry> words;
      EXPECT_TRUE(eventually([&] {
        const auto first = control_in(first_access, "textfield", "What it says");
        std::this_thread::sleep_for(200ms);
        words = control_in(first_access, "textfield", "What it says");
        return first && words && first->x == words->x && first->y == words->y;
      }, 10s)) << "the callout's panel has no words field\n" << slurp(first_access);
      if (!words) continue;
      EXPECT_EQ(xdo({"mousemove", "--window", editor_windows.front(), std::to_string(words->x + words->width / 2),
                     std::to_string(words->y + words->height / 2)})
                    .status,
                0);
      EXPECT_EQ(xdo({"click", "1"}).status, 0);
      eventually(words_focused, 5s);
    }
    ASSERT_TRUE(words_focused()) << "the click did not put the keyboard in the words field";
    EXPECT_EQ(xdo({"key", "ctrl+a"}).status, 0);
    EXPECT_EQ(xdo({"type", "--delay", "40", "Road note"}).status, 0);
    ASSERT_TRUE(eventually([&] { return callout_texts() == std::vector<std::string>{"Road note"}; }, 20s))
        << "the typed words did not reach the project\n" << slurp(err);
    // Tab goes on to the second line's field, then out of the fields onto
    // the look tiles.
    const auto typing_focused = [&] {
      std::istringstream lines(slurp(first_access));
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("textfield\t", 0) == 0 && line.find("focused") != std::string::npos) return true;
      return false;
    };
    for (int tabs = 0; tabs < 4 && typing_focused(); ++tabs) {
      const std::string seen = slurp(first_access);
      EXPECT_EQ(xdo({"key", "Tab"}).status, 0);
      eventually([&] { return slurp(first_access) != seen; }, 5s);
    }
    EXPECT_FALSE(typing_focused()) << "Tab did not leave the callout's fields\n" << slurp(first_access);
    picture("19-tab-out-of-the-callout-words");
    EXPECT_EQ(xdo({"key", "ctrl+z"}).status, 0);
    EXPECT_TRUE(eventually([&] { return callout_texts() != std::vector<std::string>{"Road note"}; }, 20s))
        << "Ctrl+Z after Tab out of the words undid nothing";
    picture("20-undone-after-tab");

    // T again opens a new note's box on the stage (the first note, left
    // without words by the undo, goes as the new one is selected): the
    // words typed there show in the panel as they come, and Escape ends the
    // typing with the note and its words kept.
    EXPECT_EQ(xdo({"key", "t"}).status, 0);
    EXPECT_TRUE(eventually([&] { return control_in(first_access, "textfield", "Callout words").has_value(); }, 20s))
        << "T opened no box on the stage\n" << slurp(first_access);
    EXPECT_EQ(xdo({"type", "--delay", "40", "Click Save"}).status, 0);
    EXPECT_TRUE(eventually([&] {
      std::istringstream lines(slurp(first_access));
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("textfield\tWhat it says\tClick Save\t", 0) == 0) return true;
      return false;
    }, 10s)) << "the panel does not show what the stage types\n" << slurp(first_access);
    EXPECT_EQ(xdo({"key", "Escape"}).status, 0);
    EXPECT_TRUE(eventually([&] {
      const auto texts = callout_texts();
      return std::find(texts.begin(), texts.end(), "Click Save") != texts.end();
    }, 20s)) << "Escape threw the note's words away\n" << slurp(err);
    const std::size_t notes = callout_texts().size();
    picture("20a-escape-after-the-words-on-the-stage");

    // A Title slide from the editor's keys: words into its Headline, Tab,
    // and the sentence after it lands in "Line under it", not in the
    // editor's one-key commands.
    const auto project_counts = [&] {
      auto p = Project::load(project);
      return p ? std::array<std::size_t, 3>{p->slides.size(), p->callouts.size(), p->zooms.size()}
               : std::array<std::size_t, 3>{};
    };
    const auto counts_before = project_counts();
    EXPECT_EQ(xdo({"key", "shift+t"}).status, 0);
    std::optional<Geometry> insert;
    ASSERT_TRUE(eventually([&] { return (insert = control_in(first_access, "button", "Insert Title")).has_value(); }, 20s))
        << slurp(first_access);
    EXPECT_EQ(xdo({"mousemove", "--window", editor_windows.front(), std::to_string(insert->x + insert->width / 2),
                   std::to_string(insert->y + insert->height / 2), "sleep", "0.3", "click", "1"})
                  .status,
              0);
    const auto field_focused = [&](const std::string& label) {
      std::istringstream lines(slurp(first_access));
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("textfield\t" + label + "\t", 0) == 0) return line.find("focused") != std::string::npos;
      return false;
    };
    // Pressed again while no field took it: a loaded machine's window can
    // still be laying the card out under the first presses.
    for (int attempt = 0; attempt < 8 && !field_focused("Headline"); ++attempt) {
      std::optional<Geometry> headline;
      eventually([&] {
        const auto first = control_in(first_access, "textfield", "Headline");
        std::this_thread::sleep_for(200ms);
        headline = control_in(first_access, "textfield", "Headline");
        return first && headline && first->x == headline->x && first->y == headline->y;
      }, 10s);
      if (!headline) continue;
      EXPECT_EQ(xdo({"mousemove", "--window", editor_windows.front(), std::to_string(headline->x + headline->width / 2),
                     std::to_string(headline->y + headline->height / 2), "sleep", "0.3", "click", "1"})
                    .status,
                0);
      eventually([&] { return field_focused("Headline"); }, 10s);
    }
    ASSERT_TRUE(field_focused("Headline")) << "no Headline field took the keyboard\n" << slurp(first_access);
    EXPECT_EQ(xdo({"type", "--delay", "40", "Road day"}).status, 0);
    EXPECT_EQ(xdo({"key", "Tab"}).status, 0);
    EXPECT_TRUE(eventually([&] { return field_focused("Line under it"); }, 10s))
        << "Tab did not move on to the next field\n" << slurp(first_access);
    const std::string sentence = "List files, open a dialog, done";
    EXPECT_EQ(xdo({"type", "--delay", "40", sentence}).status, 0);
    picture("20b-typed-after-tab-out-of-the-headline");
    EXPECT_EQ(xdo({"key", "ctrl+s"}).status, 0);
    EXPECT_TRUE(eventually([&] {
      auto p = Project::load(project);
      if (!p) return false;
      for (const SlideItem& slide : p->slides)
        if (slide.title == "Road day" && slide.body == sentence) return true;
      return false;
    }, 20s)) << "the slide's words were not saved\n" << slurp(err);
    const auto counts_after = project_counts();
    EXPECT_EQ(counts_after[0], counts_before[0] + 1) << "one slide was added";
    EXPECT_EQ(counts_after[1], counts_before[1]) << "a letter added a callout";
    EXPECT_EQ(counts_after[2], counts_before[2]) << "a letter added a zoom";

    // A second take, with the editor maximised over the application on the
    // second display: the editor gets out of the way while the take runs,
    // so the clicks and keys (M, S and T among them) reach the application
    // and none edits the project.
    const std::string editor_id = editor_windows.front();
    EXPECT_EQ(xdo({"windowmove", editor_id, std::to_string(kSecondX + 40), "40"}).status, 0);
    for (int attempt = 0; attempt < 6 && !maximised(editor_id); ++attempt) {
      const auto bar_at = title_bar(editor_id);
      ASSERT_TRUE(bar_at) << "no title bar over the editor";
      EXPECT_EQ(xdo({"mousemove", std::to_string(bar_at->first), std::to_string(bar_at->second), "sleep", "0.2",
                     "click", "--repeat", "2", "--delay", "80", "1"})
                    .status,
                0);
      eventually([&] { return maximised(editor_id); }, 5s);
    }
    ASSERT_TRUE(maximised(editor_id)) << "the editor did not maximise";
    const auto over = geometry(editor_id);
    ASSERT_TRUE(over);
    EXPECT_GE(over->x, kSecondX) << "the editor is maximised on the application's display";
    // Drawn again at its new size: the Export button near the right edge.
    EXPECT_TRUE(eventually([&] {
      const auto exp = control_in(first_access, "button", "Export");
      return exp && exp->x > over->width - 300;
    }, 10s)) << "the maximised editor did not lay itself out again\n" << slurp(first_access);
    picture("21-editor-maximised-over-the-application");
    const auto project_now = [&] { return slurp(project / "project.json"); };
    const std::string before_take = project_now();
    const std::size_t takes_before = folders(videos(), false).size();
    const std::size_t demo_lines_before = slurp(demo_log).size();

    click_at(icon->x + icon->width / 2, icon->y + icon->height / 2);
    const auto launcher_again = window_named("^Palvoro launcher$");
    ASSERT_TRUE(launcher_again) << slurp(err);
    const int lm2 = (launcher_again->width - 340) / 2;
    click_at(launcher_again->x + lm2 + 16 + 308 / 6, launcher_again->y + lm2 + 86);
    click_at(launcher_again->x + lm2 + 170, launcher_again->y + launcher_again->height - lm2 - 38);
    ASSERT_TRUE(eventually([&] { return windows("^Palvoro picker$").size() >= 2; }, 20s)) << slurp(err);
    click_at(kSecondX + kSecondW / 2, kSecondH / 2);
    ASSERT_TRUE(eventually([&] { return folders(videos(), false).size() == takes_before + 1; }, 30s)) << slurp(err);
    const auto bar_again = window_named("^Palvoro control bar$", 30s);
    ASSERT_TRUE(bar_again) << slurp(err);
    EXPECT_TRUE(eventually([&] { return windows("^" + title + "$").empty(); }, 10s))
        << "the editor stayed over the take";
    for (const DemoButton& b : kButtons) click_at(demo->x + b.cx, demo->y + b.cy);
    EXPECT_EQ(xdo({"type", "--delay", "40", "mst"}).status, 0);
    EXPECT_TRUE(eventually([&] { return slurp(demo_log).find("text roadmst") != std::string::npos; }, 10s))
        << "the application did not get the keys:\n" << slurp(demo_log).substr(demo_lines_before);
    picture("22-take-over-the-maximised-editor");
    const int bm2 = (bar_again->height - 48) / 2;
    click_at(bar_again->x + bm2 + (bar_again->width - 2 * bm2) - 46, bar_again->y + bm2 + 24);
    ASSERT_TRUE(eventually([&] { return folders(videos(), true).size() == 2; }, 60s)) << slurp(err);
    EXPECT_TRUE(eventually([&] { return windows("^Palvoro control bar$").empty(); }, 20s));
    picture("23-after-the-take-over-the-editor");
    EXPECT_EQ(project_now(), before_take) << "the take edited the open project";
    EXPECT_EQ(callout_texts().size(), notes);
    EXPECT_EQ(markers_on_disk(), 1);
  }

  // The program ends cleanly.
  kill(app, SIGTERM);
  EXPECT_EQ(wait_exit(app, 30s), 0) << slurp(err);

  // 9. Later the person comes back to a camera take recorded over the edit
  // (written here the way a finished take leaves it), selects it on the
  // timeline and trims its start on its panel.
  ASSERT_TRUE(loaded);
  Project with_take = *loaded;
  const double length = with_take.source_duration_ms;
  ASSERT_GT(length, 1000);
  CameraTake take;
  take.id = with_take.next_zoom_id++;
  take.folder = "take-road";
  take.width = 640, take.height = 480, take.voice = false;
  take.file_ms = length - 400;
  take.pieces = {CameraPiece{200, 0, length - 400, 1, std::nullopt}};
  with_take.camera_takes.push_back(take);
  fs::create_directories(project / "camera-takes" / "take-road");
  ASSERT_TRUE(Project::save(with_take, project));

  const fs::path access = dir() / "access.txt";
  std::vector<std::string> env = program_env();
  env.push_back("PALVORO_ACCESS_LOG=" + access.string());
  const pid_t again = spawn({PALVORO_PROGRAM, project.string()}, env, err);
  ASSERT_TRUE(window_named("^" + title + "$", 30s)) << slurp(err);
  // The window opens reaching under the desktop's tray at the bottom: the
  // person drags it up first, so that the timeline's lanes are in view.
  const auto editor_ids = windows("^" + title + "$");
  ASSERT_FALSE(editor_ids.empty());
  std::optional<Geometry> editor;
  EXPECT_TRUE(eventually([&] {
    xdo({"windowmove", editor_ids.front(), "100", "0"});
    editor = geometry(editor_ids.front());
    return editor && editor->y < 60;
  }, 10s));
  ASSERT_TRUE(editor);
  // Points of the window's own drawing, whatever frame the window manager
  // puts around it; the next step follows once a frame has seen the pointer
  // arrive, as a person's would (the program writes its records each frame
  // it draws).
  const auto move_in_editor = [&](int x, int y) {
    std::error_code ec;
    const auto before = fs::last_write_time(access, ec);
    EXPECT_EQ(xdo({"mousemove", "--window", editor_ids.front(), std::to_string(x), std::to_string(y)}).status, 0);
    EXPECT_TRUE(eventually([&] {
      std::error_code now_ec;
      return fs::last_write_time(access, now_ec) != before;
    }, 5s)) << "no frame drew the pointer at " << x << "," << y;
  };
  // A press or a release, seen by a frame before the next step.
  const auto button_in_editor = [&](const char* what) {
    std::error_code ec;
    const auto before = fs::last_write_time(access, ec);
    EXPECT_EQ(xdo({what, "1"}).status, 0);
    EXPECT_TRUE(eventually([&] {
      std::error_code now_ec;
      return fs::last_write_time(access, now_ec) != before;
    }, 5s)) << "no frame saw the " << what;
  };
  // Where the program drew a control, from its accessibility records.
  const auto control = [&](const std::string& role, const std::string& label) { return control_in(access, role, label); };
  std::optional<Geometry> block;
  ASSERT_TRUE(eventually([&] { return (block = control("button", "Take 1")).has_value(); }, 20s))
      << "no camera take on the timeline\n" << slurp(access);
  std::optional<Geometry> starts;
  std::string pointers;
  bool shown = false;
  // A click that only brings the window to the front is given again.
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    // Where the block is once the window has its size: the same in two
    // records in a row.
    EXPECT_TRUE(eventually([&] {
      const auto first = control("button", "Take 1");
      move_in_editor(first ? first->x + 1 : 0, first ? first->y + 1 : 0);
      block = control("button", "Take 1");
      return first && block && first->x == block->x && first->y == block->y && first->width == block->width;
    }, 10s));
    move_in_editor(block->x + block->width / 2, block->y + block->height / 2);
    button_in_editor("mousedown");
    button_in_editor("mouseup");
    pointers += " clicked " + std::to_string(attempt + 1) + " at " + xdo({"getmouselocation"}).out;
    shown = eventually([&] { return (starts = control("slider", "Starts at")).has_value(); }, 5s);
  }
  if (!shown) picture("09-camera-take-not-selected");
  ASSERT_TRUE(shown) << "the take's panel has no trim row; the editor at " << editor->x << "," << editor->y << " "
                     << editor->width << "x" << editor->height << "," << pointers << ", the pointer "
                     << xdo({"getmouselocation"}).out << "\n" << slurp(access);
  EXPECT_NE(slurp(access).find("Camera \u00B7 Take 1"), std::string::npos) << "the panel names the take";
  picture("09-camera-take-panel");
  // Dragged from the start of its rail towards the middle.
  const int y = starts->y + starts->height / 2;
  const int x0 = starts->x + 4;
  move_in_editor(x0, y);
  button_in_editor("mousedown");
  for (int step = 1; step <= 6; ++step) move_in_editor(x0 + step * 12, y);
  button_in_editor("mouseup");
  picture("10-camera-take-trimmed");
  EXPECT_EQ(xdo({"key", "ctrl+s"}).status, 0);
  // Judged from the saved project: the take starts later and remembers
  // where it began.
  std::optional<CameraTake> saved;
  EXPECT_TRUE(eventually([&] {
    auto p = Project::load(project);
    if (!p || p->camera_takes.size() != 1) return false;
    saved = p->camera_takes.front();
    return !saved->untrimmed_pieces.empty();
  }, 20s)) << slurp(err);
  if (saved) {
    ASSERT_FALSE(saved->pieces.empty());
    EXPECT_GT(saved->pieces.front().source_ms, 200 + 1);
    EXPECT_EQ(saved->untrimmed_pieces, take.pieces);
  }
  kill(again, SIGTERM);
  EXPECT_EQ(wait_exit(again, 30s), 0) << slurp(err);
}

}  // namespace
}  // namespace palvoro
