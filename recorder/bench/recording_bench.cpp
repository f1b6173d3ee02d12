// A minute of a 1920×1080 display recorded at 30 fps while a program
// animates it (all but the bottom, where the bare desktop shows), with and
// without a control bar of ours over the bare desktop: dropped frames, CPU
// time per second of recording and peak memory, against ffmpeg's x11grab
// with libx264 at the same preset and bit rate on the same display in the
// same run.
//
// PALVORO_RECORDING_BENCH_SECONDS shortens the minute for a quick look.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <xcb/xcb.h>

#include "base/testing/testing.h"
#include "platform/testing/wayland_desktop.h"
#include "platform/testing/xvfb_server.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/screen_grabber.h"
#include "recorder/src/recorder.h"
#include "recorder/src/screen_frames.h"
#include "recorder/src/session.h"
#include "winmedia/src/pixels.h"

extern char** environ;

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
// bottom) with moving bars 60 times a second.
pid_t start_animation(std::uint16_t bare_bottom = 0) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) ::_exit(1);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t win = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel, 1};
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
    RecorderConfig config;
    config.output_dir = dir.path() / "rec";
    config.fps = 30;
    config.capture_microphone = false;
    config.capture_system_audio = false;
    config.describe_clicks = false;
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

    // ffmpeg doing the same job: x11grab, libx264 at the same preset, tune,
    // bit rate and no B-frames.
    const std::string size = "1920x1080", out = (dir.path() / "ffmpeg.mp4").string();
    const std::string display = (*server)->display() + ".0";
    const std::string duration = std::to_string(seconds);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab",
                                     "-framerate", "30", "-video_size", size, "-draw_mouse", "0", "-i", display,
                                     "-t", duration, "-c:v", "libx264", "-preset", "veryfast", "-tune",
                                     "zerolatency", "-bf", "0", "-b:v", "8000000", "-pix_fmt", "yuv420p", out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t ff = -1;
    if (posix_spawnp(&ff, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("ffmpeg could not start");
      break;
    }
    // Its own peak memory is read while it runs: a spawned child's maximum
    // counts the parent's memory at the spawn.
    int status = 0;
    rusage ff_usage{};
    const auto ff_start = Clock::now();
    double ff_peak = 0;
    while (::wait4(ff, &status, WNOHANG, &ff_usage) == 0) {
      ff_peak = std::max(ff_peak, peak_memory_mb(std::to_string(ff)));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double ff_wall = std::chrono::duration<double>(Clock::now() - ff_start).count();
    state.counters["ffmpeg_cpu_s_per_s"] = cpu_seconds(ff_usage) / seconds;
    state.counters["ffmpeg_peak_rss_MB"] = ff_peak;
    state.counters["ffmpeg_wall_s"] = ff_wall;
    state.counters["cpu_ratio"] = state.counters["cpu_s_per_s"] / state.counters["ffmpeg_cpu_s_per_s"];
  }
  if (toolbar != nullptr) xcb_disconnect(toolbar);
  ::kill(animation, SIGKILL);
  ::waitpid(animation, nullptr, 0);
}
BENCHMARK(BM_RecordFullHd30)->ArgName("control_bar")->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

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
    RecorderConfig config;
    config.output_dir = dir.path() / "rec";
    config.fps = 30;
    config.capture_microphone = false;
    config.capture_system_audio = false;
    config.describe_clicks = false;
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

    const std::string out = (dir.path() / "ffmpeg.mp4").string();
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab",
                                     "-framerate", "30", "-video_size", "1920x1080", "-draw_mouse", "0", "-i",
                                     desktop->x_display + ".0", "-t", std::to_string(seconds), "-c:v", "libx264",
                                     "-preset", "veryfast", "-tune", "zerolatency", "-bf", "0", "-b:v", "8000000",
                                     "-pix_fmt", "yuv420p", out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t ff = -1;
    if (posix_spawnp(&ff, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("ffmpeg could not start");
      break;
    }
    int status = 0;
    rusage ff_usage{};
    ::wait4(ff, &status, 0, &ff_usage);
    state.counters["ffmpeg_cpu_s_per_s"] = cpu_seconds(ff_usage) / seconds;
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
