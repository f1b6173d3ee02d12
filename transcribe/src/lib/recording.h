#pragma once
// Transcribing a recording: its sound as one 16 kHz mono buffer, then one
// transcription per session, stored session by session in the transcript.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "project/src/transcript/transcript.h"
#include "recording-format/src/sound_by_kind.h"
#include "transcribe/src/lib/transcription.h"

namespace palvoro::transcribe {

// One session of the buffer to transcribe (milliseconds on the buffer's
// time line).
struct SessionSpan {
  std::uint64_t index = 0;  // the session's number in the recording
  double start_ms = 0;
  double end_ms = 0;
};

// Progress of a recording's transcription, as the caller's screen shows it.
struct SpeechProgress {
  enum Stage : std::int32_t { Downloading = -1, SessionStarts = 0, Transcribing = 1 };
  std::int32_t stage = SessionStarts;
  float fraction = 0;          // Downloading and Transcribing
  std::uint64_t session = 0;   // index in the list of sessions, from 0
  std::uint64_t sessions = 0;  // number of sessions in the list
  bool operator==(const SpeechProgress&) const = default;
};
using SpeechProgressCallback = std::function<void(const SpeechProgress&)>;

// The sound to transcribe from the recording's sources: the microphone alone
// when there is one, otherwise every source added together, each three 48 kHz
// stereo frames averaged into one 16 kHz mono sample. The length follows the
// first chosen source; a shorter source counts as silence past its end.
std::vector<float> speech_samples(std::span<const TrackKindSound> sources);

// The recording's sound (sessions of the given lengths in seconds, laid end to
// end) as 16 kHz mono. Errors: the loading error; "the recording has no audio
// to transcribe".
Result<std::vector<float>> load_recording_audio(const std::filesystem::path& folder,
                                                std::span<const double> session_lengths);

// One transcription of a stretch of sound, as `run` does it.
using SpeechRunner = std::function<Result<Transcription>(std::span<const float>, const TranscribeOptions&,
                                                         const FractionCallback&, const FractionCallback&)>;

// Transcribes each session's stretch of `samples` with `runner` and records
// its words (moved to the buffer's time line) in `store`, or in a new one.
// A session under 100 ms or without sound gets no words without running the
// model. Errors: "cancelled" between sessions; a run's error stops the call.
Result<Transcript> transcribe_sessions_with(const SpeechRunner& runner, std::string engine_id,
                                            std::span<const float> samples, std::span<const SessionSpan> sessions,
                                            const TranscribeOptions& options, std::optional<Transcript> store,
                                            const SpeechProgressCallback& progress = {});

// No block of 800 samples (50 ms) has a root-mean-square of 0.002 or more;
// an empty buffer is silent.
bool is_silent(std::span<const float> samples);

}  // namespace palvoro::transcribe
