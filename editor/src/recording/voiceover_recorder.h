#pragma once
// The voiceover recorder: after a three-second countdown the microphone
// records while the edit plays from the playhead, the pacer keeps slides on
// screen while the person talks, and the take lands on the timeline exactly
// where it was spoken (or is discarded with Escape).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "compositor/src/audio/voiceover_input.h"
#include "editor/src/session/editor.h"
#include "editor/src/recording/pacer.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::audio_ui {

// The microphone as the recorder uses it.
class MicInput {
 public:
  virtual ~MicInput() = default;
  virtual float level() const = 0;
  virtual bool is_stalled() const = 0;
  // The monotonic instant of the first sample, once there is one.
  virtual std::optional<double> status() const = 0;
  // Ends the capture: 48 kHz mono samples and the seconds filled with silence.
  virtual voiceover::Take stop() = 0;
};
using MicStarter = std::function<Result<std::unique_ptr<MicInput>>()>;
// The default microphone.
MicStarter system_microphone();

struct Idle {};
struct AwaitingMicrophone {
  Receiver<bool> answer;
};
struct Countdown {
  double deadline = 0;  // monotonic seconds
};
struct Recording {
  bool anchored = false;  // false while waiting for sound
  double anchor_ms = 0;
  double started_at = 0;
  std::unique_ptr<MicInput> input;
  std::unique_ptr<RecordingPacer> pacer;
  double start_playhead_ms = 0;
  double last_playhead_ms = 0;
};
using VoiceoverState = std::variant<Idle, AwaitingMicrophone, Countdown, Recording>;

struct AudioUiState {
  VoiceoverState recorder = Idle{};
  std::uint64_t saved_takes = 0;
  std::function<double()> clock;       // monotonic seconds; the steady clock when empty
  std::function<double()> wall_ms;     // ms since 1970 for file names; the system clock when empty
  MicStarter start_microphone;         // the system's when empty
};

// The player's time (seconds) at a monotonic instant, when it can tell.
using PlayerClock = std::function<std::optional<double>(double instant)>;

// Stops playback and starts the countdown, dropping whatever ran before.
void begin_countdown(AudioUiState& st, bool playing, std::vector<EditorEffect>& out);
// One frame of the recorder.
void show(AudioUiState& st, ui_kit::Ui& ui, EditorState& s, const PlayerClock& player, bool playing,
          std::vector<EditorEffect>& out);
// Whether a countdown or a recording is on.
bool busy(const AudioUiState& st);

// "1:23.45" for 83456 ms.
std::string take_time_label(double ms);

}  // namespace palvoro::audio_ui
