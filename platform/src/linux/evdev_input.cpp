#include "platform/src/linux/evdev_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <libevdev/libevdev.h>

#include "base/src/cancel.h"
#include "base/src/file.h"
#include "platform/src/linux/input_backends.h"
#include "platform/src/linux/input_catch_up.h"

namespace palvoro::platform::input::evdev {

namespace {

struct EvdevDeleter {
  void operator()(libevdev* d) const { libevdev_free(d); }
};
using EvdevPtr = std::unique_ptr<libevdev, EvdevDeleter>;

// What the kernel says a node offers (`<description>/<node>/device/
// capabilities/<type>`): hexadecimal words of the bit mask, the highest
// first, each as wide as a long.
struct Described {
  std::vector<unsigned long> key, rel;
  static bool has(const std::vector<unsigned long>& words, unsigned bit) {
    constexpr unsigned kBits = sizeof(unsigned long) * 8;
    const std::size_t index = bit / kBits;
    if (index >= words.size()) return false;
    return (words[words.size() - 1 - index] >> (bit % kBits)) & 1u;
  }
  bool has_key(unsigned code) const { return has(key, code); }
  bool has_rel(unsigned code) const { return has(rel, code); }
  bool keyboard() const { return has_key(KEY_A) || has_key(KEY_SPACE) || has_key(KEY_KP0); }
  bool pointer() const { return has_key(BTN_LEFT) || has_rel(REL_WHEEL); }
};

std::vector<unsigned long> read_mask(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<unsigned long> words;
  std::string word;
  // A mask is a handful of words; a longer one is not the kernel's.
  while (words.size() < 64 && in >> word) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (end == word.c_str() || *end != '\0') return {};
    words.push_back(v);
  }
  return words;
}

std::optional<Described> describe(const std::string& node) {
  const auto caps = std::filesystem::path(description_folder()) / std::filesystem::path(node).filename() / "device" /
                    "capabilities";
  std::error_code ec;
  if (!std::filesystem::is_directory(caps, ec)) return std::nullopt;
  Described d;
  d.key = read_mask(caps / "key");
  d.rel = read_mask(caps / "rel");
  if (!d.keyboard() && !d.pointer()) return std::nullopt;
  return d;
}

bool is_keyboard(const libevdev* d) {
  return libevdev_has_event_code(d, EV_KEY, KEY_A) || libevdev_has_event_code(d, EV_KEY, KEY_SPACE) ||
         libevdev_has_event_code(d, EV_KEY, KEY_KP0);
}

bool is_pointer(const libevdev* d) {
  return libevdev_has_event_code(d, EV_KEY, BTN_LEFT) || libevdev_has_event_code(d, EV_REL, REL_WHEEL);
}

// A node opened for reading with its libevdev handle (or, for a node the
// kernel does not answer for, its description); nothing when it cannot be
// opened or is neither a keyboard nor a pointer (`denied` tells which).
struct Opened {
  File file;
  EvdevPtr dev;
  std::optional<Described> described;
};
std::optional<Opened> open_node(const std::string& path, bool* denied) {
  File f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!f) {
    if (denied) *denied = errno == EACCES || errno == EPERM;
    return std::nullopt;
  }
  libevdev* raw = nullptr;
  if (const int rc = libevdev_new_from_fd(f.fd(), &raw); rc < 0) {
    if (rc != -ENOTTY && rc != -EINVAL) return std::nullopt;
    auto described = describe(path);
    if (!described) return std::nullopt;
    return Opened{std::move(f), nullptr, std::move(described)};
  }
  EvdevPtr dev(raw);
  if (!is_keyboard(dev.get()) && !is_pointer(dev.get())) return std::nullopt;
  return Opened{std::move(f), std::move(dev), std::nullopt};
}

std::uint32_t millis(const input_event& ev) {
  const auto ms = static_cast<std::uint64_t>(ev.input_event_sec) * 1000u +
                  static_cast<std::uint64_t>(ev.input_event_usec) / 1000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

namespace {
std::filesystem::path root() {
  const char* r = std::getenv("PALVORO_INPUT_ROOT");
  return r && *r ? std::filesystem::path(r) : std::filesystem::path("/");
}
}  // namespace

std::string device_folder() { return (root() / "dev/input").string(); }
std::string description_folder() { return (root() / "sys/class/input").string(); }

Scan scan(const std::string& folder) {
  Scan out;
  std::error_code ec;
  std::vector<std::string> nodes;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("event", 0) == 0) nodes.push_back(entry.path().string());
  }
  std::sort(nodes.begin(), nodes.end());
  for (const std::string& node : nodes) {
    bool denied = false;
    if (open_node(node, &denied))
      out.readable.push_back(node);
    else if (denied)
      ++out.unreadable;
  }
  return out;
}

std::optional<RawEvent> Translator::translate(const input_event& ev, const DeviceCaps& caps) {
  RawEvent e;
  e.time_ms = millis(ev);
  if (ev.type == EV_REL) {
    int notches120 = 0;
    switch (ev.code) {
      case REL_WHEEL: if (caps.hi_res_wheel) return std::nullopt; notches120 = ev.value * 120; break;
      case REL_HWHEEL: if (caps.hi_res_hwheel) return std::nullopt; notches120 = ev.value * 120; break;
      case REL_WHEEL_HI_RES: notches120 = ev.value; break;
      case REL_HWHEEL_HI_RES: notches120 = ev.value; break;
      default: return std::nullopt;
    }
    if (notches120 == 0) return std::nullopt;
    e.kind = RawEvent::Kind::Wheel;
    e.horizontal = ev.code == REL_HWHEEL || ev.code == REL_HWHEEL_HI_RES;
    e.wheel = static_cast<std::int16_t>(std::clamp(notches120, -32768, 32767));
    if (auto p = pointer_state()) e.x = p->x, e.y = p->y;
    return e;
  }
  if (ev.type != EV_KEY) return std::nullopt;
  if (ev.code >= BTN_MOUSE && ev.code < BTN_JOYSTICK) {
    if (ev.value == 2) return std::nullopt;
    e.kind = ev.value ? RawEvent::Kind::ButtonDown : RawEvent::Kind::ButtonUp;
    e.button = ev.code == BTN_LEFT ? 0 : ev.code == BTN_RIGHT ? 1 : 2;
    if (auto p = pointer_state()) e.x = p->x, e.y = p->y;
    return e;
  }
  // Other buttons (touch, pen, joystick) are not presses the recorder knows.
  if (ev.code >= BTN_MISC && ev.code < KEY_OK) return std::nullopt;
  // Key codes of the devices are the layout's less 8.
  const auto code = static_cast<xkb_keycode_t>(ev.code + 8);
  const bool down = ev.value != 0;  // 2 is the key repeating, a press again
  const VkMapping m = keyboard_.vk_for(code);
  e.kind = down ? RawEvent::Kind::KeyDown : RawEvent::Kind::KeyUp;
  e.vk = m.vk;
  e.extended = m.extended;
  if (ev.value != 2) keyboard_.key(code, down);
  e.caps_lock_on = keyboard_.caps_lock_on();
  if (down) e.text = keyboard_.text_for(code);
  return e;
}

namespace {

class DeviceInputMonitor final : public InputMonitor {
 public:
  struct Device {
    File file;
    EvdevPtr dev;
    DeviceCaps caps;
    std::string path;
    bool dropping = false;  // after SYN_DROPPED, until the report ends
  };

  static std::optional<Device> make_device(const std::string& node) {
    auto opened = open_node(node, nullptr);
    if (!opened) return std::nullopt;
    Device d;
    d.path = node;
    if (opened->described) {
      d.caps.hi_res_wheel = opened->described->has_rel(REL_WHEEL_HI_RES);
      d.caps.hi_res_hwheel = opened->described->has_rel(REL_HWHEEL_HI_RES);
      d.file = std::move(opened->file);
      return d;
    }
    d.caps.hi_res_wheel = libevdev_has_event_code(opened->dev.get(), EV_REL, REL_WHEEL_HI_RES);
    d.caps.hi_res_hwheel = libevdev_has_event_code(opened->dev.get(), EV_REL, REL_HWHEEL_HI_RES);
    // Times on the monotonic clock, as the other back end's are.
    (void)libevdev_set_clock_id(opened->dev.get(), CLOCK_MONOTONIC);
    d.file = std::move(opened->file);
    d.dev = std::move(opened->dev);
    return d;
  }

  DeviceInputMonitor(std::vector<Device> devices, XkbKeyboard keyboard, const std::string& watch_folder)
      : devices_(std::move(devices)), keyboard_(std::move(keyboard)), translator_(keyboard_), folder_(watch_folder) {
    // A keyboard or mouse plugged in (or woken) during a take is read too:
    // its node appears in the folder, readable once the desktop has set its
    // permissions.
    if (!folder_.empty()) {
      watch_ = File(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
      if (watch_ && ::inotify_add_watch(watch_.fd(), folder_.c_str(), IN_CREATE | IN_ATTRIB) < 0) watch_ = File();
    }
    // Keys already held, and Caps Lock as the keyboards' lights show it.
    bool caps = false;
    for (Device& d : devices_) {
      if (!d.dev) continue;
      for (unsigned code = 1; code < BTN_MISC; ++code) {
        if (libevdev_has_event_code(d.dev.get(), EV_KEY, code) && libevdev_get_event_value(d.dev.get(), EV_KEY, code))
          keyboard_.mark_held(static_cast<xkb_keycode_t>(code + 8));
      }
      if (libevdev_has_event_code(d.dev.get(), EV_LED, LED_CAPSL) &&
          libevdev_get_event_value(d.dev.get(), EV_LED, LED_CAPSL))
        caps = true;
    }
    if (caps) keyboard_.set_caps_lock(true);
    wake_ = File(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  }

  void run(const std::function<void(const RawEvent&)>& handler) override {
    struct Ended {
      CatchUps& catch_ups;
      ~Ended() { catch_ups.ended(); }
    } ended{catch_ups_};
    std::vector<pollfd> fds;
    while (!stopped_.is_cancelled() && (!devices_.empty() || watch_)) {
      if (const std::uint64_t ticket = catch_ups_.pending()) {
        // Whatever the devices had written by now waits in their nodes.
        for (std::size_t i = devices_.size(); i-- > 0;) {
          if (!drain(devices_[i], handler)) devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        catch_ups_.served(ticket);
      }
      fds.clear();
      for (const Device& d : devices_) fds.push_back({d.file.fd(), POLLIN, 0});
      fds.push_back({wake_.fd(), POLLIN, 0});
      if (watch_) fds.push_back({watch_.fd(), POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (stopped_.is_cancelled()) return;
      const std::size_t count = devices_.size();
      if (fds[count].revents & POLLIN) {
        std::uint64_t woken = 0;
        (void)!::read(wake_.fd(), &woken, sizeof woken);
      }
      if (watch_ && fds.back().revents != 0) add_new_devices();
      for (std::size_t i = count; i-- > 0;) {
        if (fds[i].revents == 0) continue;
        if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || !drain(devices_[i], handler)) devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }

  void stop() override {
    stopped_.cancel();
    wake();
  }

  bool catch_up(std::chrono::milliseconds limit) override {
    return catch_ups_.ask([this] { wake(); }, limit);
  }

  std::array<bool, 256> keys_down() override { return keyboard_.held(); }

 private:
  // Opens the folder's event nodes that are not open yet.
  void add_new_devices() {
    alignas(inotify_event) char buf[4096];
    bool any = false;
    while (::read(watch_.fd(), buf, sizeof buf) > 0) any = true;
    if (!any) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
      const std::string path = entry.path().string();
      if (entry.path().filename().string().rfind("event", 0) != 0) continue;
      const bool open_already =
          std::any_of(devices_.begin(), devices_.end(), [&](const Device& d) { return d.path == path; });
      if (open_already) continue;
      if (auto d = make_device(path)) devices_.push_back(std::move(*d));
    }
  }

  // Reads what the device has; false when it went away.
  bool drain(Device& d, const std::function<void(const RawEvent&)>& handler) {
    if (!d.dev) return drain_records(d, handler);
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
      input_event ev{};
      const int rc = libevdev_next_event(d.dev.get(), flags, &ev);
      if (rc == -EAGAIN) {
        if (flags == LIBEVDEV_READ_FLAG_SYNC) {
          flags = LIBEVDEV_READ_FLAG_NORMAL;
          continue;
        }
        return true;
      }
      if (rc < 0) return false;  // unplugged, or no longer ours to read
      // Events were dropped: what changed meanwhile comes as a catch-up
      // series, read the same way so that held keys stay right.
      if (rc == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
      if (auto e = translator_.translate(ev, d.caps); e && handler) handler(*e);
    }
  }

  // A node without the kernel's answers: whole records as written. After
  // dropped events the rest of that report is dropped too, as the kernel's
  // own readers do.
  bool drain_records(Device& d, const std::function<void(const RawEvent&)>& handler) {
    for (;;) {
      input_event ev{};
      const ssize_t n = ::read(d.file.fd(), &ev, sizeof ev);
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      if (n == 0) return false;  // the writer went away
      if (static_cast<std::size_t>(n) != sizeof ev) return false;
      if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        d.dropping = true;
        continue;
      }
      if (d.dropping) {
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) d.dropping = false;
        continue;
      }
      if (auto e = translator_.translate(ev, d.caps); e && handler) handler(*e);
    }
  }

  std::vector<Device> devices_;
  XkbKeyboard keyboard_;
  Translator translator_;
  std::string folder_;
  File watch_;  // inotify on `folder_`, when watched
  void wake() {
    const std::uint64_t one = 1;
    if (wake_) (void)wake_.write_all(std::string_view(reinterpret_cast<const char*>(&one), sizeof one));
  }

  CancelFlag stopped_;
  File wake_;
  CatchUps catch_ups_;
};

}  // namespace

Result<std::unique_ptr<InputMonitor>> open(const std::vector<std::string>& nodes, XkbKeyboard keyboard,
                                           const std::string& watch_folder) {
  std::vector<DeviceInputMonitor::Device> devices;
  for (const std::string& node : nodes) {
    if (auto d = DeviceInputMonitor::make_device(node)) devices.push_back(std::move(*d));
  }
  if (devices.empty()) return fail(Error("none of the input devices can be read"));
  return std::unique_ptr<InputMonitor>(
      std::make_unique<DeviceInputMonitor>(std::move(devices), std::move(keyboard), watch_folder));
}

}  // namespace palvoro::platform::input::evdev
