// The agent job registry: ids, admission, status, cancelling, the per-frame
// upkeep, and the reporting end of job threads.

#include "editor/src/agent/jobs.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/src/waits.h"
#include "editor/src/agent/replies.h"

namespace palvoro::agents {

namespace {

// Keeps the list of agent jobs and carries each from start to a final reply. Export-like work runs
// on its own thread and reports through JobProgress; heard and finish take those reports into the
// list when tick or refresh asks for them. Speaking and transcribing jobs have no thread here:
// refresh watches them through SessionWork and ends them when their work is done. A finished job
// keeps its reply for later job_status calls until tick drops it by age, number or size. At exit,
// stop_for_exit stops what runs and writes down how each job ended.
constexpr std::chrono::seconds kKeepFinished{1800};
// tick applies both this and the byte limit, 64 MiB over all finished results together, and drops
// the oldest first.
constexpr std::size_t kMaxFinished = 40;
constexpr std::size_t kMaxFinishedBytes = std::size_t{64} << 20;
// Counts the jobs of all agents together. The refusal in admit says "Four", so its text has to
// change with this number.
constexpr std::size_t kMaxRunning = 4;
constexpr auto kThrottle = std::chrono::milliseconds(100);

// Lets a caller pass its own clock; an empty one becomes the steady clock, which doesn't jump when
// the system time is set.
JobClock or_steady(JobClock now) {
  if (now) return now;
  return [] { return std::chrono::steady_clock::now(); };
}

double elapsed_seconds(JobInstant from, JobInstant now) {
  const double s = std::chrono::duration<double>(now - from).count();
  // Never negative, and rounded to tenths: 12.34 s gives 12.3.
  return std::round(std::max(0.0, s) * 10) / 10;
}

// An estimate of what a kept reply costs: its text, its data written as JSON and the images'
// base64. tick adds and subtracts the same measure, so the total stays right as jobs go.
std::size_t result_size(const Reply& r) {
  std::size_t n = r.text.size() + r.data.dump().size();
  for (const Image& i : r.images) n += i.base64.size();
  return n;
}

// The speech job's final reply, once no asked line is pending.
Reply speech_result(const job_state::Speaking& s, const SessionWork& work) {
  json::Value lines = json::Value::array();
  std::vector<std::string> failures;
  std::size_t spoken = 0, ready = 0;
  for (std::uint64_t id : s.ids) {
    const SessionWork::Line line = work.line(id);
    json::Value entry = json::Value::object();
    entry["id"] = id;
    // A line the person deleted while it was being spoken is reported but is no failure, so the
    // job can still end well.
    if (!line.exists) {
      entry["status"] = "deleted";
      lines.push_back(std::move(entry));
      continue;
    }
    // Failure is tested before audio, so a line that has sound but whose last request failed is
    // not counted as spoken.
    if (line.speech == SessionWork::Request::Failed) {
      entry["status"] = "failed: " + line.speech_error;
      failures.push_back(fmt::format("line {}: {}", id, line.speech_error));
    } else if (line.has_audio) {
      entry["status"] = "spoken";
      ++spoken;
    } else {
      // Neither failed nor with audio: the line was changed in the meantime. It isn't counted as
      // spoken and isn't added to the failures.
      entry["status"] = "changed while it was spoken; speak it again";
    }
    // Whole milliseconds given as seconds: 2345.6 ms becomes 2.346. A length that isn't finite
    // becomes 0, as JSON has no form for it.
    entry["seconds"] = std::isfinite(line.length_ms) ? std::round(line.length_ms) / 1000 : 0.0;
    if (s.presenter) {
      if (line.clip == SessionWork::Request::Failed) {
        entry["presenter"] = "failed: " + line.clip_error;
        failures.push_back(fmt::format("line {}'s presenter clip: {}", id, line.clip_error));
      } else if (work.has_presenter() && line.clip_file) {
        entry["presenter"] = "ready";
        ++ready;
      } else {
        entry["presenter"] = "not made";
      }
    }
    lines.push_back(std::move(entry));
  }
  const std::size_t total = s.ids.size();
  std::string text = fmt::format("Spoke {} of {} line{}", spoken, total, total == 1 ? "" : "s");
  if (s.presenter) text += fmt::format("; the presenter says {}", ready);
  text += ".";
  if (!failures.empty()) text += " Failed: " + fmt::format("{}", fmt::join(failures, "; ")) + ".";
  if (spoken > 0)
    text += " Lines that ran into the next one got holds, so the video waits for them; get_timeline shows the new "
            "length.";
  const double length = work.length_ms();
  json::Value data = json::Value::object();
  data["lines"] = std::move(lines);
  data["length"] = std::isfinite(length) ? std::round(length) / 1000 : 0.0;
  // One failure marks the reply as partial and as not ok, even if other lines were spoken; the
  // entry of each line tells which.
  data["partial"] = !failures.empty();
  Reply r;
  r.ok = failures.empty();
  r.text = std::move(text);
  r.data = std::move(data);
  return r;
}

// A line counts once, even when both its speech and its presenter clip are still being made. The
// job ends when this reaches 0.
std::size_t pending_lines(const job_state::Speaking& s, const SessionWork& work) {
  std::size_t pending = 0;
  for (std::uint64_t id : s.ids) {
    const SessionWork::Line line = work.line(id);
    if (line.speech == SessionWork::Request::Busy || line.clip == SessionWork::Request::Busy) ++pending;
  }
  return pending;
}

}  // namespace

std::string_view job_kind_word(JobKind kind) {
  static constexpr std::array<std::string_view, 5> kWords = {"export", "launch_pack", "frames", "speech",
                                                             "transcription"};
  // Looked up by the enum's number, so the words must stand in the order of JobKind. The remainder
  // keeps the index inside the array.
  return kWords[static_cast<std::size_t>(kind) % kWords.size()];
}

std::string_view pack_output_label(std::size_t output_kind) {
  static constexpr std::array<std::string_view, 7> kLabels = {
      "Full demo", "Short cut", "Vertical clip", "README GIF", "Thumbnail", "YouTube chapters", "Captions"};
  // A kind past the end of the list gets the general word "Output".
  return output_kind < kLabels.size() ? kLabels[output_kind] : std::string_view("Output");
}

// ---- The reporting end

JobProgress::JobProgress(Send send, JobClock now) : send_(std::move(send)), now_(or_steady(std::move(now))) {}

void JobProgress::send(JobUpdate update) {
  if (send_) send_(std::move(update));
}

// True when this report should be dropped: less than 100 ms after the last one sent. A fraction of
// 1 always passes, so the end of the progress is never lost.
bool JobProgress::throttled(double fraction) {
  const JobInstant now = now_();
  if (last_ && now - *last_ < kThrottle && fraction < 1) return true;
  last_ = now;
  return false;
}

// Not throttled, as a change of stage comes once and would otherwise be missed. Having no
// fraction, it clears the progress shown before.
void JobProgress::stage(std::string text) { send(JobStage{std::move(text), std::nullopt}); }

void JobProgress::frame(std::uint64_t index, std::uint64_t total) {
  // The index counts from 0: index 29 of 120 reads "frame 30 of 120" and gives 0.25. A total of 0
  // is taken as 1 to avoid dividing by zero.
  const double fraction = std::clamp(double(index + 1) / double(total == 0 ? 1 : total), 0.0, 1.0);
  if (throttled(fraction)) return;
  send(JobStage{fmt::format("Exporting: frame {} of {}", index + 1, total), fraction});
}

void JobProgress::pack_step(double fraction, std::size_t output_kind, std::size_t index, std::size_t count) {
  // NaN passes through clamp unchanged, so a fraction that isn't finite is made 0 first.
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (throttled(f)) return;
  send(JobStage{fmt::format("{} ({} of {})", pack_output_label(output_kind), index + 1, count), f});
}

// The last word of a job. It skips the throttle, and heard ignores reports that come after it.
void JobProgress::finish(Reply reply) { send(JobFinal{std::move(reply)}); }

JobState preparing_state() { return job_state::Transcribing{"Preparing\u2026", std::nullopt, false}; }

// ---- One job

std::pair<std::string, std::optional<double>> Job::stage() const {
  if (const auto* r = std::get_if<job_state::Running>(&state)) return {r->stage, r->progress};
  if (const auto* t = std::get_if<job_state::Transcribing>(&state)) return {t->stage, t->progress};
  if (const auto* s = std::get_if<job_state::Speaking>(&state)) {
    const std::size_t total = s->ids.size();
    // Held to the total, because the subtraction below is unsigned and would wrap round.
    const std::size_t pending = std::min(s->pending, total);
    // With 4 lines and 1 pending this reads "Speaking 3 of 4 lines" with a progress of 0.75.
    return {fmt::format("{} {} of {} line{}", s->presenter ? "Speaking and presenting" : "Speaking", total - pending,
                        total, total == 1 ? "" : "s"),
            1 - double(pending) / double(total == 0 ? 1 : total)};
  }
  return {};
}

Reply Job::status_reply(JobInstant now) const {
  // Once finished, the stored reply is the answer each time, so asking again gives the same result
  // until the job is dropped.
  if (const auto* f = std::get_if<job_state::Finished>(&state)) return f->reply;
  const auto [stage, fraction] = this->stage();
  std::string text = stage;
  json::Value progress = nullptr;
  if (fraction) {
    // Text and data round alike: 0.456 shows as 46% and as 0.46. Without a fraction the progress
    // stays null.
    text += fmt::format(" ({:.0f}%)", *fraction * 100);
    progress = std::round(*fraction * 100) / 100;
  }
  json::Value data = json::Value::object();
  data["job_id"] = id;
  data["state"] = "running";
  data["kind"] = std::string(job_kind_word(kind));
  data["progress"] = std::move(progress);
  data["stage"] = stage;
  data["elapsed"] = elapsed_seconds(started, now);
  return tool_reply(text, std::move(data));
}

// ---- The registry

Jobs::Jobs(JobClock now) : now_(or_steady(std::move(now))) {}

Jobs::~Jobs() { stop_all(); }

// Only raises the cancel flags and doesn't wait; the threads stop at their next look at the flag.
// Speaking and transcribing jobs have no flag here and are left alone.
void Jobs::stop_all() {
  for (Job& job : jobs_) {
    if (auto* r = std::get_if<job_state::Running>(&job.state)) r->cancel.cancel();
  }
}

bool Jobs::settle_by(std::chrono::steady_clock::time_point deadline) const {
  // No set means no job thread was ever started, so there is nothing to wait for.
  return !set_ || set_->settle_by(deadline);
}

std::vector<wire::EndedJob> Jobs::cut_off_notes() const {
  std::vector<wire::EndedJob> out;
  // Wall-clock time, since these notes carry a Unix time; the steady instants in the jobs mean
  // nothing outside this process.
  const auto unix_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (const Job& job : jobs_)
    if (job.running()) {
      wire::EndedJob e;
      e.id = job.id;
      e.owner = job.owner;
      e.text = cut_off_text(job.kind, nullptr);
      e.unix_ms = unix_ms;
      out.push_back(std::move(e));
    }
  return out;
}

// The notes are made first, while the jobs still count as running, each with the text for a job
// that was cut off. After the wait, those whose job did say its last word get that ending instead.
std::vector<wire::EndedJob> Jobs::stop_for_exit(std::chrono::milliseconds bound) {
  std::vector<wire::EndedJob> out = cut_off_notes();
  stop_all();
  // A stopped job tidies its files and says its last word, within a step;
  // one that has not by the bound counts as stopped. What each said is
  // taken in here, the frames being over.
  exiting_ = true;
  {
    const waits::Allow ending("the program's end hears what became of the agents' jobs, within a bound");
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (WindowJob& work : work_) (void)work.answer_by(deadline);
  }
  work_.clear();
  for (wire::EndedJob& e : out) {
    auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == e.id; });
    const auto* f = job == jobs_.end() ? nullptr : std::get_if<job_state::Finished>(&job->state);
    // No last word came within the bound, so the note written at the start stands.
    if (!f) continue;
    e.text = cut_off_text(job->kind, &f->reply);
    if (f->reply.ok) e.state = "done";
    else if (f->reply.data.value("code", "") != "cancelled") e.state = "failed";
  }
  return out;
}

// The one place where ids are made: job-1, job-2 and so on, never used twice in one registry. New
// jobs go to the end, which keeps the list in order of age for tick.
std::string Jobs::add(JobKind kind, const AgentInfo& agent, std::optional<std::uint64_t> session, JobState state) {
  Job job;
  job.session = session;
  job.id = fmt::format("job-{}", ++counter_);
  job.agent = agent.display_name();
  job.owner = job_owner(agent);
  job.state = std::move(state);
  job.kind = kind;
  job.started = now_();
  jobs_.push_back(std::move(job));
  return jobs_.back().id;
}

// Starts the thread first and adds the job to the list only once that worked, so a failed start
// leaves no job and uses up no id. The caller gets the id, or the reply that says why not.
std::variant<std::string, Reply> Jobs::start(JobKind kind, const AgentInfo& agent, std::function<void()> wake,
                                             std::function<void(JobProgress&, const CancelFlag&)> body) {
  // The same flag goes to the work and into the job's Running state; through the latter cancel_job
  // and stop_all reach the body.
  CancelFlag cancel;
  // One set serves every job. It is made on the first start, so only that call's `wake` is used.
  if (!set_) set_ = std::make_unique<WindowJobs>(std::move(wake));
  // The id `add` gives it below; its reports and end find the job by it.
  const std::string id = fmt::format("job-{}", counter_ + 1);
  // The agent's cancel_job and the quit stop it between two frames or
  // steps; it tidies what it wrote and says so as its last word.
  WindowJob work = set_->stream<JobUpdate>(
      fmt::format("agent-{}", job_kind_word(kind)), AtQuit::Stop, cancel,
      [body = std::move(body)](const CancelFlag& stop, const Reports<JobUpdate>& reports) mutable {
        give_way_to_the_window();
        JobProgress progress([&reports](JobUpdate update) { (void)reports.send(std::move(update)); });
        try {
          body(progress, stop);
        } catch (const std::exception&) {
          // The registry reports a job that ended without its reply.
        }
      },
      [this, id](JobUpdate update) { heard(id, std::move(update)); }, [this, id] { work_ended(id); });
  if (!work) return plain_failure("Couldn't start the job: no thread could start");
  work_.push_back(std::move(work));
  return add(kind, agent, std::nullopt, job_state::Running{"Starting\u2026", std::nullopt, cancel});
}

// Takes in one report. It is dropped if the job is gone or no longer running, so the first final
// reply stands.
void Jobs::heard(const std::string& id, JobUpdate update) {
  auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == id; });
  if (job == jobs_.end()) return;
  auto* r = std::get_if<job_state::Running>(&job->state);
  if (!r) return;
  if (auto* stage = std::get_if<JobStage>(&update)) {
    r->stage = std::move(stage->text);
    r->progress = stage->fraction;
  } else {
    finish(*job, std::move(std::get<JobFinal>(update).reply));
  }
}

// Called when the work is over. A job that sent its final reply is already Finished and is left
// alone; one still Running ended without a word and is failed here, or it would count against the
// limit for ever.
void Jobs::work_ended(const std::string& id) {
  if (exiting_) return;
  auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == id; });
  if (job != jobs_.end() && std::holds_alternative<job_state::Running>(job->state))
    finish(*job, plain_failure("The job stopped without a result."));
}

// The one way into Finished. It shapes the data so that an agent always finds job_id and state:
// null becomes an empty object, and a bare value such as an array moves under "result".
void Jobs::finish(Job& job, Reply reply) {
  if (reply.data.is_null()) {
    reply.data = json::Value::object();
  } else if (!reply.data.is_object()) {
    reply.data = json::Value::object({{"result", std::move(reply.data)}});
  }
  reply.data["job_id"] = job.id;
  reply.data["state"] = reply.ok ? "done" : "failed";
  if (reply.ok && (job.kind == JobKind::Export || job.kind == JobKind::LaunchPack))
    toasts_.emplace_back(job.agent + " exported", reply.text);
  job.state = job_state::Finished{std::move(reply), now_()};
}

// Brings one job up to date. It may finish jobs but never removes any, so an index from
// resolve_job_id stays good across the call.
void Jobs::refresh(std::size_t index, SessionWork* work) {
  if (index >= jobs_.size()) return;
  Job& job = jobs_[index];
  if (std::holds_alternative<job_state::Running>(job.state)) {
    // What its work said since the last frame.
    if (set_) set_->answer_ready();
    return;
  }
  const bool speech = std::holds_alternative<job_state::Speaking>(job.state);
  if (!speech && !std::holds_alternative<job_state::Transcribing>(job.state)) return;
  // Speech and transcripts belong to the project they were started in. With none open, or another
  // session, the work can't be followed any more and the job ends as a failure.
  if (!work || !job.session || work->session() != job.session) {
    finish(job, plain_failure(speech ? "The project closed before its narration was spoken; open it again and "
                                             "speak."
                                           : "The project closed before the transcript was done."));
    return;
  }
  if (auto* s = std::get_if<job_state::Speaking>(&job.state)) {
    s->pending = pending_lines(*s, *work);
    // The reply is built completely before finish replaces the state that `s` points into.
    if (s->pending == 0) finish(job, speech_result(*s, *work));
    return;
  }
  auto& t = std::get<job_state::Transcribing>(job.state);
  if (auto task = work->transcription()) {
    // After a cancel the task may go on for a while; its reports are ignored so that "Cancelling"
    // stays on show.
    if (!t.cancel_requested) {
      t.stage = task->stage;
      t.progress = task->fraction;
    }
    return;
  }
  // The task is gone. A requested cancel is looked at first, so an error left behind by stopping
  // isn't reported as a failed transcription.
  if (t.cancel_requested) {
    finish(job, tool_error("cancelled", "Transcription cancelled."));
  } else if (auto error = work->transcription_error()) {
    finish(job, tool_error_text("transcription_failed", "Transcription failed: " + *error));
  } else {
    const std::size_t words = work->transcript_words();
    auto language = work->transcript_language();
    finish(job, tool_reply(fmt::format("Transcribed: {} words. get_transcript reads them; edit's cut_words cuts by "
                                       "them, and captions are on.",
                                       words),
                           json::Value::object({{"words", words},
                                                {"language", language ? json::Value(*language) : json::Value()}})));
  }
}

// Order matters: reports are taken in, jobs refreshed, toasts shown, and only then old results
// dropped. Erasing earlier would shift the indexes the refresh loop walks over.
void Jobs::tick(SessionWork* work, const std::function<void(std::string, std::string)>& show_toast) {
  // A job's work that has ended answers here, and its handle goes; its
  // thread was joined behind the window as it ended.
  if (set_) set_->answer_ready();
  std::erase_if(work_, [](const WindowJob& w) { return !w.pending(); });
  for (std::size_t i = 0; i < jobs_.size(); ++i) refresh(i, work);
  for (auto& [title, detail] : toasts_) {
    if (show_toast) show_toast(std::move(title), std::move(detail));
  }
  toasts_.clear();
  const JobInstant now = now_();
  // Only finished jobs age, counted from when they ended and not from when they began, so a long
  // export is kept as long as a short one.
  std::erase_if(jobs_, [&](const Job& j) {
    const auto* f = std::get_if<job_state::Finished>(&j.state);
    return f && now - f->at > kKeepFinished;
  });
  std::size_t finished = 0, bytes = 0;
  for (const Job& j : jobs_) {
    if (const auto* f = std::get_if<job_state::Finished>(&j.state)) {
      ++finished;
      bytes += result_size(f->reply);
    }
  }
  // The list runs from oldest to newest, so the oldest results go first until both limits hold: of
  // 42 finished jobs the first 2 go. Running jobs are stepped over, whatever their age.
  for (auto it = jobs_.begin(); it != jobs_.end() && (finished > kMaxFinished || bytes > kMaxFinishedBytes);) {
    const auto* f = std::get_if<job_state::Finished>(&it->state);
    if (!f) {
      ++it;
      continue;
    }
    --finished;
    bytes -= result_size(f->reply);
    it = jobs_.erase(it);
  }
}

std::size_t Jobs::running_count() const {
  return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.running(); }));
}

json::Value Jobs::running_summaries() const {
  json::Value out = json::Value::array();
  const JobInstant now = now_();
  for (const Job& j : jobs_) {
    if (!j.running()) continue;
    out.push_back(json::Value::object({{"job_id", j.id},
                                       {"kind", std::string(job_kind_word(j.kind))},
                                       {"agent", j.agent},
                                       {"elapsed", elapsed_seconds(j.started, now)}}));
  }
  return out;
}

std::vector<JobRow> Jobs::rows() const {
  std::vector<JobRow> out;
  for (const Job& j : jobs_) {
    if (!j.running()) continue;
    // The last field is false for speech, matching cancel_job, which refuses to stop it.
    out.push_back(JobRow{j.id, j.kind, j.owner, j.stage().second, !std::holds_alternative<job_state::Speaking>(j.state)});
  }
  return out;
}

// ---- The tools

Reply plain_failure(std::string text) {
  Reply r;
  r.ok = false;
  r.text = std::move(text);
  return r;
}

// The sentence for a job that the exit met, by how it ended: finished well, failed by itself, or
// stopped. No reply at all counts as stopped, as does a failure with the code "cancelled".
std::string cut_off_text(JobKind kind, const Reply* ended) {
  const bool cancelled = !ended || (!ended->ok && ended->data.is_object() && ended->data.value("code", "") == "cancelled");
  if (ended && ended->ok) return "Palvoro was closed after the job finished: " + ended->text;
  if (ended && !cancelled) return "Palvoro was closed while the job ran; it had failed: " + ended->text;
  switch (kind) {
    case JobKind::Export:
      return "Palvoro was closed while the export ran; the export was stopped and its partial file removed.";
    case JobKind::LaunchPack:
      return "Palvoro was closed while the launch pack was made; it was stopped and its partial files removed.";
    case JobKind::Frames: return "Palvoro was closed while the frames were drawn; they were stopped.";
    case JobKind::Speech:
      return "Palvoro was closed while the narration was spoken; lines not spoken yet have no speech.";
    case JobKind::Transcription: return "Palvoro was closed while the words were transcribed; it was stopped.";
  }
  return "Palvoro was closed while the job ran; it was stopped.";
}

// Who a job belongs to: the installation's label, or the agent's name when there is none. admit
// compares this value, so without labels two agents of the same name count as one owner.
std::string job_owner(const AgentInfo& agent) { return agent.installation_label().value_or(agent.name); }

std::string quote_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The cast is needed because char may be signed: bytes from 0x80 up would then be negative
      // and be taken for control characters.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
      }
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::optional<Reply> too_many_jobs(const Jobs& jobs) {
  if (jobs.running_count() >= kMaxRunning) return tool_error("busy", "Too many running jobs.");
  return std::nullopt;
}

// Two rules by tool: those that may start a job are held to the limit, and those that look at or
// stop one must come from its owner. Other tools pass without a check.
std::optional<Reply> admit(const Jobs& jobs, const AgentInfo& agent, std::string_view tool, const json::Value& args) {
  if (tool == "speak" || tool == "export" || tool == "transcribe" || tool == "preview_frames") {
    if (jobs.running_count() >= kMaxRunning)
      return tool_error("busy", "Four jobs are already running; wait for one to finish.");
    return std::nullopt;
  }
  if (tool == "job_status" || tool == "cancel_job") {
    auto found = resolve_job_id(jobs, args);
    if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
    if (jobs.list()[std::get<std::size_t>(found)].owner != job_owner(agent))
      return tool_error("not_yours", "That job belongs to a different agent installation.");
  }
  return std::nullopt;
}

// Finds the job's place in the list, or the refusal to send. The place holds only until the list
// next changes, so callers use it at once.
std::variant<std::size_t, Reply> resolve_job_id(const Jobs& jobs, const json::Value& args) {
  std::optional<std::string> id;
  if (args.is_object()) {
    auto it = args.find("job_id");
    if (it != args.end()) {
      if (it->is_string())
        id = it->get<std::string>();
      else if (it->is_number_unsigned())
        id = fmt::format("job-{}", it->get<std::uint64_t>());
      else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        id = fmt::format("job-{}", it->get<std::int64_t>());
    }
  }
  if (!id) return bad_arguments("job_id is required (the id a job tool replied with).");
  const auto& list = jobs.list();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == *id) return i;
  }
  return tool_error_text("unknown_job",
                         fmt::format("There is no job {} (finished jobs are kept for 30 minutes).", quote_literal(*id)));
}

Reply job_status(Jobs& jobs, const json::Value& args, SessionWork* work) {
  auto found = resolve_job_id(jobs, args);
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  const std::size_t i = std::get<std::size_t>(found);
  // Refreshed first, so the answer is current even between two frames, and a job that has just
  // ended is reported as finished.
  jobs.refresh(i, work);
  return jobs.list()[i].status_reply(jobs.now());
}

// What cancelling means depends on the state: a running job has its flag raised, a transcription
// is asked to stop, speech is refused, and a finished job just gives its result.
Reply cancel_job(Jobs& jobs, const json::Value& args, SessionWork* work) {
  auto found = resolve_job_id(jobs, args);
  if (auto* refusal = std::get_if<Reply>(&found)) return *refusal;
  const std::size_t i = std::get<std::size_t>(found);
  // The job may have ended since the last frame; without this the agent would be told "cancelling"
  // about a job that is already done.
  jobs.refresh(i, work);
  Job& job = jobs.list()[i];
  const json::Value cancelling = json::Value::object({{"job_id", job.id}, {"state", "cancelling"}});
  if (auto* r = std::get_if<job_state::Running>(&job.state)) {
    // Only asks. The job stays in Running until its thread has tidied up and sent its last word,
    // so it still counts against the limit.
    r->cancel.cancel();
    r->stage = "Cancelling\u2026";
    return tool_reply("Cancelling. Nothing half-written is left behind.", cancelling);
  }
  if (std::holds_alternative<job_state::Speaking>(job.state)) {
    return tool_error("cannot_cancel",
                      "Speech already sent can't be called back; it finishes in a few seconds. Speech is cached, so "
                      "nothing is paid for twice.");
  }
  if (auto* t = std::get_if<job_state::Transcribing>(&job.state)) {
    if (!work) return plain_failure("No project is open.");
    if (work->transcription()) work->cancel_transcription();
    // Remembered in the job, so the refresh that finds the task gone reports a cancel and not a
    // finished transcript.
    t->cancel_requested = true;
    t->stage = "Cancelling\u2026";
    return tool_reply("Cancelling the transcription.", cancelling);
  }
  const auto& f = std::get<job_state::Finished>(job.state);
  return tool_reply("That job had already finished; its result is below.", f.reply.data);
}

}  // namespace palvoro::agents
