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
#include "base/src/owned_thread.h"
#include "recorder/src/capture_source.h"
#include "recorder/src/own_windows.h"
#include "recorder/src/screen_capture.h"
#include "recorder/src/app_sound.h"
#include "recorder/src/sound_thread.h"

namespace palvoro {

struct CaptureActivities {
  CancelFlag stop;  // every thread's
  std::vector<OwnedThread> threads;  // in start order

  // Starts `body()` on a thread called `name` that the take's stop ends.
  template <class F>
  Status start(std::string name, F&& body) {
    PV_TRY_ASSIGN(OwnedThread t, OwnedThread::spawn_with(stop, std::move(name),
                                                         [body = std::forward<F>(body)](const CancelFlag&) mutable {
                                                           body();
                                                         }));
    threads.push_back(std::move(t));
    return ok();
  }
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
  bool hide_desktop_icons = false;
  // The program's own windows left out of the picture; own_process_excluded
  // is set when this process's id is one of exclude_process_ids.
  OwnWindowRules own_windows;

  static CaptureSettings from_config(const RecorderConfig& config);
};

class CaptureController {
 public:
  CaptureController(CaptureSettings settings, CaptureSource source, std::shared_ptr<CaptureShared> shared);
  // Makes the first pass that keeps the program's own windows out, and
  // hides the desktop's icons when asked to and the source is a display or
  // an area: the desktop's own window (where a file manager draws them)
  // is left out of every take's pictures, its wallpaper shown instead.
  // Icons the desktop does not show now are left as they are.
  // Stops a take still running without finishing its files, then lets the
  // program's windows show again (and the icons with them).
  ~CaptureController();
  CaptureController(const CaptureController&) = delete;
  CaptureController& operator=(const CaptureController&) = delete;

  bool has_activities() const { return activities_.has_value(); }
  const std::shared_ptr<CaptureShared>& shared() const { return shared_; }
  AudioWarnings& audio_warnings() { return *warnings_; }
  const CaptureSource& source() const { return source_; }

  // A pass over the program's windows when a second has gone by since the
  // last; the session runner calls it on every turn of its loop.
  void refresh_own_windows() { own_windows_.refresh(OwnWindowExclusion::Clock::now()); }
  const OwnWindowExclusion& own_windows() const { return own_windows_; }
  // Whether this controller hid the desktop's icons.
  bool hid_desktop_icons() const { return hid_desktop_icons_; }

  // Starts the threads of take `session`; nothing when a take runs.
  Status start_capture_activities(std::uint64_t session, std::optional<std::uint64_t> retake_of);
  // Stops them and completes the take's entry: its end times (Unix ms,
  // process ms), or the take's stop reason as the error.
  Result<RecordingClock::Reading> stop_capture_activities();

 private:
  CaptureSettings settings_;
  CaptureSource source_;
  std::shared_ptr<CaptureShared> shared_;
  OwnWindowExclusion own_windows_;
  bool hid_desktop_icons_ = false;
  std::shared_ptr<AudioWarnings> warnings_ = std::make_shared<AudioWarnings>();
  std::optional<CaptureActivities> activities_;
};

}  // namespace palvoro
