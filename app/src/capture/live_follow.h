#pragma once
// Voice following for the prompter: live listening turns the microphone
// into words, the notes follower finds where the person is, and the reading
// position follows. The engine is prepared once on a worker; sessions run
// while a recording does. Ending a session never waits on the UI thread:
// the session is handed to a retiring worker that waits for its recogniser.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/retire.h"
#include "base/src/window_jobs.h"
#include "project/src/speaker_notes/follow.h"
#include "recorder/src/recorder_status.h"

namespace palvoro::prompter {

struct LiveEngine {
  bool ready = false;
  std::string message;  // why it failed
};

class LiveSession {
 public:
  virtual ~LiveSession() = default;
  virtual void feed(std::uint32_t rate, std::span<const float> samples) = 0;
  // Takes pending events; true when the heard words changed.
  virtual bool poll() = 0;
  virtual std::vector<std::string> words() const = 0;
  virtual void clear_words() = 0;
  virtual bool ready() const = 0;
  virtual std::optional<std::string> error() const = 0;
};

// The speech side: the program's live listening, or a fake in tests.
struct LiveApi {
  std::function<LiveEngine()> prepare;
  std::function<std::unique_ptr<LiveSession>(const LiveEngine&, std::span<const std::string> key_terms)> start;
};
// The transcribe module's live listening (no model download from here).
LiveApi system_live_api();
void set_live_api(LiveApi api);
const LiveApi& live_api();

// Waits until every session let go is gone (tests and shut-down).
void drain_retired();

using Clock = std::chrono::steady_clock;

struct LiveFollow {
  WindowJob loader;  // while the engine is prepared
  std::optional<LiveEngine> engine;
  // Dropped, it ends on the retiring thread, which waits for its recogniser.
  EndedBehind<LiveSession> session;
  std::shared_ptr<RecorderStatus> session_tap;
  std::optional<NotesFollower> follower;
  std::string notes_copy;
  std::optional<Clock::time_point> last_match_at;
  std::optional<Clock::time_point> last_audio_at;
  std::uint32_t last_audio_rate = 0;
  long long dimmed = -1;  // characters greyed; -1 unknown

  ~LiveFollow();
  // Ends listening: the session goes to the retiring worker, the tap stops
  // collecting. True when words were greyed (the caller clears them).
  bool stop();
  // Feeds the tap's sound to the session, reads heard words, runs the
  // follower; true when the followed word changed.
  bool pump(Clock::time_point now);
  // Starts preparing the engine behind the window when none is there yet.
  // Preparing cannot be interrupted: a quit leaves it to the process's end.
  void prepare_engine();
  // Takes a prepared engine when one has arrived.
  void poll_engine();
  // Waits, off the window thread (a test), until no engine is being
  // prepared or until `deadline`; the engine is then taken by the next
  // `poll_engine`. True when none is.
  bool settle_by(Clock::time_point deadline) const;
  bool session_usable() const { return session && session->ready() && !session->error(); }
};

}  // namespace palvoro::prompter
