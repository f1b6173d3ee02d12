// A take on a Wayland desktop, as the program records it, to the exported
// video: on the headless GNOME session a native window changes colour while
// the recorder records the display through the desktop portal and PipeWire,
// the pointer is driven through the remote-desktop portal as an agent's
// tools drive it, and a window of ours, marked as left out of takes, lies
// over the window all the while. The recording becomes a project and is
// exported; ffprobe and a full decode judge the MP4, its frames show the
// window's colours in order and nothing of ours, and the pointer track holds
// the places the pointer was driven to.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/tests/end_to_end/outside_checks.h"
#include "base/testing/testing.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/style/style.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/testing/wayland_desktop.h"
#include "project/src/document.h"
#include "recorder/src/recorder.h"
#include "recorder/testing/test_window.h"
#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using platform::testing::ColourWindow;
using platform::testing::WaylandDesktop;

struct Colour {
  int r, g, b;
  bool near(const std::uint8_t* bgra) const {
    return std::abs(bgra[2] - r) < 28 && std::abs(bgra[1] - g) < 28 && std::abs(bgra[0] - b) < 28;
  }
};
constexpr Colour kGreen{0x20, 0xa0, 0x40}, kRed{0xe0, 0x10, 0x10}, kBlue{0x10, 0x30, 0xf0}, kOurs{0xf0, 0x20, 0xd0};

class WaylandRoad : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    desktop_ = WaylandDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << WaylandDesktop::skip_message();
    for (const char* program : {"ffmpeg", "ffprobe"}) {
      if (!e2e::have_program(program)) GTEST_SKIP() << program << " is not installed (scripts/deps installs it)";
    }
    lock_ = desktop_->lock();
    env_ = desktop_->enter();
    data_ = std::make_unique<test::ScopedEnv>("APPDATA", (dir() / "appdata").string());
  }
  // A take of the display into `folder`, at 30 frames a second, without
  // sound or click elements.
  static Result<RecorderHandle> start_take(const fs::path& folder) {
    RecorderConfig config;
    config.output_dir = folder;
    config.fps = 30;
    config.capture_microphone = false;
    config.capture_system_audio = false;
    config.describe_clicks = false;
    return recorder::start(config, true, false);
  }
  // Waits (at most 30 s) until the take has captured `n` frames.
  static bool wait_frames(RecorderHandle& handle, std::uint64_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handle.status().captured_frames.load() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return handle.status().captured_frames.load() >= n;
  }
  // The scene of the project the program makes of a new recording.
  Result<Scene> project_scene(const fs::path& recording, const std::string& name) {
    PV_TRY_ASSIGN(LoadedRecording loaded, LoadedRecording::load(recording));
    PV_TRY_ASSIGN(auto style, compositor::load_project_style(std::nullopt));
    Project project = compositor::project_for_recording(loaded, {style.zoom});
    const fs::path folder = dir() / (name + ".palvoro");
    PV_TRY(Project::save(project, folder));
    return Scene::for_project_folder(folder, style);
  }
  // The scene exported as a 540-line MP4 at 30 frames a second.
  static Status export_mp4(const Scene& scene, const fs::path& movie) {
    exporting::ExportSettings mp4;
    mp4.format = exporting::ExportFormat::Mp4;
    mp4.fps = 30;
    mp4.height = 540;
    const exporting::ExportOutcome outcome = exporting::run_export(scene, movie, mp4, {}, CancelFlag{});
    if (const Error* e = std::get_if<Error>(&outcome)) return fail(Error(*e).context("exporting the MP4"));
    if (!std::holds_alternative<exporting::ExportSummary>(outcome)) return fail("the MP4 export was cancelled");
    return ok();
  }

  std::optional<WaylandDesktop> desktop_;
  std::unique_ptr<WaylandDesktop::Lock> lock_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  std::unique_ptr<test::ScopedEnv> data_;
};

TEST_F(WaylandRoad, ADisplayTakeBecomesAnExportedVideo) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  // A panel of ours over the middle of the window.
  test::TestWindow ours(test::WindowOptions::at(760, 440, 400, 200, 0xf020d0).ours());
  PV_ASSERT_OK(platform::screen::mark_excluded_from_capture(ours.id()));
  auto input = platform::input::SyntheticInput::open();
  ASSERT_TRUE(input) << input.error().to_string();

  const fs::path rec_folder = dir() / "recording";
  auto handle = start_take(rec_folder);
  ASSERT_TRUE(handle) << handle.error().to_string();
  ASSERT_TRUE(wait_frames(*handle, 1)) << "the take recorded no frame";
  auto hold = [&] {
    // Each colour for a few pictures (a still screen gives two a second).
    EXPECT_TRUE(wait_frames(*handle, handle->status().captured_frames.load() + 3));
  };
  PV_ASSERT_OK((*input)->move(300, 200));
  hold();
  PV_ASSERT_OK((*window)->show("#e01010"));
  PV_ASSERT_OK((*input)->move(1500, 800));
  hold();
  PV_ASSERT_OK((*window)->show("#1030f0"));
  PV_ASSERT_OK((*input)->move(900, 300));
  hold();
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  ASSERT_EQ(recorded->metadata.sessions.size(), 1u);
  EXPECT_EQ(recorded->metadata.sessions[0].video_width, 1920u);

  // The pointer track: the places it was driven to.
  auto events = read_input_events(rec_folder);
  ASSERT_TRUE(events) << events.error().to_string();
  auto reached = [&](double x, double y) {
    return std::any_of(events->begin(), events->end(), [&](const InputEvent& e) {
      const auto* m = std::get_if<input::MouseMove>(&e.kind);
      return m && std::abs(m->x - x) < 1.5 && std::abs(m->y - y) < 1.5;
    });
  };
  EXPECT_TRUE(reached(300, 200));
  EXPECT_TRUE(reached(1500, 800));
  EXPECT_TRUE(reached(900, 300));

  // The project the program makes of a new recording, exported.
  auto scene = project_scene(rec_folder, "wayland");
  ASSERT_TRUE(scene) << scene.error().to_string();
  const fs::path movie = dir() / "wayland.mp4";
  PV_ASSERT_OK(export_mp4(*scene, movie));
  const fs::path scratch = dir() / "judge";
  fs::create_directories(scratch);
  auto probe = e2e::probe(movie, scratch, true);
  ASSERT_TRUE(probe) << probe.error().to_string();
  ASSERT_FALSE(probe->streams.empty());
  EXPECT_EQ(probe->streams[0].codec, "h264");
  EXPECT_GT(probe->streams[0].frames, 0);
  EXPECT_EQ(e2e::decode_errors(movie, scratch), "");

  // The frames: the window's colours in order at the middle of the picture,
  // where our panel lay, and never the panel.
  std::size_t next = 0;
  const std::vector<Colour> order{kGreen, kRed, kBlue};
  bool ours_seen = false;
  const char* keep = std::getenv("PALVORO_TEST_PICTURES");
  for (double t = 0.05; t + 0.1 < probe->duration_s; t += 0.2) {
    auto frame = e2e::frame_at(movie, t, scratch);
    ASSERT_TRUE(frame) << frame.error().to_string();
    const std::uint8_t* mid =
        frame->bgra.data() + (static_cast<std::size_t>(frame->height / 2) * frame->width + frame->width / 2) * 4;
    if (next < order.size() && order[next].near(mid)) ++next;
    ours_seen = ours_seen || e2e::widest_run(*frame, kOurs.r, kOurs.g, kOurs.b, 28) > 4;
    if (keep && next == 2) {
      (void)e2e::write_png(*frame, fs::path(keep) / "wayland-road-export.png", scratch);
      keep = nullptr;
    }
  }
  EXPECT_EQ(next, order.size()) << "the exported video does not show the window's colours in order";
  EXPECT_FALSE(ours_seen) << "a window of ours shows in the exported video";
}

// A desktop that offers the pointer only drawn into its pictures: the take
// says so, and the project made of it draws no pointer of its own over them
// (the pointer's places, here those an agent's tools report, are still in
// the track), so the exported video shows the desktop's pointer alone.
TEST_F(WaylandRoad, APointerInThePicturesIsNotDrawnAgainInTheExport) {
  auto modes = desktop_->offer_cursor_modes(1 | 2);
  ASSERT_TRUE(modes) << modes.error().to_string();
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  auto input = platform::input::SyntheticInput::open();
  ASSERT_TRUE(input) << input.error().to_string();

  const fs::path rec_folder = dir() / "recording";
  auto handle = start_take(rec_folder);
  ASSERT_TRUE(handle) << handle.error().to_string();
  ASSERT_TRUE(wait_frames(*handle, 1)) << "the take recorded no frame";
  for (const auto& [x, y] : {std::pair{400, 300}, std::pair{1200, 700}}) {
    PV_ASSERT_OK((*input)->move(x, y));
    handle->status().inject_event(input::MouseMove{double(x), double(y), false});
    EXPECT_TRUE(wait_frames(*handle, handle->status().captured_frames.load() + 3));
  }
  auto recorded = std::move(*handle).finish();
  ASSERT_TRUE(recorded) << recorded.error().to_string();
  ASSERT_EQ(recorded->metadata.sessions.size(), 1u);
  EXPECT_TRUE(recorded->metadata.sessions[0].pointer_in_pictures);

  auto scene = project_scene(rec_folder, "embedded");
  ASSERT_TRUE(scene) << scene.error().to_string();
  ASSERT_FALSE(scene->pointer.samples.empty()) << "the pointer's places are not in the track";
  for (double t = 0; t < scene->duration_s; t += 0.1) {
    const auto p = scene->pointer_at(t);
    EXPECT_TRUE(!p || p->opacity == 0) << "a pointer of ours is drawn at " << t << " s";
  }
  const fs::path movie = dir() / "embedded.mp4";
  PV_ASSERT_OK(export_mp4(*scene, movie));
  const fs::path scratch = dir() / "judge";
  fs::create_directories(scratch);
  auto probe = e2e::probe(movie, scratch, true);
  ASSERT_TRUE(probe) << probe.error().to_string();
  EXPECT_EQ(e2e::decode_errors(movie, scratch), "");
  if (const char* keep = std::getenv("PALVORO_TEST_PICTURES")) {
    auto frame = e2e::frame_at(movie, probe->duration_s - 0.1, scratch);
    if (frame) (void)e2e::write_png(*frame, fs::path(keep) / "wayland-embedded-pointer-export.png", scratch);
  }
}

}  // namespace
}  // namespace palvoro
