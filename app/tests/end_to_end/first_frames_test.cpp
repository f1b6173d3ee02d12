// The first recorded frame of a take holds nothing of the program's own
// windows. Under a private desktop (openbox, a tray) a GTK window of one
// colour fills the screen; the program records takes of the whole display,
// each started with the shortcut, its countdown cut short with Return while
// the dial lies over the GTK window, and stopped with the shortcut, so that
// the editor opens over the window and steps aside again for the next take.
// - Our windows left out: the first frame of every take shows the window's
//   colour alone (the pointer's corner and the tray aside): no dial, no
//   control bar, no editor, no black box where one of them lay. Half the
//   takes run without a compositing manager, half with xcompmgr.
// - "Film Palvoro itself" on: the editor stays in front and is filmed, the
//   dial over it; where the dial lay, the first frame shows the editor as a
//   frame a moment later does, not a hole.
// A picture of each first frame is kept in PALVORO_FIRST_FRAMES_PICTURES when
// it names a folder, else in the test's own folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif
#ifndef PALVORO_GTK_COLOUR
#define PALVORO_GTK_COLOUR ""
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
// The GTK window's colour: nothing of ours is drawn in it.
constexpr std::uint8_t kColour[3] = {0x3c, 0x9a, 0x5e};  // R, G, B
constexpr const char* kColourText = "#3c9a5e";
// The pointer rests in this corner, out of what is judged; so does the
// desktop's tray.
constexpr int kPointerX = 1270, kPointerY = 710;
constexpr int kTakesPerDesktop = 5;

using Box = e2e::WindowBox;
// The desktop's tray, at the screen's top right, with our icon in it.
constexpr Box kTray{kWidth - 130, 0, 130, 30};

template <class F>
bool eventually(F check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return check();
}

// The pixels of `box` (outside the pointer's corner) that are not the
// window's colour, and the box around them.
struct Foreign {
  std::size_t count = 0;
  std::size_t dark = 0;  // of them near black
  Box around;
};
Foreign foreign_pixels(const Picture& p, Box box) {
  Foreign f;
  int left = kWidth, top = kHeight, right = -1, bottom = -1;
  for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, p.height); ++y) {
    for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, p.width); ++x) {
      if (x >= kPointerX - 50 && y >= kPointerY - 50) continue;
      if (x >= kWidth - kTray.width && y < kTray.height) continue;
      const std::uint8_t* px = &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
      const int d = std::max({std::abs(px[2] - kColour[0]), std::abs(px[1] - kColour[1]), std::abs(px[0] - kColour[2])});
      if (d <= 24) continue;
      ++f.count;
      f.dark += px[0] < 40 && px[1] < 40 && px[2] < 40;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (f.count) f.around = Box{left, top, right - left + 1, bottom - top + 1};
  return f;
}

// How the first frame differs from a later one inside `box`: the mean
// difference of a channel and the share of pixels near black in the first
// where the later one is not (a hole the screen showed).
struct Difference {
  double mean = 0;
  double blackened = 0;
};
Difference compare(const Picture& first, const Picture& later, Box box) {
  Difference d;
  if (first.width != later.width || first.height != later.height) return {255, 1};
  std::size_t n = 0, black = 0;
  double sum = 0;
  for (int y = std::max(box.y, 0); y < std::min(box.y + box.height, first.height); ++y) {
    for (int x = std::max(box.x, 0); x < std::min(box.x + box.width, first.width); ++x) {
      const std::uint8_t* a = &first.bgra[(static_cast<std::size_t>(y) * first.width + x) * 4];
      const std::uint8_t* b = &later.bgra[(static_cast<std::size_t>(y) * later.width + x) * 4];
      for (int k = 0; k < 3; ++k) sum += std::abs(int(a[k]) - int(b[k]));
      const bool a_black = a[0] < 12 && a[1] < 12 && a[2] < 12;
      const bool b_black = b[0] < 12 && b[1] < 12 && b[2] < 12;
      black += a_black && !b_black;
      ++n;
    }
  }
  if (n == 0) return d;
  d.mean = sum / (3.0 * n);
  d.blackened = double(black) / n;
  return d;
}

// The countdown's box in the middle of the screen (its own size).
constexpr Box kDial{(kWidth - 280) / 2, (kHeight - 300) / 2, 280, 300};

using Ran = e2e::ProgramRun;

class FirstFrames : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
    if (std::string(PALVORO_GTK_COLOUR).empty() || !fs::exists(PALVORO_GTK_COLOUR))
      GTEST_SKIP() << "the GTK test window is not built";
    for (const char* program : {"xdotool", "ffmpeg", "ffprobe"})
      if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
    platform::testing::XvfbOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.window_manager = true;
    o.tray = true;
    auto server = platform::testing::XvfbServer::start(o);
    if (!server) GTEST_SKIP() << "no private desktop: " << server.error().to_string();
    x_ = std::move(*server);
    const char* keep = std::getenv("PALVORO_FIRST_FRAMES_PICTURES");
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
    if (gtk_input_ >= 0) close(gtk_input_);
  }

  fs::path videos() const { return dir() / "Videos"; }
  fs::path scratch() const { return dir() / "scratch"; }
  fs::path err() const { return dir() / "palvoro-stderr.txt"; }
  // What the program's window shows, as its accessibility records.
  fs::path access() const { return dir() / "access.txt"; }

  Ran xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Ran r = e2e::run_bounded(args, scratch(), 10s);
    EXPECT_NE(r.status, -2) << args[1] << " did not end within its time";
    return r;
  }
  std::vector<std::string> windows(const std::string& name_pattern) {
    return e2e::window_ids(xdo({"search", "--onlyvisible", "--name", name_pattern}).out);
  }
  std::optional<Box> geometry(const std::string& id) {
    Ran r = xdo({"getwindowgeometry", "--shell", id});
    if (r.status != 0) return std::nullopt;
    return e2e::window_geometry(r.out);
  }
  void keep(const Picture& p, const std::string& name) {
    (void)e2e::write_png(p, pictures_ / (name + ".png"), scratch(), 960);
  }
  void shortcut() { EXPECT_EQ(xdo({"key", "ctrl+alt+shift+2"}).status, 0); }

  pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
              const fs::path& errors, int* input = nullptr) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input) {
      EXPECT_EQ(pipe(pipe_fds), 0);
      posix_spawn_file_actions_adddup2(&fa, pipe_fds[0], 0);
      posix_spawn_file_actions_addclose(&fa, pipe_fds[1]);
    }
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0) << args[0];
    posix_spawn_file_actions_destroy(&fa);
    if (input) {
      close(pipe_fds[0]);
      *input = pipe_fds[1];
    }
    if (pid > 0) running_.push_back(pid);
    return pid;
  }

  std::vector<std::string> env() const {
    return output_folders::program_environment(dir(),
                                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string(),
                                                "PALVORO_ACCESS_LOG=" + access().string()});
  }

  // The GTK window, maximised and drawn; gives where it lies.
  std::optional<Box> start_gtk_window() {
    const fs::path out = dir() / "gtk-colour.txt";
    std::vector<std::string> e = env();
    e.push_back("GDK_BACKEND=x11");
    e.push_back("NO_AT_BRIDGE=1");
    spawn({PALVORO_GTK_COLOUR, "--maximize"}, e, out, dir() / "gtk-colour-stderr.txt", &gtk_input_);
    const std::string line = std::string(kColourText) + "\n";
    EXPECT_EQ(write(gtk_input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    if (!eventually([&] { return slurp(out).find(std::string("shown ") + kColourText) != std::string::npos; }, 30s)) {
      ADD_FAILURE() << "the GTK window did not show\n" << slurp(dir() / "gtk-colour-stderr.txt");
      return std::nullopt;
    }
    std::optional<Box> g;
    eventually([&] {
      for (const auto& id : windows("^Palvoro test colour$"))
        if (auto b = geometry(id); b && b->width > kWidth / 2 && b->height > kHeight / 2) g = b;
      return g.has_value();
    }, 20s);
    EXPECT_TRUE(g) << "the GTK window was not maximised";
    return g;
  }

  pid_t start_program(bool film) {
    settings::Settings s = e2e::quiet_take_settings(videos());
    s.countdown = true;
    s.film_palvoro = film;
    const fs::path data = dir() / "data" / "Palvoro";
    fs::create_directories(data);
    test::write_text(data / "settings.json", *s.serialize());
    const pid_t pid = spawn({PALVORO_PROGRAM}, env(), dir() / "palvoro-stdout.txt", err());
    EXPECT_TRUE(eventually([&] { return !windows("^Projects$").empty(); }, 30s)) << slurp(err());
    return pid;
  }

  // The recording whose first session has a complete first segment and that
  // is not among `seen`.
  std::optional<fs::path> new_recording(const std::vector<fs::path>& seen) {
    for (const fs::path& f : folders(videos(), false)) {
      if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
      auto m = Metadata::read(f);
      if (!m || m->sessions.empty()) continue;
      if (fs::exists(f / m->sessions.front().dir / video_segment_file_name(0))) return f;
    }
    return std::nullopt;
  }

  // The first frame of the recording's first session, as a movie player
  // shows it.
  Result<Picture> first_frame(const fs::path& recording) {
    auto m = Metadata::read(recording);
    if (!m) return tl::unexpected(m.error());
    const fs::path session = recording / m->sessions.front().dir;
    const fs::path movie = scratch() / "first.mp4";
    test::write_text(movie, slurp(session / std::string(kInitSegmentFile)) + slurp(session / video_segment_file_name(0)));
    return e2e::frame_at(movie, 0.0, scratch());
  }

  // One take, from the shortcut to the editor showing its project; gives
  // the take's first frame, and with `later` a frame of its first second
  // after it.
  std::optional<Picture> one_take(std::vector<fs::path>& seen, std::optional<Picture>* later = nullptr) {
    const std::vector<fs::path> projects_before = folders(videos(), true);
    EXPECT_EQ(xdo({"mousemove", std::to_string(kPointerX), std::to_string(kPointerY)}).status, 0);
    // The dial over the GTK window; Return starts at once. The program
    // takes the shortcut once the last take's ending is over (its panel
    // goes half a second after the editor shows): pressed again until the
    // dial shows.
    bool counting = false;
    for (int press = 0; press < 10 && !counting; ++press) {
      shortcut();
      counting = eventually([&] { return !windows("^Palvoro countdown$").empty(); }, 2s);
    }
    if (!counting) {
      ADD_FAILURE() << "no countdown\n" << slurp(err());
      return std::nullopt;
    }
    EXPECT_EQ(xdo({"key", "Return"}).status, 0);
    std::optional<fs::path> recording;
    if (!eventually([&] { return (recording = new_recording(seen)).has_value(); }, 30s)) {
      ADD_FAILURE() << "the take wrote no video\n" << slurp(err());
      return std::nullopt;
    }
    seen.push_back(*recording);
    auto frame = first_frame(*recording);
    EXPECT_TRUE(frame) << frame.error().to_string();
    if (later) {
      auto next = e2e::frame_at(scratch() / "first.mp4", 0.8, scratch());
      EXPECT_TRUE(next) << next.error().to_string();
      if (next) *later = std::move(*next);
    }
    shortcut();
    fs::path project;
    EXPECT_TRUE(eventually([&] {
      for (const fs::path& f : folders(videos(), true))
        if (std::find(projects_before.begin(), projects_before.end(), f) == projects_before.end()) project = f;
      return !project.empty();
    }, 60s)) << "no project after the take\n" << slurp(err());
    // The take opens in the editor, which shows its preview: the editor of
    // the take before stays on screen meanwhile, and a stage still
    // "Preparing preview…" changes under the next take that films it.
    const std::string name = project.stem().string();
    EXPECT_TRUE(eventually([&] { return !windows("^" + name + " \u2014 Palvoro$").empty(); }, 30s))
        << "the editor did not open " << name << "\n" << slurp(err());
    EXPECT_TRUE(eventually([&] {
      const std::string shown = slurp(access());
      return shown.find("\t" + name + "\t") != std::string::npos &&
             shown.find("Preparing preview") == std::string::npos;
    }, 30s)) << "the editor did not show the preview of " << name << "\n" << slurp(access());
    if (!frame) return std::nullopt;
    return std::move(*frame);
  }

  std::unique_ptr<platform::testing::XvfbServer> x_;
  std::vector<pid_t> running_;
  int gtk_input_ = -1;
  fs::path pictures_;
};

TEST_F(FirstFrames, OfTenTakesHoldNothingOfTheProgramsWindows) {
  const std::optional<Box> gtk = start_gtk_window();
  ASSERT_TRUE(gtk);
  start_program(false);
  std::vector<fs::path> seen;
  for (const bool compositor : {false, true}) {
    if (compositor) {
      ASSERT_TRUE(x_->start_compositor());
    }
    const std::string desktop = compositor ? "with xcompmgr" : "without a compositing manager";
    for (int take = 1; take <= kTakesPerDesktop; ++take) {
      SCOPED_TRACE("take " + std::to_string(take) + " " + desktop);
      const std::optional<Picture> frame = one_take(seen);
      ASSERT_TRUE(frame);
      keep(*frame, std::string(compositor ? "composited" : "plain") + "-take-" + std::to_string(take));
      const Foreign f = foreign_pixels(*frame, *gtk);
      EXPECT_EQ(f.count, 0u) << f.count << " pixels (" << f.dark << " of them near black) in the box at (" << f.around.x
                             << ", " << f.around.y << ") " << f.around.width << " x " << f.around.height
                             << " are not the GTK window's";
    }
  }
}

TEST_F(FirstFrames, FilmingTheProgramLeavesNoHoleWhereTheCountdownWas) {
  ASSERT_TRUE(start_gtk_window());
  start_program(true);
  std::vector<fs::path> seen;
  for (const bool compositor : {false, true}) {
    if (compositor) {
      ASSERT_TRUE(x_->start_compositor());
    }
    const std::string desktop = compositor ? "with xcompmgr" : "without a compositing manager";
    for (int take = 1; take <= 3; ++take) {
      SCOPED_TRACE("take " + std::to_string(take) + " " + desktop);
      std::optional<Picture> later;
      const std::optional<Picture> frame = one_take(seen, &later);
      ASSERT_TRUE(frame && later);
      keep(*frame, std::string(compositor ? "filmed-composited" : "filmed-plain") + "-take-" + std::to_string(take));
      const Difference d = compare(*frame, *later, kDial);
      EXPECT_LT(d.blackened, 0.05) << "the first frame is black where the dial was";
      EXPECT_LT(d.mean, 3.0) << "the first frame differs from a later one where the dial was";
    }
  }
}

}  // namespace
}  // namespace palvoro
