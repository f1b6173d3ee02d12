#pragma once
// The devices a recording can use, in one list with a kind on each: the
// microphones, then the cameras. Cable-connected phones and tablets have
// kinds of their own but are never listed here.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace palvoro {

enum class CaptureDeviceKind : std::uint8_t { Phone = 0, Tablet = 1, OtherExternal = 2, Microphone = 3, Camera = 4 };

struct CaptureDevice {
  std::string id;
  std::string name;
  std::string model;  // cable-connected devices only
  CaptureDeviceKind kind = CaptureDeviceKind::Microphone;
  bool operator==(const CaptureDevice&) const = default;
};

// Never fails: a device family that cannot be listed adds nothing.
std::vector<CaptureDevice> list_capture_devices();
std::vector<std::pair<std::string, std::string>> list_microphones();
std::vector<std::pair<std::string, std::string>> list_cameras();
std::vector<CaptureDevice> list_external_devices();

}  // namespace palvoro
