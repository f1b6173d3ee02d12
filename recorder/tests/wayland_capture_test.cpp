// Takes on the headless GNOME desktop: the capture thread records a native
// Wayland window through the desktop portal and PipeWire, and the pointer
// the test drives through the RemoteDesktop portal lands in the pointer
// track.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include "base/src/thread.h"
#include "base/testing/testing.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/testing/wayland_desktop.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/screen_stream.h"
#include "recorder/src/screen_capture.h"
#include "recorder/src/stills.h"
#include "recorder/testing/test_window.h"
#include "recording-format/src/event_log.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "media/src/media_clock.h"

namespace palvoro::wayland_takes {
namespace {

using platform::testing::ColourWindow;
using platform::testing::WaylandDesktop;

struct Rgb {
  int r, g, b;
  bool near(const Rgb& o) const { return std::abs(r - o.r) < 24 && std::abs(g - o.g) < 24 && std::abs(b - o.b) < 24; }
};

constexpr Rgb kGreen{0x20, 0xa0, 0x40}, kRed{0xe0, 0x10, 0x10}, kBlue{0x10, 0x30, 0xf0};

std::string run_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

// The session's segments joined into one file, in order.
bool join_session(const std::filesystem::path& session, const std::filesystem::path& out) {
  std::vector<std::filesystem::path> parts;
  for (const auto& e : std::filesystem::directory_iterator(session)) parts.push_back(e.path());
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

class WaylandCaptureTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    desktop_ = WaylandDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << WaylandDesktop::skip_message();
    if (run_output("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
    lock_ = desktop_->lock();
    env_ = desktop_->enter();
    // The desktop's answers are kept in the per-user data folder.
    data_ = std::make_unique<test::ScopedEnv>("APPDATA", (dir() / "appdata").string());
  }

  struct Capture {
    std::shared_ptr<CaptureShared> shared;
    CancelFlag stop;
    std::optional<Thread> thread;
    std::shared_ptr<EventLog> events;

    void wait_for_frames(std::uint64_t n) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (shared->status->captured_frames.load() < n && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    // Stops the thread and closes the segments; gives the stop reason.
    std::optional<std::string> finish() {
      stop.cancel();
      if (thread) (void)thread->join();
      thread.reset();
      std::lock_guard guard(shared->lock);
      if (shared->state.screen_writer) (void)shared->state.screen_writer->finish(media_clock_now());
      shared->state.screen_writer.reset();
      return shared->state.stop_reason;
    }
    ~Capture() { (void)finish(); }
  };

  Status start(Capture& c, const CaptureSource& source, std::uint32_t out_w, std::uint32_t out_h) {
    c.shared = std::make_shared<CaptureShared>();
    c.shared->folder = dir();
    c.shared->fps = 10;
    c.shared->output_width = out_w;
    c.shared->output_height = out_h;
    c.shared->strict_size = source.kind == CaptureKind::Window;
    c.shared->display = display::info(source.display.id);
    PV_TRY_ASSIGN(auto events, EventLog::open(dir(), c.shared->clock, {}));
    c.events = std::shared_ptr<EventLog>(std::move(events));
    c.events->set_capturing(true);
    c.shared->pointer_events = c.events;
    {
      std::lock_guard guard(c.shared->lock);
      c.shared->state.session = 1;
      c.shared->state.running = true;
      c.shared->state.metadata.fps = 10;
    }
    ScreenCaptureJob job;
    job.source = source;
    job.fps = 10;
    job.session = 1;
    job.shared = c.shared;
    job.stop = c.stop;
    auto [started_tx, started_rx] = channel<Status>();
    job.started = std::move(started_tx);
    PV_TRY_ASSIGN(Thread thread, Thread::spawn("screen-capture", [job = std::move(job)]() mutable {
                    screen_capture_thread(std::move(job));
                  }));
    c.thread = std::move(thread);
    auto started = started_rx.receive();
    if (!started) return fail("the capture thread ended without starting");
    return *started;
  }

  // Waits (at most 15 s) until the desktop shows `colour` at each place:
  // it maps a window with an animation, after the window drew itself.
  static void wait_until_shown(std::vector<std::pair<std::uint32_t, std::uint32_t>> places, Rgb colour) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      auto still = take_still(still_target::Area{Rect{0, 0, 1920, 1080}, true}, false, 1.0);
      ASSERT_TRUE(still) << still.error().to_string();
      std::vector<Rgb> seen;
      for (const auto& [x, y] : places) {
        const std::size_t i = (std::size_t{y} * still->width + x) * 4;
        seen.push_back(Rgb{still->rgba[i], still->rgba[i + 1], still->rgba[i + 2]});
      }
      if (std::all_of(seen.begin(), seen.end(), [&](const Rgb& c) { return c.near(colour); })) return;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << describe(seen);
    }
  }

  // A take of the primary display, fitted to out_w × out_h.
  Status start_display_take(Capture& c, std::uint32_t out_w, std::uint32_t out_h) {
    PV_TRY_ASSIGN(CaptureSource source, resolve_capture_source(display::primary_id(), capture_target::Display{}));
    return start(c, source, out_w, out_h);
  }
  // The one session "metadata.json" holds.
  Result<Session> only_session() {
    PV_TRY_ASSIGN(Metadata meta, Metadata::read(dir()));
    if (meta.sessions.size() != 1) return fail(fmt::format("{} sessions", meta.sessions.size()));
    return meta.sessions[0];
  }

  // Every recorded frame's pixel at (x, y), decoded by ffmpeg from the
  // joined segments; ffprobe must read the whole stream first.
  std::vector<Rgb> recorded_pixels(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                                   const std::string& picture_name) {
    std::vector<Rgb> out;
    const auto joined = dir() / "joined.mp4";
    if (!join_session(dir() / "session-1", joined)) return out;
    const std::string probe = run_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=width,height,nb_read_frames -of csv=p=0 '" + joined.string() + "'");
    unsigned pw = 0, ph = 0, frames = 0;
    if (std::sscanf(probe.c_str(), "%u,%u,%u", &pw, &ph, &frames) != 3 || pw != w || ph != h) {
      ADD_FAILURE() << "ffprobe: " << probe;
      return out;
    }
    const auto raw = dir() / "frames.rgb";
    run_output("ffmpeg -v error -y -i '" + joined.string() + "' -vsync passthrough -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'");
    // A picture of the take's middle frame, to look at.
    if (const char* pictures = std::getenv("PALVORO_TEST_PICTURES")) {
      run_output("ffmpeg -v error -y -i '" + joined.string() + "' -vf \"select=eq(n\\," + std::to_string(frames / 2) +
                 ")\" -frames:v 1 '" + (std::filesystem::path(pictures) / picture_name).string() + "'");
    }
    const std::string bytes = test::read_text(raw);
    const std::size_t frame = std::size_t{w} * h * 3;
    for (std::size_t at = 0; at + frame <= bytes.size(); at += frame) {
      const std::size_t i = at + (std::size_t{y} * w + x) * 3;
      out.push_back({static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                     static_cast<std::uint8_t>(bytes[i + 2])});
    }
    EXPECT_EQ(out.size(), frames);
    return out;
  }

  static std::string describe(const std::vector<Rgb>& seen) {
    std::string text;
    for (const Rgb& c : seen) text += fmt::format(" {:02x}{:02x}{:02x}", c.r, c.g, c.b);
    return text;
  }

  // Whether `seen` passes through every colour of `order`, in that order.
  static bool shows_in_order(const std::vector<Rgb>& seen, const std::vector<Rgb>& order) {
    std::size_t next = 0;
    for (const Rgb& c : seen) {
      if (next < order.size() && c.near(order[next])) ++next;
    }
    return next == order.size();
  }

  // The (x, y) of every mouseMove in "events.ndjson".
  std::vector<std::pair<double, double>> pointer_track() {
    std::vector<std::pair<double, double>> moves;
    std::ifstream in(dir() / "events.ndjson");
    const std::regex x_re("\"x\":\\s*(-?[0-9.]+)"), y_re("\"y\":\\s*(-?[0-9.]+)");
    for (std::string line; std::getline(in, line);) {
      if (line.find("mouseMove") == std::string::npos) continue;
      std::smatch mx, my;
      if (std::regex_search(line, mx, x_re) && std::regex_search(line, my, y_re)) {
        moves.emplace_back(std::stod(mx[1]), std::stod(my[1]));
      }
    }
    return moves;
  }

  std::optional<WaylandDesktop> desktop_;
  std::unique_ptr<WaylandDesktop::Lock> lock_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  std::unique_ptr<test::ScopedEnv> data_;
};

TEST_F(WaylandCaptureTest, DisplayTakeRecordsTheWindowsColoursAndThePointer) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  // The take starts once the desktop shows the window's first colour: on a
  // busy machine the window may still be fading in when it is mapped.
  ASSERT_NO_FATAL_FAILURE(wait_until_shown({{960, 540}}, kGreen));
  auto input = platform::input::SyntheticInput::open();
  ASSERT_TRUE(input) << input.error().to_string();
  PV_ASSERT_OK((*input)->move(100, 100));
  Capture capture;
  PV_ASSERT_OK(start_display_take(capture, 480, 270));
  capture.wait_for_frames(3);
  PV_ASSERT_OK((*window)->show("#e01010"));
  PV_ASSERT_OK((*input)->move(300, 200));
  capture.wait_for_frames(8);
  PV_ASSERT_OK((*window)->show("#1030f0"));
  PV_ASSERT_OK((*input)->move(1500, 800));
  capture.wait_for_frames(14);
  const auto reason = capture.finish();
  EXPECT_FALSE(reason) << *reason;

  // The pictures: the window's colours in the order it showed them, in a
  // stream ffprobe and a full decode accept.
  const std::vector<Rgb> centre = recorded_pixels(480, 270, 240, 135, "wayland-display-take.png");
  EXPECT_TRUE(shows_in_order(centre, {kGreen, kRed, kBlue})) << describe(centre);
  // The pointer: the places it was driven to, as the desktop's stream told.
  const auto moves = pointer_track();
  auto reached = [&](double x, double y) {
    return std::any_of(moves.begin(), moves.end(), [&](const auto& m) {
      return std::abs(m.first - x) < 1.5 && std::abs(m.second - y) < 1.5;
    });
  };
  EXPECT_TRUE(reached(300, 200)) << moves.size() << " moves";
  EXPECT_TRUE(reached(1500, 800)) << moves.size() << " moves";
  // Its shape was read from the stream and saved.
  EXPECT_TRUE(std::filesystem::exists(dir() / "session-1"));
  // The pictures hold no pointer: the editor draws it.
  auto session = only_session();
  ASSERT_TRUE(session) << session.error().to_string();
  EXPECT_FALSE(session->pointer_in_pictures);
}

// A desktop that offers the pointer only drawn into its pictures: the take
// keeps it there and says so in the session, so that the editor draws no
// second one over it.
TEST_F(WaylandCaptureTest, APointerOfferedOnlyInThePicturesIsMarkedInTheSession) {
  auto modes = desktop_->offer_cursor_modes(1 | 2);
  ASSERT_TRUE(modes) << modes.error().to_string();
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  auto input = platform::input::SyntheticInput::open();
  ASSERT_TRUE(input) << input.error().to_string();
  PV_ASSERT_OK((*input)->move(100, 100));
  Capture capture;
  PV_ASSERT_OK(start_display_take(capture, 960, 540));
  capture.wait_for_frames(3);
  PV_ASSERT_OK((*input)->move(600, 400));
  capture.wait_for_frames(8);
  const auto reason = capture.finish();
  EXPECT_FALSE(reason) << *reason;

  auto session = only_session();
  ASSERT_TRUE(session) << session.error().to_string();
  EXPECT_TRUE(session->pointer_in_pictures);
  // The screen stood still between the pointer's moves: the frame times the
  // desktop sent nothing new for are held, not lost.
  {
    std::lock_guard guard(capture.shared->lock);
    const std::uint64_t held = capture.shared->state.metadata.sessions.back().held_frames;
    EXPECT_GT(held, 0u);
    EXPECT_EQ(capture.shared->status->held_frames.load(), held);
  }
  // The last picture shows the pointer just below and right of its hot spot
  // (600, 400 on the desktop, 300, 200 in the video), the window elsewhere.
  const std::vector<Rgb> far = recorded_pixels(960, 540, 700, 300, "wayland-embedded-pointer-take.png");
  ASSERT_FALSE(far.empty());
  EXPECT_TRUE(far.back().near(kGreen)) << describe({far.back()});
  const std::string bytes = test::read_text(dir() / "frames.rgb");
  const std::size_t last = bytes.size() - std::size_t{960} * 540 * 3;
  int covered = 0;
  for (std::uint32_t y = 200; y < 210; ++y) {
    for (std::uint32_t x = 300; x < 306; ++x) {
      const std::size_t i = last + (std::size_t{y} * 960 + x) * 3;
      const Rgb c{static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                  static_cast<std::uint8_t>(bytes[i + 2])};
      covered += !c.near(kGreen);
    }
  }
  EXPECT_GE(covered, 8) << "no pointer in the pictures at its place";
}

// Our own windows (XWayland windows of this process, marked as left out)
// are hidden from the desktop for the take and shown again after it.
TEST_F(WaylandCaptureTest, OurMarkedWindowsStayOutOfTheTake) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  constexpr Rgb kMagenta{0xf0, 0x20, 0xd0};
  test::TestWindow ours(test::WindowOptions::at(600, 300, 400, 300, 0xf020d0).ours());
  PV_ASSERT_OK(platform::screen::mark_excluded_from_capture(ours.id()));

  // The desktop shows it: a stream of its own sees it before the take.
  auto seen = [&]() -> std::optional<Rgb> {
    auto stream = platform::screen::ScreenStream::open({});
    if (!stream) {
      ADD_FAILURE() << stream.error().to_string();
      return std::nullopt;
    }
    std::vector<std::uint8_t> px;
    std::optional<Rgb> last;
    std::uint64_t after = 0;
    // A few pictures, so that one drawn before a change is not the last.
    for (int i = 0; i < 3; ++i) {
      auto frame = (*stream)->next_frame(after, std::chrono::seconds(i == 0 ? 20 : 1), px);
      if (!frame || !*frame) break;
      after = (*frame)->sequence;
      const std::size_t at = (std::size_t{(*frame)->width} * 450 + 800) * 4;
      last = Rgb{px[at + 2], px[at + 1], px[at]};
    }
    return last;
  };
  auto before = seen();
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->near(kMagenta)) << describe({*before});

  {
    Capture capture;
    PV_ASSERT_OK(start_display_take(capture, 480, 270));
    capture.wait_for_frames(3);
    PV_ASSERT_OK((*window)->show("#e01010"));
    capture.wait_for_frames(6);
    const auto reason = capture.finish();
    EXPECT_FALSE(reason) << *reason;
  }
  // No recorded frame shows any of it: the window beneath shows there.
  const std::vector<Rgb> at_ours = recorded_pixels(480, 270, 200, 112, "wayland-own-window-left-out.png");
  ASSERT_FALSE(at_ours.empty());
  EXPECT_TRUE(std::none_of(at_ours.begin(), at_ours.end(), [&](const Rgb& c) { return c.near(kMagenta); }))
      << describe(at_ours);
  EXPECT_TRUE(shows_in_order(at_ours, {kGreen, kRed})) << describe(at_ours);
  // After the take the person sees it again.
  auto after = seen();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->near(kMagenta)) << describe({*after});
}

// Stills (what an agent looks at) come from the desktop's pictures, not
// from XWayland's screen, which shows nothing of native windows: an area
// with our windows left out or kept, and a window of ours by its X id. The
// desktop asks once for all of them.
TEST_F(WaylandCaptureTest, StillsAreTakenFromTheDesktopsPictures) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  constexpr Rgb kMagenta{0xf0, 0x20, 0xd0};
  test::TestWindow ours(test::WindowOptions::at(600, 300, 400, 300, 0xf020d0).ours());
  const int asked_before = desktop_->portal_asked();
  auto at = [](const Still& s, std::uint64_t x, std::uint64_t y) {
    const std::size_t i = (y * s.width + x) * 4;
    return Rgb{s.rgba[i], s.rgba[i + 1], s.rgba[i + 2]};
  };
  ASSERT_NO_FATAL_FAILURE(wait_until_shown({{520, 270}}, kGreen));
  ASSERT_NO_FATAL_FAILURE(wait_until_shown({{800, 450}}, kMagenta));
  struct Case {
    bool keep_own_windows;
    Rgb over_ours;
  };
  for (const Case c : {Case{false, kGreen}, Case{true, kMagenta}}) {
    auto still = take_still(still_target::Area{Rect{500, 250, 600, 400}, c.keep_own_windows}, false, 1.0);
    ASSERT_TRUE(still) << still.error().to_string();
    ASSERT_EQ(std::tuple(still->width, still->height), std::tuple(std::uint64_t{600}, std::uint64_t{400}));
    EXPECT_TRUE(at(*still, 20, 20).near(kGreen)) << describe({at(*still, 20, 20)});
    EXPECT_TRUE(at(*still, 300, 200).near(c.over_ours)) << c.keep_own_windows << describe({at(*still, 300, 200)});
  }
  auto of_ours = take_still(still_target::Window{ours.id()}, false, 1.0);
  ASSERT_TRUE(of_ours) << of_ours.error().to_string();
  EXPECT_EQ(std::tuple(of_ours->width, of_ours->height), std::tuple(std::uint64_t{400}, std::uint64_t{300}));
  EXPECT_TRUE(at(*of_ours, 200, 150).near(kMagenta)) << describe({at(*of_ours, 200, 150)});
  EXPECT_LE(desktop_->portal_asked() - asked_before, 1) << "the desktop asked again for a still";
}

// During a take a still is a picture of the take's own stream: the desktop
// starts no other session (on a person's desktop, another dialog over the
// take), and the still shows what the desktop shows now.
TEST_F(WaylandCaptureTest, StillsDuringATakeComeFromTheTakesStream) {
  auto window = ColourWindow::start(*desktop_, true, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  ASSERT_NO_FATAL_FAILURE(wait_until_shown({{520, 270}}, kGreen));
  Capture capture;
  PV_ASSERT_OK(start_display_take(capture, 960, 540));
  capture.wait_for_frames(3);
  const int sessions = desktop_->portal_sessions();
  PV_ASSERT_OK((*window)->show("#e01010"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  std::optional<Rgb> corner;
  while (!(corner && corner->near(kRed))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "no still showed the window's change:" << (corner ? describe({*corner}) : " none");
    auto still = take_still(still_target::Area{Rect{500, 250, 600, 400}, false}, false, 1.0);
    ASSERT_TRUE(still) << still.error().to_string();
    ASSERT_EQ(std::tuple(still->width, still->height), std::tuple(std::uint64_t{600}, std::uint64_t{400}));
    corner = Rgb{still->rgba[(20 * 600 + 20) * 4], still->rgba[(20 * 600 + 20) * 4 + 1],
                 still->rgba[(20 * 600 + 20) * 4 + 2]};
    if (!corner->near(kRed)) {
      // Wait for the desktop's next picture rather than for a while.
      const auto stream = platform::screen::active_stream();
      ASSERT_TRUE(stream) << "the take has no stream";
      ASSERT_TRUE(stream->wait_frame(stream->latest_sequence(), std::chrono::milliseconds(500)));
    }
  }
  EXPECT_EQ(desktop_->portal_sessions() - sessions, 0) << "a still during the take started a session of its own";
  const auto reason = capture.finish();
  EXPECT_FALSE(reason) << *reason;
}

TEST_F(WaylandCaptureTest, AreaTakeIsTheMonitorStreamCropped) {
  auto window = ColourWindow::start(*desktop_, true, "#1030f0");
  ASSERT_TRUE(window) << window.error().to_string();
  // A square of another program's at a known place: the area's pictures
  // must show it at its place inside the area.
  constexpr Rgb kYellow{0xf0, 0xe0, 0x10};
  test::TestWindow marker(test::WindowOptions::at(1000, 500, 200, 200, 0xf0e010));
  ASSERT_NO_FATAL_FAILURE(wait_until_shown({{920, 420}}, kBlue));
  auto source = resolve_capture_source(display::primary_id(), capture_target::Area{Rect{900, 400, 640, 360}});
  ASSERT_TRUE(source) << source.error().to_string();
  Capture capture;
  PV_ASSERT_OK(start(capture, *source, 640, 360));
  capture.wait_for_frames(3);
  PV_ASSERT_OK((*window)->show("#e01010"));
  capture.wait_for_frames(6);
  const auto reason = capture.finish();
  EXPECT_FALSE(reason) << *reason;
  const std::vector<Rgb> corner = recorded_pixels(640, 360, 20, 20, "wayland-area-take.png");
  EXPECT_TRUE(shows_in_order(corner, {kBlue, kRed})) << describe(corner);
  // The square lies at (100, 100) to (300, 300) of the area.
  for (const auto& [x, y, inside] : {std::tuple{200u, 200u, true}, std::tuple{110u, 110u, true},
                                     std::tuple{290u, 290u, true}, std::tuple{90u, 200u, false},
                                     std::tuple{200u, 310u, false}, std::tuple{320u, 200u, false}}) {
    const std::vector<Rgb> seen = recorded_pixels(640, 360, x, y, "wayland-area-take.png");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().near(kYellow), inside) << x << ", " << y << ":" << describe({seen.back()});
  }
}

TEST_F(WaylandCaptureTest, WindowTakeRecordsTheWindowTheDesktopGranted) {
  auto window = ColourWindow::start(*desktop_, false, "#20a040");
  ASSERT_TRUE(window) << window.error().to_string();
  // The window is the one the person picks on the desktop's dialog (the
  // test portal takes the one in front); X knows no id of it, and the take
  // names none.
  auto source = resolve_capture_source(display::primary_id(), capture_target::Window{0});
  ASSERT_TRUE(source) << source.error().to_string();
  EXPECT_EQ(source->kind, CaptureKind::Window);
  EXPECT_FALSE(source->capture_bounds);
  Capture capture;
  PV_ASSERT_OK(start(capture, *source, 800, 600));
  capture.wait_for_frames(3);
  PV_ASSERT_OK((*window)->show("#e01010"));
  // The take holds the change once the desktop has sent a picture of it (a
  // busy desktop takes its time) and a few frames more were encoded.
  const auto stream = platform::screen::active_stream();
  ASSERT_TRUE(stream);
  std::optional<Rgb> corner_now;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (std::uint64_t after = 0; !(corner_now && corner_now->near(kRed)) && std::chrono::steady_clock::now() < deadline;) {
    auto next = stream->wait_frame(after, std::chrono::milliseconds(500));
    ASSERT_TRUE(next) << next.error().to_string();
    if (!*next) continue;
    after = (*next)->sequence;
    std::vector<std::uint8_t> px;
    if (stream->read_newest({6, 6, 1, 1}, px)) corner_now = Rgb{px[2], px[1], px[0]};
  }
  ASSERT_TRUE(corner_now && corner_now->near(kRed))
      << "the desktop sent no picture of the window's change:" << (corner_now ? describe({*corner_now}) : " none");
  capture.wait_for_frames(capture.shared->status->captured_frames.load() + 3);
  const auto reason = capture.finish();
  EXPECT_FALSE(reason) << *reason;
  const std::vector<Rgb> corner = recorded_pixels(800, 600, 6, 6, "wayland-window-take.png");
  EXPECT_TRUE(shows_in_order(corner, {kGreen, kRed})) << describe(corner);
}

}  // namespace
}  // namespace palvoro::wayland_takes
