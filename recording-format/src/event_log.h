#pragma once
// The recording clock and the writer of "events.ndjson".
//
// Every event of a recording goes through `EventLog::write`, which stamps it,
// keeps what is typed into password fields out of the file, and appends one
// whole line under a lock, whichever thread calls it.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "base/src/error.h"
#include "base/src/file.h"
#include "recording-format/src/input_events.h"

namespace palvoro {

// Unix ms and process ms of one recording run. Process ms continue the
// folder's axis: 0 at its processStartUnixMs, monotonic within a run.
class RecordingClock {
 public:
  using Steady = std::chrono::steady_clock;

  struct Reading {
    double unix_ms = 0;
    double process_ms = 0;
  };

  RecordingClock(double process_start_unix_ms, double offset_ms, Steady::time_point origin)
      : process_start_unix_ms_(process_start_unix_ms), offset_ms_(offset_ms), origin_(origin) {}

  // A clock for a new folder: its axis starts now.
  static RecordingClock for_new_folder();
  // A clock for takes added to a folder whose axis started at
  // `process_start_unix_ms`: the offset is the time since then, at least 0.
  static RecordingClock for_existing_folder(double process_start_unix_ms);

  double process_start_unix_ms() const { return process_start_unix_ms_; }

  Reading now() const;
  // The reading of a moment `age_ms` ago, such as a frame's capture time.
  Reading aged(double age_ms) const;
  // The reading at a given wall-clock time and monotonic instant.
  Reading at(double unix_ms, Steady::time_point instant) const;

  // Wall-clock milliseconds since 1970, 0 before it.
  static double unix_ms_now();

 private:
  double process_start_unix_ms_;
  double offset_ms_;
  Steady::time_point origin_;
};

// Keeps key events typed into a password field from telling what was typed:
// no characters, and the key code of any key that types text becomes
// `events::kHiddenKeyCode`. Other events are left as they are.
void hide_password_typing(InputEventKind& kind);

class EventLog {
 public:
  struct Options {
    // Whether the focused element is a password field, asked for every key
    // event. Without it every key event is treated as typed into one.
    std::function<bool()> password_focused;
    // When set, gets the process ms and position of every press, for the
    // lookup of the element under it.
    std::function<void(double process_ms, double x, double y)> on_press;
  };

  // Opens "events.ndjson" of the folder for appending, creating it when
  // missing (owner-only, 0600). A symbolic link or anything but a regular
  // file there is refused. Error: "opening <path>" over the cause.
  static Result<std::unique_ptr<EventLog>> open(const std::filesystem::path& folder, RecordingClock clock,
                                                Options options);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Events are written only while capturing; others are dropped.
  void set_capturing(bool capturing) { capturing_.store(capturing); }
  bool capturing() const { return capturing_.load(); }

  // Stamps the event with the clock, applies the password rule and appends
  // its line. Returns false when the event was dropped or its line could not
  // be written (capture goes on either way).
  bool write(InputEventKind kind);
  // The same with a reading taken by the caller.
  bool write(InputEventKind kind, RecordingClock::Reading stamp);

  const RecordingClock& clock() const { return clock_; }

 private:
  EventLog(File file, RecordingClock clock, Options options)
      : file_(std::move(file)), clock_(clock), options_(std::move(options)) {}

  File file_;
  RecordingClock clock_;
  Options options_;
  std::atomic<bool> capturing_{false};
  std::mutex mutex_;
};

}  // namespace palvoro
