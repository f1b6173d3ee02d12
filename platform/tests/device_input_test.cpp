// Clicks, wheel turns and keys read from input devices: device events
// translated through real keyboard layouts, and a device of the test's own
// made with uinput whose events come out of the monitor.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include "base/testing/testing.h"
#include "platform/src/input/input_monitor.h"
#include "platform/src/linux/evdev_input.h"
#include "platform/testing/fake_input_device.h"

#include <sys/wait.h>

namespace palvoro::platform::input {
namespace {

using Kind = RawEvent::Kind;

input_event ev(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  e.input_event_sec = 12;
  e.input_event_usec = 345000;
  return e;
}

struct Expect {
  Kind kind;
  std::uint16_t vk = 0;
  std::optional<std::string> text;
  bool extended = false;
  bool caps = false;
};

// Feeds `events` to a translator and returns what came out.
std::vector<RawEvent> translate(XkbKeyboard& keyboard, const std::vector<input_event>& events,
                                evdev::DeviceCaps caps = {}) {
  evdev::Translator t(keyboard);
  std::vector<RawEvent> out;
  for (const input_event& e : events)
    if (auto r = t.translate(e, caps)) out.push_back(*r);
  return out;
}

TEST(DeviceInput, KeysBecomeVirtualKeysAndTextInTheLayout) {
  struct Case {
    const char* name;
    const char* layout;
    std::vector<input_event> events;
    Expect last;  // the last event that came out
  };
  const std::vector<Case> cases = {
      {"a letter", "us", {ev(EV_KEY, KEY_A, 1)}, {Kind::KeyDown, 0x41, "a", false, false}},
      {"a letter with Shift", "us", {ev(EV_KEY, KEY_LEFTSHIFT, 1), ev(EV_KEY, KEY_A, 1)}, {Kind::KeyDown, 0x41, "A", false, false}},
      {"Shift let go again", "us",
       {ev(EV_KEY, KEY_LEFTSHIFT, 1), ev(EV_KEY, KEY_LEFTSHIFT, 0), ev(EV_KEY, KEY_A, 1)},
       {Kind::KeyDown, 0x41, "a", false, false}},
      {"Caps Lock toggled on", "us",
       {ev(EV_KEY, KEY_CAPSLOCK, 1), ev(EV_KEY, KEY_CAPSLOCK, 0), ev(EV_KEY, KEY_B, 1)},
       {Kind::KeyDown, 0x42, "B", false, true}},
      {"Ctrl does not change the text", "us", {ev(EV_KEY, KEY_LEFTCTRL, 1), ev(EV_KEY, KEY_C, 1)},
       {Kind::KeyDown, 0x43, "c", false, false}},
      {"a release has no text", "us", {ev(EV_KEY, KEY_A, 1), ev(EV_KEY, KEY_A, 0)}, {Kind::KeyUp, 0x41, std::nullopt, false, false}},
      {"a repeat is a press again", "us", {ev(EV_KEY, KEY_A, 1), ev(EV_KEY, KEY_A, 2)}, {Kind::KeyDown, 0x41, "a", false, false}},
      {"keypad Enter is extended", "us", {ev(EV_KEY, KEY_KPENTER, 1)}, {Kind::KeyDown, 0x0D, "\r", true, false}},
      {"an arrow types nothing", "us", {ev(EV_KEY, KEY_LEFT, 1)}, {Kind::KeyDown, 0x25, std::nullopt, true, false}},
      {"F5", "us", {ev(EV_KEY, KEY_F5, 1)}, {Kind::KeyDown, 0x74, std::nullopt, false, false}},
      {"German Y key is Z", "de", {ev(EV_KEY, KEY_Y, 1)}, {Kind::KeyDown, 0x5A, "z", false, false}},
      {"German AltGr+Q is @", "de", {ev(EV_KEY, KEY_RIGHTALT, 1), ev(EV_KEY, KEY_Q, 1)}, {Kind::KeyDown, 0x51, "@", false, false}},
      {"French top row types &", "fr", {ev(EV_KEY, KEY_1, 1)}, {Kind::KeyDown, 0xFF, "&", false, false}},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto keyboard = XkbKeyboard::from_names(c.layout);
    PV_ASSERT_OK(keyboard);
    const auto out = translate(*keyboard, c.events);
    ASSERT_EQ(out.size(), c.events.size());
    const RawEvent& e = out.back();
    EXPECT_EQ(e.kind, c.last.kind);
    EXPECT_EQ(e.vk, c.last.vk);
    EXPECT_EQ(e.text, c.last.text);
    EXPECT_EQ(e.extended, c.last.extended);
    EXPECT_EQ(e.caps_lock_on, c.last.caps);
    EXPECT_EQ(e.time_ms, 12345u);
  });
}

TEST(DeviceInput, ButtonsAndWheelsAreStampedWithTheLatestPointerPosition) {
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  note_pointer_position(812, 405);
  auto keyboard = XkbKeyboard::from_names("us");
  PV_ASSERT_OK(keyboard);
  struct Case {
    const char* name;
    input_event in;
    evdev::DeviceCaps caps;
    std::optional<Kind> kind;  // nothing: no event
    std::uint8_t button = 0;
    std::int16_t wheel = 0;
    bool horizontal = false;
  };
  const std::vector<Case> cases = {
      {"left press", ev(EV_KEY, BTN_LEFT, 1), {}, Kind::ButtonDown, 0, 0, false},
      {"left release", ev(EV_KEY, BTN_LEFT, 0), {}, Kind::ButtonUp, 0, 0, false},
      {"right press", ev(EV_KEY, BTN_RIGHT, 1), {}, Kind::ButtonDown, 1, 0, false},
      {"middle press", ev(EV_KEY, BTN_MIDDLE, 1), {}, Kind::ButtonDown, 2, 0, false},
      {"side button", ev(EV_KEY, BTN_SIDE, 1), {}, Kind::ButtonDown, 2, 0, false},
      {"wheel away", ev(EV_REL, REL_WHEEL, 1), {}, Kind::Wheel, 0, 120, false},
      {"wheel two notches towards", ev(EV_REL, REL_WHEEL, -2), {}, Kind::Wheel, 0, -240, false},
      {"wheel right", ev(EV_REL, REL_HWHEEL, 1), {}, Kind::Wheel, 0, 120, true},
      {"fine wheel", ev(EV_REL, REL_WHEEL_HI_RES, 30), {true, false}, Kind::Wheel, 0, 30, false},
      {"coarse wheel of a fine device", ev(EV_REL, REL_WHEEL, 1), {true, false}, std::nullopt, 0, 0, false},
      {"motion", ev(EV_REL, REL_X, 5), {}, std::nullopt, 0, 0, false},
      {"touch", ev(EV_KEY, BTN_TOUCH, 1), {}, std::nullopt, 0, 0, false},
      {"a pen", ev(EV_KEY, BTN_STYLUS, 1), {}, std::nullopt, 0, 0, false},
      {"sync", ev(EV_SYN, SYN_REPORT, 0), {}, std::nullopt, 0, 0, false},
  };
  test::for_each_case(cases, [&](const Case& c) {
    const auto out = translate(*keyboard, {c.in}, c.caps);
    if (!c.kind) {
      EXPECT_TRUE(out.empty());
      return;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, *c.kind);
    EXPECT_EQ(out[0].button, c.button);
    EXPECT_EQ(out[0].wheel, c.wheel);
    EXPECT_EQ(out[0].horizontal, c.horizontal);
    EXPECT_EQ(out[0].x, 812);
    EXPECT_EQ(out[0].y, 405);
  });
}

TEST(DeviceInput, FilesThatAreNotInputDevicesAreNotWatched) {
  test::TempDir dir;
  test::write_text(dir / "event0", "not a device");
  test::write_text(dir / "mouse0", "not an event node");
  const evdev::Scan found = evdev::scan(dir.path().string());
  EXPECT_TRUE(found.readable.empty());
  EXPECT_EQ(found.unreadable, 0u);
  auto monitor = evdev::open({(dir / "event0").string()}, std::move(*XkbKeyboard::from_names("us")));
  EXPECT_EQ(test::error_text(monitor), "none of the input devices can be read");
}

// Whether this account may read the input devices, as the guide and the
// launcher are told: the X11 session needs none; in a Wayland session a
// missing /dev/input, a node this account may not open, and one it may
// read give the three answers.
TEST(DeviceInput, AccessSaysWhetherClicksAndKeysCanBeRead) {
  test::TempDir dir;
  const auto root = dir / "root";
  std::filesystem::create_directories(root);
  test::ScopedEnv input_root("PALVORO_INPUT_ROOT", root.string());
  {
    test::ScopedEnv x11("WAYLAND_DISPLAY", std::nullopt);
    test::ScopedEnv type("XDG_SESSION_TYPE", "x11");
    EXPECT_EQ(device_access(), DeviceAccess::NotNeeded);
  }
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  EXPECT_EQ(device_access(), DeviceAccess::NoDevices);

  // A node that refuses this account: seen by an account that is not the
  // administrator (who may open any file).
  std::filesystem::create_directories(root / "dev" / "input");
  test::write_text(root / "dev" / "input" / "event0", "");
  ::chmod((root / "dev" / "input" / "event0").c_str(), 0);
  for (const auto& p : {dir.path(), root, root / "dev", root / "dev" / "input"}) ::chmod(p.c_str(), 0755);
  auto access_as_other = [] {
    if (::geteuid() != 0) return device_access();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      ::_exit(static_cast<int>(device_access()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<DeviceAccess>(WIFEXITED(status) ? WEXITSTATUS(status) : 100);
  };
  EXPECT_EQ(access_as_other(), DeviceAccess::NotAllowed);

  testing::FakeInputDevice device(root);
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(device_access(), DeviceAccess::Readable);
}

// This machine's own devices, in a Wayland session: where it has no
// /dev/input at all (these test machines), no clicks or keys can be read.
TEST(DeviceInput, AMachineWithoutInputDevicesHasNoneToRead) {
  if (std::filesystem::exists("/dev/input")) GTEST_SKIP() << "this machine has input devices";
  test::ScopedEnv input_root("PALVORO_INPUT_ROOT", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  EXPECT_EQ(device_access(), DeviceAccess::NoDevices);
  EXPECT_EQ(test::error_text(InputMonitor::open("")), "there are no input devices to read");
}

// A device described as the kernel describes one (no kernel device can be
// made here): its clicks, keys and wheel come out of the session's monitor,
// and it is let go when it goes away.
TEST(DeviceInput, ADescribedDevicesClicksAndKeysComeOutOfTheSessionsMonitor) {
  test::TempDir dir;
  test::ScopedEnv input_root("PALVORO_INPUT_ROOT", (dir / "root").string());
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  testing::FakeInputDevice device(dir / "root");
  ASSERT_TRUE(device.ok());
  // A file there that is described as nothing is not read.
  test::write_text(dir / "root" / "dev" / "input" / "event9", "");
  const evdev::Scan found = evdev::scan();
  EXPECT_EQ(found.readable, std::vector<std::string>{device.node().string()});
  note_pointer_position(100, 50);
  auto monitor = InputMonitor::open("");
  PV_ASSERT_OK(monitor);
  std::mutex m;
  std::condition_variable cv;
  std::vector<RawEvent> got;
  std::thread runner([&] {
    (*monitor)->run([&](const RawEvent& e) {
      std::lock_guard lock(m);
      got.push_back(e);
      cv.notify_all();
    });
  });
  device.send(EV_KEY, KEY_LEFTSHIFT, 1);
  device.send(EV_KEY, KEY_H, 1);
  device.send(EV_KEY, KEY_H, 0);
  device.send(EV_KEY, KEY_LEFTSHIFT, 0);
  device.send(EV_REL, REL_X, 3);  // motion comes from the screen stream, not here
  device.send(EV_KEY, BTN_RIGHT, 1);
  // Dropped events: the rest of that report goes too.
  device.write(EV_SYN, SYN_DROPPED, 0);
  device.write(EV_KEY, KEY_Q, 1);
  device.write(EV_SYN, SYN_REPORT, 0);
  device.send(EV_KEY, BTN_RIGHT, 0);
  device.send(EV_REL, REL_WHEEL, 1);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= 7; }));
  }
  (*monitor)->stop();
  runner.join();
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].vk, 0xA0);
  EXPECT_EQ(got[1].kind, Kind::KeyDown);
  EXPECT_EQ(got[1].text, "H");
  EXPECT_EQ(got[1].time_ms, 103000u);  // the record's own time
  EXPECT_EQ(got[2].kind, Kind::KeyUp);
  EXPECT_EQ(got[3].kind, Kind::KeyUp);
  EXPECT_EQ(got[4].kind, Kind::ButtonDown);
  EXPECT_EQ(got[4].button, 1);
  EXPECT_EQ(got[4].x, 100);
  EXPECT_EQ(got[4].y, 50);
  EXPECT_EQ(got[5].kind, Kind::ButtonUp);
  EXPECT_EQ(got[6].kind, Kind::Wheel);
  EXPECT_EQ(got[6].wheel, 120);
}

// A keyboard-and-mouse device of the test's own, through uinput.
struct UinputDevice {
  libevdev* dev = nullptr;
  libevdev_uinput* ui = nullptr;
  ~UinputDevice() {
    if (ui) libevdev_uinput_destroy(ui);
    if (dev) libevdev_free(dev);
  }
  void send(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    libevdev_uinput_write_event(ui, type, code, value);
    libevdev_uinput_write_event(ui, EV_SYN, SYN_REPORT, 0);
  }
};

TEST(DeviceInput, AUinputDevicesClicksAndKeysComeOutOfTheMonitor) {
  const int probe = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "this machine's kernel offers no uinput device (/dev/uinput), so no test input device can be made";
  ::close(probe);
  UinputDevice u;
  u.dev = libevdev_new();
  libevdev_set_name(u.dev, "palvoro test keyboard and mouse");
  libevdev_enable_event_type(u.dev, EV_KEY);
  for (unsigned code : {KEY_A, KEY_LEFTSHIFT, KEY_SPACE, KEY_ENTER, BTN_LEFT, BTN_RIGHT})
    libevdev_enable_event_code(u.dev, EV_KEY, code, nullptr);
  libevdev_enable_event_type(u.dev, EV_REL);
  for (unsigned code : {REL_X, REL_Y, REL_WHEEL}) libevdev_enable_event_code(u.dev, EV_REL, code, nullptr);
  ASSERT_EQ(libevdev_uinput_create_from_device(u.dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &u.ui), 0);
  const char* node = libevdev_uinput_get_devnode(u.ui);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(test::eventually([&] { return ::access(node, R_OK) == 0; }));

  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-test");
  note_pointer_position(640, 360);
  // The device is found among the readable ones.
  const evdev::Scan found = evdev::scan();
  EXPECT_NE(std::find(found.readable.begin(), found.readable.end(), node), found.readable.end());

  auto monitor = evdev::open({node}, std::move(*XkbKeyboard::from_names("us")));
  PV_ASSERT_OK(monitor);
  std::mutex m;
  std::condition_variable cv;
  std::vector<RawEvent> got;
  std::thread runner([&] {
    (*monitor)->run([&](const RawEvent& e) {
      std::lock_guard lock(m);
      got.push_back(e);
      cv.notify_all();
    });
  });
  u.send(EV_KEY, KEY_LEFTSHIFT, 1);
  u.send(EV_KEY, KEY_A, 1);
  u.send(EV_KEY, KEY_A, 0);
  u.send(EV_KEY, KEY_LEFTSHIFT, 0);
  u.send(EV_REL, REL_X, 4);
  u.send(EV_KEY, BTN_LEFT, 1);
  u.send(EV_KEY, BTN_LEFT, 0);
  u.send(EV_REL, REL_WHEEL, -1);
  {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= 7; });
  }
  (*monitor)->stop();
  runner.join();
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0].kind, Kind::KeyDown);
  EXPECT_EQ(got[0].vk, 0xA0);
  EXPECT_EQ(got[1].kind, Kind::KeyDown);
  EXPECT_EQ(got[1].vk, 0x41);
  EXPECT_EQ(got[1].text, "A");
  EXPECT_EQ(got[2].kind, Kind::KeyUp);
  EXPECT_EQ(got[3].kind, Kind::KeyUp);
  EXPECT_EQ(got[3].vk, 0xA0);
  EXPECT_EQ(got[4].kind, Kind::ButtonDown);
  EXPECT_EQ(got[4].button, 0);
  EXPECT_EQ(got[4].x, 640);
  EXPECT_EQ(got[4].y, 360);
  EXPECT_EQ(got[5].kind, Kind::ButtonUp);
  EXPECT_EQ(got[6].kind, Kind::Wheel);
  EXPECT_EQ(got[6].wheel, -120);
}

}  // namespace
}  // namespace palvoro::platform::input
