#pragma once
// One recording run: prepares the folder and the capture, then turns the
// commands into takes (one session each) until it is finished.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "recorder/src/recorder.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

using MessageSink = std::function<void(const RecorderMessage&)>;

Result<RecordingResult> run_session(RecorderConfig config, bool start_recording, bool take_hotkeys,
                                    const MessageSink& sink, Receiver<RecorderCommand>& commands,
                                    Sender<RecorderCommand> command_sender, std::shared_ptr<RecorderStatus> status);

// The index of the next take: one past the largest in the metadata (0 for
// none), skipping indexes whose folder exists.
std::uint64_t next_session_index(const std::optional<Metadata>& metadata, const std::filesystem::path& folder);

// width × height × fps × 0.08 within 8 and 60 Mbit/s.
std::uint64_t default_bitrate(std::uint32_t width, std::uint32_t height, std::uint32_t fps);

// True once, when a condition has held for three whole seconds with the same
// key.
class HeldCondition {
 public:
  using Clock = std::chrono::steady_clock;
  bool update(bool holds, std::uint64_t key, Clock::time_point now);
  void reset() { *this = HeldCondition{}; }

 private:
  std::uint64_t key_ = 0;
  std::optional<Clock::time_point> since_;
  bool fired_ = false;
};

// Says when a take keeps fewer frames than its frame rate asks for (a busy
// encoder drops them, a busy machine grabs late): over the last three seconds
// of the take fewer than nine in ten of the frames reached the encoder. The
// text comes again every eight seconds while it goes on, so that it stays in
// view.
class FrameRateWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // `kept` counts the take's frames from its start; nothing is said while no
  // take runs.
  std::optional<std::string> check(bool take_runs, std::uint64_t kept, std::uint32_t fps, Clock::time_point now);

 private:
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
  std::optional<Clock::time_point> last_said_;
};

// What the person is told after a recording whose takes kept fewer than nine
// in ten of their frames; nothing when they kept them.
std::optional<std::string> dropped_frames_note(const Metadata& metadata);

}  // namespace palvoro
