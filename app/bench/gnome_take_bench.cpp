// A 1080p30 Display take on the real GNOME desktop (scripts/test.d/
// gnome_shell.sh), the recorder in its own process as the editor runs it,
// against a GStreamer pipeline doing the comparable job on the same desktop
// in the same run: `pipewiresrc ! videoconvert ! x264enc speed-preset=veryfast`
// reading the desktop's own stream of the monitor. A window over the whole
// monitor changes every 20 ms, so every frame is new. Reported: processor
// time per new frame of each, their ratio, and the frames the take dropped.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/process_time.h"
#include "platform/testing/gnome_desktop.h"
#include "recording-format/src/metadata.h"
#include "recording-format/src/recorder_config.h"

#ifndef PALVORO_RECORDER_PROGRAM
#define PALVORO_RECORDER_PROGRAM ""
#endif

extern char** environ;

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::testing::GnomeDesktop;
using platform::testing::Person;

// Length of both measured runs: the anchor pipeline and the recorder each sleep through one kTake,
// so a single iteration lasts more than 24 s.
constexpr auto kTake = 12s;

// A window over the whole monitor (XWayland) that paints new stripes every
// 20 ms.
class ChangingScreen {
 public:
  // The constructor returns early when the X connection fails, leaving ok_ false and no thread
  // running, so callers must test ok() before going on.
  ChangingScreen(const GnomeDesktop& d, int w, int h) : w_(w), h_(h) {
    ::setenv("XAUTHORITY", d.x_authority.c_str(), 1);
    // xcb_connect reads XAUTHORITY from the environment, so the variable has to be set first.
    c_ = xcb_connect(d.x_display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    id_ = xcb_generate_id(c_);
    // The values must follow the bit order of the mask: back pixel first, then override-redirect.
    // The 1 keeps a window manager from moving or framing the window, so it covers the monitor
    // exactly from 0,0.
    const std::uint32_t values[] = {s->black_pixel, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, s->root, 0, 0, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, id_);
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, id_, 0, nullptr);
    xcb_flush(c_);
    ok_ = true;
    // Started last, because the thread uses the connection, window and graphics context made
    // above.
    painter_ = std::thread([this] {
      for (std::uint32_t frame = 0; !stop_; ++frame) {
        for (int x = 0; x < w_; x += 64) {
          // Red depends on frame plus column and green on both as well, so each stripe differs
          // from its neighbour and from itself a frame earlier. For frame 1 and x = 64, red is 2 *
          // 53 = 106 and green is 29 + 64 = 93, giving 0x6A5D60.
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
  ~ChangingScreen() {
    stop_ = true;
    // The thread must be joined before the disconnect, since it draws through c_ until it sees
    // stop_. It is not joinable when the constructor returned early; the failed connection still
    // has to be released with xcb_disconnect.
    if (painter_.joinable()) painter_.join();
    if (c_) xcb_disconnect(c_);
  }
  bool ok() const { return ok_; }
  // Off the screen while the person answers the desktop's dialog, which it
  // would cover.
  void show(bool shown) {
    if (shown) {
      xcb_map_window(c_, id_);
    } else {
      xcb_unmap_window(c_, id_);
    }
    xcb_flush(c_);
  }

 private:
  int w_, h_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t id_ = 0;
  xcb_gcontext_t gc_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread painter_;
};

// Starts a program found through PATH with in_fd as its standard input and out_fd as its standard
// output; a negative descriptor leaves the inherited one in place. Standard error is discarded.
// Returns -1 when the program could not be started.
pid_t spawn(std::vector<std::string> argv, int in_fd, int out_fd, const std::vector<std::string>& extra_env = {}) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  // The pointers are taken only after env is complete, because growing the vector could move its
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // dup2 clears close-on-exec on the copy, so the child keeps 0 and 1 while the O_CLOEXEC pipe
  // ends it came from close at exec.
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Processor seconds used so far by the process, or 0 when its stat entry cannot be read. Call it
// before waitpid, which removes the entry.
double cpu_of(pid_t pid) {
  auto t = test::process_time("/proc/" + std::to_string(pid) + "/stat");
  return t ? t->cpu_s : 0;
}

// Reads lines from `fd` until one holds `word` (at most `limit`).
bool wait_for_line(int fd, const std::string& word, std::chrono::milliseconds limit, std::string& seen) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before reading: `seen` is kept by the caller across calls, so a word that arrived
    // together with an earlier one is found without waiting for more output.
    if (seen.find(word) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline test, which decides whether to
    // give up.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0) return seen.find(word) != std::string::npos;
    seen.append(buf, static_cast<std::size_t>(got));
  }
}

void BM_GnomeShell_DisplayTake1080p30(benchmark::State& state) {
  auto desktop = GnomeDesktop::from_environment();
  if (!desktop) {
    state.SkipWithError(GnomeDesktop::skip_message());
    return;
  }
  if (!fs::exists(PALVORO_RECORDER_PROGRAM)) {
    state.SkipWithError("palvoro-recorder is not built");
    return;
  }
  auto lock = desktop->lock();
  for (auto _ : state) {
    auto person = Person::sit_down(*desktop);
    if (!person) {
      state.SkipWithError(person.error().to_string().c_str());
      return;
    }
    // Lives for the whole iteration, so the anchor and the recorder both capture the same changing
    // picture.
    ChangingScreen screen(*desktop, 1920, 1080);
    if (!screen.ok()) {
      state.SkipWithError("no X display on the GNOME desktop");
      return;
    }
    char tmpl[] = "/tmp/palvoro-gnome-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "recording");
    (void)desktop->give(dir.string());

    // The anchor: GStreamer over a stream of the monitor of its own from the
    // desktop.
    auto anchor_stream = Person::sit_down(*desktop, false);
    if (!anchor_stream) {
      state.SkipWithError(anchor_stream.error().to_string().c_str());
      return;
    }
    const fs::path mkv = dir / "anchor.mkv";
    // With -e, the SIGINT sent below becomes an end of stream, which lets matroskamux finish the
    // file before ffprobe counts its frames.
    const pid_t gst = spawn({"gst-launch-1.0", "-q", "-e", "pipewiresrc", "path=" + std::to_string((*anchor_stream)->node()),
                             "always-copy=true",
                             "!", "videoconvert", "!", "x264enc", "speed-preset=veryfast", "!",
                             "matroskamux", "!", "filesink", "location=" + mkv.string()},
                            -1, -1, {"XDG_RUNTIME_DIR=" + desktop->runtime, "PIPEWIRE_RUNTIME_DIR=" + desktop->runtime});
    std::this_thread::sleep_for(kTake);
    const double gst_cpu = cpu_of(gst);
    ::kill(gst, SIGINT);
    ::waitpid(gst, nullptr, 0);
    // Ends the anchor's stream before the recorder starts, so it is not being served during the
    // second measurement.
    anchor_stream->reset();
    std::string probe_cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                            "-of csv=p=0 '" + mkv.string() + "'";
    // Stays 0 when ffprobe fails or prints no number; the counters below then report 0 instead of
    // dividing by it.
    double gst_frames = 0;
    if (FILE* p = ::popen(probe_cmd.c_str(), "r")) {
      char line[64] = {0};
      if (std::fgets(line, sizeof line, p)) gst_frames = std::atof(line);
      ::pclose(p);
    }

    // Ours: the recorder as the editor starts it, in the desktop's session;
    // the person answers the desktop's dialog at once.
    RecorderConfig config;
    config.output_dir = dir / "recording" / "take";
    config.fps = 30;
    config.capture_microphone = false;
    config.capture_system_audio = false;
    config.describe_clicks = false;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipes");
      return;
    }
    // The parent closes its copies of the child's ends right after this. Otherwise out[0] would
    // never report end of file when the recorder exits, and wait_for_line would sit out its full
    // limit.
    const pid_t rec = spawn(desktop->inside({PALVORO_RECORDER_PROGRAM}, {"HOME=" + dir.string()}), in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    // The recorder is driven by lines on its standard input: the configuration first, then
    // "resume" once it reports being prepared, then "stop".
    auto line = config.to_line();
    if (!line) {
      state.SkipWithError(line.error().to_string().c_str());
      return;
    }
    (void)!::write(in[1], line->data(), line->size());
    screen.show(false);
    (void)(*person)->answer_share_dialog(0, true, 0s, 30s);
    std::string said;
    const bool prepared = wait_for_line(out[0], "\"recordingPrepared\"", 60s, said);
    // The window is back before "resume" is sent, so the take has new frames from its start.
    screen.show(true);
    if (prepared) (void)!::write(in[1], "resume\n", 7);
    if (!prepared || !wait_for_line(out[0], "\"recordingResumed\"", 30s, said)) {
      ::kill(rec, SIGTERM);
      ::waitpid(rec, nullptr, 0);
      state.SkipWithError(("the recorder did not start: " + said).c_str());
      return;
    }
    // Read after the recorder reports it has resumed, and again before "stop", so neither its
    // startup and the dialog nor the finishing of the files counts.
    const double cpu_start = cpu_of(rec);
    std::this_thread::sleep_for(kTake);
    const double cpu_take = cpu_of(rec) - cpu_start;
    (void)!::write(in[1], "stop\n", 5);
    ::close(in[1]);
    (void)wait_for_line(out[0], "\"recordingStopped\"", 60s, said);
    ::waitpid(rec, nullptr, 0);
    ::close(out[0]);

    auto metadata = Metadata::read(config.output_dir);
    if (!metadata || metadata->sessions.empty()) {
      state.SkipWithError("the take wrote no session");
      return;
    }
    const Session& s = metadata->sessions.back();
    // Taken from the session's own timestamps rather than kTake, as the take also runs a little
    // before and after the sleep. A session without an end gives 0.
    const double seconds = s.end_process_ms ? (*s.end_process_ms - s.start_process_ms) / 1000.0 : 0;
    const double expected = seconds * metadata->fps;
    const double kept = double(s.frame_count + s.held_frames);
    state.SetIterationTime(seconds);
    // Divided by new frames alone, not held ones. With 3.0 s of processor time over 300 frames
    // this is 10 ms; an anchor at 8 ms makes the ratio 1.25, and below 1 the recorder is the
    // cheaper.
    state.counters["ours_cpu_ms_per_frame"] = s.frame_count ? cpu_take * 1000.0 / double(s.frame_count) : 0;
    state.counters["anchor_cpu_ms_per_frame"] = gst_frames > 0 ? gst_cpu * 1000.0 / gst_frames : 0;
    state.counters["ratio"] = gst_frames > 0 && s.frame_count
                                  ? (cpu_take / double(s.frame_count)) / (gst_cpu / gst_frames)
                                  : 0;
    state.counters["ours_new_frames"] = double(s.frame_count);
    state.counters["anchor_frames"] = gst_frames;
    // Held frames count as kept. A 12 s session at 30 fps expects 360; with 300 new and 55 held, 5
    // were dropped. Rounding and the floor at 0 absorb a session that ends between two frames.
    state.counters["frames_dropped"] = std::max(0.0, std::round(expected - kept));
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}
// Manual time makes the library use the value given to SetIterationTime, the session's length. One
// iteration is fixed so that the library does not repeat the long takes.
BENCHMARK(BM_GnomeShell_DisplayTake1080p30)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace palvoro
