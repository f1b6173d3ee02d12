// Every step of the guide drawn once in a real window on a private X
// display, dark and light, read back and written as PNG pictures (to
// PALVORO_UI_GALLERY when set, else the test's temporary folder) for a
// person to look at.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "app/src/native/tour_player.h"
#include "app/tests/native/tour_video.h"
#include "app/tests/ui/onboarding/guide_driver.h"
#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding {
namespace {

using K = OnboardingStep;

struct Shot {
  const char* name;
  K step;
  OnboardingMode mode;
  PermissionSnapshot snap;
  std::optional<TourStatus> tour;
  InputAccess input = InputAccess::NotNeeded;
};

// A real kit window of the guide's size on a private X display.
class GuideWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start(1280, 820);
    if (!server) GTEST_SKIP() << "no private X display: " << server.error().message();
    server_ = std::move(*server);
    ui_kit::install(host);
    auto opened = ui_kit::Window::open(host, "Welcome to Palvoro", {1280, 820});
    if (!opened) GTEST_SKIP() << "no OpenGL window: " << opened.error().message();
    window = std::move(*opened);
  }
  void TearDown() override {
    window.reset();
    server_.reset();
  }

  std::unique_ptr<platform::testing::XvfbServer> server_;
  ui_kit::Host host;
  std::unique_ptr<ui_kit::Window> window;
};

TEST_F(GuideWindow, EveryStepDarkAndLight) {

  std::filesystem::path dir = std::getenv("PALVORO_UI_GALLERY") ? std::getenv("PALVORO_UI_GALLERY")
                                                                 : std::filesystem::path(::testing::TempDir()) / "guide";
  std::filesystem::create_directories(dir);

  TourStatus failed;
  failed.load_state = 2;
  TourStatus loading;
  const PermissionSnapshot all = testing::all_granted();
  const PermissionSnapshot camera_denied = testing::snapshot_of({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}});
  const Shot shots[] = {
      {"welcome", K::Welcome, OnboardingMode::FirstRun, all, {}},
      {"privacy", K::Privacy, OnboardingMode::FirstRun, all, {}},
      {"permissions", K::Permissions, OnboardingMode::FirstRun, camera_denied, {}},
      {"restart", K::Restart, OnboardingMode::FirstRun, testing::snapshot_of({{1, 0}, {2, 0}, {4, 0}}, {0, 3}), {}},
      {"check", K::Check, OnboardingMode::FirstRun, all, {}},
      {"shortcut", K::Shortcut, OnboardingMode::FirstRun, all, {}},
      {"ready", K::Ready, OnboardingMode::FirstRun, camera_denied, {}},
      // A Wayland desktop whose input devices this account may not read: the
      // longest lines the page has.
      {"ready-no-input", K::Ready, OnboardingMode::FirstRun, testing::snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}}),
       {}, InputAccess::NotAllowed},
      {"tour-failed", K::Tour, OnboardingMode::FirstRun, all, failed},
      {"tour-loading", K::Tour, OnboardingMode::Tour, all, loading},
  };
  for (bool dark : {true, false}) {
    for (const Shot& shot : shots) {
      OnboardingState state;
      state.mode = shot.mode;
      state.show_step(shot.step);
      settings::Settings s = settings::Settings::defaults();
      s.onboarded = true;
      OnboardingInputs inputs;
      inputs.snapshot = shot.snap;
      inputs.tour_status = shot.tour;
      inputs.desktop.input = shot.input;
      inputs.cameras = {{"cam0", "Integrated camera"}};
      inputs.microphones = {{"mic0", "Built-in microphone"}};
      inputs.mic_level_valid = true;
      inputs.mic_level = 0.62f;
      // A few frames: columns centre themselves on the height they measured.
      for (int i = 0; i < 4; ++i) {
        ui_kit::FrameInput in = window->poll();
        in.pointer = {-1e6f, -1e6f};
        in.dark = dark;
        in.time = 3.1 + 0.016 * i;
        if (i == 3) window->capture_next_frame();
        ui_kit::Ui ui = host.begin_frame(in);
        show(state, ui, inputs, s);
        host.end_frame();
        window->present(ui_kit::theme_for(host, dark).window_bg);
      }
      int w = 0, h = 0;
      std::vector<std::uint8_t> px = window->read_pixels(w, h);
      ASSERT_EQ(w, 1280) << shot.name;
      ASSERT_EQ(h, 820) << shot.name;
      // Something besides the background was drawn: the accent somewhere.
      int accent = 0;
      for (std::size_t i = 0; i + 3 < px.size(); i += 4)
        if (px[i] > 200 && px[i + 1] > 100 && px[i + 1] < 170 && px[i + 2] < 130) ++accent;
      EXPECT_GT(accent, 20) << shot.name;
      std::string file = (dir / (std::string(shot.name) + (dark ? "-dark" : "-light") + ".png")).string();
      EXPECT_NE(stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4), 0) << file;
    }
  }
  std::printf("guide pictures in %s\n", dir.string().c_str());
}


// The tour step against the real player on a five-second test video: the
// page's commands go to the player as the program applies them, and the
// player paints its frames into the rect the page returns.
TEST_F(GuideWindow, TheTourPagePlaysTheTestVideo) {
  if (!tour_testing::have("ffmpeg")) GTEST_SKIP() << "the ffmpeg command line is needed to make the test video";
  test::TempDir dir;
  const std::filesystem::path video = tour_testing::make_video(dir.path(), true);
  ASSERT_FALSE(video.empty());
  auto opened = TourPlayer::open(video.string());
  ASSERT_TRUE(opened.has_value());
  TourPlayer& player = *opened;

  OnboardingState state = OnboardingState::tour_only();
  settings::Settings s = settings::Settings::defaults();
  s.onboarded = true;
  ui_kit::Vec2 pointer{-1e6f, -1e6f};
  bool down = false;
  std::string applied;  // the commands' kinds, for messages
  const auto start = std::chrono::steady_clock::now();
  auto frame = [&](bool capture) {
    ui_kit::FrameInput in = window->poll();
    in.pointer = pointer;
    in.primary_down = down;
    in.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (capture) window->capture_next_frame();
    ui_kit::Ui ui = host.begin_frame(in);
    OnboardingInputs inputs;
    inputs.snapshot = testing::all_granted();
    inputs.tour_status = player.status();
    OnboardingOutput out = show(state, ui, inputs, s);
    if (out.tour_video) player.draw(ui, *out.tour_video);
    host.end_frame();
    window->present(ui_kit::theme_for(host, true).window_bg);
    // As the program applies them, in order.
    for (const OnboardingEffect& e : out.effects) {
      if (e.kind != OnboardingEffect::Kind::Tour) continue;
      applied += std::to_string(int(e.tour.kind)) + " ";
      using K = TourCommand::Kind;
      switch (e.tour.kind) {
        case K::Play: player.play(); break;
        case K::Pause: player.pause(); break;
        case K::Seek: player.seek(e.tour.seconds); break;
        case K::Speed: player.set_rate(e.tour.rate); break;
        default: break;
      }
    }
    return out;
  };
  // A press and a release at one place, a frame each; the pointer stays.
  auto click = [&](ui_kit::Vec2 at) {
    pointer = at;
    frame(false);
    down = true;
    frame(false);
    down = false;
    frame(false);
  };
  auto until = [&](auto done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
      frame(false);
      if (done()) return true;
    }
    return false;
  };
  // Loaded, then played (with the play button unless it already plays).
  ASSERT_TRUE(until([&] { return player.status().load_state == 1; }));
  OnboardingOutput out = frame(false);
  ASSERT_TRUE(out.tour_video);
  const ui_kit::Rect video_rect = *out.tour_video;
  auto node = [&](const char* label) {
    const ui_kit::AccessNode* n = host.find_access(label);
    EXPECT_NE(n, nullptr) << label;
    return n ? n->rect.center() : ui_kit::Vec2{-1e6f, -1e6f};
  };
  if (!player.status().playing) click(node("Play"));
  ASSERT_TRUE(until([&] { return player.status().playing && player.status().position > 1.0; }))
      << "playing " << player.status().playing << " at " << player.status().position << " s, load state "
      << int(player.status().load_state) << ", commands " << applied;
  // The page reads the player's own length: the time shows 0:0x / 0:05.
  EXPECT_NEAR(player.status().duration, 5, 0.1);

  frame(true);
  int w = 0, h = 0;
  std::vector<std::uint8_t> px = window->read_pixels(w, h);
  ASSERT_EQ(w, 1280);
  // The test picture's many colours fill the video area.
  std::set<std::uint32_t> colours;
  for (int y = int(video_rect.min.y) + 20; y < int(video_rect.max.y) - 20; y += 7)
    for (int x = int(video_rect.min.x) + 20; x < int(video_rect.max.x) - 20; x += 7) {
      const std::uint8_t* q = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      colours.insert(std::uint32_t(q[0] >> 3) << 10 | std::uint32_t(q[1] >> 3) << 5 | std::uint32_t(q[2] >> 3));
    }
  EXPECT_GT(colours.size(), 40u) << "the video area shows no moving picture";
  std::filesystem::path pictures = std::getenv("PALVORO_UI_GALLERY") ? std::getenv("PALVORO_UI_GALLERY")
                                                                      : std::filesystem::path(::testing::TempDir());
  const std::string file = (pictures / "tour-playing.png").string();
  EXPECT_NE(stbi_write_png(file.c_str(), w, h, 4, px.data(), w * 4), 0) << file;

  // The scrub bar seeks the player (against its 5 s length), the speed pill
  // sets its rate, and the pause button pauses it.
  const float track_y = video_rect.max.y + 12;
  click({video_rect.min.x + 12 + (video_rect.width() - 24) * 0.4f, track_y});
  EXPECT_NEAR(player.status().position, 2.0, 0.3);
  const ui_kit::AccessNode* speed = host.find_access("Playback speed");
  ASSERT_NE(speed, nullptr);
  click(speed->rect.center());
  EXPECT_FLOAT_EQ(player.status().rate, 1.25f);
  click(node("Pause"));
  ASSERT_TRUE(until([&] { return !player.status().playing; }));
}

}  // namespace
}  // namespace palvoro::onboarding
