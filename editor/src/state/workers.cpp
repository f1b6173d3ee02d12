/*
 * Runs the model and speech work behind callout labels, transcripts and the words of single takes,
 * with the labeller or recogniser passed in as a callable. A take goes from its recorded file to
 * mono samples, through a silence test and the recogniser, and comes out as spoken words that are
 * stored beside the result. Slide texts gathered from the project serve as preferred terms for
 * that recogniser. Failures travel back as values, and cancelling is asked for through a flag.
 */
#include "editor/src/state/workers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/src/unicode.h"
#include "project/src/document.h"
#include "project/src/take_words.h"
#include "project/src/wav.h"

namespace palvoro {

namespace callout_labels {

// Stands in where no model can run: its nullopt makes label_all return an empty list, the same as
// an empty Labeller does.
Labeller no_model() {
  return [](const std::vector<std::string>&) -> std::optional<std::vector<std::string>> { return std::nullopt; };
}

Labels pair_labels(const std::vector<std::uint64_t>& ids, const std::vector<std::string>& labels) {
  Labels out;
  // Pairs by position and drops the surplus on either side: three ids with two labels give two
  // pairs, and the third id gets none.
  const std::size_t n = std::min(ids.size(), labels.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(ids[i], labels[i]);
  return out;
}

Labels label_all(const std::vector<std::string>& requests, const std::vector<std::uint64_t>& ids,
                 const Labeller& labeller) {
  // Calling an empty std::function throws, so the labeller is tested first.
  std::optional<std::vector<std::string>> labels = labeller ? labeller(requests) : std::nullopt;
  return labels ? pair_labels(ids, *labels) : Labels{};
}

}  // namespace callout_labels

namespace speech_workers {

transcribe::SpeechRunner engine_runner(transcribe::Engine engine) {
  // The engine is captured by copy, so the runner can outlive this call.
  return [engine](std::span<const float> samples, const transcribe::TranscribeOptions& options,
                  const transcribe::FractionCallback& progress, const transcribe::FractionCallback& download) {
    return transcribe::run(engine, samples, options, progress, download);
  };
}

Outcome<Transcript> sample_transcriber(std::filesystem::path folder, std::vector<double> session_lengths,
                                       std::vector<transcribe::SessionSpan> sessions, SampleSettings settings,
                                       const SampleProgress& progress) {
  // Used in two directions: report raises it when the progress callback returns false, and finish
  // reads it to tell a cancelled run from a failed one.
  const CancelFlag cancel = settings.options.cancel;
  auto finish = [&](Result<Transcript> result) {
    // Only a failure is renamed; a transcript that was completed before the cancel took effect is
    // still returned.
    if (!result && cancel.is_cancelled()) result = fail("cancelled");
    return outcome_of(std::move(result));
  };
  auto samples = transcribe::load_recording_audio(folder, session_lengths);
  // Goes through finish too, so a cancel during loading also reads as "cancelled".
  if (!samples) return finish(tl::unexpected(std::move(samples.error())));
  const auto report = [&](const transcribe::SpeechProgress& p) {
    if (progress && !progress(p)) cancel.cancel();
  };
  return finish(transcribe::transcribe_sessions_with(settings.recognise, settings.engine, *samples, sessions,
                                                     settings.options, std::nullopt, report));
}

namespace {

// The take's sound as one channel at 16 kHz; a file that gives no rate is
// mixed down and left as it is.
Result<std::vector<float>> take_samples(const std::filesystem::path& project_folder, const TakeRef& take) {
  PV_TRY_ASSIGN(const std::filesystem::path file, camera_takes::recorded_voice_path(project_folder, take));
  PV_TRY_ASSIGN(narration::DecodedWav wav, narration::read_wav(file));
  const std::uint32_t rate = wav.sample_rate == 0 ? 0 : transcribe::kSampleRate;
  return narration::mono_at_rate(wav.samples, wav.channels, wav.sample_rate, rate);
}

// Joins with ", " between entries, as in "Intro, Setup"; an empty list gives an empty string.
std::string joined(std::span<const std::string> words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ", ";
    out += w;
  }
  return out;
}

}  // namespace

Result<std::vector<SpokenWord>> take_words(const std::filesystem::path& project_folder, const TakeRef& take,
                                           std::span<const std::string> prompt_words,
                                           const transcribe::SpeechRunner& recognise) {
  // Added to each failure below, so the message names the take it came from.
  const std::string context = "recognising the words of " + take.name;
  auto samples = take_samples(project_folder, take);
  if (!samples) return fail(std::move(samples.error()).context(context));
  // Silence is a success with no words. The test precedes the recogniser check, so a silent take
  // succeeds even when there is no recogniser.
  if (transcribe::is_silent(*samples)) return std::vector<SpokenWord>{};
  if (!recognise) return fail(Error("no speech recogniser to run", ErrorKind::InvalidInput).context(context));
  transcribe::TranscribeOptions options;
  options.language = "auto";  // the engines offered here detect the language
  options.terms = joined(prompt_words);
  // The two empty arguments are the progress and download callbacks, so this run reports neither.
  auto heard = recognise(*samples, options, {}, {});
  if (!heard) return fail(std::move(heard.error()).context(context));
  std::vector<SpokenWord> words;
  for (Word& w : heard->words) {
    if (w.kind != WordKind::Speech || !narration::is_heard(w.text)) continue;  // sound labels and notes
    words.push_back({std::move(w.text), w.start_ms, w.end_ms});
  }
  return words;
}

// The folder, take, prompt words and recogniser are owned copies. The stop flag is read once,
// before the work starts; a stop raised later does not interrupt the recognition from here.
TakeMessage take_transcriber(std::filesystem::path project_folder, TakeRef take, std::vector<std::string> prompt_words,
                             transcribe::SpeechRunner recognise, const CancelFlag& stop) {
  if (stop.is_cancelled()) return TakeMessage(tl::unexpected(std::string("stopped")));
  // A take in which no words were heard is returned as an empty list but not stored.
  auto words = take_words(project_folder, take, prompt_words, recognise);
  // Slide timing reads the stored words; a store that fails only means the
  // take is heard again next time.
  if (words && !words->empty()) (void)take_words::write(project_folder, take, *words);
  // Moves the words out, so it has to come after the write.
  return outcome_of(std::move(words));
}

// Collects the title, body and points of slides that have takes, in slide order, for take_words to
// use as terms.
std::vector<std::string> prompt_words(const Project& project) {
  std::vector<std::string> out;
  auto add = [&](std::string_view text) {
    const std::string_view t = unicode::trim(text);
    // Blank texts are skipped and repeats kept once, by exact match after trimming: " Intro " and
    // "Intro" give one entry, while "intro" is another. emplace_back copies the text, so the
    // result does not depend on the project's lifetime.
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.emplace_back(t);
  };
  for (const SlideItem& slide : project.slides) {
    if (!timeline::slide_has_takes(slide.id, project.slices, project.voiceovers, project.camera_takes)) continue;
    add(slide.title);
    add(slide.body);
    for (const std::string& point : slide.points) add(point);
  }
  return out;
}

}  // namespace speech_workers

}  // namespace palvoro
