#pragma once
// The open project's background workers: the callout label worker and the
// speech workers (the recording's transcription and a take's words).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "project/src/camera_takes.h"
#include "project/src/narration.h"
#include "project/src/transcript/transcript.h"
#include "transcribe/src/lib/recording.h"
#include "transcribe/src/lib/transcription.h"

namespace palvoro {

struct Project;

namespace callout_labels {

using Labels = std::vector<std::pair<std::uint64_t, std::string>>;
// The on-device language model's batch labelling: a label per request, or
// none when no model is there (always so on this platform).
using Labeller = std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>& requests)>;
Labeller no_model();

// Pairs each id with its label, as many as both lists have.
Labels pair_labels(const std::vector<std::uint64_t>& ids, const std::vector<std::string>& labels);
// The body of "callout-labels": asks for every label at once and gives the
// pairs (an empty list without a model).
Labels label_all(const std::vector<std::string>& requests, const std::vector<std::uint64_t>& ids,
                 const Labeller& labeller);

}  // namespace callout_labels

namespace speech_workers {

// What a speech worker sends back: the value, or the failure as the starter
// shows it (the error followed by its chain of causes).
template <class T>
using Outcome = tl::expected<T, std::string>;

template <class T>
Outcome<T> outcome_of(Result<T> r) {
  if (!r) return tl::unexpected(r.error().to_string());
  return std::move(*r);
}

// The recognition of `engine`; its model is downloaded first only when the
// options allow it.
transcribe::SpeechRunner engine_runner(transcribe::Engine engine);

// How a recording is transcribed: the recognition to run, the engine id kept
// with each session's words, and the options (language, key terms, whether
// the model may be downloaded, the cancel flag).
struct SampleSettings {
  transcribe::SpeechRunner recognise;
  std::string engine;
  transcribe::TranscribeOptions options;
};
// Takes one progress report of a running transcription; false once nobody
// takes them any more.
using SampleProgress = std::function<bool(const transcribe::SpeechProgress&)>;

// Transcribes the recording in `folder` (its sessions of the given lengths in
// seconds laid end to end; `sessions` are the stretches to hear): hands each
// progress report to `progress` as it comes, then answers the transcript or
// the error text, which is "cancelled" for a run cancelled through the
// options. A report nobody takes cancels the recognition.
Outcome<Transcript> sample_transcriber(std::filesystem::path folder, std::vector<double> session_lengths,
                                       std::vector<transcribe::SessionSpan> sessions, SampleSettings settings,
                                       const SampleProgress& progress);

// The take transcriber's one message.
using TakeMessage = Outcome<std::vector<SpokenWord>>;

// The words heard in a take's sound (the voiceover file, or the camera take's
// voice), at 16 kHz mono: an empty list for silence without running
// recognition, else the speech words `recognise` hears with the default
// engine's language and the prompt words joined with ", ".
Result<std::vector<SpokenWord>> take_words(const std::filesystem::path& project_folder, const TakeRef& take,
                                           std::span<const std::string> prompt_words,
                                           const transcribe::SpeechRunner& recognise);
// The body of a take's recognition: `take_words`, stored with the take when
// words were found (a store that fails is dropped), then answered. Nothing
// is recognised once `stop` is set (the project closed).
TakeMessage take_transcriber(std::filesystem::path project_folder, TakeRef take, std::vector<std::string> prompt_words,
                             transcribe::SpeechRunner recognise, const CancelFlag& stop);
// What a take's recognition is told to expect: the headlines, lines under
// them and points of the slides that recorded takes speak on, each once.
std::vector<std::string> prompt_words(const Project& project);

}  // namespace speech_workers

}  // namespace palvoro
