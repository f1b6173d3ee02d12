/*
 * Moves the prompter's reading position by what the microphone hears. prepare_engine starts a
 * background job, and poll_engine must be called for its result to land in engine. While a session
 * is set, each pump passes the tap's sound to it, reads back the words and lets the follower look
 * for a new position. stop ends the session but keeps the engine, so a later session needs no new
 * preparation.
 */
#include "app/src/capture/live_follow.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/src/log.h"
#include "base/src/retire.h"
#include "project/src/speaker_notes/notes.h"
#include "transcribe/src/live/whisper/listener.h"

namespace palvoro::prompter {
namespace {

// Adapts the listener to LiveSession. The listener's word list is left alone; clearing only
// remembers how many words to hide.
class SystemSession : public LiveSession {
 public:
  explicit SystemSession(transcribe::live::Listener l) : listener_(std::move(l)) {}
  void feed(std::uint32_t rate, std::span<const float> samples) override { listener_.feed(rate, samples); }
  bool poll() override { return listener_.poll(); }
  std::vector<std::string> words() const override {
    auto w = listener_.heard();
    // After a clear at 12 words, a list of 15 yields the last 3. A list shorter than the mark is
    // returned whole, as erasing that many would run past its end.
    if (cleared_ > 0 && w.size() >= cleared_) w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(cleared_));
    return w;
  }
  void clear_words() override { cleared_ = listener_.heard().size(); }
  bool ready() const override { return listener_.ready(); }
  std::optional<std::string> error() const override { return listener_.error(); }

 private:
  transcribe::live::Listener listener_;
  std::size_t cleared_ = 0;
};

// Built on first use, so the system's listening is the default until set_live_api replaces it.
LiveApi& api_slot() {
  static LiveApi api = system_live_api();
  return api;
}

}  // namespace

LiveApi system_live_api() {
  LiveApi api;
  api.prepare = [] {
    const transcribe::live::LiveSetup setup = transcribe::live::prepare(false);
    if (setup.state == transcribe::live::LiveSetup::State::Ready) return LiveEngine{true, {}};
    return LiveEngine{false, "Following your words needs the transcription model (" + setup.message + ")"};
  };
  // Gives null when the engine is not ready or the listener does not start; callers must check for
  // it.
  api.start = [](const LiveEngine& engine, std::span<const std::string> terms) -> std::unique_ptr<LiveSession> {
    if (!engine.ready) return nullptr;
    auto l = transcribe::live::Listener::start(transcribe::live::LiveSetup::ready(), terms);
    if (!l) return nullptr;
    return std::make_unique<SystemSession>(std::move(*l));
  };
  return api;
}

void set_live_api(LiveApi api) { api_slot() = std::move(api); }
const LiveApi& live_api() { return api_slot(); }

void drain_retired() { palvoro::retire::process().drain(); }

namespace {

// The engines' preparations, answered in `poll_engine`. Never destroyed, as
// a preparation may still run while the program's statics go.
WindowJobs& preparations() {
  static WindowJobs* jobs = new WindowJobs();
  return *jobs;
}

}  // namespace

LiveFollow::~LiveFollow() {
  // A preparation still running is let go: it ends on its own, and its
  // engine is never taken.
  stop();
}

// Can be called repeatedly. The initial -1 of dimmed counts as greyed, so a first call returns
// true and the next one false.
bool LiveFollow::stop() {
  session.reset();
  if (session_tap) session_tap->tap.set_on(false);
  session_tap.reset();
  last_match_at.reset();
  last_audio_at.reset();
  const bool greyed = dimmed != 0;
  dimmed = 0;
  return greyed;
}

void LiveFollow::prepare_engine() {
  // A failed engine also counts as present, so a failure is not retried while it is stored.
  if (engine || loader) return;
  // The worker gets its own copy of the function, so replacing the api meanwhile does not affect
  // it.
  auto prepare = live_api().prepare;
  loader = preparations().start(
      "live-prepare", AtQuit::Abandon,
      [prepare](const CancelFlag&) { return prepare ? std::optional<LiveEngine>(prepare()) : std::nullopt; },
      [this](std::optional<LiveEngine> made) {
        // No value arrives when the api has no prepare function; it is stored as a failure so that
        // waiting ends.
        engine = made ? std::move(*made) : LiveEngine{false, "Live listening didn\u2019t start"};
      });
  if (!loader) engine = LiveEngine{false, "Live listening didn\u2019t start"};
}

void LiveFollow::poll_engine() {
  if (loader) preparations().answer_ready();
}

bool LiveFollow::settle_by(Clock::time_point deadline) const { return preparations().settle_by(deadline); }

bool LiveFollow::pump(Clock::time_point now) {
  if (!session) return false;
  if (session_tap) {
    bool any = false;
    // Empties the tap completely, so sound does not pile up between calls.
    while (auto chunk = session_tap->tap.take()) {
      session->feed(chunk->first, chunk->second);
      last_audio_rate = chunk->first;
      any = true;
    }
    if (any) {
      last_audio_at = now;
    } else if (last_audio_at && now - *last_audio_at >= std::chrono::milliseconds(300) && last_audio_rate > 0) {
      // Silence lets the recogniser finish the last words after the person stops.
      const std::vector<float> silence(static_cast<std::size_t>(1.5 * last_audio_rate), 0.0f);
      session->feed(last_audio_rate, silence);
      last_audio_at.reset();
    }
  }
  // The session is polled before the follower is checked, so its events are taken even when there
  // are no notes to follow.
  if (!session->poll() || !follower) return false;
  std::vector<std::string> heard;
  for (const std::string& w : session->words()) {
    std::string n = speaker_notes::normalize_word(w);
    if (!n.empty()) heard.push_back(std::move(n));
  }
  // The follower gets all words since the last clear, not just the new ones. Finding no place or
  // the current one leaves last_match_at untouched.
  const auto moved = follower->follow_speech(heard);
  if (moved && *moved != follower->position()) {
    follower->set_position(*moved);
    last_match_at = now;
    return true;
  }
  return false;
}

}  // namespace palvoro::prompter
