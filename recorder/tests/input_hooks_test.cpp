// A take's clicks and keys in a Wayland session, where they are read from
// the input devices: from a device this account may read, they land in
// "events.ndjson"; where none can be read, the hooks say so and nothing is
// written.

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/testing.h"
#include "platform/src/input/input_monitor.h"
#include "platform/testing/fake_input_device.h"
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
  EXPECT_TRUE(test::eventually([&] {
    const auto types = event_types(file);
    return has(types, "keyDown") && has(types, "keyUp") && has(types, "mouseDown") && has(types, "mouseUp");
  })) << test::read_text(file);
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
