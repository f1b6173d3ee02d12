#pragma once
// Long agent work (exports, launch packs, preview frames, speech and
// transcription) runs as jobs: the tool answers at once with the job's id,
// the agent asks `job_status` until the job is done or failed, or stops it
// with `cancel_job`. One registry for the whole process keeps the jobs:
// their ids, admission (at most four running), who may read them, their
// progress and final replies, and forgetting finished ones after 30 minutes
// or when their results grow too large. Everything here runs on the UI
// thread; a job's work runs as a job behind the window of the registry's
// own set and talks to it only through its reports, which run here.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/src/wire/ended_jobs.h"
#include "agent/src/wire/messages.h"
#include "base/src/cancel.h"
#include "base/src/window_jobs.h"

namespace palvoro::agents {

using JobInstant = std::chrono::steady_clock::time_point;
// The registry's clock; tests move it by hand.
using JobClock = std::function<JobInstant()>;

enum class JobKind : std::uint8_t { Export = 0, LaunchPack = 1, Frames = 2, Speech = 3, Transcription = 4 };
// "export", "launch_pack", "frames", "speech", "transcription".
std::string_view job_kind_word(JobKind kind);

// What a job thread sends: progress (a stage text and maybe a fraction), or
// the reply that ends the job.
struct JobStage {
  std::string text;
  std::optional<double> fraction;
};
struct JobFinal {
  Reply reply;
};
using JobUpdate = std::variant<JobStage, JobFinal>;

// The reporting end of one job thread: each update goes to `send` (the
// job's reports, which run on the UI thread and ask it for a frame). Frame
// and pack reports are throttled to one per 100 ms (a report at fraction 1
// always goes out).
class JobProgress {
 public:
  using Send = std::function<void(JobUpdate)>;
  explicit JobProgress(Send send, JobClock now = {});

  void stage(std::string text);
  // Frame `index` (from 0) of `total` encoded.
  void frame(std::uint64_t index, std::uint64_t total);
  // Launch pack output `index` of `count` (its kind from 0, full demo to
  // captions) at `fraction`.
  void pack_step(double fraction, std::size_t output_kind, std::size_t index, std::size_t count);
  void finish(Reply reply);

 private:
  bool throttled(double fraction);
  void send(JobUpdate update);

  Send send_;
  JobClock now_;
  std::optional<JobInstant> last_;
};

// The labels of the seven launch pack outputs, in their order.
std::string_view pack_output_label(std::size_t output_kind);

namespace job_state {
// A job with work of its own behind the window.
struct Running {
  std::string stage;
  std::optional<double> progress;
  CancelFlag cancel;
};
// Narration lines handed to the editor's speaking.
struct Speaking {
  std::vector<std::uint64_t> ids;
  std::size_t pending = 0;
  bool presenter = false;
};
// Following the editor's own transcription.
struct Transcribing {
  std::string stage;
  std::optional<double> progress;
  bool cancel_requested = false;
};
struct Finished {
  Reply reply;
  JobInstant at;
};
}  // namespace job_state
using JobState = std::variant<job_state::Running, job_state::Speaking, job_state::Transcribing, job_state::Finished>;

// The first state of a transcription job: "Preparing…", nothing known yet.
JobState preparing_state();

// What the open project tells speech and transcription jobs at a refresh.
// The editor publishes it; a job tied to a session that is not open any
// more ends.
class SessionWork {
 public:
  virtual ~SessionWork() = default;

  // The session number of the open project; none when none is open.
  virtual std::optional<std::uint64_t> session() const = 0;

  enum class Request : std::uint8_t { None, Busy, Failed };
  struct Line {
    bool exists = false;
    Request speech = Request::None;
    std::string speech_error;
    Request clip = Request::None;  // the presenter clip
    std::string clip_error;
    bool has_audio = false;  // its current text has its speech
    bool clip_file = false;  // a presenter clip file is there
    double length_ms = 0;
  };
  virtual Line line(std::uint64_t id) const = 0;
  virtual bool has_presenter() const = 0;
  virtual double length_ms() const = 0;

  // The running transcription: its stage and fraction; none when none runs.
  struct Transcription {
    std::string stage;
    std::optional<double> fraction;
  };
  virtual std::optional<Transcription> transcription() const = 0;
  virtual void cancel_transcription() = 0;
  virtual std::optional<std::string> transcription_error() const = 0;
  virtual std::size_t transcript_words() const = 0;
  virtual std::optional<std::string> transcript_language() const = 0;
};

struct Job {
  std::optional<std::uint64_t> session;  // speech and transcription: the project's session
  std::string id;
  std::string agent;  // display name
  std::string owner;  // installation label, else the agent's own name
  JobState state;
  JobKind kind = JobKind::Export;
  JobInstant started;

  bool running() const { return !std::holds_alternative<job_state::Finished>(state); }
  // A running job's stage and fraction done (when known).
  std::pair<std::string, std::optional<double>> stage() const;
  Reply status_reply(JobInstant now) const;
};

// An unfinished job as the person's agent panel shows it.
struct JobRow {
  std::string id;
  JobKind kind = JobKind::Export;
  std::string owner;  // the owner text, as `Job::owner`
  std::optional<double> progress;
  bool cancellable = false;  // speech already sent cannot be called back

  bool operator==(const JobRow&) const = default;
};

class Jobs {
 public:
  explicit Jobs(JobClock now = {});
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;
  // Cancels every running job; their work ends behind the window.
  ~Jobs();

  // Registers a job and gives its id.
  std::string add(JobKind kind, const AgentInfo& agent, std::optional<std::uint64_t> session, JobState state);
  // Starts `body` as the job "agent-<kind>" of the registry's set and
  // registers it as running; the body reports through its `JobProgress`,
  // its last word the reply. The set is made with the first one's `wake`,
  // which each report calls while the registry lives. The reply when no
  // thread could start. The work may outlive the registry (nothing waits
  // for it); its reports then go nowhere.
  std::variant<std::string, Reply> start(JobKind kind, const AgentInfo& agent, std::function<void()> wake,
                                         std::function<void(JobProgress&, const CancelFlag&)> body);
  // What the work of job `id` said, on the UI thread: a stage, or the reply
  // that finishes it. A job that finished already hears nothing more.
  void heard(const std::string& id, JobUpdate update);
  // The work of job `id` ended: a job still running then (it never gave its
  // reply) failed; at the program's end it counts as stopped instead.
  void work_ended(const std::string& id);

  // Brings one job up to date; `work` none: no editor is open.
  void refresh(std::size_t index, SessionWork* work);
  // The per-frame upkeep: every job refreshed, pending toasts shown (title,
  // detail), old and surplus finished jobs forgotten.
  void tick(SessionWork* work, const std::function<void(std::string, std::string)>& show_toast);

  std::size_t running_count() const;
  // One {"job_id", "kind", "agent", "elapsed"} per running job.
  json::Value running_summaries() const;
  // The running jobs in start order, for the agent panel.
  std::vector<JobRow> rows() const;

  std::vector<Job>& list() { return jobs_; }
  const std::vector<Job>& list() const { return jobs_; }
  JobInstant now() const { return now_(); }

  // Cancels every running job; never waits.
  void stop_all();
  // Waits, off the window thread (a test's end), until the work of every
  // job started here has ended, or until `deadline`. True when none runs.
  bool settle_by(std::chrono::steady_clock::time_point deadline) const;

  // The program is ending: each running job, with what its agent is told
  // of it, as it will be once stopped (`stop_for_exit` then says what
  // really became of each).
  std::vector<wire::EndedJob> cut_off_notes() const;
  // Stops every job as `stop_all` does, gives their work until `bound` to
  // end, and tells what became of each one that was running: stopped, or
  // done or failed in the meantime.
  std::vector<wire::EndedJob> stop_for_exit(std::chrono::milliseconds bound = std::chrono::seconds(3));

  // The editor's own work that speech and transcription jobs follow; it
  // lives as long as the registry.
  std::shared_ptr<void> editor_work;

 private:
  void finish(Job& job, Reply reply);

  std::vector<Job> jobs_;
  std::vector<std::pair<std::string, std::string>> toasts_;
  // The jobs' work, and the handles of those whose work has not ended yet.
  std::unique_ptr<WindowJobs> set_;
  std::vector<WindowJob> work_;
  std::uint64_t counter_ = 0;
  bool exiting_ = false;  // `stop_for_exit` takes in what the jobs did
  JobClock now_;
};

// What an agent is told of a job of `kind` the program's end cut off;
// `ended`, the reply the job ended with as it was stopped (none, or one that
// says it was cancelled: it was stopped).
std::string cut_off_text(JobKind kind, const Reply* ended);

// A failure without a code: ok false, the text, no data.
Reply plain_failure(std::string text);
// The owner text of a caller: its installation label, else its name.
std::string job_owner(const AgentInfo& agent);
// A value quoted back to the agent: double quotes, with quotes, backslashes
// and control characters escaped.
std::string quote_literal(std::string_view text);

// Admission: the busy refusal for a fifth job, the not_yours refusal for
// another installation's job; none lets the call pass.
std::optional<Reply> admit(const Jobs& jobs, const AgentInfo& agent, std::string_view tool, const json::Value& args);
// The index of the job `args` names, or the refusal.
std::variant<std::size_t, Reply> resolve_job_id(const Jobs& jobs, const json::Value& args);
Reply job_status(Jobs& jobs, const json::Value& args, SessionWork* work);
Reply cancel_job(Jobs& jobs, const json::Value& args, SessionWork* work);

// The refusal of a job tool when four jobs run already.
std::optional<Reply> too_many_jobs(const Jobs& jobs);

}  // namespace palvoro::agents
