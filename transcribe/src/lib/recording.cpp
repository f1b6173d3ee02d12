/*
 * Reduces a recording's interleaved 48 kHz stereo sources to one 16 kHz mono buffer, then cuts
 * that buffer into sessions and hands each audible stretch to a runner supplied by the caller.
 * Session times and word times share the buffer's time line, so the lengths given when loading and
 * the spans given when transcribing must describe the same layout. Sessions run one after another
 * in list order, and each result is merged into a single transcript that is returned only when all
 * have succeeded.
 */
#include "transcribe/src/lib/recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace palvoro::transcribe {
namespace {

constexpr std::size_t kBlock = 800;        // 50 ms at 16 kHz
constexpr double kSoundLevel = 0.002;      // root-mean-square of a block that counts as sound
constexpr std::size_t kShortest = 1600;    // 100 ms: shorter stretches are never transcribed
constexpr double kSamplesPerMs = kSampleRate / 1000.0;

std::uint64_t now_ms() {
  const auto t = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned value; it
  // becomes 0.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::size_t clamp_index(double v, std::size_t limit) {
  // Written as a negated comparison because NaN fails every comparison and must not reach the cast
  // below.
  if (!(v > 0)) return 0;  // negative and NaN
  return v >= static_cast<double>(limit) ? limit : static_cast<std::size_t>(v);
}

}  // namespace

std::vector<float> speech_samples(std::span<const TrackKindSound> sources) {
  std::vector<const TrackKindSound*> chosen;
  const auto mic = std::find_if(sources.begin(), sources.end(),
                                [](const TrackKindSound& s) { return s.kind == AudioKind::Microphone; });
  if (mic != sources.end()) {
    chosen.push_back(&*mic);
  } else {
    for (const auto& s : sources) chosen.push_back(&s);
  }
  if (chosen.empty()) return {};
  // One output sample takes six floats (three frames of two channels), so 4800 floats give 800
  // samples; an incomplete last group is dropped.
  const std::size_t n = chosen.front()->samples.size() / 6;
  std::vector<float> out(n, 0.0f);
  for (const TrackKindSound* src : chosen) {
    const std::span<const float> s = src->samples;
    // A source shorter than the first is silent past its end.
    const std::size_t frames = s.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      float sum = 0;
      for (std::size_t f = 3 * i; f < 3 * i + 3 && f < frames; ++f) sum += 0.5f * (s[2 * f] + s[2 * f + 1]);
      out[i] += sum;
    }
  }
  // Divides by the three frames, not by the number of sources: two sources at a steady 0.4 give
  // 0.8.
  for (float& v : out) v /= 3.0f;
  return out;
}

Result<std::vector<float>> load_recording_audio(const std::filesystem::path& folder,
                                                std::span<const double> session_lengths) {
  auto sources = read_sound_by_kind(folder, session_lengths);
  if (!sources) return fail(std::move(sources.error()));
  if (sources->empty()) return fail("the recording has no audio to transcribe");
  return speech_samples(*sources);
}

bool is_silent(std::span<const float> samples) {
  // Judging block by block keeps a short sound from being averaged away: one block at 0.01 in 10 s
  // of zeros has a level of only about 0.0007 over the whole.
  for (std::size_t at = 0; at < samples.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, samples.size() - at);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[at + i]) * samples[at + i];
    if (std::sqrt(sum / static_cast<double>(n)) >= kSoundLevel) return false;
  }
  return true;
}

Result<Transcript> transcribe_sessions_with(const SpeechRunner& runner, std::string engine_id,
                                            std::span<const float> samples, std::span<const SessionSpan> sessions,
                                            const TranscribeOptions& options, std::optional<Transcript> store,
                                            const SpeechProgressCallback& progress) {
  if (!runner) return fail("no speech recogniser to run", ErrorKind::InvalidInput);
  Transcript out = store ? std::move(*store) : Transcript{};
  const std::uint64_t count = sessions.size();
  auto report = [&](const SpeechProgress& p) {
    if (progress) progress(p);
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    const SessionSpan& session = sessions[i];
    if (options.cancel.is_cancelled()) return fail("cancelled");
    // Rounding the start down and the end up keeps partly covered samples: 1000.03 to 2000.03 ms
    // becomes samples 16000 to 32001. An end before the start gives an empty stretch.
    const std::size_t s = clamp_index(std::floor(session.start_ms * kSamplesPerMs), samples.size());
    const std::size_t e = std::max(clamp_index(std::ceil(session.end_ms * kSamplesPerMs), samples.size()), s);
    report({SpeechProgress::SessionStarts, 0.0f, i, count});

    const std::span<const float> stretch = samples.subspan(s, e - s);
    // A skipped session keeps this value, so it is still merged, with no words and the requested
    // language, possibly "auto".
    Transcription heard{{}, options.language};
    if (stretch.size() >= kShortest && !is_silent(stretch)) {
      auto r = runner(
          stretch, options, [&](float f) { report({SpeechProgress::Transcribing, f, i, count}); },
          [&](float f) { report({SpeechProgress::Downloading, f, 0, 0}); });
      if (!r) return fail(std::move(r.error()));
      heard = std::move(*r);
    }
    // Taken from the rounded sample index, since the runner's times count from the first sample it
    // was given.
    const double offset = static_cast<double>(s) / kSamplesPerMs;
    for (Word& w : heard.words) {
      // The rounded-up end can let a word run slightly past the session, so both times are capped
      // at its end.
      w.start_ms = std::min(w.start_ms + offset, session.end_ms);
      w.end_ms = std::min(w.end_ms + offset, session.end_ms);
    }
    SessionInfo info;
    info.index = session.index;
    info.source_start_ms = session.start_ms;
    info.source_end_ms = session.end_ms;
    info.engine = engine_id;
    info.language = heard.language;
    info.generated_at_ms = now_ms();
    out.merge_session(std::move(info), std::move(heard.words));
  }
  return out;
}

}  // namespace palvoro::transcribe
