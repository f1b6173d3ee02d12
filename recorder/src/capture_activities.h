#pragma once
// The capture of one take: the controller a recording keeps for all its
// takes, the threads of a take (screen, microphone, computer sound or the
// chosen applications' sound) and the completion of the take's entry in
// "metadata.json" when it stops.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "base/src/thread.h"
#include "recorder/src/capture_source.h"
#include "recorder/src/screen_capture.h"
#include "recorder/src/app_sound.h"
#include "recorder/src/sound_thread.h"

namespace palvoro {

struct CaptureActivities {
  std::vector<Thread> threads;  // in start order
  std::shared_ptr<std::atomic<bool>> stop;

  // Sets the stop flag and joins every thread in start order.
  void stop_and_join();
};

struct CaptureSettings {
  std::uint32_t fps = 30;  // at least 1
  bool show_cursor = false;
  bool capture_system_audio = false;
  bool capture_microphone = false;
  std::optional<std::string> microphone_device_id;
  std::vector<std::string> system_audio_apps;
  std::vector<std::int32_t> exclude_process_ids;

  static CaptureSettings from_config(const RecorderConfig& config);
};

class CaptureController {
 public:
  CaptureController(CaptureSettings settings, CaptureSource source, std::shared_ptr<CaptureShared> shared);
  // Stops a take still running without finishing its files.
  ~CaptureController();
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  bool has_activities() const { return activities_.has_value(); }
  const std::shared_ptr<CaptureShared>& shared() const { return shared_; }
  AudioWarnings& audio_warnings() { return *warnings_; }
  const CaptureSource& source() const { return source_; }

  // Starts the threads of take `session`; nothing when a take runs.
  Status start_capture_activities(std::uint64_t session, std::optional<std::uint64_t> retake_of);
  // Stops them and completes the take's entry: its end times (Unix ms,
  // process ms), or the take's stop reason as the error.
  Result<RecordingClock::Reading> stop_capture_activities();

 private:
  CaptureSettings settings_;
  CaptureSource source_;
  std::shared_ptr<CaptureShared> shared_;
  std::shared_ptr<AudioWarnings> warnings_ = std::make_shared<AudioWarnings>();
  std::optional<CaptureActivities> activities_;
};

}  // namespace palvoro
