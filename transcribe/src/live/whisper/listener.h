#pragma once
// Live listening for the prompter: microphone sound goes into a window that a
// background thread transcribes every 200 ms; words well before the window's
// end are settled and their sound dropped, the rest are tentative.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/src/owned_thread.h"
#include "transcribe/src/lib/model_download.h"

namespace palvoro::transcribe::live {

struct LiveSetup {
  enum class State : std::uint8_t { Ready, Unavailable };
  std::string language;
  std::string message;
  State state = State::Unavailable;

  static LiveSetup ready() { return {"auto", "", State::Ready}; }
  static LiveSetup unavailable(std::string message) { return {"", std::move(message), State::Unavailable}; }
};

// Makes a speech model ready (the first of base, small, medium on disk, else
// base), downloading it when allowed. Runs on a worker thread.
LiveSetup prepare(bool download_allowed, const FractionCallback& progress = {});

// The sound not yet settled: 16 kHz mono, at most 60 s.
struct ListenWindow {
  static constexpr std::size_t kMaxSamples = 960'000;

  std::vector<float> samples;
  std::uint64_t received = 0;  // grows with the window; tells whether new sound came in
  double position = 0;         // resampling position carried between deliveries, in input samples
  float last_sample = 0;       // the last input sample of the previous delivery

  // One delivery of microphone samples at `rate`, linearly resampled to 16 kHz.
  void feed(std::uint32_t rate, std::span<const float> input);
  // Drops up to `count` samples from the front.
  void drop_front(std::size_t count);
};

// A word of one pass: its text and the time its sound ends, seconds into the
// window.
struct TimedWord {
  std::string text;
  double end_s = 0;
};

// How one pass over a window of `window_s` seconds divides its words, and how
// many samples the window drops from its front afterwards.
struct HeardSplit {
  std::vector<std::string> settled;
  std::vector<std::string> tentative;
  std::size_t drop = 0;
};
HeardSplit split_heard(std::span<const TimedWord> words, std::size_t window_samples);

// The messages of the listening thread.
struct Prepared {};
struct Heard {
  std::vector<std::string> settled;
  std::vector<std::string> tentative;
};
struct ListenError {
  std::string message;
};
using Event = std::variant<Prepared, Heard, ListenError>;

// What the listener has heard so far, as the UI thread reads it.
struct HeardWords {
  static constexpr std::size_t kHistory = 64;
  std::deque<std::string> history;  // settled words, the latest 64
  std::vector<std::string> tentative;
  std::optional<std::string> error;
  bool ready = false;

  // Applies one event; true when the heard words changed.
  bool apply(Event event);
  std::vector<std::string> heard() const;
};

class Listener {
 public:
  // None when the setup is unavailable, no model file exists or the thread
  // cannot be started.
  static std::optional<Listener> start(const LiveSetup& setup, std::span<const std::string> script_words);

  Listener(Listener&&) noexcept;
  Listener& operator=(Listener&&) noexcept;
  ~Listener();

  // One delivery of microphone samples (one channel) at `rate`; called from
  // the capture thread.
  void feed(std::uint32_t rate, std::span<const float> samples);
  // Takes every waiting event; true when the heard words changed.
  bool poll();
  // The settled history followed by the tentative words.
  std::vector<std::string> heard() const { return words_.heard(); }
  bool ready() const { return words_.ready; }
  const std::optional<std::string>& error() const { return words_.error; }

  struct Shared;

 private:
  Listener(std::shared_ptr<Shared> shared, OwnedThread thread);
  void stop();

  std::shared_ptr<Shared> shared_;
  OwnedThread thread_;  // the listening thread
  HeardWords words_;
};

// The prompt made from the script's words: joined with ", ", at most 400
// characters.
std::string script_prompt(std::span<const std::string> words);

}  // namespace palvoro::transcribe::live
