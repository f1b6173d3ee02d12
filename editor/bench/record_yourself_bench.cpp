// Recording yourself at 1080p30: a camera that delivers a new 1920×1080
// picture every 1/30 s on its own thread (as the system camera does) while
// the editor plays the 1080p30 edit in its window, the whole editor drawn
// around the stage with the live picture where the camera sits. Counters:
// `camera_frames` the pictures the camera delivered during the take,
// `shown` those the live view showed, `not_shown` those no editor frame
// showed (a newer one came first), `late` those shown after one or more
// editor frames had begun since they arrived without showing them,
// `latency_ms` and `worst_latency_ms` from a picture's arrival to the end of
// the present that showed it, `fps` the editor frames a second, `new_picture_build_ms`
// the editor's build in the frames that took a new picture (it holds the
// picture's conversion and upload on the UI thread), `build_ms` in all, and
// `video_dropped` the edit's frames of the stretch played that no editor
// frame showed. Needs a display (run it under scripts/test's services).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/testing/testing.h"
#include "editor/bench/editor_window.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_yourself.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30;

double seconds_now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// A 1080p30 camera: a thread makes a new picture every 1/30 s and keeps the
// instant each one arrived.
class PacedCamera final : public LiveCamera {
 public:
  explicit PacedCamera(std::function<double()> clock) : clock_(std::move(clock)) {
    const std::size_t y = std::size_t(kW) * kH;
    for (int k = 0; k < 4; ++k) {
      std::vector<std::uint8_t> p(y + y / 2, 128);
      for (std::size_t i = 0; i < y; ++i) p[i] = std::uint8_t(16 + ((i % kW) / 8 + std::size_t(k) * 40) % 220);
      patterns_.push_back(std::move(p));
    }
    thread_ = std::thread([this] { run(); });
  }
  ~PacedCamera() override { end(); }

  std::shared_ptr<const CameraPreviewFrame> latest_preview() override {
    std::lock_guard lock(mutex_);
    return latest_;
  }
  Status record_to(const fs::path& folder) override {
    std::lock_guard lock(mutex_);
    fs::create_directories(folder);
    recording_from_ = sequence_ + 1;
    return {};
  }
  std::optional<double> first_frame_clock() override {
    std::lock_guard lock(mutex_);
    if (!recording_from_ || sequence_ < *recording_from_) return std::nullopt;
    return first_clock_;
  }
  std::optional<std::string> error_text() override { return std::nullopt; }
  Result<std::optional<Written>> stop() override {
    end();
    return std::optional<Written>();
  }

  // When each picture arrived (s), by its number (from 1).
  std::vector<double> arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  void run() {
    auto next = Clock::now();
    while (!stop_) {
      next += std::chrono::microseconds(1'000'000 / kFps);
      std::this_thread::sleep_until(next);
      auto frame = std::make_shared<CameraPreviewFrame>();
      frame->width = kW;
      frame->height = kH;
      frame->nv12 = patterns_[sequence_ % patterns_.size()];
      std::lock_guard lock(mutex_);
      frame->sequence = ++sequence_;
      latest_ = std::move(frame);
      arrivals_.push_back(seconds_now());
      if (recording_from_ && sequence_ == *recording_from_) first_clock_ = clock_();
    }
  }
  void end() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::function<double()> clock_;
  std::vector<std::vector<std::uint8_t>> patterns_;
  std::mutex mutex_;
  std::shared_ptr<const CameraPreviewFrame> latest_;
  std::uint64_t sequence_ = 0;
  std::optional<std::uint64_t> recording_from_;
  double first_clock_ = 0;
  std::vector<double> arrivals_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_RecordYourselfLiveCamera1080p30(benchmark::State& state) {
  test::TempDir dir{"record-yourself-bench"};
  if (!test::write_scene_recording(dir.path(), kW, kH, kFps, 300)) return state.SkipWithError("no recording");
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  ui_kit::Host host;
  ui_kit::install(host);
  constexpr ui_kit::Vec2 kScreen{1400, 900};
  auto window = bench::open_editor_window(host, "Record yourself bench", kScreen);
  if (!window) return state.SkipWithError(window.error().to_string().c_str());

  double delivered = 0, shown = 0, not_shown = 0, late = 0, latency_s = 0, worst_s = 0;
  double frames = 0, seconds = 0, upload_s = 0, uploads = 0, build_s = 0, video_dropped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Editor editor{EditorOptions{}};
    auto opened = EditorState::open(dir.path());
    if (!opened) return state.SkipWithError(opened.error().to_string().c_str());
    editor.project.emplace(std::move(*opened));
    EditorState& s = *editor.project;
    s.style.width = kW;
    s.style.height = kH;
    s.style.fps = kFps;
    if (!s.folder) s.folder = dir.path() / "demo.palvoro";
    fs::create_directories(*s.folder);
    editor.prefs.autosave = false;

    // The flow's clock runs three seconds ahead once the countdown starts,
    // so the take begins at once.
    double skip = 0;
    PacedCamera* camera = nullptr;
    RecordYourself& flow = takes::record_yourself_of(editor);
    flow.clock = [&skip] { return seconds_now() + skip; };
    flow.open_camera = [&](const std::optional<std::string>&, std::uint32_t) -> Result<std::unique_ptr<LiveCamera>> {
      auto cam = std::make_unique<PacedCamera>(flow.clock);
      camera = cam.get();
      return std::unique_ptr<LiveCamera>(std::move(cam));
    };

    std::vector<double> begun;  // when each editor frame of the take began (s)
    std::uint64_t last_shown = 0;
    auto frame = [&](bool taking) {
      const double t0 = seconds_now();
      ui_kit::FrameInput in = (*window)->poll(0);
      in.screen = kScreen;
      ui_kit::Ui ui = host.begin_frame(in);
      const std::uint64_t before = flow.live ? flow.live->frame : 0;
      const auto u0 = Clock::now();
      ui::draw_editor(editor, ui, ui::WindowFrame{std::nullopt, true, std::nullopt});
      const auto u1 = Clock::now();
      host.end_frame();
      (*window)->present(ui::editor_clear_color(true));
      const double t1 = seconds_now();
      if (!taking) return;
      begun.push_back(t0);
      build_s += std::chrono::duration<double>(u1 - u0).count();
      const std::uint64_t now_shown = flow.live ? flow.live->frame : 0;
      if (now_shown == before) return;
      // The editor's draw holds the live picture's conversion and upload.
      upload_s += std::chrono::duration<double>(u1 - u0).count();
      ++uploads;
      const std::vector<double> arrived = camera ? camera->arrivals() : std::vector<double>{};
      if (now_shown == 0 || now_shown > arrived.size()) return;
      if (last_shown > 0 && now_shown > last_shown + 1) not_shown += double(now_shown - last_shown - 1);
      last_shown = now_shown;
      ++shown;
      const double arrival = arrived[now_shown - 1];
      const double l = t1 - arrival;
      latency_s += l;
      worst_s = std::max(worst_s, l);
      // Frames begun after it arrived, before this one, that did not show it.
      const auto missed = std::count_if(begun.begin(), begun.end() - 1, [&](double b) { return b > arrival; });
      if (missed > 0) ++late;
    };

    // The first build, then the sheet, the countdown and the take.
    const auto ready_by = Clock::now() + 20s;
    while (!(editor.stage && editor.stage->slot && editor.stage->slot->player) && Clock::now() < ready_by) frame(false);
    if (!(editor.stage && editor.stage->slot && editor.stage->slot->player)) return state.SkipWithError("no preview player");
    takes::start_record_yourself(editor);
    for (int i = 0; i < 3; ++i) frame(false);
    auto* setup = std::get_if<RecordYourself::Setup>(&flow.state);
    if (!setup || !camera) return state.SkipWithError("the sheet did not open with the camera");
    setup->setup->use_microphone = false;
    std::vector<EditorEffect> effects;
    flow.start_countdown(s, std::move(setup->setup), effects);
    skip = 3.05;
    for (int i = 0; i < 3 && !flow.recording(); ++i) frame(false);
    if (!flow.recording()) return state.SkipWithError("the take did not start");
    const std::size_t first_arrival = camera->arrivals().size();
    last_shown = flow.live ? flow.live->frame : 0;
    const double from_ms = s.playhead_ms;
    const std::uint64_t r0 = editor.stage->slot->frames_requested, m0 = editor.stage->slot->frames_missed;

    state.ResumeTiming();
    const auto start = Clock::now();
    double n = 0;
    while (flow.recording() && editor.playing && s.playhead_ms < 9500 && Clock::now() - start < 40s) {
      frame(true);
      ++n;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    delivered += double(camera->arrivals().size() - first_arrival);
    const double requested = double(editor.stage->slot->frames_requested - r0);
    const double missed = double(editor.stage->slot->frames_missed - m0);
    video_dropped += std::max((s.playhead_ms - from_ms) / 1000 * kFps - (requested - missed), 0.0);
    frames += n;
    seconds += took;
    flow.cancel(&s);
    editor.playing = false;
    frame(false);
    state.ResumeTiming();
  }
  const double it = double(state.iterations());
  state.counters["camera_frames"] = benchmark::Counter(delivered / it);
  state.counters["shown"] = benchmark::Counter(shown / it);
  state.counters["not_shown"] = benchmark::Counter(not_shown / it);
  state.counters["late"] = benchmark::Counter(late / it);
  state.counters["fps"] = benchmark::Counter(seconds > 0 ? frames / seconds : 0);
  state.counters["video_dropped"] = benchmark::Counter(video_dropped / it);
  if (shown > 0) {
    state.counters["latency_ms"] = latency_s * 1000 / shown;
    state.counters["worst_latency_ms"] = worst_s * 1000;
  }
  if (uploads > 0) state.counters["new_picture_build_ms"] = upload_s * 1000 / uploads;
  if (frames > 0) state.counters["build_ms"] = build_s * 1000 / frames;
}
BENCHMARK(BM_RecordYourselfLiveCamera1080p30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace palvoro
