// A Wayland desktop without the desktop portal (or without a back end that
// records the screen): a recording does not start, and the person is told in
// plain words which packages to install, not what the bus answered.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "platform/testing/private_bus.h"
#include "recorder/src/recorder.h"

namespace palvoro::missing_portal {
namespace {

TEST(MissingPortal, TheRecordingSaysWhichPackagesToInstall) {
  test::TempDir dir;
  // A session bus of its own with no service at all: no portal answers.
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/deps installs it)";
  const test::ScopedEnv wayland("XDG_SESSION_TYPE", "wayland");
  const test::ScopedEnv appdata("APPDATA", (dir.path() / "appdata").string());
  struct Case {
    const char* desktop;
    const char* back_end;
  };
  const Case cases[] = {
      {"GNOME", "xdg-desktop-portal-gnome"},
      {"ubuntu:GNOME", "xdg-desktop-portal-gnome"},
      {"KDE", "xdg-desktop-portal-kde"},
      {"sway", "xdg-desktop-portal-gnome on GNOME, xdg-desktop-portal-kde on KDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    const test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
    RecorderConfig config;
    config.output_dir = dir.path() / "rec";
    config.capture_microphone = false;
    config.capture_system_audio = false;
    auto started = recorder::start(config, false, false);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind(), ErrorKind::Unsupported);
    // The words alone are what the launcher shows.
    const std::string& words = started.error().cause();
    EXPECT_EQ(words.rfind("Recording on Wayland needs the desktop portal: install xdg-desktop-portal and ", 0), 0u)
        << words;
    EXPECT_NE(words.find(c.back_end), std::string::npos) << words;
    EXPECT_EQ(started.error().to_string().find("GDBus"), std::string::npos) << started.error().to_string();
  }
}

}  // namespace
}  // namespace palvoro::missing_portal
