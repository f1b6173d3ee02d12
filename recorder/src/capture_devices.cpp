#include "recorder/src/capture_devices.h"

#include "media/src/audio_capture.h"
#include "media/src/camera_capture.h"

namespace palvoro {
namespace {

std::vector<std::pair<std::string, std::string>> of_kind(CaptureDeviceKind kind) {
  std::vector<std::pair<std::string, std::string>> out;
  for (CaptureDevice& d : list_capture_devices()) {
    if (d.kind == kind) out.emplace_back(std::move(d.id), std::move(d.name));
  }
  return out;
}

}  // namespace

std::vector<CaptureDevice> list_capture_devices() {
  std::vector<CaptureDevice> out;
  if (auto mics = audio::list_capture_devices()) {
    for (AudioDevice& m : *mics) out.push_back(CaptureDevice{std::move(m.id), std::move(m.name), "", CaptureDeviceKind::Microphone});
  }
  if (auto cameras = camera::list_devices()) {
    for (auto& c : *cameras) {
      out.push_back(CaptureDevice{std::move(c.symbolic_link), std::move(c.friendly_name), "", CaptureDeviceKind::Camera});
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> list_microphones() { return of_kind(CaptureDeviceKind::Microphone); }
std::vector<std::pair<std::string, std::string>> list_cameras() { return of_kind(CaptureDeviceKind::Camera); }

std::vector<CaptureDevice> list_external_devices() {
  std::vector<CaptureDevice> out;
  for (CaptureDevice& d : list_capture_devices()) {
    if (static_cast<std::uint8_t>(d.kind) < 3) out.push_back(std::move(d));
  }
  return out;
}

}  // namespace palvoro
