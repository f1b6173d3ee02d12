// A second of a real X display recorded through the capture thread, judged
// by ffprobe and the recording folder's own reader.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "base/src/thread.h"
#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/screen_capture.h"
#include "winmedia/src/media_clock.h"

namespace palvoro {
namespace {

std::string run_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

class ScreenCaptureTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    auto server = platform::testing::XvfbServer::start(320, 240);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(ScreenCaptureTest, RecordsASecondOfTheDisplay) {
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
  auto stop = std::make_shared<std::atomic<bool>>(false);
  job.stop = stop;
  auto [started_tx, started_rx] = channel<Status>();
  job.started = std::move(started_tx);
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
  stop->store(true);
  thread->join();
  ASSERT_GE(shared->status->captured_frames.load(), 10u);

  std::optional<SegmentWriter> writer;
  {
    std::lock_guard guard(shared->lock);
    EXPECT_FALSE(shared->state.stop_reason) << *shared->state.stop_reason;
    writer = std::move(shared->state.screen_writer);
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
  std::vector<std::filesystem::path> parts;
  for (const auto& e : std::filesystem::directory_iterator(dir() / "session-1")) parts.push_back(e.path());
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    if ((a.filename() == "init.mp4") != (b.filename() == "init.mp4")) return a.filename() == "init.mp4";
    return a.filename().string().size() != b.filename().string().size()
               ? a.filename().string().size() < b.filename().string().size()
               : a < b;
  });
  ASSERT_GE(parts.size(), 2u);
  std::string joined;
  for (const auto& p : parts) joined += test::read_text(p);
  test::write_text(dir() / "joined.mp4", joined);
  const std::string probe =
      run_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                 "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                 (dir() / "joined.mp4").string() + "' 2>&1");
  int width = 0, height = 0, frames = 0;
  char codec[32] = {};
  ASSERT_EQ(std::sscanf(probe.c_str(), "%31[^,],%d,%d,%d", codec, &width, &height, &frames), 4) << probe;
  EXPECT_STREQ(codec, "h264");
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 120);
  EXPECT_GE(frames, 10);
}

}  // namespace
}  // namespace palvoro
