// The recording tools on the bridge: starting (with the person's consent),
// controlling the agent's own recording, and the reports that answer the
// held start and stop calls.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.h"

#include "agent/src/wire/identity.h"
#include "app/src/agents/bridge.h"

namespace palvoro::agents {

namespace {


// Paused counts as running because the take still exists and can be resumed or stopped. The other
// states this code tests for, "idle", "counting down" and "finishing", do not.
bool running(std::string_view state) { return state == "recording" || state == "paused"; }

}  // namespace

// Gates run from cheapest to most intrusive: state, then arguments, then the host's own refusal,
// and only then the question to the person. Each refusal answers the call and returns. A request
// that gets through ends either in begin_recording at once or in waiting_ behind a RecordConsent.
void Bridge::record_start(AgentRequest request) {
  const std::string state = host_.status_facts().record_state;
  if (state != "idle") {
    report_call(std::move(request),
                Reply::error("busy", "A recording is already running (or being finished); stop it first."));
    return;
  }
  // The record state alone can't show this case: while a consent question is open the host is
  // still idle, so a second record_start would pass the check above and queue a second question.
  if (std::any_of(waiting_.begin(), waiting_.end(), [](const WaitingCall& w) {
        return std::holds_alternative<RecordConsent>(w.wait) || std::holds_alternative<RecordingStart>(w.wait);
      })) {
    report_call(std::move(request), Reply::error("busy", "Another recording is waiting to start."));
    return;
  }
  // Whatever becomes of this call (refused, declined, unanswered), the take
  // that ended before it is no longer the one record_stop stops.
  if (recording_ && recording_->outcome) recording_->superseded = true;
  // Stays empty for an ordinary recording. When the call asks for a part, the plan must exist
  // first, because prepare takes the planned length and sound from it.
  std::optional<Host::PlannedPart> part;
  if (const json::Value* asked = record::part_argument(request.call.args)) {
    auto planned = host_.plan_part(*asked);
    if (auto* refused = std::get_if<Reply>(&planned)) {
      report_call(std::move(request), std::move(*refused));
      return;
    }
    part = std::get<Host::PlannedPart>(std::move(planned));
  }
  auto prepared = part ? record::prepare(request.call.args, host_.targets(), host_.settings(), part->planned, part->sound)
                       : record::prepare(request.call.args, host_.targets(), host_.settings());
  if (auto* refused = std::get_if<Reply>(&prepared)) {
    report_call(std::move(request), std::move(*refused));
    return;
  }
  auto& wanted = std::get<record::RecordRequest>(prepared);
  // What would refuse the take anyway is told before the person is asked.
  if (auto refused = host_.recording_refusal()) {
    report_call(std::move(request), Reply::error_with_text("record_failed", std::move(*refused)));
    return;
  }
  // Trust skips the question only for a window target. A listed agent that asks for any other kind
  // of target still goes through consent.
  const auto& trusted = host_.settings().recording_agents;
  if (std::holds_alternative<record::WindowTarget>(wanted.target) &&
      std::find(trusted.begin(), trusted.end(), request.label()) != trusted.end()) {
    begin_recording(std::move(request), wanted);
    return;
  }
  waiting_.push_back({std::move(request), RecordConsent{std::move(wanted)}});
  ask_next();
}

// Reached straight from record_start for a listed agent, so it can't assume that time has passed
// or that it hasn't. It sets up recording_ first, asks the host to start, and takes recording_
// away again if the host doesn't reach its countdown. On success the call is held as a
// RecordingStart, which start_report answers.
void Bridge::begin_recording(AgentRequest request, const record::RecordRequest& wanted) {
  // Copied out before any branch moves the request away, since the label is needed as the owner
  // afterwards.
  const std::string label = request.label();
  // Checked here at the moment of starting, because the call may have been cancelled, agents
  // switched off or this agent disallowed since it was made.
  if (request.cancellation.is_done() || !host_.settings().agents_enabled || !allowed(label)) {
    report_call(std::move(request), Reply::error("not_allowed", "Recording permission was revoked."));
    return;
  }
  // Snapshot of the newest recent project before the take. follow_recording later compares the
  // front of the list with it: a different front means this take produced a project. An empty list
  // is kept as no value, so the first project to appear also counts as different.
  const auto& recent = host_.settings().recent;
  recent_at_start_ = recent.empty() ? std::nullopt : std::optional<std::filesystem::path>(recent.front());
  recording_ = record::AgentRecording{};
  recording_->owner = label;
  recording_->target = wanted.target;
  // The number the recording takes once it starts (note_new_recording).
  recording_->number = recordings_ + 1;
  recording_->open = wanted.open;
  recording_->agent = request.call.agent;
  // Keeps the call's cancellation with the recording, so follow_recording can end the countdown if
  // the agent gives up on its start.
  recording_->call = request.cancellation;
  if (wanted.part) recording_->part = wanted.part->where;
  if (!wanted.trim_idle)
    recording_->keep_waits = "you asked to keep it";
  else if (wanted.microphone || wanted.camera)
    recording_->keep_waits = "the microphone or camera was on, so the waits may hold what was said";
  if (wanted.part) {
    // An empty result isn't taken as proof of a start. Both branches also require the state
    // "counting down" right after the call, and otherwise answer with a general failure.
    std::optional<Reply> refused = host_.start_part(wanted);
    if (!refused && host_.status_facts().record_state != "counting down")
      refused = Reply::error_with_text("record_failed", "Palvoro couldn't start the recording.");
    if (refused) {
      // Without the reset, check_owner would go on treating the agent as owner of a recording that
      // never began, and follow_recording would try to find an outcome for it.
      recording_.reset();
      report_call(std::move(request), std::move(*refused));
      return;
    }
  } else if (auto failed = host_.start_recording(wanted);
             failed || host_.status_facts().record_state != "counting down") {
    recording_.reset();
    report_call(std::move(request),
                Reply::error_with_text("record_failed", failed && !failed->empty()
                                                            ? *failed
                                                            : std::string("Palvoro couldn't start the recording.")));
    return;
  }
  // The program counts every recording it starts; a host that starts one
  // without saying so still started this one.
  if (recordings_ < recording_->number) note_new_recording();
  // The allowance covers the countdown plus 30 seconds for capture to deliver frames: a countdown
  // of 3 gives a deadline 33 seconds from now.
  const auto deadline = Clock::now() + std::chrono::seconds(wanted.countdown + 30);
  waiting_.push_back({std::move(request), RecordingStart{recording_->number, deadline}});
}

// Advances the count that tells recordings apart and settles the calls that waited on another one.
// With recordings_ going from 4 to 5, a wait for number 4 is answered with recording_changed,
// while a wait for 5 stays. begin_recording calls this only when the count hasn't already reached
// its number, so one start isn't counted twice.
void Bridge::note_new_recording() {
  // A pointer or keyboard action still under way was begun before this recording, so it is
  // cancelled.
  if (hands_action_) hands_action_->cancellation.cancel();
  ++recordings_;
  std::vector<WaitingCall> kept;
  kept.reserve(waiting_.size());
  for (auto& w : waiting_) {
    const auto* start = std::get_if<RecordingStart>(&w.wait);
    const auto* end = std::get_if<RecordingEnd>(&w.wait);
    // Waits that are neither a start nor an end, such as a consent question, have no number and
    // are kept.
    const std::optional<std::uint64_t> awaited =
        start ? std::optional(start->number) : end ? std::optional(end->number) : std::nullopt;
    // A wait whose call is already cancelled gets no answer here; it moves to the kept list like
    // the rest.
    if (awaited && *awaited != recordings_ && !w.request.cancellation.is_done())
      report_call(std::move(w.request), Reply::error("recording_changed", "A different recording started."));
    else
      kept.push_back(std::move(w));
  }
  waiting_ = std::move(kept);
  shown_change_ = true;
}

// Returns nothing when the caller may go on, otherwise the refusal to send. A finished recording
// still passes for record_stop, so its owner can collect the result, until a later record_start
// marks it superseded. The ownership test comes last, so recording_ is known to exist when its
// owner is read.
std::optional<Reply> Bridge::check_owner(const AgentRequest& request) const {
  if (!recording_ || (recording_->outcome && recording_->superseded))
    return Reply::error("not_recording", "Nothing you started is recording. Start with record_start.");
  if (recording_->outcome && request.call.tool != "record_stop")
    return Reply::error("not_recording", "Your recording has finished; it cannot control another recording.");
  if (request.label() != recording_->owner)
    return Reply::error_with_text("not_yours", fmt::format("The recording running was started by {}.",
                                                           agent_label_short(recording_->owner)));
  return std::nullopt;
}

// Applies the options first, then acts on the host's state. A normal stop isn't answered here: the
// call is held as a RecordingEnd until end_report has a result. Only a discard, a countdown cancel
// or a refusal is answered at once.
void Bridge::record_stop(AgentRequest request) {
  if (auto refused = check_owner(request)) {
    report_call(std::move(request), std::move(*refused));
    return;
  }
  // Refers into the request, so the arguments must be read before the request is moved into a
  // reply or a wait.
  const json::Value& args = request.call.args;
  // Only a real JSON true discards. A string such as "true" is ignored and the recording is kept.
  const bool discard = args.contains("discard") && args["discard"].is_boolean() && args["discard"].get<bool>();
  // The choice can change only while the recording has no outcome, and not for a part.
  if (args.contains("open") && args["open"].is_boolean() && !recording_->outcome && !recording_->part)
    recording_->open = args["open"].get<bool>();
  // Open to change until trimmed has been written. Passing true withdraws only the agent's own
  // wish to keep the waits; a reason such as the microphone or a second take stays in force.
  if (args.contains("trim_idle") && args["trim_idle"].is_boolean() && recording_->trimmed.is_null()) {
    if (!args["trim_idle"].get<bool>())
      recording_->keep_waits = "you asked to keep it";
    else if (recording_->keep_waits == "you asked to keep it")
      recording_->keep_waits.reset();
  }
  // Gives finishing, opening and trimming 180 seconds together, counted from this call rather than
  // from the end of the take.
  const auto end_wait = RecordingEnd{recording_->number, Clock::now() + std::chrono::seconds(180)};
  // The recording ended earlier, perhaps by the person's hand. There is nothing to stop, so the
  // call only waits for end_report to tell the result.
  if (recording_->outcome) {
    waiting_.push_back({std::move(request), end_wait});
    return;
  }
  const std::string state = host_.status_facts().record_state;
  if (discard && (state == "counting down" || running(state))) {
    // A part thrown away while it records still leaves its take in the
    // recording, out of the edit; one thrown away in its countdown has none.
    const bool take_waits = recording_->part && running(state);
    host_.stop_recording(true);
    // Set here so that follow_recording returns early and doesn't look for a project. A later
    // record_stop is then answered with no_project and this sentence.
    recording_->outcome = std::string("You threw the recording away.");
    report_call(std::move(request),
                ok_reply(take_waits ? "Thrown away: the part isn't in the video (its take waits in the Parts tab, "
                                      "under Not in the video)."
                                    : "Thrown away: nothing was kept.",
                         {{"discarded", true}}));
  } else if (state == "counting down") {
    // No outcome is written here. Once the state is idle, follow_recording sees that nothing was
    // ever recorded and marks the recording as never started.
    host_.stop_recording(false);
    report_call(std::move(request),
                ok_reply("Cancelled during the countdown: nothing was recorded.", {{"discarded", true}}));
  } else if (running(state)) {
    host_.stop_recording(false);
    waiting_.push_back({std::move(request), end_wait});
  } else if (state == "finishing") {
    // Already stopped and being written, so the host isn't asked to stop again.
    waiting_.push_back({std::move(request), end_wait});
  } else {
    report_call(std::move(request), Reply::error("not_recording", "The recording isn't running."));
  }
}

// Serves pause, resume, marker and restart. Restart is the final else, so any other tool name
// routed here would restart the take.
void Bridge::record_control(AgentRequest request) {
  if (auto refused = check_owner(request)) {
    report_call(std::move(request), std::move(*refused));
    return;
  }
  const std::string state = host_.status_facts().record_state;
  // A reference into the request, which is why the request is moved only in the last statement,
  // after the last comparison.
  const std::string& tool = request.call.tool;
  // Restart is let through when nothing is running yet, so it also works during the countdown.
  if (tool != "record_restart" && !running(state)) {
    report_call(std::move(request),
                Reply::error("not_recording", "The recording isn't running (still counting down, or over)."));
    return;
  }
  // Read once, before toggle_pause. The host offers only a toggle, so it must be called just when
  // the state differs from the wanted one, and the replies below describe the change from this
  // earlier value.
  const bool paused = state == "paused";
  Reply reply;
  if (tool == "record_pause") {
    if (!paused) host_.toggle_pause();
    reply = paused ? ok_reply("Already paused.", {{"paused", true}})
                   : ok_reply("Paused: nothing is recorded until record_resume (the pause becomes a cut).",
                              {{"paused", true}});
  } else if (tool == "record_resume") {
    if (paused) host_.toggle_pause();
    reply = paused ? ok_reply("Recording again.", {{"paused", false}})
                   : ok_reply("Already recording.", {{"paused", false}});
  } else if (tool == "record_marker") {
    if (paused) {
      reply = Reply::error("paused", "Markers go on what is being recorded; resume first.");
    } else {
      std::string label;
      if (request.call.args.contains("label") && request.call.args["label"].is_string()) {
        // Blank space is trimmed before the cut to 80 characters, so leading spaces don't use up
        // the limit. A label of spaces alone becomes empty and gets the unnamed reply.
        label = std::string(unicode::first_chars(std::string(unicode::trim(request.call.args["label"].get<std::string>())), 80));
      }
      host_.add_marker(label);
      // A marker counts as activity by the agent, so trimming the waits takes its moment into
      // account.
      note_recording_activity(request, 0);
      reply = label.empty()
                  ? ok_reply("Marked this moment (the editor shows it on the timeline; get_timeline lists its id "
                             "after record_stop). Give it a label to name it in edits.",
                             {{"marked", true}})
                  : ok_reply(fmt::format("Marked this moment \"{0}\". After record_stop, edit and anchors take "
                                         "{{\"marker\": \"{0}\"}}.",
                                         label),
                             {{"label", label}, {"marked", true}});
    }
  } else {
    // The agent's own restart: the new take does not count as a second one.
    recording_->take_start.reset();
    host_.restart_recording();
    reply = ok_reply("Threw this take away; it records again (after the countdown, if the person has one). Start the "
                     "demo over once status says recording.",
                     {{"restarted", true}});
  }
  report_call(std::move(request), std::move(reply));
}

// Adds a moment to the span of activity that trim_waits later keeps. Calls from anyone but the
// owner are ignored, as are moments when the take isn't running or has no clock yet.
void Bridge::note_recording_activity(const AgentRequest& request, double extra) {
  if (!recording_ || recording_->outcome || !request.is_from(recording_->owner)) return;
  const StatusFacts facts = host_.status_facts();
  if (!running(facts.record_state) || !facts.seconds) return;
  record::note_activity(*recording_, *facts.seconds, extra);
}

// Works by polling: each call compares the host's current state with what recording_ remembers
// and, once the host is idle again, settles the outcome. An outcome is either the path of a
// project or a sentence saying why there is none, and start_report, end_report and trim_waits all
// depend on that split.
void Bridge::follow_recording() {
  const Clock::time_point now = Clock::now();
  const StatusFacts facts = host_.status_facts();
  const std::string& state = facts.record_state;
  // The agent gave up on its start during the countdown.
  if (recording_ && !recording_->outcome && !recording_->started_at && recording_->call.is_done() &&
      state == "counting down")
    host_.stop_recording(true);
  std::optional<Clock::time_point> input;
  {
    // The input time is shared, so it is taken under the lock. It is cleared even if no recording
    // is followed, so that an old click isn't credited to a later take.
    std::lock_guard lock(hands_->mutex);
    input = std::exchange(hands_->agent_input, std::nullopt);
  }
  // If the numbers differ, another recording has started since, and the host's facts describe that
  // one.
  if (!recording_ || recording_->outcome || recording_->number != recordings_) return;
  if (running(state)) {
    // Remembered because the idle state looks the same after a finished take and after a cancelled
    // countdown.
    recording_->was_recording = true;
    if (!recording_->started_at) recording_->started_at = now;
    // A changed start time means a new take. Activity times count from the start of their take, so
    // the old ones are dropped. If the earlier take already had activity, the waits are kept;
    // record_control clears take_start first so that the agent's own restart doesn't count as
    // this.
    if (facts.take_started && recording_->take_start != facts.take_started) {
      if (recording_->take_start && recording_->activity_start) recording_->keep_waits = "it has more than one take";
      recording_->take_start = facts.take_started;
      recording_->activity_start.reset();
      recording_->activity_end.reset();
      recording_->activity_start_unix.reset();
      recording_->activity_end_unix.reset();
    }
    if (input && facts.seconds) {
      // Converts the input's clock time to take time: with 12.0 s on the take and input 0.5 s ago,
      // t is 11.5. Input from before the take began is held at 0. Only the end of the activity
      // moves, and never backwards. The Unix value, in milliseconds, follows the same rule.
      const double ago = std::chrono::duration<double>(now - *input).count();
      const double t = std::max(*facts.seconds - ago, 0.0);
      recording_->activity_end = std::max(recording_->activity_end.value_or(t), t);
      const double u = record::unix_ms_now() - ago * 1000;
      recording_->activity_end_unix = std::max(recording_->activity_end_unix.value_or(u), u);
    }
  }
  // Nothing is decided while the host is still counting down, recording or finishing.
  if (state != "idle") return;
  if (recording_->part) {
    if (!recording_->was_recording) {
      recording_->outcome = std::string("The part was cancelled before it started.");
      recording_->never_started = true;
      return;
    }
    // Joins the part to the project and yields either the project's path or the reason it failed.
    // The outcome written from it keeps later calls from joining the same part again. Parts leave
    // before the recent-projects logic below, which would not fit them.
    auto joined = host_.join_part();
    if (auto* project = std::get_if<std::filesystem::path>(&joined)) {
      recording_->outcome = *project;
      recording_->finished_at = now;
    } else {
      recording_->outcome = std::get<std::string>(std::move(joined));
    }
    return;
  }
  const auto& recent = host_.settings().recent;
  // Success needs both signs: the take really ran, and the front of the recent list changed since
  // begin_recording took its snapshot.
  if (recording_->was_recording && !recent.empty() && recent.front() != recent_at_start_) {
    recording_->outcome = recent.front();
    recording_->stopped_why = facts.take_stopped_why;
    recording_->finished_at = now;
    auto& made = host_.settings().agent_projects;
    // Any earlier entry for this path is removed first, so the list holds one per project, newest
    // at the front. At 101 entries the last is dropped.
    std::erase_if(made, [&](const settings::AgentProject& p) { return p.path == recent.front(); });
    made.insert(made.begin(), settings::AgentProject{recent.front(), recording_->owner});
    if (made.size() > 100) made.resize(100);
    host_.save_settings();
  } else if (recording_->was_recording && facts.take_stopped_why) {
    recording_->outcome = *facts.take_stopped_why;
  } else if (recording_->was_recording) {
    recording_->outcome = std::string("The recording was thrown away (the person discarded it, or nothing was recorded).");
  } else {
    recording_->outcome = std::string("The recording was cancelled before it started: nothing was recorded.");
    // Makes end_report answer with the code cancelled instead of no_project.
    recording_->never_started = true;
  }
}

// Cuts the idle time around the agent's activity as one edit. Returning without writing trimmed
// means it is tried again on a later call; writing it, even with zeros, settles the matter. While
// an edit is waiting for its answer, only trim_answered runs.
void Bridge::trim_waits() {
  if (trim_sent_) return trim_answered();
  if (!recording_ || !record::trim_pending(*recording_, Clock::now())) return;
  record::AgentRecording& r = *recording_;
  // Reading the path throws if the outcome holds a sentence, so this relies on trim_pending being
  // true only for a recording that made a project.
  const auto& path = std::get<std::filesystem::path>(*r.outcome);
  const auto folder = host_.open_project_folder();
  const bool open = folder && *folder == path;
  // The project is meant to open but hasn't yet, and the edit needs it open.
  if (r.open && !open) return;
  auto decide = [&](std::string note, double start, double end) {
    r.trimmed = {{"end", end}, {"note", std::move(note)}, {"start", start}};
  };
  if (!r.open) return decide("It wasn't opened, so nothing was trimmed.", 0, 0);
  // Collected rather than returned at once: even when nothing will be trimmed, a part must still
  // be located below, because end_report reads its name and times from placed.
  std::optional<std::string> note;
  if (r.keep_waits)
    note = fmt::format("The waits before and after were kept: {}.", *r.keep_waits);
  else if (!r.activity_start || !r.activity_end)
    note = "Nothing was trimmed: Palvoro saw no clicks, typing or cues from you in it.";
  // A part: where its take plays in the edit, or why it can't be told.
  std::optional<Host::PartFound> found;
  std::optional<std::string> lost;
  if (r.part) {
    auto located = host_.locate_part();
    if (auto* part = std::get_if<Host::PartFound>(&located)) {
      found = *part;
      // Rounds the end to milliseconds so the sum reads well: a start of 12.5 and a length of
      // 3.2004 give 15.7.
      r.placed = {{"end", std::round((part->start + part->length) * 1000.0) / 1000.0},
                  {"name", part->name},
                  {"start", part->start}};
    } else {
      lost = std::get<std::string>(std::move(located));
    }
  }
  if (note) return decide(std::move(*note), 0, 0);
  if (lost) return decide(fmt::format("The waits before and after were kept: {}.", *lost), 0, 0);
  // For a part this is the length of its own take in the edit, otherwise that of the whole
  // project. It stays 0 if the summary has no numeric length.
  double length = 0;
  if (found) {
    length = found->length;
  } else if (const json::Value& summary = host_.status_facts().project; summary.is_object()) {
    auto it = summary.find("length");
    if (it != summary.end() && it->is_number()) length = it->get<double>();
  }
  // The window as the take's video has it: the app counts from the take's
  // start, the video from its first frame.
  double from = *r.activity_start, to = *r.activity_end;
  // Both ends are converted or neither is. Mixing one time from the app's count with one from the
  // video's would shift the window.
  if (r.activity_start_unix && r.activity_end_unix) {
    const std::vector<Session> sessions = host_.take_sessions(r.part.has_value());
    auto a = record::take_seconds_at(sessions, *r.activity_start_unix);
    auto b = record::take_seconds_at(sessions, *r.activity_end_unix);
    if (a && b) from = *a, to = *b;
  }
  const record::TrimPlan plan =
      record::trim_plan(from, to, length, found ? std::optional<double>(found->start) : std::nullopt);
  // Nothing worth cutting. The empty note settles the trim, and end_report adds no sentence for
  // it.
  if (plan.ops.empty()) return decide("", 0, 0);
  ToolOutcome answer =
      host_.editor_tool(r.agent, "edit", json::Value{{"label", "Trim the waits"}, {"ops", plan.ops}});
  // A made edit is answered once it is saved: the trim is made, and waits
  // for that answer instead of being sent again.
  if (auto* pending = std::get_if<Pending>(&answer)) {
    // The recording's number and the plan travel with the pending answer: the number shows whether
    // it still belongs to the current recording, and the plan supplies the seconds for the note.
    trim_sent_ = TrimSent{r.number, plan, std::move(*pending)};
    return;
  }
  const Reply* reply = std::get_if<Reply>(&answer);
  if (!reply) return;  // no answer yet: next frame
  // A busy editor is not a refusal, so trimmed stays unset and the edit is offered again on a
  // later call.
  if (reply->data.is_object() && reply->data.value("code", std::string()) == "busy") return;
  decide_trim(plan, *reply);
}

void Bridge::trim_answered() {
  // The answer no longer matters if another recording took over or the trim was settled in the
  // meantime.
  if (!recording_ || recording_->number != trim_sent_->number || !recording_->trimmed.is_null()) {
    trim_sent_.reset();
    return;
  }
  auto got = trim_sent_->answer.take();
  if (!got && got.error() == NoAnswer::Yet) return;
  // Moved out before the reset, because the plan is still needed for the note.
  const TrimSent sent = std::move(*trim_sent_);
  trim_sent_.reset();
  if (got) return decide_trim(sent.plan, *got);
  // Whether the edit was made is unknown. The trim is settled with a note saying so rather than
  // sent again, which could cut twice.
  recording_->trimmed = {{"end", 0},
                         {"note", "The trim of the waits stopped without an answer: read get_timeline to see whether "
                                  "it was made (undo \u201cTrim the waits\u201d takes it back)."},
                         {"start", 0}};
}

void Bridge::decide_trim(const record::TrimPlan& plan, const Reply& reply) {
  auto decide = [&](std::string note, double start, double end) {
    recording_->trimmed = {{"end", end}, {"note", std::move(note)}, {"start", start}};
  };
  if (reply.ok) {
    // Gives the data the same precision as the sentence: 1.26 is stored as 1.3 and also printed as
    // 1.3.
    auto tenth = [](double v) { return std::round(v * 10.0) / 10.0; };
    return decide(fmt::format("Trimmed {:.1f} s of waiting at the start and {:.1f} s at the end (one step: undo "
                              "brings them back).",
                              plan.start, plan.end),
                  tenth(plan.start), tenth(plan.end));
  }
  decide("The waits weren't trimmed: " + reply.text, 0, 0);
}

// Returns nothing while the call should go on waiting. A recording that has failed is told before
// the state is looked at, so the agent gets the actual reason rather than the general one.
std::optional<Reply> Bridge::start_report(const RecordingStart& wait, Clock::time_point now) {
  if (!recording_ || recording_->number != wait.number)
    return Reply::error("recording_changed", "That recording is no longer active.");
  if (recording_->outcome) {
    if (auto* why = std::get_if<std::string>(&*recording_->outcome)) return Reply::error_with_text("record_failed", *why);
  }
  const StatusFacts facts = host_.status_facts();
  const std::string& state = facts.record_state;
  // Started is said once the take's first frames are written: a click made
  // after this answer is in the take, however late they came.
  if (state == "counting down" || (state == "recording" && !facts.frames_written))
    return now >= wait.deadline ? std::optional<Reply>(Reply::error(
                                      "timeout", "Capture hasn't started yet; check status in a moment."))
                                : std::nullopt;
  if (!running(state))
    return Reply::error("record_failed",
                        "The recording didn't start (the person may have cancelled it during the countdown).");
  const auto* window = std::get_if<record::WindowTarget>(&recording_->target);
  // A window the person picks in the desktop's dialog can't be reached by the pointer and keyboard
  // tools, so the advice and pointer_and_keyboard both turn them down even when driving is
  // enabled.
  const bool picked = window && window->ask;
  const bool drive = host_.settings().agents_drive && !picked;
  const std::string next =
      picked ? "Do the demo now with your own tools: the pointer and keyboard tools can't reach a window picked in "
               "the desktop's dialog, and look shows what the take records. wait lets a moment breathe. Then "
               "record_stop."
      : drive ? "Do the demo now: click, type, key, scroll and drag act in it (find lists its buttons and fields), or use "
              "your own tools and cue each click. wait lets a moment breathe. Then record_stop."
            : "Do the demo now with your own tools (cue each click so it gets its zoom). wait lets a moment breathe. "
              "Then record_stop.";
  const std::string text =
      recording_->part ? fmt::format("Recording {} for a new part, {}. {}", record::describe(recording_->target),
                                     *recording_->part, next)
                       : fmt::format("Recording {}. {}", record::describe(recording_->target), next);
  return ok_reply(text,
                  {{"next", next},
                   {"note", nullptr},
                   {"part", recording_->part ? json::Value(*recording_->part) : json::Value(nullptr)},
                   {"pointer_and_keyboard", drive},
                   {"recording", true},
                   {"target", record::target_json(recording_->target)}});
}

// Holds the call in stages: until there is an outcome, then until the project is open, then until
// the trim is settled. Past the deadline a missing outcome gives a timeout, but an existing
// project is reported as it stands.
std::optional<Reply> Bridge::end_report(const RecordingEnd& wait, Clock::time_point now) {
  if (!recording_ || recording_->number != wait.number)
    return Reply::error("recording_changed", "Another recording replaced that recording's status.");
  if (!recording_->outcome)
    return now > wait.deadline ? std::optional<Reply>(Reply::error(
                                     "timeout", "The recording is still being finished; check status in a moment."))
                               : std::nullopt;
  if (auto* why = std::get_if<std::string>(&*recording_->outcome))
    return Reply::error_with_text(recording_->never_started ? "cancelled" : "no_project", *why);
  const auto& path = std::get<std::filesystem::path>(*recording_->outcome);
  const auto folder = host_.open_project_folder();
  const bool open = folder && *folder == path;
  // The person kept the project that was open when asked whether to save
  // it: the take will not open, and the caller hears so now.
  const bool kept_out = recording_->open && !open && host_.open_withdrawn(path);
  if (recording_->open && !open && !kept_out && now <= wait.deadline) return std::nullopt;
  // Waiting for the trim matters because the length told below comes from the project's summary,
  // which the trim changes.
  if (recording_->open && open && (record::trim_pending(*recording_, now) || trim_sent_) && now <= wait.deadline)
    return std::nullopt;
  // The host's summary describes whichever project is open, so it is used only when that is this
  // recording's project.
  json::Value summary = open ? host_.status_facts().project : json::Value(nullptr);
  if (!summary.is_object()) summary = nullptr;
  // The file name without its extension stands in until the summary offers a name.
  std::string label = path.stem().string();
  if (summary.is_object() && summary.contains("name") && summary["name"].is_string())
    label = summary["name"].get<std::string>();
  // Prints the value as JSON text, or "0" when the summary or the key is absent, so the sentence
  // can always be built.
  auto number = [&](const char* key) {
    return summary.is_object() && summary.contains(key) ? summary[key].dump() : std::string("0");
  };
  // The summary's "clicks" counts the callouts drafted from clicks; the
  // sentence tells the clicks the take holds.
  std::string clicks = number("clicks");
  if (auto n = open ? host_.open_recording_clicks() : std::nullopt) clicks = std::to_string(*n);
  const json::Value& placed = recording_->placed;
  std::string text =
      recording_->part
          ? fmt::format("Recorded {} of \u201c{}\u201d, {}{}: it's in the edit (the take is one undo step). Read "
                        "get_timeline before editing: times after it have moved.",
                        placed.is_object() && placed.value("name", json::Value()).is_string()
                            ? placed["name"].get<std::string>()
                            : std::string("a new part"),
                        label, *recording_->part,
                        placed.is_object() ? fmt::format(", playing {}\u2013{} s", placed.value("start", json::Value()).dump(),
                                                         placed.value("end", json::Value()).dump())
                                           : std::string())
      : open ? fmt::format("Recorded \u201c{}\u201d ({} s, {} click{}). It's open in the editor: read it with "
                         "get_timeline, then edit.",
                         label, number("length"), clicks, clicks == "1" ? "" : "s")
           : fmt::format("Recorded \u201c{}\u201d. open_project opens it.", label);
  if (kept_out)
    text += " It wasn't opened: asked whether to save the project that was open, the person kept that one.";
  if (recording_->stopped_why) text += " " + *recording_->stopped_why;
  const json::Value& trimmed = recording_->trimmed;
  // trimmed may still be null if the deadline passed first, and its note may be empty when there
  // was nothing to cut. Neither adds a sentence.
  if (trimmed.is_object() && trimmed.contains("note") && trimmed["note"].is_string() &&
      !trimmed["note"].get<std::string>().empty())
    text += " " + trimmed["note"].get<std::string>();
  // The summary is moved only now, after the label, the length and the clicks have been read from
  // it.
  json::Value data = {{"open", open},
                      {"part", recording_->part ? json::Value{{"placed", placed}, {"where", *recording_->part}}
                                                : json::Value(nullptr)},
                      {"path", path.string()},
                      {"project", std::move(summary)},
                      {"trimmed", trimmed}};
  return ok_reply(text, std::move(data));
}

}  // namespace palvoro::agents
