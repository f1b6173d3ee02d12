#include "app/src/app/screens_guide.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/src/app/shell_integration.h"
#include "base/src/window_jobs.h"
#include "recorder/src/audio_track.h"
#include "recorder/src/capture_devices.h"
#include "recorder/src/sound_thread.h"
#include "media/src/audio_capture.h"

namespace palvoro::app {

namespace {
// Whether this computer has a video device at all.
bool any_camera() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev", ec))
    if (e.path().filename().string().rfind("video", 0) == 0) return true;
  return false;
}
}  // namespace

PermissionStates read_permission_states() {
  PermissionStates out;
  // Without a camera the camera is not "on": its row says what is missing.
  for (std::uint8_t kind = 0; kind < 5; ++kind)
    out.emplace_back(kind, consent::is_denied(Permission(kind)) || (Permission(kind) == Permission::Camera && !any_camera()));
  return out;
}

onboarding::PermissionSnapshot permission_snapshot(const PermissionStates& states,
                                                   const std::vector<std::uint8_t>& watched) {
  onboarding::PermissionSnapshot snap;
  for (const auto& [kind, denied] : states) snap.statuses.emplace_back(kind, denied ? 1 : 0);
  snap.asked = watched;
  return snap;
}

bool allowed(const PermissionStates& states, std::uint8_t kind) {
  for (const auto& [k, denied] : states)
    if (k == kind) return !denied;
  return false;
}

// ---------------------------------------------------------------------------

namespace {

// The meters' jobs answer nobody: each reads its level through what it
// shares with its meter. Never destroyed, as a meter may still be closing
// its microphone while the program's statics go.
WindowJobs& meter_jobs() {
  static WindowJobs* jobs = new WindowJobs();
  return *jobs;
}

}  // namespace

Result<std::unique_ptr<MicLevel>> MicLevel::start(std::optional<std::string> microphone_id) {
  std::unique_ptr<MicLevel> level(new MicLevel());
  // Registered before the job starts, so that a recording start made at
  // once already waits for it; it goes once the microphone is closed.
  auto registration = std::make_unique<device_monitors::Registration>();
  const bool started = meter_jobs().run(
      "mic-level", AtQuit::Stop,
      [mine = level->stop_, peak_out = level->peak_, id = std::move(microphone_id),
       registration = std::move(registration)](const CancelFlag& quit) {
        auto stopped = [&] { return mine.is_cancelled() || quit.is_cancelled(); };
        CaptureSource source = id ? CaptureSource(capture_source::Microphone{*id})
                                  : CaptureSource(capture_source::DefaultMicrophone{});
        auto capture = AudioCapture::open(source);
        if (!capture || !capture->start()) return;  // the meter stays at rest
        const AudioSink sink = [&peak_out](const AudioBlock& block, std::int64_t) {
          float peak = 0;
          for (float v : block.samples)
            if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
          peak = std::min(peak, 1.0f);
          if (peak > peak_out->load()) peak_out->store(peak);
        };
        while (!stopped()) {
          capture->wait(50);
          if (!drain_audio_packets(capture->capture_client(), sink)) break;
        }
        capture->stop();
      });
  if (!started) return fail(Error("no thread could be started for the microphone\u2019s level"));
  return level;
}

float LevelMeter::update(float peak, std::chrono::steady_clock::time_point now) {
  const double dt = last_tick ? std::chrono::duration<double>(now - *last_tick).count() : 0.0;
  last_tick = now;
  const float m = level_to_meter(peak);
  if (m >= shown) shown = m;
  else shown = std::max(shown - float(std::max(dt / 3.0, 0.0)), m);
  return shown;
}

void DeviceCheck::list_devices(std::chrono::steady_clock::time_point now, bool first) {
  if (!first && now - listed_at <= std::chrono::seconds(3)) return;
  listed_at = now;
  auto convert = [](const std::vector<std::pair<std::string, std::string>>& list) {
    std::vector<onboarding::CaptureDevice> out;
    for (const auto& [id, name] : list) out.push_back({id, name});
    return out;
  };
  microphones = convert(list_microphones());
  cameras = convert(list_cameras());
}

}  // namespace palvoro::app
