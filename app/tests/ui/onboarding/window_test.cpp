// Every step of the guide drawn once in a real window on a private X
// display, dark and light, read back and written as PNG pictures (to
// PALVORO_UI_GALLERY when set, else the test's temporary folder) for a
// person to look at.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tests/ui/onboarding/guide_driver.h"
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
};

TEST(GuideWindow, EveryStepDarkAndLight) {
  auto server = platform::testing::XvfbServer::start(1280, 820);
  if (!server) GTEST_SKIP() << "no private X display: " << server.error().message();
  ui_kit::Host host;
  ui_kit::install(host);
  auto window = ui_kit::Window::open(host, "Welcome to Palvoro", {1280, 820}, true);
  if (!window) GTEST_SKIP() << "no OpenGL window: " << window.error().message();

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
      inputs.cameras = {{"cam0", "Integrated camera"}};
      inputs.microphones = {{"mic0", "Built-in microphone"}};
      inputs.mic_level_valid = true;
      inputs.mic_level = 0.62f;
      // A few frames: columns centre themselves on the height they measured.
      for (int i = 0; i < 4; ++i) {
        ui_kit::FrameInput in = (*window)->poll();
        in.pointer = {-1e6f, -1e6f};
        in.dark = dark;
        in.time = 3.1 + 0.016 * i;
        if (i == 3) (*window)->capture_next_frame();
        ui_kit::Ui ui = host.begin_frame(in);
        show(state, ui, inputs, s);
        host.end_frame();
        (*window)->present(ui_kit::theme_for(host, dark).window_bg);
      }
      int w = 0, h = 0;
      std::vector<std::uint8_t> px = (*window)->read_pixels(w, h);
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

}  // namespace
}  // namespace palvoro::onboarding
