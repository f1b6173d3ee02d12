// A take's clicks and keys in a Wayland session, where they are read from
// the input devices: from a device this account may read, they land in
// "events.ndjson"; where none can be read, the hooks say so and nothing is
// written. On X11, clicks made just before a take ends are written however
// far behind the hooks' reader is.

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/testing.h"
#include "platform/src/input/input_monitor.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/testing/fake_input_device.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/input_hooks.h"

namespace palvoro {
namespace {

std::vector<std::string> event_types(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto at = line.find("\"type\":");
    if (at == std::string::npos) continue;
    const auto open = line.find('"', at + 7);
    const auto close = line.find('"', open + 1);
    out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

std::size_t count_of(const std::vector<std::string>& types, const char* type) {
  return static_cast<std::size_t>(std::count(types.begin(), types.end(), type));
}

// The clicks are made and the server has handled them before the take ends
// at once: the hooks' reader has had no time to read them, so only catching
// up before the writer goes inactive keeps them.
TEST(X11InputHooks, ClicksMadeJustBeforeATakeEndsAreWritten) {
  auto server = platform::testing::XvfbServer::start(320, 240);
  if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
  test::TempDir dir;
  auto log = EventLog::open(dir.path(), RecordingClock::for_new_folder(), {});
  PV_ASSERT_OK(log);
  std::shared_ptr<EventLog> writer(std::move(*log));
  auto [hotkeys, hotkeys_rx] = channel<TakeHotkey>();
  auto hooks = InputHooks::start(writer, false, false, std::move(hotkeys));
  PV_ASSERT_OK(hooks);
  auto input = platform::input::SyntheticInput::open();
  PV_ASSERT_OK(input);
  PV_ASSERT_OK((*input)->move(100, 80));
  PV_ASSERT_OK((*input)->flush());

  constexpr std::size_t kTakes = 8, kClicks = 3;
  for (std::size_t take = 1; take <= kTakes; ++take) {
    writer->set_capturing(true);
    for (std::size_t i = 0; i < kClicks; ++i) {
      PV_ASSERT_OK((*input)->button(1, true));
      PV_ASSERT_OK((*input)->button(1, false));
    }
    PV_ASSERT_OK((*input)->flush());
    (*hooks)->catch_up();
    writer->set_capturing(false);
    const auto types = event_types(dir / "events.ndjson");
    ASSERT_EQ(count_of(types, "mouseDown"), take * kClicks) << "take " << take;
    ASSERT_EQ(count_of(types, "mouseUp"), take * kClicks) << "take " << take;
  }
  // Nothing is written once the take has ended.
  PV_ASSERT_OK((*input)->button(1, true));
  PV_ASSERT_OK((*input)->button(1, false));
  PV_ASSERT_OK((*input)->flush());
  (*hooks)->catch_up();
  EXPECT_EQ(count_of(event_types(dir / "events.ndjson"), "mouseDown"), kTakes * kClicks);
}

TEST(WaylandInputHooks, ClicksAndKeysOfAReadableDeviceLandInTheEventsFile) {
  test::TempDir dir;
  test::ScopedEnv root("PALVORO_INPUT_ROOT", (dir / "root").string());
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  platform::testing::FakeInputDevice device(dir / "root");
  ASSERT_TRUE(device.ok());
  std::filesystem::create_directories(dir / "take");
  auto log = EventLog::open(dir / "take", RecordingClock::for_new_folder(), {});
  PV_ASSERT_OK(log);
  std::shared_ptr<EventLog> writer(std::move(*log));
  writer->set_capturing(true);
  platform::input::note_pointer_position(400, 300);
  auto [hotkeys, hotkeys_rx] = channel<TakeHotkey>();
  auto hooks = InputHooks::start(writer, false, false, std::move(hotkeys));
  PV_ASSERT_OK(hooks);

  device.send(EV_KEY, KEY_H, 1);
  device.send(EV_KEY, KEY_H, 0);
  device.send(EV_KEY, BTN_LEFT, 1);
  device.send(EV_KEY, BTN_LEFT, 0);
  const auto file = dir / "take" / "events.ndjson";
  auto has = [&](const std::vector<std::string>& types, const char* t) {
    return std::find(types.begin(), types.end(), t) != types.end();
  };
  // Caught up with, whatever the devices wrote is read at once.
  (*hooks)->catch_up();
  const auto types = event_types(file);
  EXPECT_TRUE(has(types, "keyDown") && has(types, "keyUp") && has(types, "mouseDown") && has(types, "mouseUp"))
      << test::read_text(file);
  hooks->reset();
  const std::string text = test::read_text(file);
  // A left click.
  EXPECT_NE(text.find("\"type\":\"mouseDown\",\"x\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"button\":\"left\""), std::string::npos) << text;
}

TEST(WaylandInputHooks, WithoutReadableDevicesTheHooksSaySo) {
  test::TempDir dir;
  test::ScopedEnv root("PALVORO_INPUT_ROOT", (dir / "root").string());
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  auto log = EventLog::open(dir.path(), RecordingClock::for_new_folder(), {});
  PV_ASSERT_OK(log);
  auto [hotkeys, hotkeys_rx] = channel<TakeHotkey>();
  auto hooks = InputHooks::start(std::shared_ptr<EventLog>(std::move(*log)), false, false, std::move(hotkeys));
  EXPECT_EQ(test::error_text(hooks), "installing the input hooks failed: there are no input devices to read");
}

}  // namespace
}  // namespace palvoro
