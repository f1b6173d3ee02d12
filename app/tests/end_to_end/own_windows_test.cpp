// The program's own windows leave no trace in what it records, and leave the
// desktop usable while a take runs. Under a private desktop (openbox, a
// tray, no wallpaper program) the program records, once without and once
// with a compositing manager:
// - a Display take started with the shortcut while its own window is in
//   front, then with the control bar alone over a plain root colour and a
//   test window, then over a published background picture: the recorded
//   frames (read back from the recording folder) and an exported MP4 (read
//   with FFmpeg) show there what the screen showed before any of our windows
//   appeared;
// - a Window take and an Area take started from the launcher: while they
//   run, the screen shows the desktop live (a window that keeps changing
//   changes on screen), with nothing of the launcher, the picker or the
//   countdown left and only the frame's outline around what is recorded.
// A picture of each step is kept in PALVORO_OWN_WINDOWS_PICTURES when it
// names a folder, else in the test's own folder.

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
#include <cstring>
#include <functional>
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
#include "compositor/src/export/export_settings.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/style/style.h"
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
using e2e::Picture;
using output_folders::folders;
using output_folders::slurp;

constexpr int kWidth = 1280, kHeight = 720;
constexpr std::uint32_t kRootColour = 0x3a6ea5;

using Box = e2e::WindowBox;

template <class F>
bool eventually(F check, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return check();
}

// --- the screen and its windows, seen from outside --------------------------

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

void sync(xcb_connection_t* c) {
  xcb_flush(c);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The whole screen as it shows (the root window's pixels, what a person
// sees and what a recording reads).
Picture screen(xcb_connection_t* c) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  Picture p;
  xcb_get_image_reply_t* img =
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, kWidth, kHeight, ~0u), nullptr);
  if (img == nullptr) return p;
  const std::uint8_t* d = xcb_get_image_data(img);
  p.width = kWidth;
  p.height = kHeight;
  p.bgra.assign(d, d + static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = 255;
  std::free(img);
  return p;
}

std::uint32_t colour_at(const Picture& p, int x, int y) {
  const std::uint8_t* px = &p.bgra[(static_cast<std::size_t>(y) * p.width + x) * 4];
  return std::uint32_t{px[2]} << 16 | std::uint32_t{px[1]} << 8 | px[0];
}

// How two pictures of one size differ inside `r` (outside `skip`): the mean
// difference of a channel, and the share of pixels that are near black in
// `got` where `want` is not (a hole painted black).
struct Difference {
  double mean = 0;
  double blackened = 0;
};
Difference compare(const Picture& got, const Picture& want, Box r, std::optional<Box> skip = std::nullopt) {
  Difference d;
  if (got.width != want.width || got.height != want.height) return {255, 1};
  std::size_t n = 0, black = 0;
  double sum = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, got.height); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, got.width); ++x) {
      if (skip && x >= skip->x && x < skip->x + skip->width && y >= skip->y && y < skip->y + skip->height) continue;
      const std::uint8_t* a = &got.bgra[(static_cast<std::size_t>(y) * got.width + x) * 4];
      const std::uint8_t* b = &want.bgra[(static_cast<std::size_t>(y) * want.width + x) * 4];
      for (int k = 0; k < 3; ++k) sum += std::abs(int(a[k]) - int(b[k]));
      const bool a_black = a[0] < 24 && a[1] < 24 && a[2] < 24;
      const bool b_black = b[0] < 24 && b[1] < 24 && b[2] < 24;
      black += a_black && !b_black;
      ++n;
    }
  }
  if (n == 0) return d;
  d.mean = sum / (3.0 * n);
  d.blackened = double(black) / n;
  return d;
}

// A window of another program that shows a fixed picture (stripes and
// squares in colours of their own), drawn by the server from its
// background, placed where it is asked without the window manager.
class PictureWindow {
 public:
  PictureWindow(int x, int y, int w, int h) {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, s->root_depth, pixmap, s->root, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap, 0, nullptr);
    for (int by = 0; by < h; by += 20) {
      for (int bx = 0; bx < w; bx += 20) {
        const std::uint32_t colour = ((bx / 20 + by / 20) % 2) ? 0xe0c020u : static_cast<std::uint32_t>(0x20a040 + bx * 3);
        xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{static_cast<std::int16_t>(bx), static_cast<std::int16_t>(by), 20, 20};
        xcb_poly_fill_rectangle(c_, pixmap, gc, 1, &r);
      }
    }
    id_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {pixmap, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, s->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id_);
    sync(c_);
  }
  ~PictureWindow() { xcb_disconnect(c_); }
  void lower() {
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c_, id_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    sync(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t id_ = 0;
};

// A window of another program that the window manager frames, at the place
// the user asked for, and that fills itself with a new colour every 40 ms.
class ChangingWindow {
 public:
  ChangingWindow(int x, int y, int w, int h) : w_(w), h_(h) {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {s->black_pixel};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, s->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXEL, values);
    const std::string name = "Changing window";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    // WM_NORMAL_HINTS: the user's own place and size.
    std::uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[1] = static_cast<std::uint32_t>(x);
    hints[2] = static_cast<std::uint32_t>(y);
    hints[3] = static_cast<std::uint32_t>(w);
    hints[4] = static_cast<std::uint32_t>(h);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    xcb_map_window(c_, id_);
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, id_, 0, nullptr);
    sync(c_);
    painter_ = std::thread([this] {
      for (std::uint32_t frame = 0; !stop_; ++frame) {
        const std::uint32_t colour = ((frame * 53) & 0xff) << 16 | ((frame * 29) & 0xff) << 8 | 0x60;
        xcb_change_gc(c_, gc_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{0, 0, static_cast<std::uint16_t>(w_), static_cast<std::uint16_t>(h_)};
        xcb_poly_fill_rectangle(c_, id_, gc_, 1, &r);
        xcb_flush(c_);
        std::this_thread::sleep_for(40ms);
      }
    });
  }
  ~ChangingWindow() {
    stop_ = true;
    painter_.join();
    xcb_disconnect(c_);
  }
  std::uint32_t id() const { return id_; }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t id_ = 0;
  xcb_gcontext_t gc_ = 0;
  int w_, h_;
  std::atomic<bool> stop_{false};
  std::thread painter_;
};

// The desktop's background, set the way desktops without a wallpaper
// program set it (a plain colour on the root window, xsetroot's way), or a
// picture set and published the way wallpaper programs do (the root's
// background and _XROOTPMAP_ID, ESETROOT_PMAP_ID naming the same pixmap).
class Desktop {
 public:
  Desktop() {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = s->root;
    picture_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, s->root_depth, picture_, root_, kWidth, kHeight);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, picture_, 0, nullptr);
    // Bands of colour down and across, like a soft wallpaper.
    for (int y = 0; y < kHeight; y += 24) {
      for (int x = 0; x < kWidth; x += 64) {
        const std::uint32_t colour = picture_colour(x, y);
        xcb_change_gc(c_, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 64, 24};
        xcb_poly_fill_rectangle(c_, picture_, gc, 1, &r);
      }
    }
    xcb_free_gc(c_, gc);
    properties_[0] = intern(c_, "_XROOTPMAP_ID");
    properties_[1] = intern(c_, "ESETROOT_PMAP_ID");
  }
  ~Desktop() { xcb_disconnect(c_); }

  void plain_colour(std::uint32_t colour) {
    for (xcb_atom_t p : properties_) xcb_delete_property(c_, root_, p);
    xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &colour);
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    sync(c_);
  }
  // The picture's colour at a point of the screen.
  static std::uint32_t picture_colour(int x, int y) {
    return static_cast<std::uint32_t>((40 + x / 64 * 8) << 16 | (60 + y / 24 * 4) << 8 | 140);
  }
  void published_picture() {
    xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXMAP, &picture_);
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    for (xcb_atom_t p : properties_) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, p, XCB_ATOM_PIXMAP, 32, 1, &picture_);
    }
    sync(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_pixmap_t picture_ = 0;
  xcb_atom_t properties_[2] = {};
};

using Ran = e2e::ProgramRun;

class OwnWindows : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (std::string(PALVORO_PROGRAM).empty() || !fs::exists(PALVORO_PROGRAM)) GTEST_SKIP() << "Palvoro is not built";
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
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c_));
    const char* keep = std::getenv("PALVORO_OWN_WINDOWS_PICTURES");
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
    if (c_) xcb_disconnect(c_);
  }

  fs::path videos() const { return dir() / "Videos"; }
  fs::path scratch() const { return dir() / "scratch"; }

  Ran run(const std::vector<std::string>& args, std::chrono::seconds limit = 10s) {
    return e2e::run_bounded(args, scratch(), limit);
  }

  Ran xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Ran r = run(args);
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

  std::optional<Box> window_named(const std::string& pattern, std::chrono::milliseconds limit = 20s) {
    std::optional<Box> found;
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

  void shortcut() { EXPECT_EQ(xdo({"key", "ctrl+alt+shift+2"}).status, 0); }

  // The program's own managed window (the projects screen, later the
  // editor), out of the way or in front.
  // A project that has just opened may still come to the front once: what
  // shows is minimised again until nothing of it does.
  void minimise_main_window() {
    ASSERT_TRUE(eventually([&] {
      const auto shown = windows(" \u2014 Palvoro$|^Projects$");
      for (const auto& id : shown) (void)xdo({"windowminimize", id});
      return shown.empty();
    }, 10s));
  }
  std::optional<Box> main_window_in_front() {
    Ran r = xdo({"search", "--name", " \u2014 Palvoro$|^Projects$"});
    std::istringstream in(r.out);
    std::string id;
    if (!(in >> id)) return std::nullopt;
    (void)xdo({"windowactivate", "--sync", id});
    // As a person keeps it: smaller than the screen (as small as it goes),
    // the desktop showing beside it.
    (void)xdo({"windowsize", id, "1000", "520"});
    (void)xdo({"windowmove", id, "20", "20"});
    std::optional<Box> g;
    EXPECT_TRUE(eventually([&] {
      g = geometry(id);
      return g && g->width + 100 <= kWidth && g->height + 20 <= kHeight;
    }, 10s)) << "our window kept its size: " << (g ? std::to_string(g->width) + "x" + std::to_string(g->height) : "");
    return g;
  }

  void keep(const Picture& p, const std::string& name) {
    (void)e2e::write_png(p, pictures_ / (name + ".png"), scratch(), 960);
  }

  std::vector<std::string> program_env() const {
    return output_folders::program_environment(dir(),
                                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir() / "no-bus").string()});
  }

  pid_t start_program() {
    settings::Settings s = e2e::quiet_take_settings(videos());
    s.highlight_area = true;
    const fs::path data = dir() / "data" / "Palvoro";
    fs::create_directories(data);
    test::write_text(data / "settings.json", *s.serialize());
    err_ = dir() / "palvoro-stderr.txt";
    std::vector<std::string> args{PALVORO_PROGRAM};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = program_env();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    if (pid > 0) running_.push_back(pid);
    return pid;
  }

  // The recording folder the take went into: the one that is not a project.
  std::optional<fs::path> newest_recording() {
    std::optional<fs::path> newest;
    std::optional<fs::file_time_type> at;
    for (const fs::path& f : folders(videos(), false)) {
      std::error_code ec;
      const auto t = fs::last_write_time(f, ec);
      if (!ec && (!at || t > *at)) {
        at = t;
        newest = f;
      }
    }
    return newest;
  }

  // The video of the running take's first session: its initialisation
  // segment's folder.
  std::optional<fs::path> video_folder(const fs::path& recording) {
    std::error_code ec;
    for (fs::recursive_directory_iterator e(recording, ec), end; !ec && e != end; e.increment(ec))
      if (e->path().filename() == std::string(kInitSegmentFile)) return e->path().parent_path();
    return std::nullopt;
  }
  static int complete_segments(const fs::path& video) {
    int n = 0;
    while (fs::exists(video / video_segment_file_name(static_cast<std::uint64_t>(n)))) ++n;
    return n;
  }
  // Waits until the segment after the one being written is complete, so
  // that every frame of it was grabbed after now; gives its index.
  std::optional<int> next_whole_segment(const fs::path& video) {
    const int from = complete_segments(video);
    if (!eventually([&] { return complete_segments(video) >= from + 2; }, 20s)) return std::nullopt;
    return from + 1;
  }
  // A frame of one segment of the recording, as a movie player reads it.
  Result<Picture> recorded_frame(const fs::path& video, int segment, double at = 0.5) {
    const fs::path movie = scratch() / ("segment-" + std::to_string(segment) + ".mp4");
    test::write_text(movie, slurp(video / std::string(kInitSegmentFile)) +
                                slurp(video / video_segment_file_name(static_cast<std::uint64_t>(segment))));
    return e2e::frame_at(movie, at, scratch());
  }

  // Stops the take with the shortcut; the program makes the project and
  // opens it. Gives the project's folder.
  std::optional<fs::path> stop_take() {
    const std::size_t before = folders(videos(), true).size();
    shortcut();
    std::optional<fs::path> project;
    if (!eventually([&] { return folders(videos(), true).size() > before; }, 60s)) return std::nullopt;
    const auto all = folders(videos(), true);
    std::error_code ec;
    for (const fs::path& f : all)
      if (!project || fs::last_write_time(f, ec) > fs::last_write_time(*project, ec)) project = f;
    // The editor shows it before the next take.
    EXPECT_TRUE(window_named(" \u2014 Palvoro$", 30s)) << slurp(err_);
    return project;
  }

  // The control bar's body on screen (its window holds a shadow's margin
  // when a compositing manager runs).
  std::optional<Box> control_bar() {
    auto g = window_named("^Palvoro control bar$");
    if (!g) return g;
    const int m = (g->height - 48) / 2;
    return Box{g->x + m, g->y + m, g->width - 2 * m, 48};
  }

  // A project to export, with the times of its recording to judge and what
  // the screen showed there without our windows.
  struct ToExport {
    fs::path project;
    std::vector<std::pair<double, Picture>> times;
  };
  void the_display_take(bool compositor, Desktop& desktop, std::vector<ToExport>& exports);
  void the_window_and_area_takes(bool compositor, const Picture& desktop_only);

  std::unique_ptr<platform::testing::XvfbServer> x_;
  xcb_connection_t* c_ = nullptr;
  std::vector<pid_t> running_;
  fs::path pictures_;
  fs::path err_;
  std::optional<Box> bar_;
};

// The control bar's place while a take runs: at the bottom of the display,
// in the middle (the same for every take of the test).
constexpr Box kUnderBar{380, 560, 520, 160};
// The pointer rests in this corner during the takes, out of every region
// judged.
constexpr int kPointerX = 1270, kPointerY = 10;
constexpr Box kPointerCorner{1220, 0, 60, 60};

void OwnWindows::the_display_take(bool compositor, Desktop& desktop, std::vector<ToExport>& exports) {
  const std::string state = compositor ? "composited" : "plain";
  // What the screen shows with none of our windows: the plain colour with
  // the test window half under where the bar goes, and the published
  // picture (the compositing manager repaints a moment later).
  minimise_main_window();
  desktop.plain_colour(kRootColour);
  const auto settled = [&](auto ok) {
    Picture p;
    EXPECT_TRUE(eventually([&] {
      p = screen(c_);
      return ok(p);
    }, 10s)) << "the screen did not settle";
    return p;
  };
  // xcompmgr paints the bare desktop grey when no picture is published.
  const std::uint32_t shown = compositor ? 0x808080u : kRootColour;
  const std::uint32_t picture = Desktop::picture_colour(20, 700);
  const auto spot = [](const Picture& p) { return p.bgra.empty() ? 0xffffffffu : colour_at(p, 20, 700); };
  const Picture bare = settled([&](const Picture& p) { return spot(p) == shown; });
  desktop.published_picture();
  const Picture pictured = settled([&](const Picture& p) { return spot(p) == picture; });
  desktop.plain_colour(kRootColour);
  (void)settled([&](const Picture& p) { return spot(p) == shown; });
  keep(bare, state + "-01-desktop");
  keep(pictured, state + "-02-picture");

  // Started with the shortcut while our own window is in front.
  const std::optional<Box> front = main_window_in_front();
  ASSERT_TRUE(front) << "our window did not come to the front\n" << slurp(err_);
  ASSERT_EQ(xdo({"mousemove", std::to_string(kPointerX), std::to_string(kPointerY)}).status, 0);
  const std::size_t recordings_before = folders(videos(), false).size();
  shortcut();
  ASSERT_TRUE(eventually([&] { return folders(videos(), false).size() > recordings_before; }, 20s)) << slurp(err_);
  std::optional<fs::path> recording;
  std::optional<fs::path> video;
  ASSERT_TRUE(eventually([&] {
    recording = newest_recording();
    video = recording ? video_folder(*recording) : std::nullopt;
    return video.has_value();
  }, 30s)) << "the take wrote no video\n" << slurp(err_);
  bar_ = control_bar();
  ASSERT_TRUE(bar_) << "no control bar\n" << slurp(err_);
  const Box bar = *bar_;
  EXPECT_GE(bar.x, kUnderBar.x);
  EXPECT_LE(bar.x + bar.width, kUnderBar.x + kUnderBar.width);
  EXPECT_GE(bar.y, kUnderBar.y);
  keep(screen(c_), state + "-03-take-with-our-window");

  // 1. Our window in front: the whole frame is the desktop without it.
  const auto with_window = next_whole_segment(*video);
  ASSERT_TRUE(with_window) << slurp(err_);
  // 2. The control bar alone, over the plain colour and the test window.
  minimise_main_window();
  keep(screen(c_), state + "-04-take-bar-only");
  const auto over_colour = next_whole_segment(*video);
  ASSERT_TRUE(over_colour) << slurp(err_);
  // 3. Over the published picture.
  desktop.published_picture();
  (void)settled([&](const Picture& p) { return spot(p) == picture; });
  keep(screen(c_), state + "-05-take-over-picture");
  const auto over_picture = next_whole_segment(*video);
  ASSERT_TRUE(over_picture) << slurp(err_);
  desktop.plain_colour(kRootColour);
  const auto project = stop_take();
  ASSERT_TRUE(project) << "no project after the take\n" << slurp(err_);

  struct Judged {
    const char* name;
    int segment;
    const Picture& want;
    Box region;
  } judged[] = {
      {"our window in front", *with_window, bare, Box{0, 0, kWidth, kHeight}},
      {"the bar over the plain colour", *over_colour, bare, bar},
      {"the bar over the published picture", *over_picture, pictured, bar},
  };
  for (const Judged& j : judged) {
    SCOPED_TRACE(std::string(j.name) + (compositor ? ", with xcompmgr" : ", without a compositing manager"));
    auto frame = recorded_frame(*video, j.segment);
    ASSERT_TRUE(frame) << frame.error().to_string();
    keep(*frame, state + "-recorded-" + std::to_string(j.segment));
    const Difference d = compare(*frame, j.want, j.region, kPointerCorner);
    EXPECT_LT(d.mean, 4.0) << "the recorded frame differs from the screen without our windows";
    EXPECT_LT(d.blackened, 0.002) << "the recorded frame is black where the screen was not";
    // Around the bar as well: the frame is the screen without us.
    const Difference around = compare(*frame, j.want, kUnderBar, kPointerCorner);
    EXPECT_LT(around.mean, 4.0);
  }
  // The part of the recording to export: the two bar phases.
  exports.push_back({*project, {{*over_colour + 0.5, bare}, {*over_picture + 0.5, pictured}}});
}

void OwnWindows::the_window_and_area_takes(bool compositor, const Picture& desktop_only) {
  const std::string state = compositor ? "composited" : "plain";
  // Somewhere else for each round, so that the area picked in the first
  // does not lie where the second is dragged.
  const int at_x = compositor ? 40 : 500;
  ChangingWindow changing(at_x, 150, 360, 240);
  std::optional<Box> framed;
  ASSERT_TRUE(eventually([&] {
    framed = window_named("^Changing window$", 1s);
    return framed && std::abs(framed->x - at_x) < 20;
  }, 20s)) << "the changing window did not show";
  minimise_main_window();
  const Box inside{framed->x + 20, framed->y + 20, framed->width - 40, framed->height - 40};
  // A bare spot of the desktop, away from every window.
  const int bare_x = 1100, bare_y = 450;

  // From the tray icon: the launcher, with the mode chosen (0 Display, 1
  // Window, 2 Area); gives the launcher's window.
  const auto launcher_with = [&](int mode) -> std::optional<Box> {
    std::optional<Box> icon;
    EXPECT_TRUE(eventually([&] {
      for (const auto& id : windows("^Palvoro$"))
        if (auto g = geometry(id); g && g->width <= 64 && g->height <= 64) icon = g;
      return icon.has_value();
    }, 20s)) << "no tray icon\n" << slurp(err_);
    if (!icon) return std::nullopt;
    // A click that reaches a tray icon placed a moment ago can be let pass
    // on a loaded desktop: the icon is clicked once more when no launcher
    // came.
    std::optional<Box> launcher;
    for (int click = 0; click < 2 && !launcher; ++click) {
      click_at(icon->x + icon->width / 2, icon->y + icon->height / 2);
      launcher = window_named("^Palvoro launcher$", 10s);
    }
    EXPECT_TRUE(launcher) << slurp(err_);
    if (!launcher) return std::nullopt;
    const int lm = (launcher->width - 340) / 2;
    click_at(launcher->x + lm + 16 + 308 * (2 * mode + 1) / 6, launcher->y + lm + 86);
    return launcher;
  };

  for (const bool area : {false, true}) {
    const std::string mode = area ? "area" : "window";
    SCOPED_TRACE(mode + (compositor ? " take with xcompmgr" : " take without a compositing manager"));
    const auto launcher = launcher_with(area ? 2 : 1);
    ASSERT_TRUE(launcher);
    const int lm = (launcher->width - 340) / 2;
    keep(screen(c_), state + "-" + mode + "-01-launcher");
    click_at(launcher->x + lm + 170, launcher->y + launcher->height - lm - 38);
    ASSERT_TRUE(eventually([&] { return !windows("^Palvoro picker$").empty(); }, 20s)) << slurp(err_);
    keep(screen(c_), state + "-" + mode + "-02-picker");
    const std::size_t recordings_before = folders(videos(), false).size();
    if (area) {
      ASSERT_EQ(xdo({"mousemove", std::to_string(framed->x - 40), std::to_string(framed->y - 40)}).status, 0);
      ASSERT_EQ(xdo({"mousedown", "1"}).status, 0);
      ASSERT_EQ(xdo({"mousemove", std::to_string(framed->x + 100), std::to_string(framed->y + 100)}).status, 0);
      ASSERT_EQ(xdo({"mousemove", std::to_string(framed->x + framed->width + 40),
                     std::to_string(framed->y + framed->height + 40)})
                    .status,
                0);
      ASSERT_EQ(xdo({"mouseup", "1"}).status, 0);
      ASSERT_EQ(xdo({"key", "Return"}).status, 0);
    } else {
      click_at(inside.x + inside.width / 2, inside.y + inside.height / 2);
    }
    ASSERT_TRUE(eventually([&] { return folders(videos(), false).size() > recordings_before; }, 20s)) << slurp(err_);
    ASSERT_TRUE(control_bar()) << "the take did not start\n" << slurp(err_);
    ASSERT_EQ(xdo({"mousemove", std::to_string(kPointerX), std::to_string(kPointerY)}).status, 0);

    // While the take runs: the launcher, the picker and the countdown are
    // gone; the desktop shows as it is, undimmed; the window keeps changing
    // on screen.
    EXPECT_TRUE(eventually([&] {
      return windows("^Palvoro (launcher|picker|countdown)$").empty();
    }, 10s));
    const Picture first = screen(c_);
    keep(first, state + "-" + mode + "-03-take");
    EXPECT_EQ(colour_at(first, bare_x, bare_y), colour_at(desktop_only, bare_x, bare_y))
        << "the desktop is not shown as it is";
    const std::uint32_t was = colour_at(first, inside.x + inside.width / 2, inside.y + inside.height / 2);
    EXPECT_TRUE(eventually([&] {
      return colour_at(screen(c_), inside.x + inside.width / 2, inside.y + inside.height / 2) != was;
    }, 5s)) << "the screen stands still while the take runs";
    // Only the frame's outline is ours: inside it, every pixel is the
    // window's one colour of the moment.
    const Picture later = screen(c_);
    const std::uint32_t now = colour_at(later, inside.x + 10, inside.y + 10);
    int others = 0;
    for (int y = inside.y; y < inside.y + inside.height; y += 7)
      for (int x = inside.x; x < inside.x + inside.width; x += 7) others += colour_at(later, x, y) != now;
    EXPECT_EQ(others, 0) << "something of ours lies over the recorded window";

    const auto recording = newest_recording();
    ASSERT_TRUE(recording);
    std::optional<fs::path> video;
    ASSERT_TRUE(eventually([&] { return (video = video_folder(*recording)).has_value(); }, 20s));
    const auto segment = next_whole_segment(*video);
    ASSERT_TRUE(segment) << slurp(err_);
    ASSERT_TRUE(stop_take()) << slurp(err_);
    minimise_main_window();
    // What was recorded is the changing window, moving on from frame to
    // frame.
    auto a = recorded_frame(*video, *segment, 0.1);
    auto b = recorded_frame(*video, *segment, 0.9);
    ASSERT_TRUE(a) << a.error().to_string();
    ASSERT_TRUE(b) << b.error().to_string();
    keep(*a, state + "-" + mode + "-04-recorded");
    const int cx = a->width / 2, cy = a->height / 2;
    EXPECT_NE(colour_at(*a, cx, cy), colour_at(*b, cx, cy)) << "the recorded window does not change";
  }
  // Display again for the next shortcut-started take; the launcher closes.
  ASSERT_TRUE(launcher_with(0));
  ASSERT_EQ(xdo({"key", "Escape"}).status, 0);
  ASSERT_TRUE(eventually([&] { return windows("^Palvoro launcher$").empty(); }, 10s));
}

TEST_F(OwnWindows, LeaveNoTraceInTakesAndLeaveTheDesktopLive) {
  Desktop desktop;
  desktop.plain_colour(kRootColour);
  // Another program's window, half under where the control bar shows.
  PictureWindow beneath(300, 600, 400, 120);
  const pid_t app = start_program();
  ASSERT_TRUE(window_named("^Projects$", 30s)) << slurp(err_);

  std::vector<ToExport> exports;
  for (const bool compositor : {false, true}) {
    if (compositor) {
      ASSERT_TRUE(x_->start_compositor());
    }
    the_display_take(compositor, desktop, exports);
    if (HasFatalFailure()) return;
    minimise_main_window();
    const Picture desktop_only = screen(c_);
    the_window_and_area_takes(compositor, desktop_only);
    if (HasFatalFailure()) return;
  }

  // An exported MP4 of the first Display take, read with FFmpeg: where the
  // bar was, what the screen showed there without it.
  ASSERT_FALSE(exports.empty());
  const ToExport& chosen = exports.front();
  auto loaded = Project::load(chosen.project);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  auto style = compositor::load_project_style(loaded->style);
  ASSERT_TRUE(style) << style.error().to_string();
  // The recorded picture one to one: no margin, corners, shadow, zoom or
  // drawn pointer.
  style->width = kWidth;
  style->height = kHeight;
  style->fps = 30;
  style->padding = 0;
  style->corner_radius = 0;
  style->shadow.intensity = 0;
  style->zoom.auto_zoom = false;
  style->cursor.visible = false;
  auto scene = Scene::for_project_folder(chosen.project, *style);
  ASSERT_TRUE(scene) << scene.error().to_string();
  exporting::ExportSettings mp4;
  mp4.format = exporting::ExportFormat::Mp4;
  mp4.fps = 30;
  mp4.height = kHeight;
  mp4.audio = false;
  mp4.range = std::pair{chosen.times.front().first - 0.5, chosen.times.back().first + 0.5};
  const fs::path movie = dir() / "exported.mp4";
  const exporting::ExportOutcome outcome = exporting::run_export(*scene, movie, mp4, {}, CancelFlag{});
  if (const Error* e = std::get_if<Error>(&outcome)) FAIL() << "exporting the MP4: " << e->to_string();
  ASSERT_TRUE(bar_);
  for (std::size_t i = 0; i < chosen.times.size(); ++i) {
    const auto& [at, want] = chosen.times[i];
    auto exported = e2e::frame_at(movie, at - mp4.range->first, scratch());
    ASSERT_TRUE(exported) << exported.error().to_string();
    keep(*exported, "exported-" + std::to_string(i));
    const Difference d = compare(*exported, want, *bar_, kPointerCorner);
    EXPECT_LT(d.mean, 6.0) << "the export differs under the bar from the screen without it, at " << at << " s";
    EXPECT_LT(d.blackened, 0.002) << "the export is black under the bar, at " << at << " s";
  }

  kill(app, SIGTERM);
  int status = 0;
  EXPECT_TRUE(eventually([&] { return waitpid(app, &status, WNOHANG) == app; }, 30s));
  std::erase(running_, app);
}

}  // namespace
}  // namespace palvoro
