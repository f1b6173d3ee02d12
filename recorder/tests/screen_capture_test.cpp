// A second of a real X display recorded through the capture thread, judged
// by ffprobe and the recording folder's own reader.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "base/src/thread.h"
#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "platform/src/screen/capture_exclusion.h"
#include "recorder/src/screen_capture.h"
#include "recording-format/src/folder.h"
#include "recorder/testing/test_window.h"
#include "media/src/media_clock.h"

namespace palvoro {
namespace {

// Runs the command through the shell and gives what it printed to standard output. The exit status
// is dropped, so callers judge by the text or by the file the command wrote. The result is also
// empty when the command could not be run.
std::string run_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

// The session's initialisation segment and media segments in order, as one
// file; false when there are no media segments.
bool join_session(const std::filesystem::path& session, const std::filesystem::path& out) {
  std::vector<std::filesystem::path> parts;
  for (const auto& e : std::filesystem::directory_iterator(session)) parts.push_back(e.path());
  // The initialisation segment has to come first, as it describes the stream that the fragments
  // continue. Shorter names go before longer ones, so numbers sort by value even when they outgrow
  // their padding: with names otherwise alike, 9 comes before 10, where plain text order would put
  // 10 first.
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    if ((a.filename() == "init.mp4") != (b.filename() == "init.mp4")) return a.filename() == "init.mp4";
    return a.filename().string().size() != b.filename().string().size()
               ? a.filename().string().size() < b.filename().string().size()
               : a < b;
  });
  if (parts.size() < 2) return false;
  std::string joined;
  for (const auto& p : parts) joined += test::read_text(p);
  test::write_text(out, joined);
  return true;
}

// The first frame of a recorded session as packed RGB, decoded by ffmpeg;
// empty when it cannot be.
std::string first_frame_rgb(const std::filesystem::path& folder) {
  // The joined file goes beside the session folder, not into it, where a later listing would take
  // it for a segment. The capture's writer must have finished before this is called, or the last
  // segment may be incomplete.
  if (!join_session(folder / "session-1", folder / "joined.mp4")) return {};
  const std::filesystem::path first = folder / "first.rgb";
  // Raw rgb24 has no header: three bytes a pixel, row after row, so a frame of 64 × 48 is 9216
  // bytes. "-y" overwrites an earlier result without asking.
  run_output("ffmpeg -v error -y -i '" + (folder / "joined.mp4").string() +
             "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + first.string() + "'");
  return test::read_text(first);
}

class ScreenCaptureTest : public test::TempDirTest {
 protected:
  // A skip in here keeps the test's body from running. Each test starts its own server, so windows
  // and monitors set up by one test are not in the picture of another.
  void SetUp() override {
    test::TempDirTest::SetUp();
    auto server = platform::testing::XvfbServer::start(320, 240);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(ScreenCaptureTest, RecordsASecondOfTheDisplay) {
  // "command -v" prints where the program is, or nothing when it isn't found.
  if (run_output("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
  auto shared = std::make_shared<CaptureShared>();
  shared->folder = dir();
  shared->fps = 10;
  shared->output_width = 160;
  shared->output_height = 120;
  shared->display = display::info(display::primary_id());
  {
    std::lock_guard guard(shared->lock);
    shared->state.session = 1;
    shared->state.running = true;
    shared->state.metadata.fps = 10;
  }
  auto source = resolve_capture_source(display::primary_id(), capture_target::Area{Rect{0, 0, 160, 120}});
  PV_ASSERT_OK(source);
  shared->capture_bounds = source->capture_bounds;

  ScreenCaptureJob job;
  job.source = *source;
  job.fps = 10;
  job.session = 1;
  job.shared = shared;
  // The job gets a copy of this flag, and cancelling the one kept here has to reach the thread:
  // copies share one state.
  const CancelFlag stop;
  job.stop = stop;
  auto [started_tx, started_rx] = channel<Status>();
  job.started = std::move(started_tx);
  // The job is moved into the thread, and from there into the capture function, which takes it by
  // value; the lambda is mutable because a const capture could not be moved from.
  auto thread = Thread::spawn("screen-capture", [job = std::move(job)]() mutable { screen_capture_thread(std::move(job)); });
  PV_ASSERT_OK(thread);
  auto started = started_rx.receive();
  ASSERT_TRUE(started);
  PV_ASSERT_OK(*started);

  // Ten frames make a second at 10 fps; the wait ends on the count, with a
  // generous bound for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (shared->status->captured_frames.load() < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop.cancel();
  // The thread has to be gone before the writer is taken and finished below, so that no frame can
  // still be on its way to it.
  thread->join();
  ASSERT_GE(shared->status->captured_frames.load(), 10u);

  std::optional<SegmentWriter> writer;
  {
    std::lock_guard guard(shared->lock);
    EXPECT_FALSE(shared->state.stop_reason) << *shared->state.stop_reason;
    writer = std::move(shared->state.screen_writer);
    // Moving from an optional leaves it engaged with a moved-from value. Without the reset, the
    // shared state would still seem to have a writer.
    shared->state.screen_writer.reset();
  }
  ASSERT_TRUE(writer);
  auto segments = writer->finish(media_clock_now());
  PV_ASSERT_OK(segments);
  EXPECT_GE(*segments, 1u);

  // The session entry, read back through the recording folder's reader.
  auto metadata = Metadata::read(dir());
  PV_ASSERT_OK(metadata);
  ASSERT_EQ(metadata->sessions.size(), 1u);
  const Session& session = metadata->sessions[0];
  EXPECT_EQ(session.dir, "session-1");
  EXPECT_EQ(session.video_width, 160u);
  EXPECT_EQ(session.capture_bounds, (Rect{0, 0, 160, 120}));

  // The initialisation segment and the media segments in order make one
  // stream that ffprobe reads and decodes in full.
  ASSERT_TRUE(join_session(dir() / "session-1", dir() / "joined.mp4"));
  // "-count_frames" makes ffprobe decode the whole stream and count, rather than repeat a number
  // from the file. The answer is one line such as "h264,160,120,10". Errors are sent to the same
  // text, so a failed probe shows up in the message of the check below.
  const std::string probe =
      run_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                 "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                 (dir() / "joined.mp4").string() + "' 2>&1");
  int width = 0, height = 0, frames = 0;
  char codec[32] = {};
  // At most 31 characters go into the codec's name, which leaves room for the terminator. Anything
  // but four fields means that ffprobe gave no usable answer.
  ASSERT_EQ(std::sscanf(probe.c_str(), "%31[^,],%d,%d,%d", codec, &width, &height, &frames), 4) << probe;
  EXPECT_STREQ(codec, "h264");
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  EXPECT_GE(frames, 10);
}

// A capture thread running for a test, with the shared state it fills.
struct RunningCapture {
  std::shared_ptr<CaptureShared> shared;
  // start_capture() gives the thread a copy, so cancelling this one ends the capture.
  CancelFlag stop;
  std::optional<Thread> thread;

  // Waits (bounded) until a stop reason is set; gives it, or nothing.
  std::optional<std::string> wait_for_stop_reason() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard guard(shared->lock);
        // The lock is held only for the look itself and is free during the sleep, so that the
        // capture thread can get in to set the reason.
        if (shared->state.stop_reason) return shared->state.stop_reason;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  // Running out of time is not reported here: a test that depends on the frames has to check the
  // count again afterwards.
  void wait_for_frames(std::uint64_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (shared->status->captured_frames.load() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Stops, joins, and only then finishes the writer, since until the join the thread may still use
  // it. The lock is taken after the join, because a thread waiting for it could otherwise never
  // end. Tests that read the recorded files put the run in an inner scope, so that this has closed
  // the last segment first. It also cleans up when a failed assertion leaves the test early.
  ~RunningCapture() {
    stop.cancel();
    if (thread) (void)thread->join();
    if (shared) {
      std::lock_guard guard(shared->lock);
      if (shared->state.screen_writer) (void)shared->state.screen_writer->finish(media_clock_now());
    }
  }
};

// Fills the shared state as for session 1, starts the thread and waits for its word: success means
// that the capture is running, otherwise the thread's own error comes back. The output is 64 × 48,
// the shape of the 320 × 240 display at a fifth of its size, so a whole display fills it without
// borders.
Status start_capture(RunningCapture& run, const std::filesystem::path& folder, const CaptureSource& source,
                     bool show_cursor = false) {
  run.shared = std::make_shared<CaptureShared>();
  run.shared->folder = folder;
  run.shared->fps = 10;
  run.shared->output_width = 64;
  run.shared->output_height = 48;
  run.shared->display = display::info(source.display.id);
  {
    std::lock_guard guard(run.shared->lock);
    run.shared->state.session = 1;
    run.shared->state.running = true;
    run.shared->state.metadata.fps = 10;
  }
  ScreenCaptureJob job;
  job.source = source;
  job.fps = 10;
  job.show_cursor = show_cursor;
  job.session = 1;
  job.shared = run.shared;
  job.stop = run.stop;
  auto [started_tx, started_rx] = channel<Status>();
  job.started = std::move(started_tx);
  auto thread = Thread::spawn("screen-capture", [job = std::move(job)]() mutable { screen_capture_thread(std::move(job)); });
  if (!thread) return fail(std::move(thread.error()));
  // Stored before the wait for the start, so that the run's destructor joins the thread even when
  // the start fails.
  run.thread = std::move(*thread);
  auto started = started_rx.receive();
  // Nothing was received because the sending end went away without a status; this keeps that case
  // from looking like a start.
  if (!started) return fail("the capture thread ended without starting");
  return *started;
}

using test::TestWindow;

TEST_F(ScreenCaptureTest, RecordsAWindowUntilItIsClosed) {
  TestWindow window(40, 30, 100, 80);
  auto source = resolve_capture_source(display::primary_id(), capture_target::Window{window.id()});
  PV_ASSERT_OK(source);
  RunningCapture run;
  PV_ASSERT_OK(start_capture(run, dir(), *source));
  run.wait_for_frames(3);
  ASSERT_GE(run.shared->status->captured_frames.load(), 3u);
  {
    std::lock_guard guard(run.shared->lock);
    EXPECT_FALSE(run.shared->state.stop_reason);
  }
  // The run is not cancelled here: the capture has to notice by itself that its window is gone and
  // set the reason.
  window.destroy();
  auto reason = run.wait_for_stop_reason();
  ASSERT_TRUE(reason);
  EXPECT_EQ(*reason, "Screen capture stopped: the window was closed");
  // Nothing more is handed over once the window is gone.
  const std::uint64_t frames = run.shared->status->captured_frames.load();
  // Three frame times at 10 fps, long enough for a capture that was still going to raise the
  // count.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(run.shared->status->captured_frames.load(), frames);
}

TEST_F(ScreenCaptureTest, AWindowRecordingLogsWhereTheWindowWas) {
  TestWindow window(40, 30, 100, 80);
  auto source = resolve_capture_source(display::primary_id(), capture_target::Window{window.id()});
  PV_ASSERT_OK(source);
  {
    RunningCapture run;
    PV_ASSERT_OK(start_capture(run, dir(), *source));
    run.wait_for_frames(3);
    window.move(90, 60);
    // Counted from the number reached by now, not from the start, so that frames are taken at the
    // new place too. Three leave room for one that was already under way when the window moved.
    run.wait_for_frames(run.shared->status->captured_frames.load() + 3);
    ASSERT_GE(run.shared->status->captured_frames.load(), 6u);
    // Declared after the run, the guard is released before the run's destructor, which takes the
    // same lock.
    std::lock_guard guard(run.shared->lock);
    EXPECT_FALSE(run.shared->state.stop_reason);
  }
  // One line per place, read back through the recording folder's reader.
  auto log = read_capture_geometry(dir());
  PV_ASSERT_OK(log);
  // The log is grouped by session number; the capture ran as session 1, hence at(1) below.
  ASSERT_EQ(log->size(), 1u);
  const std::vector<CaptureGeometry>& lines = log->at(1);
  ASSERT_EQ(lines.size(), 2u) << test::read_text(dir() / "geometry.ndjson");
  EXPECT_EQ(lines[0].bounds, (Rect{40, 30, 100, 80}));
  EXPECT_EQ(lines[1].bounds, (Rect{90, 60, 100, 80}));
  EXPECT_LE(lines[0].process_ms, lines[1].process_ms);
  // 100 × 80 fitted into 64 × 48: 60 × 48 pixels, 2 from the left.
  for (const CaptureGeometry& g : lines) {
    // The scale is the smaller of 64/100 and 48/80, so 0.6, and half of the 4 columns left over
    // lie on each side. The rectangle is in fractions of the output: x is 2/64 = 0.03125, the
    // width 60/64 = 0.9375, and the height is filled.
    EXPECT_NEAR(g.content_rect.x, 2.0 / 64, 1e-9);
    EXPECT_NEAR(g.content_rect.width, 60.0 / 64, 1e-9);
    EXPECT_EQ(g.content_rect.height, 1.0);
  }
}

TEST_F(ScreenCaptureTest, AMarkedWindowIsNotInTheRecordedVideo) {
  if (run_output("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  TestWindow shown(test::WindowOptions::at(20, 20, 100, 80, 0xff0000));
  TestWindow marked(test::WindowOptions::at(170, 100, 100, 80, 0x00ff00));
  // Marked before the capture starts, because the very first frame is the one looked at.
  PV_ASSERT_OK(platform::screen::mark_excluded_from_capture(marked.id()));
  auto source = resolve_capture_source(display::primary_id(), capture_target::Display{});
  PV_ASSERT_OK(source);
  {
    RunningCapture run;
    PV_ASSERT_OK(start_capture(run, dir(), *source));
    run.wait_for_frames(3);
    ASSERT_GE(run.shared->status->captured_frames.load(), 3u);
  }
  // The first frame: 320 × 240 fitted into 64 × 48, a fifth of the size.
  const std::string rgb = first_frame_rgb(dir());
  ASSERT_EQ(rgb.size(), 64u * 48 * 3);
  auto at = [&](int x, int y) {
    // Unsigned, because plain char may be signed: a full 255 would then read as -1 and fail the
    // comparison with 200.
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * 64 + x) * 3;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The window's middle is (20 + 50, 20 + 40) = (70, 60) on the display, a fifth of which is (14,
  // 12). The limits are wide because the video's compression does not keep colours exactly.
  const auto red = at(14, 12);  // the unmarked window's middle
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  // (170 + 50, 100 + 40) = (220, 140) on the display gives (44, 28). Had the window been recorded,
  // green would be high here.
  const auto under = at(44, 28);  // the marked window's middle: black beneath it
  EXPECT_LT(under[1], 60) << under[0] << "," << under[1] << "," << under[2];
  EXPECT_LT(under[0], 60);
}

TEST_F(ScreenCaptureTest, ThePointerIsInTheVideoOnlyWhenAsked) {
  if (run_output("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  test::SquareCursor pointer(0xffff);  // red, 8 × 8, its hot spot at (200, 150)
  // A 64 × 48 area recorded at its own size: the square lies at (28, 27).
  auto source = resolve_capture_source(display::primary_id(), capture_target::Area{Rect{170, 120, 64, 48}});
  PV_ASSERT_OK(source);
  for (bool show : {false, true}) {
    SCOPED_TRACE(show ? "with the pointer" : "without the pointer");
    // Both runs record a session 1, so each needs a folder of its own.
    const std::filesystem::path folder = dir() / (show ? "with" : "without");
    {
      RunningCapture run;
      PV_ASSERT_OK(start_capture(run, folder, *source, show));
      run.wait_for_frames(3);
      ASSERT_GE(run.shared->status->captured_frames.load(), 3u);
    }
    const std::string rgb = first_frame_rgb(folder);
    ASSERT_EQ(rgb.size(), 64u * 48 * 3);
    // Pixel (31, 30) lies inside the square, which covers 28 to 35 across and 27 to 34 down. It
    // keeps three pixels or more from the edges, where compression mixes the colours of
    // neighbours.
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (30 * 64 + 31) * 3;
    // One comparison for both runs: the pixel must be red with the pointer asked for, and must not
    // be red without it.
    EXPECT_EQ(p[0] > 200 && p[1] < 60 && p[2] < 60, show) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
}

TEST_F(ScreenCaptureTest, AWindowClosedBeforeTheStartIsRefused) {
  TestWindow window(0, 0, 50, 50);
  auto source = resolve_capture_source(display::primary_id(), capture_target::Window{window.id()});
  PV_ASSERT_OK(source);
  // The source was resolved while the window still existed, so it is the capture thread that finds
  // it gone and reports that as its start status.
  window.destroy();
  RunningCapture run;
  Status started = start_capture(run, dir(), *source);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().to_string(), "this window can't be recorded: the window was closed");
}

TEST_F(ScreenCaptureTest, ADisplayThatGoesAwayStopsTheRecording) {
  // With "PV-2" gone, the server's own monitor (its name has no number)
  // moves up to the second place of the list and so to the id 2.
  struct Case {
    const char* name;
    std::uint32_t id;
  } cases[] = {{"PV-5", 5}, {"PV-2", 2}};
  // The leading asterisk makes this monitor the primary one, and "none" ties it to no output.
  // Sizes are in pixels/millimetres, followed by the position: it covers the left half of the
  // screen and stays for both cases, while the monitor under test takes the right half.
  PV_ASSERT_OK(server_->run({"xrandr", "--setmonitor", "*PV-1", "160/100x240/150+0+0", "none"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PV_ASSERT_OK(server_->run({"xrandr", "--setmonitor", c.name, "160/100x240/150+160+0", "none"}));
    auto source = resolve_capture_source(c.id, capture_target::Display{});
    PV_ASSERT_OK(source);
    std::filesystem::create_directories(dir() / c.name);
    // Lives for one round only, so its thread has ended before the next monitor is set up.
    RunningCapture run;
    PV_ASSERT_OK(start_capture(run, dir() / c.name, *source));
    run.wait_for_frames(2);
    ASSERT_GE(run.shared->status->captured_frames.load(), 2u);
    // For "PV-5" the id 5 is gone after this. For "PV-2" the id 2 still finds a display, but
    // another one, so a capture that looked only for the id would go on with the wrong picture;
    // both have to end with the same reason.
    PV_ASSERT_OK(server_->run({"xrandr", "--delmonitor", c.name}));
    auto reason = run.wait_for_stop_reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(*reason, "Screen capture stopped: the display was disconnected");
  }
}

}  // namespace
}  // namespace palvoro
