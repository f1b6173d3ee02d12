#pragma once
// What the application keeps for the first-run guide besides its state:
// the permission snapshot it hands the guide, and the microphone and camera
// check (device lists, the kit camera preview and the microphone level).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/src/native/camera_preview.h"
#include "app/src/native/device_monitors.h"
#include "app/src/ui/onboarding/onboarding.h"
#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::app {

using PermissionStates = std::vector<std::pair<std::uint8_t, bool>>;  // (kind, denied)

// The five kinds read now: only the microphone and the camera can be denied.
PermissionStates read_permission_states();
// The guide's view of them: granted (0) or denied (1), and what it asked about.
onboarding::PermissionSnapshot permission_snapshot(const PermissionStates& states,
                                                   const std::vector<std::uint8_t>& watched);
// Whether the first entry for `kind` says not denied; a kind without one
// counts as denied.
bool allowed(const PermissionStates& states, std::uint8_t kind);

// The microphone's loudest sample since the last read, measured by the job
// "mic-level". Dropping it tells the job to stop (it looks every 50 ms) and
// never waits; until the job has closed the microphone it counts among the
// device monitors a recording start waits for.
class MicLevel {
 public:
  // None: the default microphone. An error when the thread cannot start;
  // a microphone that cannot be opened leaves the level at 0.
  static Result<std::unique_ptr<MicLevel>> start(std::optional<std::string> microphone_id);
  ~MicLevel() { stop_.cancel(); }
  MicLevel(const MicLevel&) = delete;
  MicLevel& operator=(const MicLevel&) = delete;
  // The peak (0..1) since the last call, and resets it.
  float take_peak() { return peak_->exchange(0.0f); }

 private:
  MicLevel() = default;
  CancelFlag stop_;
  std::shared_ptr<std::atomic<float>> peak_ = std::make_shared<std::atomic<float>>(0.0f);
};

// The meter the guide draws: rises at once, falls by at most a third of its
// range per second.
struct LevelMeter {
  std::optional<std::chrono::steady_clock::time_point> last_tick;
  float shown = 0;
  // Takes this frame's peak (an amplitude, 0..1) at `now`; returns `shown`.
  float update(float peak, std::chrono::steady_clock::time_point now);
};

// The device a piece was last chosen for: nothing wanted, the default
// device, or a device id.
struct WantedDevice {
  bool wanted = false;
  std::optional<std::string> id;
  friend bool operator==(const WantedDevice&, const WantedDevice&) = default;
};

// Kept only while the guide shows its microphone and camera step.
struct DeviceCheck {
  std::vector<onboarding::CaptureDevice> microphones, cameras;
  std::chrono::steady_clock::time_point listed_at;
  WantedDevice preview_camera;
  std::optional<CameraPreview> preview;
  WantedDevice level_microphone;
  std::unique_ptr<MicLevel> monitor;
  LevelMeter meter;

  // Lists the devices when never listed or when the last list is over 3 s old.
  void list_devices(std::chrono::steady_clock::time_point now, bool first);
};

}  // namespace palvoro::app
