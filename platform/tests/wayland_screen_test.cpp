// Screen pictures on the headless GNOME desktop through the real desktop
// portal (with the tests' own back end) and PipeWire.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "base/testing/testing.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/src/lifetime.h"
#include "platform/src/screen/screen_stream.h"
#include "platform/testing/wayland_desktop.h"

namespace palvoro::platform {
namespace {

using testing::ColourWindow;
using testing::WaylandDesktop;

struct Bgr {
  int b, g, r;
};

Bgr pixel_at(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{width} * y + x) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

// What the last picture read showed at (x, y), for a test's message.
std::string seen(const screen::ScreenStream::Frame& frame, const std::vector<std::uint8_t>& px, std::uint32_t x,
                 std::uint32_t y) {
  if (frame.sequence == 0) return "the desktop sent no picture";
  if (x >= frame.width || y >= frame.height || px.size() < std::size_t{frame.width} * frame.height * 4) {
    return "the last picture, " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
           ", does not reach the place looked at";
  }
  const Bgr c = pixel_at(px, frame.width, x, y);
  char text[96];
  std::snprintf(text, sizeof text, "the last picture (%ux%u, number %llu) shows #%02x%02x%02x there", frame.width,
                frame.height, static_cast<unsigned long long>(frame.sequence), c.r, c.g, c.b);
  return text;
}

bool near(Bgr a, Bgr b) { return std::abs(a.b - b.b) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.r - b.r) <= 8; }

// Reads frames until the one at (x, y) shows `want`, for at most 20 s. A
// screen at rest sends no pictures: when `draw_again` is given and two
// seconds pass without the colour, the window is asked to draw it again.
bool wait_for_colour(screen::ScreenStream& stream, std::uint32_t x, std::uint32_t y, Bgr want,
                     std::vector<std::uint8_t>& px, screen::ScreenStream::Frame& frame,
                     const std::function<void()>& draw_again = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto nudge_at = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::uint64_t after = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (draw_again && std::chrono::steady_clock::now() >= nudge_at) {
      draw_again();
      nudge_at = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    }
    auto next = stream.next_frame(after, std::chrono::milliseconds(500), px);
    if (!next) return false;
    if (!*next) continue;
    frame = **next;
    after = frame.sequence;
    if (x < frame.width && y < frame.height && near(pixel_at(px, frame.width, x, y), want)) return true;
  }
  return false;
}

class WaylandScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = WaylandDesktop::from_environment();
    if (!desktop_) GTEST_SKIP() << WaylandDesktop::skip_message();
    lock_ = desktop_->lock();
    env_ = desktop_->enter();
  }
  std::optional<WaylandDesktop> desktop_;
  std::unique_ptr<WaylandDesktop::Lock> lock_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
};

TEST_F(WaylandScreenTest, MonitorStreamFollowsANativeWindowsColours) {
  auto window = ColourWindow::start(*desktop_, true);
  ASSERT_TRUE(window) << window.error().to_string();
  PV_ASSERT_OK((*window)->show("#20a040"));
  auto stream = screen::ScreenStream::open({});
  ASSERT_TRUE(stream) << stream.error().to_string();
  EXPECT_EQ((*stream)->bounds(), (display::PixelRect{0, 0, 1920, 1080}));
  EXPECT_TRUE((*stream)->pointer_as_metadata());
  EXPECT_FALSE((*stream)->pointer_in_pictures());
  std::vector<std::uint8_t> px;
  screen::ScreenStream::Frame frame;
  // The desktop fades a new window in, and the stream may end on a picture
  // from the middle of the fade: the screen is at rest after it, so the
  // window draws its colour again until a picture shows it.
  ASSERT_TRUE(wait_for_colour(**stream, 960, 540, {0x40, 0xa0, 0x20}, px, frame,
                              [&] { EXPECT_TRUE((*window)->show("#20a040")); }));
  EXPECT_EQ(frame.width, 1920u);
  EXPECT_EQ(frame.height, 1080u);
  // Each change of the window's colour arrives as a newer picture.
  for (const auto& [text, bgr] : {std::pair<std::string, Bgr>{"#e01010", {0x10, 0x10, 0xe0}},
                                  std::pair<std::string, Bgr>{"#1030f0", {0xf0, 0x30, 0x10}}}) {
    PV_ASSERT_OK((*window)->show(text));
    EXPECT_TRUE(wait_for_colour(**stream, 960, 540, bgr, px, frame)) << text;
    EXPECT_TRUE(wait_for_colour(**stream, 10, 10, bgr, px, frame)) << text << " at the corner";
  }
}

TEST_F(WaylandScreenTest, PointerDrivenThroughTheRemoteDesktopPortalComesWithThePictures) {
  auto window = ColourWindow::start(*desktop_, true);
  ASSERT_TRUE(window) << window.error().to_string();
  // The pointer and keyboard granted with the pictures, as a take has them.
  screen::StreamRequest asked;
  asked.with_input = true;
  auto opened = screen::ScreenStream::open(asked);
  ASSERT_TRUE(opened) << opened.error().to_string();
  std::shared_ptr<screen::ScreenStream> stream = std::move(*opened);
  screen::set_active_stream(stream);
  struct Unset {
    ~Unset() { screen::set_active_stream(nullptr); }
  } unset;
  auto input = input::SyntheticInput::open();
  ASSERT_TRUE(input) << input.error().to_string();
  std::vector<std::uint8_t> px;
  const auto reported_at = [&](int x, int y) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    screen::StreamPointer p;
    std::uint64_t after = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      p = stream->pointer();
      if (p.visible && p.x == x && p.y == y) break;
      auto next = stream->next_frame(after, std::chrono::milliseconds(200), px);
      ASSERT_TRUE(next);
      if (*next) after = (*next)->sequence;
    }
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
  };
  for (const auto& [x, y] : {std::pair{300, 200}, std::pair{1500, 800}}) {
    PV_ASSERT_OK((*input)->move(x, y));
    reported_at(x, y);
  }
  // Steps from there add up where the stream reports the pointer: a step
  // of the stream's pixels is one of the desktop's.
  ASSERT_TRUE((*input)->moves_by());
  PV_ASSERT_OK((*input)->move_by(-150.5, -60));
  PV_ASSERT_OK((*input)->move_by(-49.5, -40));
  reported_at(1300, 700);
  // The shape came with it, ready for the recording's cursor pictures (in
  // the same picture as the place, or one of the next few).
  auto shape = stream->pointer_shape();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (std::uint64_t after = 0; !shape && std::chrono::steady_clock::now() < deadline; shape = stream->pointer_shape()) {
    auto next = stream->next_frame(after, std::chrono::milliseconds(200), px);
    ASSERT_TRUE(next);
    if (*next) after = (*next)->sequence;
  }
  ASSERT_TRUE(shape);
  EXPECT_GT(shape->width, 0u);
  EXPECT_EQ(shape->rgba.size(), std::size_t{shape->width} * shape->height * 4);
  // The window saw the motion arrive (a native Wayland client: XTest would
  // not reach it); a press there comes out at the pointer's place. (The
  // headless desktop's window lies a little off its place at times, more
  // the longer the desktop runs: scaled about the middle by up to a few
  // hundredths. Where the window is seen from the desktop is not ours to
  // test here, so the place is taken within a tenth of the screen.)
  PV_ASSERT_OK((*input)->button(1, true));
  PV_ASSERT_OK((*input)->button(1, false));
  auto press = (*window)->wait_for_line_starting("press ");
  ASSERT_TRUE(press);
  int px_at = -1, py_at = -1;
  ASSERT_EQ(std::sscanf(press->c_str(), "press %d %d", &px_at, &py_at), 2) << *press;
  EXPECT_NEAR(px_at, 1300, 192) << *press;
  EXPECT_NEAR(py_at, 700, 108) << *press;
}

TEST_F(WaylandScreenTest, TheRestoreTokenSparesTheSecondQuestion) {
  const int asked_before = desktop_->portal_asked();
  auto first = screen::ScreenStream::open({});
  ASSERT_TRUE(first) << first.error().to_string();
  const std::string token = (*first)->restore_token();
  ASSERT_FALSE(token.empty());
  first->reset();
  EXPECT_EQ(desktop_->portal_asked(), asked_before + 1);

  screen::StreamRequest again;
  again.restore_token = token;
  auto second = screen::ScreenStream::open(again);
  ASSERT_TRUE(second) << second.error().to_string();
  EXPECT_EQ(desktop_->portal_asked(), asked_before + 1);
  std::vector<std::uint8_t> px;
  auto frame = (*second)->next_frame(0, std::chrono::seconds(20), px);
  ASSERT_TRUE(frame) << frame.error().to_string();
  EXPECT_TRUE(frame->has_value());
}

TEST_F(WaylandScreenTest, WindowStreamShowsOnlyThatWindow) {
  auto window = ColourWindow::start(*desktop_, false);
  ASSERT_TRUE(window) << window.error().to_string();
  PV_ASSERT_OK((*window)->show("#c08020"));
  screen::StreamRequest request;
  request.source = screen::StreamSource::Window;
  auto stream = screen::ScreenStream::open(request);
  ASSERT_TRUE(stream) << stream.error().to_string();
  std::vector<std::uint8_t> px;
  screen::ScreenStream::Frame frame;
  ASSERT_TRUE(wait_for_colour(**stream, 400, 300, {0x20, 0x80, 0xc0}, px, frame))
      << seen(frame, px, 400, 300) << "; the desktop granted a window of " << (*stream)->bounds().width << "x"
      << (*stream)->bounds().height;
  EXPECT_LT(frame.width, 1920u);
  // The window's own pictures: the colour reaches its corners.
  EXPECT_TRUE(near(pixel_at(px, frame.width, 2, 2), {0x20, 0x80, 0xc0}));
  EXPECT_TRUE(near(pixel_at(px, frame.width, frame.width - 3, frame.height - 3), {0x20, 0x80, 0xc0}));
}

// A picture asked of the desktop waits on its dialog as long as the person
// takes over it; the program's end ends that wait at once (and the dialog
// with it), and a question put after the end fails without waiting.
TEST_F(WaylandScreenTest, TheProgramsEndEndsAQuestionWaitingOnTheDialog) {
  using Clock = std::chrono::steady_clock;
  PV_ASSERT_OK(desktop_->play_next_answer(false, std::chrono::seconds(60)));
  const int waited_before = desktop_->portal_waited();
  std::optional<Result<std::unique_ptr<screen::ScreenStream>>> opened;
  std::atomic<bool> answered{false};
  std::thread asking([&] {
    opened.emplace(screen::ScreenStream::open({}));
    answered.store(true);
  });
  const bool asked = test::eventually([&] { return desktop_->portal_waited() > waited_before || answered.load(); },
                                      std::chrono::seconds(30));
  const auto ended_at = Clock::now();
  end_waits();
  const bool ended = test::eventually([&] { return answered.load(); }, std::chrono::seconds(10));
  const auto took = Clock::now() - ended_at;
  asking.join();
  ASSERT_TRUE(asked) << "the desktop was never asked";
  ASSERT_TRUE(ended) << "the question outlived the program's end";
  EXPECT_LT(took, std::chrono::seconds(2));
  ASSERT_TRUE(opened);
  ASSERT_FALSE(*opened) << "a stream opened though the program ended";
  EXPECT_EQ(opened->error().kind(), ErrorKind::Interrupted) << opened->error().to_string();

  const auto again_at = Clock::now();
  auto again = screen::ScreenStream::open({});
  EXPECT_FALSE(again);
  EXPECT_LT(Clock::now() - again_at, std::chrono::seconds(2));
}

}  // namespace
}  // namespace palvoro::platform
