/*
 * Turns microphone sound into words while the speaker is still talking, by transcribing a sliding
 * window again and again on a background thread. The capture side resamples into the shared
 * window; the thread copies it, runs whisper on the copy with no lock held, then drops the part
 * whose words have settled. Results come back as queued events, which the polling side applies to
 * its own word list. Window, event queue and stop signal have a mutex each, and no two are held at
 * once. The word list has none, so polling and reading belong on one thread.
 */
#include "transcribe/src/live/whisper/listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <whisper.h>

#include "base/src/condition.h"
#include "base/src/unicode.h"
#include "transcribe/src/lib/engine.h"
#include "transcribe/src/lib/recording.h"
#include "transcribe/src/lib/transcription.h"

namespace palvoro::transcribe::live {
namespace {

constexpr std::size_t kRate = kSampleRate;
constexpr std::size_t kMinNew = 8000;  // half a second of new sound before a pass
constexpr auto kRound = std::chrono::milliseconds(200);

// Order is preference: the first one found on disk is used, by prepare and start alike.
constexpr Engine kEngines[] = {Engine::WhisperBase, Engine::WhisperSmall, Engine::WhisperMedium};

std::optional<Engine> first_present_engine() {
  for (Engine e : kEngines) {
    if (e.model_file_exists()) return e;
  }
  return std::nullopt;
}

std::string chain_text(const Error& e) { return e.to_string(); }

struct ContextFree {
  void operator()(whisper_context* c) const { whisper_free(c); }
};
struct StateFree {
  void operator()(whisper_state* s) const { whisper_free_state(s); }
};

}  // namespace

LiveSetup prepare(bool download_allowed, const FractionCallback& progress) {
  const Engine engine = first_present_engine().value_or(Engine::WhisperBase);
  CancelFlag never;
  auto r = ensure_model(engine, download_allowed, never, progress);
  if (!r) return LiveSetup::unavailable("Following your words needs the transcription model (" + chain_text(r.error()) + ")");
  return LiveSetup::ready();
}

void ListenWindow::feed(std::uint32_t rate, std::span<const float> input) {
  if (input.empty()) return;
  // A rate of 0 is taken as ours, so a bad rate cannot make the window grow
  // without bound.
  const double step = rate == 0 ? 1.0 : static_cast<double>(rate) / kRate;
  const std::size_t before = samples.size();
  // A NaN or infinity becomes silence here; interpolation would otherwise carry it into the
  // window.
  const auto value = [](float v) { return std::isfinite(v) ? v : 0.0f; };
  const auto m = static_cast<double>(input.size());
  for (std::size_t j = 0; j < input.size(); ++j) {
    const float prev = j == 0 ? last_sample : value(input[j - 1]);
    const float cur = value(input[j]);
    const auto jd = static_cast<double>(j);
    while (position <= jd) {
      samples.push_back(prev + (cur - prev) * static_cast<float>(position - (jd - 1.0)));
      position += step;
    }
  }
  position -= m;
  last_sample = value(input.back());
  if (samples.size() > kMaxSamples) samples.erase(samples.begin(), samples.end() - kMaxSamples);
  if (samples.size() > before) received += samples.size() - before;
}

void ListenWindow::drop_front(std::size_t count) {
  samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(count, samples.size())));
}

// Words settle from the front until the first that ends too near the window's end; it and
// everything after it stay tentative, which keeps the order. In a 10 s window the margin is 1.5 s:
// of words ending at 2.0, 8.0 and 9.2 s, two settle and 8.0 * 16,000 = 128,000 samples are
// dropped.
HeardSplit split_heard(std::span<const TimedWord> words, std::size_t window_samples) {
  HeardSplit out;
  const double d = static_cast<double>(window_samples) / kRate;
  const double margin = d > 12.0 ? 6.0 : 1.5;
  std::size_t i = 0;
  for (; i < words.size() && !(words[i].end_s > d - margin); ++i) out.settled.push_back(words[i].text);
  for (std::size_t k = i; k < words.size(); ++k) out.tentative.push_back(words[k].text);
  if (i > 0) {
    // Clamped because converting a negative double to an unsigned count is undefined.
    const double end = std::max(0.0, words[i - 1].end_s);
    out.drop = static_cast<std::size_t>(std::floor(end * kRate));
  } else if (d > 12.0) {
    // Nothing settled in a long window, so only its last 6 s are kept: 13 s, or 208,000 samples,
    // drops 112,000. More than 192,000 samples are needed to get here, so the subtraction can't
    // wrap.
    out.drop = window_samples - 96'000;
  }
  return out;
}

bool HeardWords::apply(Event event) {
  if (std::holds_alternative<Prepared>(event)) {
    ready = true;
    return false;
  }
  if (auto* e = std::get_if<ListenError>(&event)) {
    error = std::move(e->message);
    return false;
  }
  auto& h = std::get<Heard>(event);
  // Compared before the old tentative words are replaced below. A settled word counts as a change
  // even if it was tentative before and heard() reads the same.
  const bool changed = !h.settled.empty() || h.tentative != tentative;
  for (auto& w : h.settled) history.push_back(std::move(w));
  while (history.size() > kHistory) history.pop_front();
  tentative = std::move(h.tentative);
  return changed;
}

std::vector<std::string> HeardWords::heard() const {
  std::vector<std::string> out(history.begin(), history.end());
  out.insert(out.end(), tentative.begin(), tentative.end());
  return out;
}

std::string script_prompt(std::span<const std::string> words) {
  std::string prompt;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) prompt += ", ";
    prompt += words[i];
  }
  // Cut after 400 characters, never inside one.
  std::size_t chars = 0;
  for (std::size_t at = 0; at < prompt.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
    if ((static_cast<unsigned char>(prompt[at]) & 0xC0) == 0x80) continue;
    // True at the first byte of the 401st character, so exactly 400 whole ones remain.
    if (chars++ == 400) {
      prompt.resize(at);
      break;
    }
  }
  return prompt;
}

// Owned jointly by the Listener and the thread's closures, so it outlives a Listener dropped in
// the middle of a pass.
struct Listener::Shared {
  std::mutex lock;
  ListenWindow window;
  CancelFlag stop;  // the listening thread's
  std::mutex stop_lock;
  Condition stop_cv{"the live listener's stop"};

  std::mutex events_lock;
  std::deque<Event> events;

  void send(Event e) {
    std::lock_guard g(events_lock);
    events.push_back(std::move(e));
  }
  // Sleeps one round; false when the listener was dropped meanwhile.
  bool sleep_round() {
    std::unique_lock g(stop_lock);
    return !stop_cv.wait_for(g, kRound, [&] { return stop.is_cancelled(); });
  }
};

namespace {

// Loads the model, then loops until stopped. A stop returns success; a returned failure ends
// listening for good, and start's closure passes it on as a ListenError.
Status listen(Listener::Shared& shared, const std::filesystem::path& model, const std::string& prompt) {
  silence_whisper_logs();
  PV_TRY(load_whisper_kernels());
  whisper_context_params cparams = whisper_context_default_params();
  cparams.use_gpu = false;
  cparams.flash_attn = true;
  cparams.gpu_device = 0;
  cparams.dtw_token_timestamps = false;
  std::unique_ptr<whisper_context, ContextFree> ctx;
  try {
    ctx.reset(whisper_init_from_file_with_params_no_state(model.c_str(), cparams));
  } catch (const std::exception&) {
    ctx.reset();
  }
  if (!ctx) {
    return fail(Error(model.string() + " is not a whisper model file, or it is damaged")
                    .context("loading the transcription model"));
  }
  // Declared after ctx, so it is freed before the context it was made from.
  std::unique_ptr<whisper_state, StateFree> state;
  try {
    state.reset(whisper_init_state(ctx.get()));
  } catch (const std::exception&) {
    state.reset();
  }
  if (!state) return fail(Error("whisper.cpp could not allocate its working memory").context("starting whisper"));

  // Sent only once context and state both exist, so ready() stays false for a model that failed to
  // load.
  shared.send(Prepared{});
  const int threads = whisper_threads();
  std::string language = "auto";
  std::uint64_t last_received = 0;
  bool heard_tentative = false;

  while (!shared.stop.is_cancelled()) {
    if (!shared.sleep_round()) break;
    std::vector<float> w;
    std::uint64_t r = 0;
    {
      std::lock_guard g(shared.lock);
      w = shared.window.samples;
      r = shared.window.received;
    }
    // Live sound brings about 3,200 samples a round, so a pass comes due at the third round
    // (9,600), not at every one. A window just cut short waits until it holds half a second again.
    if (r < last_received + kMinNew || w.size() < kMinNew) continue;

    if (is_silent(w)) {
      // Keep about the last second during silence.
      if (w.size() > kRate) {
        std::lock_guard g(shared.lock);
        shared.window.drop_front(w.size() - kRate);
      }
      // An empty Heard clears the tentative words still on show; settled ones stay.
      if (heard_tentative) shared.send(Heard{});
      heard_tentative = false;
      last_received = r;
      continue;
    }

    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.greedy.best_of = 1;
    p.n_threads = threads;
    p.language = language.c_str();
    // With false, "auto" still detects the language and goes on to transcribe; true would make
    // whisper stop after detecting it.
    p.detect_language = false;
    p.initial_prompt = prompt.empty() ? nullptr : prompt.c_str();
    // Successive windows overlap, so one pass's text must not serve as context for the next.
    p.no_context = true;
    p.print_special = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_timestamps = false;
    // This and the next two settings cut segments down to single words, which is why a segment's
    // end can be used as a word's end below.
    p.token_timestamps = true;
    p.max_len = 1;
    p.split_on_word = true;
    int rc = -1;
    try {
      rc = whisper_full_with_state(ctx.get(), state.get(), p, w.data(), static_cast<int>(w.size()));
    } catch (const std::exception& e) {
      return fail(Error(e.what()).context("listening"));
    }
    if (rc != 0) return fail(Error("whisper.cpp failed (" + std::to_string(rc) + ")").context("listening"));

    // Once a pass covers 3 s, its detected language is kept for all later passes; shorter windows
    // detect it afresh.
    if (language == "auto" && w.size() >= 3 * kRate) {
      const char* code = whisper_lang_str(whisper_full_lang_id_from_state(state.get()));
      if (code && *code) language = code;
    }

    std::vector<TimedWord> words;
    const int n = whisper_full_n_segments_from_state(state.get());
    for (int i = 0; i < n; ++i) {
      const char* raw = whisper_full_get_segment_text_from_state(state.get(), i);
      if (!raw) return fail(Error("segment " + std::to_string(i) + " has no text").context("listening"));
      std::string text(unicode::trim(unicode::to_utf8_lossy(raw)));
      // Notes of sounds ("(music)", "[BLANK_AUDIO]", "♪") are not words.
      if (text.empty() || text.starts_with('(') || text.starts_with('[') || text.starts_with("\u266A")) continue;
      // Whisper counts time in hundredths of a second: 845 becomes 8.45 s.
      words.push_back({std::move(text), static_cast<double>(whisper_full_get_segment_t1_from_state(state.get(), i)) / 100.0});
    }

    HeardSplit split = split_heard(words, w.size());
    if (split.drop > 0) {
      std::lock_guard g(shared.lock);
      shared.window.drop_front(split.drop);
    }
    heard_tentative = !split.tentative.empty();
    if (!split.settled.empty() || !split.tentative.empty()) {
      shared.send(Heard{std::move(split.settled), std::move(split.tentative)});
    }
    // The count taken with the copy, so sound that arrived during the pass still counts as new.
    last_received = r;
  }
  return {};
}

}  // namespace

std::optional<Listener> Listener::start(const LiveSetup& setup, std::span<const std::string> script_words) {
  if (setup.state != LiveSetup::State::Ready) return std::nullopt;
  const auto engine = first_present_engine();
  if (!engine) return std::nullopt;
  auto shared = std::make_shared<Shared>();
  std::string prompt = script_prompt(script_words);
  // The thread holds what it shares with the listener, so that a stopped
  // listener's thread ends behind whoever stopped it.
  auto started = OwnedThread::spawn_with(
      shared->stop, "live-listening",
      [s = shared, model = model_path(*engine), prompt = std::move(prompt)](const CancelFlag&) {
        if (auto st = listen(*s, model, prompt); !st) s->send(ListenError{chain_text(st.error())});
      },
      [s = shared] {
        // Notified with the lock held, so the wake-up can't fall between sleep_round's look at the
        // flag and its going to sleep.
        std::lock_guard g(s->stop_lock);
        s->stop_cv.notify_all();
      });
  if (!started) return std::nullopt;
  return Listener(std::move(shared), std::move(*started));
}

Listener::Listener(std::shared_ptr<Shared> shared, OwnedThread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}
Listener::Listener(Listener&&) noexcept = default;

// Ends this listener's own thread before taking over the other's. The source is left with a null
// shared_, so its destructor has nothing to stop.
Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
    words_ = std::move(other.words_);
  }
  return *this;
}

Listener::~Listener() { stop(); }

// Can be called again, as a null shared_ marks a stopped listener. That pointer is read without a
// lock, so feed on the capture thread must not overlap a stop, move or destruction.
void Listener::stop() {
  if (!shared_) return;
  // Told to stop, its sleep woken. A recognition in progress cannot be
  // interrupted: the thread ends after it, joined on the retiring thread,
  // never by the side that stopped it.
  thread_.let_end();
  shared_.reset();
}

void Listener::feed(std::uint32_t rate, std::span<const float> samples) {
  if (!shared_) return;
  std::lock_guard g(shared_->lock);
  shared_->window.feed(rate, samples);
}

bool Listener::poll() {
  if (!shared_) return false;
  std::deque<Event> events;
  {
    std::lock_guard g(shared_->events_lock);
    // Swapped out whole, so the listening thread can go on sending while the events are applied.
    events.swap(shared_->events);
  }
  bool changed = false;
  // apply stands on the left of || so that it runs for each event, even after changed is true.
  for (auto& e : events) changed = words_.apply(std::move(e)) || changed;
  return changed;
}

}  // namespace palvoro::transcribe::live
