#pragma once
// An input device of a test's own where the kernel offers none to make
// (no uinput): a folder standing for "/" (PALVORO_INPUT_ROOT) with an event
// node that is a pipe, described under sys/class/input as the kernel
// describes a keyboard with a mouse, into which the test writes the
// records a device would give.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/input.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/src/file.h"

namespace palvoro::platform::testing {

class FakeInputDevice {
 public:
  // Makes `root`/dev/input/`name` and its description. Keys: letters,
  // Shift, Space, Enter; buttons: left and right; a wheel.
  FakeInputDevice(const std::filesystem::path& root, const std::string& name = "event7") {
    namespace fs = std::filesystem;
    const fs::path dev = root / "dev" / "input";
    const fs::path caps = root / "sys" / "class" / "input" / name / "device" / "capabilities";
    fs::create_directories(dev);
    fs::create_directories(caps);
    node_ = dev / name;
    ::mkfifo(node_.c_str(), 0600);
    // Bit masks as the kernel writes them: 64-bit words, the highest first.
    // Keys 16 (Q) to 57 (Space) hold the letters, Enter and Shift; the
    // buttons (0x110, 0x111) are in the fifth word.
    std::uint64_t w0 = 0;
    for (unsigned code = 16; code <= 57; ++code) w0 |= std::uint64_t{1} << code;
    const std::uint64_t w4 = (std::uint64_t{1} << (BTN_LEFT - 256)) | (std::uint64_t{1} << (BTN_RIGHT - 256));
    std::ofstream(caps / "key") << std::hex << w4 << " 0 0 0 " << w0 << "\n";
    std::ofstream(caps / "rel") << std::hex << ((1u << REL_X) | (1u << REL_Y) | (1u << REL_WHEEL)) << "\n";
    // Read and write: the pipe stays open for the reader whatever it does.
    writer_ = File(::open(node_.c_str(), O_RDWR | O_CLOEXEC));
  }

  const std::filesystem::path& node() const { return node_; }
  bool ok() const { return bool(writer_); }

  // One event and the report that ends it.
  void send(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    write(type, code, value);
    write(EV_SYN, SYN_REPORT, 0);
  }
  void write(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event e{};
    e.input_event_sec = static_cast<decltype(e.input_event_sec)>(++seconds_);
    e.type = type;
    e.code = code;
    e.value = value;
    (void)writer_.write_all(std::string_view(reinterpret_cast<const char*>(&e), sizeof e));
  }
 private:
  std::filesystem::path node_;
  File writer_;
  long seconds_ = 100;
};

}  // namespace palvoro::platform::testing
