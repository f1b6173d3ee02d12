// A minute of a 1920×1080 display recorded at 30 fps while a program
// animates it (all but the bottom, where the bare desktop shows), with and
// without a control bar of ours over the bare desktop: dropped frames, CPU
// time per second of recording and peak memory, against ffmpeg's x11grab
// with libx264 at the same preset and bit rate on the same display in the
// same run.
//
// A third case records the same way from the program itself, with a project
// open in its editor and the editor's window on screen all the while: the
// whole program's processor time against x11grab's, and what the editor's
// window puts on the display during the take.
//
// PALVORO_RECORDING_BENCH_SECONDS shortens the minute for a quick look;
// PALVORO_BENCH_PROGRAM names another build of the program to measure;
// PALVORO_RECORDING_BENCH_PICTURE names a PNG file for a picture of the screen
// during the program's take.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/testing/output_folders.h"
#include "base/testing/process_time.h"
#include "base/testing/testing.h"
#include "platform/testing/wayland_desktop.h"
#include "platform/testing/xvfb_server.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/screen_grabber.h"
#include "recorder/src/recorder.h"
#include "recorder/src/screen_frames.h"
#include "recorder/src/session.h"
#include "recording-format/src/metadata.h"
#include "media/src/pixels.h"

extern char** environ;

#ifndef PALVORO_PROGRAM
#define PALVORO_PROGRAM ""
#endif

namespace palvoro {
namespace {

using Clock = std::chrono::steady_clock;

int seconds_to_record() {
  const char* s = std::getenv("PALVORO_RECORDING_BENCH_SECONDS");
  return s ? std::max(1, std::atoi(s)) : 60;
}

// The bottom of the screen the animation leaves to the bare desktop when a
// bench puts a control bar there.
constexpr std::uint16_t kBareBottom = 180;

// A child process that fills the screen (all but `bare_bottom` rows at the
// bottom) with moving bars 60 times a second; in a window the window manager
// stacks with the others when `managed`, else above them all.
pid_t start_animation(std::uint16_t bare_bottom = 0, bool managed = false) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) ::_exit(1);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t win = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel, managed ? 0u : 1u};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, screen->width_in_pixels,
                    static_cast<std::uint16_t>(screen->height_in_pixels - bare_bottom), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_map_window(c, win);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, win, 0, nullptr);
  for (std::uint32_t frame = 0;; ++frame) {
    for (int bar = 0; bar < 12; ++bar) {
      const std::uint32_t colour = ((frame * 7 + bar * 40) & 0xff) << 16 | ((bar * 20) & 0xff) << 8 | (frame & 0xff);
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
      const auto x = static_cast<std::int16_t>((frame * (bar + 3) * 4) % screen->width_in_pixels);
      xcb_rectangle_t r{x, static_cast<std::int16_t>(bar * 90), 400, 90};
      xcb_poly_fill_rectangle(c, win, gc, 1, &r);
    }
    xcb_flush(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

// A process's peak resident memory (VmHWM) in MB; 0 once it is gone.
double peak_memory_mb(const std::string& pid = "self") {
  std::FILE* f = std::fopen(("/proc/" + pid + "/status").c_str(), "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb / 1024.0;
}

double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// A take of the display at 30 frames a second into `folder`, without sound
// or click elements.
RecorderConfig silent_take(const std::filesystem::path& folder) {
  RecorderConfig config;
  config.output_dir = folder;
  config.fps = 30;
  config.capture_microphone = false;
  config.capture_system_audio = false;
  config.describe_clicks = false;
  return config;
}

// ffmpeg's x11grab recording `seconds` of `display` with libx264 at the same
// preset, tune, bit rate and no B-frames as ours: its processor seconds a
// second, and its peak memory (read while it runs: a spawned child's maximum
// counts the parent's memory at the spawn). Nothing when it cannot start.
struct Anchor {
  double cpu_s_per_s = 0;
  double peak_rss_mb = 0;
  double wall_s = 0;
};
std::optional<Anchor> x11grab_anchor(const std::string& display, int seconds, const std::filesystem::path& out) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab",
                                   "-framerate", "30", "-video_size", "1920x1080", "-draw_mouse", "0", "-i",
                                   display + ".0", "-t", std::to_string(seconds), "-c:v", "libx264", "-preset",
                                   "veryfast", "-tune", "zerolatency", "-bf", "0", "-b:v", "8000000", "-pix_fmt",
                                   "yuv420p", out.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t ff = -1;
  if (posix_spawnp(&ff, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  Anchor a;
  const auto started = Clock::now();
  while (::wait4(ff, &status, WNOHANG, &usage) == 0) {
    a.peak_rss_mb = std::max(a.peak_rss_mb, peak_memory_mb(std::to_string(ff)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  a.wall_s = std::chrono::duration<double>(Clock::now() - started).count();
  a.cpu_s_per_s = cpu_seconds(usage) / seconds;
  return a;
}

xcb_connection_t* show_marked_toolbar(std::int16_t y);

// With the argument 1, a window of ours the size of the control bar lies over
// the bare desktop at the bottom of the screen all the while (left out of the
// picture, so every frame is composed around it); with 0, nothing of ours.
void BM_RecordFullHd30(benchmark::State& state) {
  auto server = platform::testing::XvfbServer::start(1920, 1080);
  if (!server) {
    state.SkipWithError(("no X display: " + server.error().to_string()).c_str());
    return;
  }
  const bool bar = state.range(0) == 1;
  // A plain root colour, as `xsetroot -solid` leaves it.
  (void)(*server)->run({"xsetroot", "-solid", "#2a5d8f"});
  const int seconds = seconds_to_record();
  const pid_t animation = start_animation(kBareBottom);
  xcb_connection_t* toolbar = bar ? show_marked_toolbar(1080 - 110) : nullptr;
  test::TempDir dir("palvoro-recording-bench");
  for (auto _ : state) {
    // Ours.
    const RecorderConfig config = silent_take(dir.path() / "rec");
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    auto handle = recorder::start(config, true, false);
    if (!handle) {
      state.SkipWithError(handle.error().to_string().c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto result = std::move(*handle).finish();
    ::getrusage(RUSAGE_SELF, &after);
    if (!result || result->metadata.sessions.empty()) {
      state.SkipWithError("the recording failed");
      break;
    }
    const Session& s = result->metadata.sessions[0];
    const double length_s = s.duration_ms() / 1000.0;
    const double expected = std::floor(length_s * 30.0);
    state.counters["frames"] = static_cast<double>(s.frame_count);
    state.counters["dropped"] = std::max(0.0, expected - static_cast<double>(s.frame_count));
    state.counters["cpu_s_per_s"] = (cpu_seconds(after) - cpu_seconds(before)) / length_s;
    state.counters["peak_rss_MB"] = peak_memory_mb();

    // ffmpeg doing the same job.
    auto anchor = x11grab_anchor((*server)->display(), seconds, dir.path() / "ffmpeg.mp4");
    if (!anchor) {
      state.SkipWithError("ffmpeg could not start");
      break;
    }
    state.counters["ffmpeg_cpu_s_per_s"] = anchor->cpu_s_per_s;
    state.counters["ffmpeg_peak_rss_MB"] = anchor->peak_rss_mb;
    state.counters["ffmpeg_wall_s"] = anchor->wall_s;
    state.counters["cpu_ratio"] = state.counters["cpu_s_per_s"] / state.counters["ffmpeg_cpu_s_per_s"];
  }
  if (toolbar != nullptr) xcb_disconnect(toolbar);
  ::kill(animation, SIGKILL);
  ::waitpid(animation, nullptr, 0);
}
BENCHMARK(BM_RecordFullHd30)->ArgName("control_bar")->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

// Processor seconds each thread of a process has used so far, by thread id,
// with the thread's name.
std::map<int, test::ProcessTime> thread_times(pid_t pid) {
  std::map<int, test::ProcessTime> out;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec))
    if (auto time = test::process_time(t.path() / "stat")) out[std::atoi(t.path().filename().c_str())] = *time;
  return out;
}

// Counts what a window puts on the display: one count for each batch of
// changes to its pixels, and the area they covered.
class WindowDamage {
 public:
  explicit WindowDamage(xcb_window_t window) {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!ext || !ext->present) return;
    event_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    damage_ = xcb_generate_id(c_);
    xcb_damage_create(c_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c_);
  }
  ~WindowDamage() { xcb_disconnect(c_); }
  // Takes what came since the last call: the number of changes, their area
  // in pixels.
  std::pair<std::uint64_t, double> take() {
    std::uint64_t changes = 0;
    double area = 0;
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      if ((ev->response_type & 0x7f) == event_) {
        const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
        ++changes;
        area += double(d->area.width) * double(d->area.height);
      }
      std::free(ev);
    }
    return {changes, area};
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_damage_damage_t damage_ = 0;
  std::uint8_t event_ = 0;
};

// The program the editor case starts.
std::string palvoro_program() {
  const char* other = std::getenv("PALVORO_BENCH_PROGRAM");
  return other && *other ? other : PALVORO_PROGRAM;
}

// Runs xdotool with `args` on the current display; its output.
std::string xdotool(const std::vector<std::string>& args) {
  std::string command = "xdotool";
  for (const auto& a : args) command += " '" + a + "'";
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  return out;
}

template <class F>
bool within(std::chrono::seconds limit, F check) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return check();
}

// The program, with a project open in its editor and the editor's window on
// screen beside the animation, records the display as a person starts a take
// from it: the stop shortcut, then a click that brings the editor (put out
// of the way by the take) back to the front. The whole program's processor
// time over the take against x11grab's on the same screen just before; the
// main (UI) thread's and the drawing threads' share of it; and how often and
// how much the editor's window changed on the display during the take.
void BM_RecordFullHd30EditorOnScreen(benchmark::State& state) {
  const std::string program = palvoro_program();
  if (program.empty() || !std::filesystem::exists(program)) {
    state.SkipWithError("the program is not built");
    return;
  }
  platform::testing::XvfbOptions o;
  o.width = 1920;
  o.height = 1080;
  o.window_manager = true;
  auto server = platform::testing::XvfbServer::start(o);
  if (!server) {
    state.SkipWithError(("no X display: " + server.error().to_string()).c_str());
    return;
  }
  (void)(*server)->run({"xsetroot", "-solid", "#2a5d8f"});
  const int seconds = seconds_to_record();
  test::TempDir dir("palvoro-recording-bench");
  const std::filesystem::path home = dir.path() / "home", videos = dir.path() / "Videos";
  std::filesystem::create_directories(home / "data" / "Palvoro");
  std::filesystem::create_directories(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(videos);
  // What a person who records the screen silently would have set.
  std::ofstream(home / "data" / "Palvoro" / "settings.json")
      << "{\"onboarded\": true, \"outputDir\": \"" << videos.string() << "\", \"fps\": 30, "
      << "\"matchRefreshRate\": false, \"captureMicrophone\": false, \"captureSystemAudio\": false, "
      << "\"captureCamera\": false, \"countdown\": false, \"quickExportWidget\": false, "
      << "\"warnCursorSize\": false, \"describeClicks\": false, \"target\": \"display\"}\n";
  // The project the editor shows: a short recording of the bare desktop.
  const std::filesystem::path first = dir.path() / "first" / "Recording";
  {
    const RecorderConfig config = silent_take(first);
    auto handle = recorder::start(config, true, false);
    if (!handle) {
      state.SkipWithError(handle.error().to_string().c_str());
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (!std::move(*handle).finish()) {
      state.SkipWithError("the project's recording failed");
      return;
    }
  }
  const pid_t animation = start_animation(kBareBottom, true);
  // No session bus: the tray icon docks in the desktop's X tray, where there is one.
  std::vector<std::string> env = output_folders::program_environment(
      home, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string()});
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {program, first.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, (dir.path() / "palvoro-stderr.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t palvoro = -1;
  const bool spawned = posix_spawn(&palvoro, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  auto stop_all = [&] {
    if (spawned) {
      ::kill(palvoro, SIGTERM);
      if (!within(std::chrono::seconds(60), [&] { return ::waitpid(palvoro, nullptr, WNOHANG) == palvoro; })) {
        ::kill(palvoro, SIGKILL);
        ::waitpid(palvoro, nullptr, 0);
      }
    }
    ::kill(animation, SIGKILL);
    ::waitpid(animation, nullptr, 0);
  };
  std::string editor;
  if (!spawned || !within(std::chrono::seconds(60), [&] {
        std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", " \u2014 Palvoro$"}));
        return bool(ids >> editor);
      })) {
    state.SkipWithError("the editor did not open");
    stop_all();
    return;
  }
  // Beside the animation, over the bare desktop below it and part of the
  // animation: most of the screen, as a person keeps an editor.
  (void)xdotool({"windowsize", editor, "1400", "860"});
  (void)xdotool({"windowmove", editor, "500", "200"});
  std::this_thread::sleep_for(std::chrono::seconds(4));

  for (auto _ : state) {
    // x11grab first, while the program rests with its editor on screen.
    auto anchor = x11grab_anchor((*server)->display(), seconds, dir.path() / "ffmpeg.mp4");
    if (!anchor) {
      state.SkipWithError("ffmpeg could not start");
      break;
    }
    // The take, started with the stop shortcut; the editor steps aside and
    // the person brings it back.
    (void)xdotool({"key", "ctrl+alt+shift+2"});
    if (!within(std::chrono::seconds(30), [&] {
          return !xdotool({"search", "--onlyvisible", "--name", "^Palvoro control bar$"}).empty();
        })) {
      state.SkipWithError("no take started");
      break;
    }
    (void)xdotool({"windowactivate", "--sync", editor});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (const char* picture = std::getenv("PALVORO_RECORDING_BENCH_PICTURE"); picture && *picture) {
      const std::string xwd = (dir.path() / "screen.xwd").string();
      (void)std::system(("xwd -root -silent -out '" + xwd + "' && ffmpeg -nostdin -loglevel error -y -i '" + xwd +
                         "' '" + picture + "'")
                            .c_str());
    }
    WindowDamage damage(xcb_window_t(std::stoul(editor)));
    (void)damage.take();
    const auto threads_before = thread_times(palvoro);
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto threads_after = thread_times(palvoro);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const auto [changes, area] = damage.take();
    (void)xdotool({"key", "ctrl+alt+shift+2"});
    std::optional<Metadata> meta;
    within(std::chrono::seconds(120), [&] {
      for (const auto& f : output_folders::folders(videos, false)) {
        auto m = Metadata::read(f);
        if (m && !m->sessions.empty() && m->sessions.back().finalized) meta = std::move(*m);
      }
      return meta.has_value();
    });
    if (!meta) {
      state.SkipWithError("the take did not finish");
      break;
    }
    double all = 0, ui = 0, drawing = 0;
    for (const auto& [tid, after] : threads_after) {
      const auto it = threads_before.find(tid);
      const double used = after.cpu_s - (it == threads_before.end() ? 0 : it->second.cpu_s);
      all += used;
      if (tid == palvoro) ui += used;
      if (after.name.rfind("llvmpipe", 0) == 0) drawing += used;
    }
    const Session& s = meta->sessions.back();
    const double expected = std::floor(s.duration_ms() / 1000.0 * 30.0);
    state.counters["frames"] = double(s.frame_count);
    state.counters["held"] = double(s.held_frames);
    state.counters["dropped"] = std::max(0.0, expected - double(s.frame_count) - double(s.held_frames));
    state.counters["cpu_s_per_s"] = all / wall;
    state.counters["ui_thread_cpu_s_per_s"] = ui / wall;
    state.counters["llvmpipe_cpu_s_per_s"] = drawing / wall;
    state.counters["editor_changes_per_s"] = double(changes) / wall;
    state.counters["editor_changed_px_per_s"] = area / wall;
    state.counters["ffmpeg_cpu_s_per_s"] = anchor->cpu_s_per_s;
    state.counters["cpu_ratio"] = all / wall / anchor->cpu_s_per_s;
    state.counters["loadavg"] = [] {
      double one = 0;
      std::ifstream("/proc/loadavg") >> one;
      return one;
    }();
  }
  stop_all();
}
BENCHMARK(BM_RecordFullHd30EditorOnScreen)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same minute on the headless GNOME desktop (scripts/test.d/wayland.sh
// starts it): the animation is an XWayland window, ours records through the
// desktop portal and PipeWire, and ffmpeg's x11grab reads the same animation
// from XWayland in the same run.
void BM_RecordFullHd30Wayland(benchmark::State& state) {
  auto desktop = platform::testing::WaylandDesktop::from_environment();
  if (!desktop) {
    state.SkipWithError(platform::testing::WaylandDesktop::skip_message());
    return;
  }
  auto lock = desktop->lock();
  auto env = desktop->enter();
  test::TempDir dir("palvoro-recording-bench");
  test::ScopedEnv data("APPDATA", (dir.path() / "appdata").string());
  const int seconds = seconds_to_record();
  const pid_t animation = start_animation();
  for (auto _ : state) {
    const RecorderConfig config = silent_take(dir.path() / "rec");
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    auto handle = recorder::start(config, true, false);
    if (!handle) {
      state.SkipWithError(handle.error().to_string().c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    auto result = std::move(*handle).finish();
    ::getrusage(RUSAGE_SELF, &after);
    if (!result || result->metadata.sessions.empty()) {
      state.SkipWithError("the recording failed");
      break;
    }
    const Session& s = result->metadata.sessions[0];
    const double length_s = s.duration_ms() / 1000.0;
    const double expected = std::floor(length_s * 30.0);
    // A frame time at which the desktop sent no new picture keeps the last
    // one on screen: held, not dropped. Only frames we lost count.
    state.counters["frames"] = static_cast<double>(s.frame_count);
    state.counters["held"] = static_cast<double>(s.held_frames);
    state.counters["dropped"] =
        std::max(0.0, expected - static_cast<double>(s.frame_count) - static_cast<double>(s.held_frames));
    state.counters["cpu_s_per_s"] = (cpu_seconds(after) - cpu_seconds(before)) / length_s;

    auto anchor = x11grab_anchor(desktop->x_display, seconds, dir.path() / "ffmpeg.mp4");
    if (!anchor) {
      state.SkipWithError("ffmpeg could not start");
      break;
    }
    state.counters["ffmpeg_cpu_s_per_s"] = anchor->cpu_s_per_s;
    state.counters["cpu_ratio"] = state.counters["cpu_s_per_s"] / state.counters["ffmpeg_cpu_s_per_s"];
  }
  ::kill(animation, SIGKILL);
  ::waitpid(animation, nullptr, 0);
}
BENCHMARK(BM_RecordFullHd30Wayland)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Where a frame's time goes on the capture side, step by step, on the same
// animated 1920×1080 display: the grab (the X server's copy into shared
// memory and ours out of it), fitting to the output size and the conversion
// to NV12 the encoder is fed.
// The fourth step is the grab while a window of ours, marked as left out
// (a 400 × 100 toolbar), lies over the animation: the picture is composed
// around it; the fifth, the same toolbar over the bare desktop (a plain root
// colour) below the animation.
enum class Step { Grab, Fit, Convert, GrabAroundMarked, GrabAroundMarkedOnDesktop };

// A marked toolbar-sized window on the bench's display; gone with its
// connection.
xcb_connection_t* show_marked_toolbar(std::int16_t y) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t win = xcb_generate_id(c);
  const std::uint32_t values[] = {0x00ff00u, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 760, y, 400, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_map_window(c, win);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  (void)platform::screen::mark_excluded_from_capture(win);
  return c;
}

void BM_CaptureStep(benchmark::State& state) {
  auto server = platform::testing::XvfbServer::start(1920, 1080);
  if (!server) {
    state.SkipWithError(("no X display: " + server.error().to_string()).c_str());
    return;
  }
  const auto step = static_cast<Step>(state.range(0));
  const bool on_desktop = step == Step::GrabAroundMarkedOnDesktop;
  if (on_desktop) (void)(*server)->run({"xsetroot", "-solid", "#2a5d8f"});
  const pid_t animation = start_animation(on_desktop ? kBareBottom : 0);
  xcb_connection_t* toolbar = step == Step::GrabAroundMarked ? show_marked_toolbar(900)
                              : on_desktop                   ? show_marked_toolbar(1080 - 110)
                                                             : nullptr;
  auto grabber = platform::screen::ScreenGrabber::open();
  if (!grabber) {
    state.SkipWithError(grabber.error().to_string().c_str());
    if (toolbar != nullptr) xcb_disconnect(toolbar);
    ::kill(animation, SIGKILL);
    ::waitpid(animation, nullptr, 0);
    return;
  }
  const display::PixelRect all{0, 0, 1920, 1080};
  std::vector<std::uint8_t> pixels;
  (void)(*grabber)->grab(all, pixels);
  std::vector<std::uint8_t> nv12(1920 * 1080 * 3 / 2);
  double longest_ms = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    switch (step) {
      case Step::Grab:
      case Step::GrabAroundMarked:
      case Step::GrabAroundMarkedOnDesktop:
        if (!(*grabber)->grab(all, pixels)) state.SkipWithError("the grab failed");
        break;
      case Step::Fit: {
        // As the capture thread did before the buffers were reused: a copy.
        std::vector<std::uint8_t> copy = pixels;
        auto fitted = fit_frame_to_output(std::move(copy), 1920, 1080, 1920, 1080, false, std::nullopt);
        benchmark::DoNotOptimize(fitted);
        break;
      }
      case Step::Convert: {
        const std::size_t luma = 1920 * 1080;
        (void)yuv::bgra_to_nv12(pixels, 1920 * 4, 1920, 1080, std::span(nv12).first(luma), 1920,
                                std::span(nv12).subspan(luma), 1920);
        break;
      }
    }
    longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  // A step that now and then takes longer than a frame's 33 ms costs frames
  // however short it is on average.
  state.counters["longest_ms"] = longest_ms;
  if (toolbar != nullptr) {
    state.counters["composed"] = (*grabber)->last_grab_composed() ? 1 : 0;
    xcb_disconnect(toolbar);
  }
  ::kill(animation, SIGKILL);
  ::waitpid(animation, nullptr, 0);
}
BENCHMARK(BM_CaptureStep)->ArgName("grab_fit_convert_composed_on_desktop")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace palvoro
