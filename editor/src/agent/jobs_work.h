#pragma once
// The editor's own speech and transcription work that agent jobs follow:
// the open project's takes transcribed on the "transcription" thread, and
// narration lines spoken up to three at once on the "narration-N" workers,
// whoever asked for them. Results come back
// to the UI thread at the registry's per-frame upkeep, which puts them into
// the project. One set of this work lives beside the job registry.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/src/settings/ai_settings.h"
#include "ai/src/speech.h"
#include "agent/src/wire/messages.h"
#include "base/src/cancel.h"
#include "base/src/kept_answer.h"
#include "base/src/error.h"
#include "base/src/pool.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/state/workers.h"
#include "editor/src/state/transcription_request.h"
#include "editor/src/state/narration_jobs.h"
#include "project/src/transcript/transcript.h"
#include "transcribe/src/lib/recording.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agents {

struct TranscriptionRun {
  std::uint64_t session = 0;  // the project session it belongs to
  bool all_takes = true;      // false: only takes without words are added
  std::string key_terms;      // kept for a project that had no transcript yet
  std::string stage;
  std::optional<double> fraction;
  // Set once the run is told to stop (by the person, a newer run or the
  // work's end): the recogniser's own stop, and the job's.
  CancelFlag cancel;
  // The recognition, a job ("transcription") that reports its progress and
  // answers with the words heard (or why there are none); told to stop, it
  // still answers, "cancelled". Dropped (a newer run), its answer never
  // runs.
  WindowJob job;
  void stop() { cancel.cancel(); }
};

using LineToSpeak = narration_jobs::LineToSpeak;
// What a narration worker needs to speak one line.
struct LineJob {
  LineToSpeak line;
  std::shared_ptr<const SpeechProvider> provider;
  std::filesystem::path base;  // where the spoken audio is kept
};
// The narration workers and the lines handed to them: one queue that every
// speak request adds to, so that at most three lines are spoken at once.
// Each request is a window job ("narrating-lines") whose reports bring its
// lines' outcomes to the window.
struct SpeechWork {
  using Message = narration_jobs::Message<NarrationAudio>;
  SpeechWork();
  SpeechWork(SpeechWork&&) = default;
  // The lines still queued are dropped, and what was still to be reported
  // with them; a worker speaking one ends behind the window after it.
  ~SpeechWork() {
    if (workers) workers->let_end();
  }
  // No line waits for its speech any more.
  bool empty() const { return waiting.empty(); }

  std::shared_ptr<const narration_jobs::Runner<LineJob, NarrationAudio>> runner;
  std::uint64_t jobs_made = 0;
  std::shared_ptr<Pool> workers = narration_jobs::workers();
  struct Waiting {
    std::uint64_t session = 0;
    LineToSpeak line;
  };
  std::map<std::string, Waiting> waiting;  // by job key
  // The requests' jobs, made with the first request, with its wake; those
  // whose last line has landed are let go of at the next request.
  std::unique_ptr<WindowJobs> jobs;
  std::vector<WindowJob> requests;
};

struct NarratorRequest {
  bool presenter = false;
  std::optional<std::string> model;  // the voice model, used in voice mode
  // The lookups: absent, what was found, or why it failed.
  std::optional<std::variant<VoiceChoice, std::string>> voice;
  std::optional<std::variant<AvatarChoice, std::string>> avatar;
  // Taken when the request was made.
  std::uint64_t session = 0;
  std::uint64_t requests = 0;
  std::uint64_t saves = 0;
};

// What the narrator lookups talk to: the person's keys and the services'
// addresses.
struct NarratorServices {
  std::function<std::optional<std::string>(bool heygen)> key_of;
  std::string elevenlabs_url;
  std::string heygen_url;
};

// A set_narrator call whose lookups run as a job ("agent-call"); the editor
// finishes it once the lookups landed in `looked_up`.
struct NarratorRun {
  WindowJob job;
  std::shared_ptr<std::optional<NarratorRequest>> looked_up;
  Answering<Reply> reply;
};

class EditorTasks {
 public:
  EditorTasks();
  EditorTasks(const EditorTasks&) = delete;
  EditorTasks& operator=(const EditorTasks&) = delete;
  // Stops the transcription without waiting for it.
  ~EditorTasks();

  // ---- What tests replace
  // Recognises one stretch of sound; when empty, the requested engine's
  // model runs (the default engine's when none is asked for), downloaded
  // when it is missing.
  transcribe::SpeechRunner recogniser;
  std::string engine_id;
  // A voice service client for the person's key (true: HeyGen).
  std::function<std::shared_ptr<const SpeechProvider>(bool heygen, const std::string& key)> voices;
  // The person's key of a service, none when there is none.
  std::function<std::optional<std::string>(bool heygen)> key_of;
  // Where the voice and avatar libraries are listed.
  std::string elevenlabs_url;
  std::string heygen_url;
  JobClock clock;
  NarratorServices narrator_services() const { return {key_of, elevenlabs_url, heygen_url}; }

  // ---- The AI settings, read again at most every two seconds
  const AiSettings& ai_settings();
  // Saves new settings; the cache takes them only when they were saved.
  Status save_ai_settings(const AiSettings& settings);
  // Reloads `ai.json`, applies the change and saves it under the settings
  // lock (a choice made elsewhere meanwhile is kept); the cache takes what
  // was saved.
  Result<AiSettings> update_ai_settings(const std::function<void(AiSettings&)>& change);
  // Counts narrator requests and settings saves, so that a late narrator
  // request can tell it was overtaken.
  std::uint64_t narrator_requests = 0;
  std::uint64_t settings_saves = 0;
  // The voice in use and its model: the presenter voice and its HeyGen
  // model ("heygen-catalog" without one) while the presenter narrates, else
  // the AI voice and the voice model.
  struct VoiceInUse {
    std::optional<VoiceChoice> voice;
    std::string model;
  };
  VoiceInUse current_voice();
  static VoiceInUse voice_in(const AiSettings& settings);
  bool presenter();

  // ---- Transcription
  // Starts transcribing `state`'s takes (all, or those without words) as
  // asked; the reason when the thread could not start.
  Status start_transcription(const EditorState& state, const TranscriptionRequest& request,
                             std::function<void()> wake);
  std::optional<TranscriptionRun> transcription;
  std::unique_ptr<WindowJobs> transcription_jobs;  // made with the first run
  std::optional<std::pair<std::uint64_t, std::string>> transcription_error;  // session, why
  // Names of the last finished run that were given the speaker notes' spelling.
  std::optional<std::pair<std::uint64_t, std::size_t>> transcription_respelled;  // session, how many

  // ---- Speech
  // Hands the lines to the narration workers; each line's result reaches
  // the project at `pump`.
  Status speak(const EditorState& state, std::vector<LineToSpeak> lines, std::function<void()> wake);
  SpeechWork speech;

  // ---- Narrator choices being looked up
  std::vector<NarratorRun> narrators;
  // Their set, made with the first, with the editor's wake.
  std::unique_ptr<WindowJobs> narrator_jobs;

  // Runs the answers of the work that ended into the open project (none:
  // no editor).
  void pump(Editor* editor);

 private:
  void take_progress(const transcribe::SpeechProgress& progress);
  void take_speech(SpeechWork::Message message);
  void take_transcript(speech_workers::Outcome<Transcript> heard);

  // The open project while `pump` runs the answers; none outside it.
  EditorState* answering_into_ = nullptr;
  std::optional<AiSettings> settings_;
  JobInstant settings_at_{};
};

// The work kept beside `jobs`, made on first use.
EditorTasks& editor_tasks(Jobs& jobs);

// The recorded sessions of `state` that hold footage and have no words in
// its transcript yet, in their order.
std::vector<std::uint64_t> untranscribed_takes(const EditorState& state);

// The takes a transcription goes through: every one that holds footage, or
// only those without words.
std::vector<std::uint64_t> takes_to_transcribe(const EditorState& state, bool all_takes);

// What the open editor tells speech and transcription jobs.
class EditorWork final : public SessionWork {
 public:
  EditorWork(Editor& editor, EditorTasks& tasks) : editor_(editor), tasks_(tasks) {}

  std::optional<std::uint64_t> session() const override;
  Line line(std::uint64_t id) const override;
  bool has_presenter() const override;
  double length_ms() const override;
  std::optional<Transcription> transcription() const override;
  void cancel_transcription() override;
  std::optional<std::string> transcription_error() const override;
  std::size_t transcript_words() const override;
  std::optional<std::string> transcript_language() const override;

 private:
  Editor& editor_;
  EditorTasks& tasks_;
};

}  // namespace palvoro::agents
