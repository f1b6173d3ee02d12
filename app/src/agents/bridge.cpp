/*
 * Takes tool calls from coding agents off a local server, decides whether each may run, and gets
 * it answered. A pump pass admits new requests, which are answered at once, handed to the editor,
 * or parked in waiting_ with a record of what they wait for: the person's consent, a turn to edit,
 * a timer, a worker, a project or a recording. Later passes look at the parked calls again until a
 * reply is ready or the caller gives up. Permission rests on the agent's label, in the saved
 * settings when granted and in declined_ when refused, and one question at a time is put to the
 * person. The rest sets up and disconnects client programs and feeds the sheet, the panel and the
 * status line from the same sessions, activity and settings.
 */
#include "app/src/agents/bridge.h"

#include "ai/src/keys/ai_keys.h"
#include "ai/src/settings/ai_settings.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/agent/jobs_narrator.h"

#include "app/src/agents/agent_panel.h"
#include "app/src/agents/hands.h"
#include "app/src/native/program_icons.h"
#include "app/src/agents/reading.h"

#include "app/src/agents/client_processes.h"
#include "app/src/agents/prefs.h"
#include "app/src/agents/targets.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/identity.h"
#include "base/src/dirs.h"
#include "base/src/log.h"
#include "base/src/unicode.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {

namespace {

// The picture of a client program's icon, read from the desktop entry that
// starts it the first time it is shown; 0 when it has none.
ui_kit::Id program_icon(std::map<std::filesystem::path, ui_kit::Id>& cache, ui_kit::Host& host,
                        const std::filesystem::path& program) {
  // The entry goes in as 0 before the icon is read, so a program without a readable icon is
  // remembered too and its file is not read again on every frame that draws it.
  auto [it, fresh] = cache.try_emplace(program, ui_kit::Id(0));
  if (!fresh) return it->second;
  constexpr std::uint16_t kSize = 56;  // the 28-point avatar, sharp at twice its size
  if (auto pixels = program_icon::read_executable_icon(program, kSize))
    it->second = ui_kit::set_picture(host, "agent-program-icon:" + program.string(), kSize, kSize, *pixels);
  return it->second;
}

constexpr const char* kReconnect =
    "Ask the person to click Connect agent in Palvoro (top right of the editor or Home) and connect you again, then "
    "to start a new session (Claude Code, Codex) or let Palvoro restart the app (Claude Desktop, Cursor).";
// Ends in a space because kReconnect is joined straight after it; whoever appends the pair adds
// the space in front.
constexpr const char* kOtherBuild =
    "Your palvoro-mcp is from another Palvoro build than the app running, so its tool list differs from what this "
    "app can do (tools or options may be missing). ";


std::string replace_all(std::string s, char from, char to) {
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// The shortest decimal form of a number that reads back the same.
std::string shortest(double v) { return fmt::format("{}", v); }

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// An edit operation that the schema refuses and the operation reader
// refuses too is answered in the reader's words ("missing field `id`"),
// which name the field as the operation's own description does. Only an
// operation at or before the one the schema names counts; one the reader
// takes keeps the schema's complaint.
std::optional<Reply> edit_reader_refusal(const json::Value& args, std::string_view problem) {
  // Only a complaint that starts with this prefix is about a single operation; one about another
  // argument has no index to read and keeps the schema's wording.
  constexpr std::string_view kOps = "arguments.ops[";
  if (problem.substr(0, kOps.size()) != kOps) return std::nullopt;
  std::size_t index = 0, at = kOps.size();
  // Reads the digits after the bracket: "arguments.ops[12].id" gives 12. The cap keeps a very long
  // run of digits from overflowing, and a capped index is then turned down by the size check below
  // unless the list really is that long.
  for (; at < problem.size() && problem[at] >= '0' && problem[at] <= '9'; ++at)
    index = std::min<std::size_t>(index * 10 + std::size_t(problem[at] - '0'), 1u << 20);
  // No digits, or no closing bracket right after them, means the text is not an index into the
  // list, so the schema's complaint stands.
  if (at == kOps.size() || at >= problem.size() || problem[at] != ']') return std::nullopt;
  if (!args.is_object() || !args.contains("ops") || !args["ops"].is_array() || index >= args["ops"].size())
    return std::nullopt;
  // Works on a copy cut off just after the named operation. With index 2 in a list of five,
  // operations 0 to 2 remain, so a refusal from the reader can't be about operation 3 or 4, which
  // the schema had not complained of.
  json::Value first = args;
  json::Value& ops = first["ops"];
  ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(index) + 1, ops.end());
  auto read = read_edit_args(first);
  if (auto* refused = std::get_if<Reply>(&read)) return std::move(*refused);
  // The reader accepted everything up to the named operation, so it has no better words to offer.
  return std::nullopt;
}

}  // namespace

// The one wording for a refused agent, used when a call arrives, when it is dispatched after a
// wait, and when its permission went away while it waited.
std::string not_allowed_text(std::string_view label) {
  return fmt::format(
      "The person didn't allow {} to use Palvoro. They can allow it in Palvoro\u2019s Settings \u203a Agents (or "
      "quit and reopen Palvoro to be asked again).",
      agent_label_short(label));
}

// Raises the first letter only when the first two are both lowercase ASCII letters: "add titles"
// becomes "Add titles", while "iPhone clip" and "a clip" stay as they are. Text shorter than two
// bytes is returned unchanged.
std::string capitalize_first(std::string text) {
  if (text.size() < 2) return text;
  // The casts matter: islower and toupper are undefined for negative values, which a plain char
  // holds for bytes of non-ASCII text on many platforms.
  if (std::islower(static_cast<unsigned char>(text[1])) && std::islower(static_cast<unsigned char>(text[0])))
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// An id that is missing or not a string gives nullopt, but one made of blanks gives an empty
// string, so a caller must not take a value to mean a usable id.
std::optional<std::string> action_id(const json::Value& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("id");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return std::string(unicode::trim(it->get<std::string>()));
}

// Words for the activity list, phrased to follow the agent's name. Nullopt means the call gets no
// line at all, which is how tools outside the table and the branches below, such as plain reads,
// stay out of the list.
std::optional<std::string> describe_call(std::string_view tool, const json::Value& args) {
  static const std::map<std::string_view, std::string_view> fixed = {
      {"key", "pressed keys"},
      {"type", "typed"},
      {"drag", "dragged"},
      {"click", "clicked"},
      {"scroll", "scrolled"},
      {"undo", "undid a step"},
      {"redo", "redid a step"},
      {"speak", "narrated"},
      {"export", "started an export"},
      {"transcribe", "transcribed"},
      {"cancel_job", "cancelled a job"},
      {"record_start", "started recording"},
      {"record_stop", "stopped recording"},
      {"record_pause", "paused the recording"},
      {"record_resume", "resumed the recording"},
      {"record_marker", "marked a moment"},
      {"record_restart", "restarted the take"},
      {"open_project", "opened a project"},
      {"save_project", "saved the project"},
      {"rename_project", "renamed the project"},
      {"delete_project", "moved a project to the Trash"},
      {"set_narrator", "chose the narrator"},
      {"set_settings", "changed settings"},
      {"send_feedback", "sent feedback"},
      {"manage_presets", "changed presets"},
      {"ask_for_camera", "asked you to film yourself"},
      {"ask_for_voiceover", "asked you for a voiceover"},
  };
  // An argument of the wrong type counts as absent, so wording a line can't throw on odd input.
  auto string_arg = [&](const char* key) -> std::optional<std::string> {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (tool == "edit") {
    // A dry run is kept out of the list, since a line would tell the person that the edit had
    // changed. A dry_run that isn't a boolean is ignored here.
    if (args.is_object() && args.contains("dry_run") && args["dry_run"].is_boolean() && args["dry_run"].get<bool>())
      return std::nullopt;
    // The agent's own label becomes the line, trimmed, cut to its first 60 characters and
    // capitalized. A label that is blank after trimming falls through to the general words.
    if (auto label = string_arg("label")) {
      std::string t(unicode::trim(*label));
      if (!t.empty()) return capitalize_first(std::string(unicode::first_chars(t, 60)));
    }
    return "changed the edit";
  }
  if (tool == "set_items") {
    // Underscores become spaces, so a kind of "zoom_ranges" reads "replaced the zoom ranges".
    if (auto kind = string_arg("kind")) return "replaced the " + replace_all(std::string(unicode::trim(*kind)), '_', ' ');
    return "changed the edit";
  }
  if (tool == "run_action") {
    // Dashes and underscores both become spaces: "split-at_playhead" reads "ran split at
    // playhead".
    if (auto id = action_id(args)) return "ran " + replace_all(replace_all(*id, '-', ' '), '_', ' ');
    return "ran a command";
  }
  if (auto it = fixed.find(tool); it != fixed.end()) return std::string(it->second);
  return std::nullopt;
}

// Settles the line that holds this call. A line can stand for several like calls, so it keeps the
// unanswered ones by connection and call number, and an event that matches no line, because it was
// never noted or has been pushed off the end, changes nothing.
void note_call_answered(std::deque<AgentActivity>& activity, const CallEvent& e) {
  // Both numbers are needed: two connections may use the same call number.
  const std::pair<std::uint64_t, std::uint64_t> key{e.connection, e.call};
  for (AgentActivity& a : activity) {
    auto answered = std::find(a.unanswered.begin(), a.unanswered.end(), key);
    if (answered == a.unanswered.end()) continue;
    a.unanswered.erase(answered);
    // With three like calls on a line and one refused, the line drops to two and the refusal gets
    // a line of its own in front. A lone call takes the path further down and its own line turns
    // to failed.
    if (!e.ok && a.count >= 2) {
      // A refused or failed call is not counted among the ones that went
      // through: it gets a line of its own, and the others keep theirs.
      --a.count;
      // State 1 only once nothing on the line is outstanding; otherwise it stays at 2 and the
      // remaining answers settle it.
      if (a.unanswered.empty()) a.state = 1;
      AgentActivity failed{a.label, a.text, e.text, std::nullopt, Clock::now(), e.connection, e.call, 1, 0, {}};
      activity.push_front(std::move(failed));
      while (activity.size() > kActivityLimit) activity.pop_back();
      // Must leave the loop here: push_front invalidates the deque's iterators, and the trimming
      // may have removed the very line that was being looked at.
      return;
    }
    // The three states are 0 for failed, 1 for answered well with nothing outstanding, and 2 while
    // answers are still due. The error text is kept only for a failure.
    a.state = !e.ok ? 0 : a.unanswered.empty() ? 1 : 2;
    a.error = e.ok ? std::nullopt : std::optional<std::string>(e.text);
    return;
  }
}

// ---------------------------------------------------------------------------

Bridge::Bridge(Host& host, std::string pipe_name)
    : host_(host), pipe_name_(std::move(pipe_name)), hands_(std::make_shared<hands::Cells>()),
      look_(std::make_shared<reading::LookCells>()),
      connect_([] { return mcp_path(); }, home_dir().value_or(std::filesystem::path{})), workers_(host.waker()) {}

// Callers still waiting are told the program is quitting even when nobody called shut_down first.
// A second run finds no waiting calls, no question and no server left to end.
Bridge::~Bridge() { shut_down(); }

// Compares the whole label, not just the installation id inside it, and reads the settings afresh,
// so a permission that is taken back counts from the next check on.
bool Bridge::allowed(std::string_view label) const { return contains(host_.settings().allowed_agents, label); }
// Refusals are held in this object and not written to the settings, which is why reopening Palvoro
// leads to a new question.
bool Bridge::is_declined(std::string_view label) const { return contains(declined_, label); }

// Adds the label once to the refused ones, after which admit answers not_allowed instead of asking
// the person again. It leaves the saved permissions alone: allowed() is checked first, so they
// have to be removed separately, as disconnect does.
void Bridge::revoke(std::string label) {
  if (!is_declined(label)) declined_.push_back(std::move(label));
}

// The number of open sessions of an installation, and whether one of them came with a different
// tool catalog. Two sessions of which one differs give {2, true}; no session but a call event five
// minutes ago gives {1, false}.
std::pair<std::uint64_t, bool> Bridge::presence(std::string_view installation) const {
  std::uint64_t live = 0;
  bool differs = false;
  for (const auto& s : sessions_) {
    if (installation_id_of_label(s.label) == installation) {
      ++live;
      differs = differs || s.catalog_differs;
    }
  }
  // With no session open, a call event within the last ten minutes counts as one live session. The
  // times come from drain_calls, which stamps the installation for each event it takes.
  if (live == 0) {
    auto it = last_activity_.find(std::string(installation));
    if (it != last_activity_.end() && Clock::now() - it->second < std::chrono::seconds(600)) live = 1;
  }
  return {live, differs};
}

// Brings the server in line with the agents_enabled setting. It runs on each pump, so a change of
// the setting needs no call of its own: the next pass starts or stops the listener.
void Bridge::follow_listener() {
  auto& s = host_.settings();
  if (s.agents_enabled) {
    if (server_) return;
    // After a failed start the next try waits kRetryStart, so a pipe that can't be opened isn't
    // tried, and the failure logged, on every pass.
    if (start_failure_ && Clock::now() - failed_at_ < kRetryStart) return;
    auto started = pipe_name_.empty() ? AgentServer::start(host_.waker())
                                      : AgentServer::start_on(pipe_name_, host_.waker());
    if (started) {
      server_ = std::move(*started);
      start_failure_.reset();
    } else {
      start_failure_ = started.error();
      failed_at_ = Clock::now();
      log::line("app", started.error());
      host_.repaint_after(kRetryStart);
    }
    return;
  }
  if (server_) {
    // Callers are answered while the server still exists, so they learn why the call ended rather
    // than just losing the connection. The list is emptied first, so waiting_ holds none of these
    // calls while they are answered.
    for (auto& w : std::exchange(waiting_, {}))
      report_call(std::move(w.request),
                  Reply::error("turned_off", "The person turned coding agents off in Palvoro\u2019s Settings \u203a Agents."));
    // The calls behind the question have just been answered, so a prompt left open would ask about
    // nothing.
    if (question_) host_.close_prompt(question_->prompt);
    question_.reset();
    server_.reset();
    sessions_.clear();
  }
  // Forgets an earlier failure as well, so switching agents back on tries at once instead of
  // sitting out the retry delay.
  start_failure_.reset();
}

// Spares an agent the consent question when the person has already connected its installation
// through the setup. The label carries the installation id; if that matches a connected agent's
// fingerprint, the label is added to the allowed ones. A label without an id, or with an unknown
// one, gains nothing.
void Bridge::grant_connected_agent(std::string_view label) {
  auto id = installation_id_of_label(label);
  if (!id) return;
  auto& s = host_.settings();
  auto it = std::find_if(s.connected_agents.begin(), s.connected_agents.end(),
                         [&](const settings::ConnectedAgent& c) { return c.fingerprint == *id; });
  if (it == s.connected_agents.end()) return;
  bool changed = false;
  if (!contains(s.allowed_agents, label)) {
    s.allowed_agents.emplace_back(label);
    changed = true;
  }
  // Permission to record windows follows the choice stored with the connected agent, so it is
  // added only while that choice is on.
  if (it->record_windows && !contains(s.recording_agents, label)) {
    s.recording_agents.emplace_back(label);
    std::erase(declined_, std::string(label));
    changed = true;
  }
  // This runs for each admitted request, so the settings are written only when something was
  // really added.
  if (changed) host_.save_settings();
}

namespace {

// These tools wait in line once the turn's editing time is used up, and ask for a frame after they
// ran. Others are held back only to keep their place behind them.
bool is_edit_tool(std::string_view tool) {
  static constexpr std::string_view kEdits[] = {"edit", "set_items", "undo", "redo"};
  return std::find(std::begin(kEdits), std::end(kEdits), tool) != std::end(kEdits);
}

}  // namespace

// The order of the checks decides which answer a caller gets: identity, then arguments, then room
// in the queue, then the pause, and consent last. A malformed call is thus turned down without the
// person being asked anything.
void Bridge::admit(AgentRequest request) {
  // The caller has already given up, so the request is dropped without a reply.
  if (request.cancellation.is_done()) return;
  const auto label = request.call.agent.installation_label();
  if (!label) {
    report_call(std::move(request),
                Reply::error_with_text(
                    "reconnect_required",
                    std::string("This connection uses palvoro-mcp from an older Palvoro, which doesn't send an "
                                "installation identity. ") +
                        kReconnect));
    return;
  }
  // A name the catalog does not know is the router's to answer.
  if (auto problem = catalog::find_tool(request.call.tool) ? catalog::check_arguments(request.call.tool, request.call.args)
                                                          : std::nullopt) {
    // Only the edit tool has a reader of its own to consult; the other tools get the schema's
    // complaint as it is.
    std::optional<Reply> reader =
        request.call.tool == "edit" ? edit_reader_refusal(request.call.args, *problem) : std::nullopt;
    report_call(std::move(request), reader ? std::move(*reader) : Reply::error_with_text("bad_arguments", std::move(*problem)));
    return;
  }
  // Bounds what agents can pile up while the person is away or an edit runs. The check stands
  // before the consent branch because that one adds to the same list.
  if (waiting_.size() >= kMaxWaiting) {
    report_call(std::move(request), Reply::error("busy", "Too many pending agent requests; retry later."));
    return;
  }
  const std::string& tool = request.call.tool;
  // While paused an agent can still ask how things stand, follow a job and cancel one; the rest is
  // refused rather than queued, so nothing starts by itself when the person resumes.
  if (paused_ && tool != "status" && tool != "job_status" && tool != "cancel_job") {
    report_call(std::move(request),
                Reply::error("paused",
                             "The person paused coding agents in Palvoro (the agent button \u203a Resume). Tell them "
                             "what you were about to do and wait for them to resume, then try again. Running exports "
                             "keep going."));
    return;
  }
  // Has to come before the allowed() check, or an agent that the person has just connected would
  // be asked about all the same.
  grant_connected_agent(*label);
  if (allowed(*label)) {
    dispatch_call(std::move(request));
  } else if (is_declined(*label)) {
    report_call(std::move(request), Reply::error_with_text("not_allowed", not_allowed_text(*label)));
  } else {
    // The call is kept, not refused, and runs once the person says yes. Further calls from the
    // same agent are parked the same way, and one answer releases them together.
    waiting_.push_back({std::move(request), UseConsent{}});
    ask_next();
  }
}

// Adds a line for the call, or lets it join the newest line when agent and words are the same.
// Three clicks ten seconds apart become one line with a count of 3, which the panel shows as
// "clicked ×3".
void Bridge::note_activity(const AgentRequest& request) {
  auto text = describe_call(request.call.tool, request.call.args);
  if (!text) return;
  const auto now = Clock::now();
  const std::string label = request.label();
  if (!activity_.empty()) {
    AgentActivity& front = activity_.front();
    // A failed line, or one that has a result file, is closed to new calls, so its error or file
    // stays tied to its own call. The gap is cut to whole seconds: 59.9 seconds still joins, 60
    // does not. The time moves with each call, so a steady run can outlast a minute.
    if (front.label == label && front.text == *text && front.state != 0 && !front.result_path &&
        std::chrono::duration_cast<std::chrono::seconds>(now - front.time).count() < 60) {
      ++front.count;
      front.time = now;
      front.connection = request.connection;
      front.call = request.call.id;
      front.state = 2;
      front.unanswered.emplace_back(request.connection, request.call.id);
      return;
    }
  }
  activity_.push_front({label, *text, std::nullopt, std::nullopt, now, request.connection, request.call.id, 1, 2,
                        {{request.connection, request.call.id}}});
  while (activity_.size() > kActivityLimit) activity_.pop_back();
}

// Runs a call whose agent has permission: it either replies here, parks the call with the thing it
// waits for, or passes it to the editor. Each branch returns, because the request is moved away in
// it and the tool name below refers into that request.
void Bridge::dispatch_call(AgentRequest request) {
  if (request.cancellation.is_done()) return;
  // A copy, because the request is moved into report_call in the same expression that uses the
  // label, and the order in which arguments are evaluated is not fixed.
  const std::string label = request.label();
  // Checked here as well as in admit, since a call may come from release_use_waits after a wait in
  // which the settings changed.
  if (!host_.settings().agents_enabled || !allowed(label)) {
    report_call(std::move(request), Reply::error_with_text("not_allowed", not_allowed_text(label)));
    return;
  }
  // Noted before the tool runs, so a call that is then refused still has a line for its error to
  // land on.
  note_activity(request);
  const std::string& tool = request.call.tool;
  // Only reading calls leave the window as it was.
  static constexpr std::string_view kReading[] = {"status", "get_settings", "list_projects", "list_targets", "wait"};
  if (std::find(std::begin(kReading), std::end(kReading), tool) == std::end(kReading)) shown_change_ = true;
  if (tool == "status") {
    // Worked out in a statement of its own: inside the report_call line the request might already
    // have been moved from.
    const bool differs = Call::catalog_differs(request.call, catalog::fingerprint());
    report_call(std::move(request), status(differs));
    return;
  }
  if (tool == "get_settings") {
    report_call(std::move(request), prefs::get_settings(host_.settings()));
    return;
  }
  if (tool == "set_settings") {
    // Copied out first. In the call below the request may be moved before the handler reads its
    // arguments, which would leave it looking at an emptied value.
    const json::Value args = request.call.args;
    report_call(std::move(request), prefs::set_settings(host_, label, args));
    return;
  }
  if (tool == "list_projects") {
    const json::Value args = request.call.args;
    report_call(std::move(request), projects::list(host_, label, args));
    return;
  }
  if (tool == "open_project") {
    // During an agent's own take the recorder is busy with that take, not
    // with anything the person does: say whose take it is and how it ends.
    if (recording_ && !recording_->outcome) {
      Reply busy = request.label() == recording_->owner
                       ? Reply::error("busy", "You are recording; stop with record_stop, then open the project.")
                       : Reply::error_with_text("busy", fmt::format("{} is recording; try again when it stops.",
                                                                    agent_label_short(recording_->owner)));
      report_call(std::move(request), std::move(busy));
      return;
    }
    // Opening can take longer than one pass, for example while the person decides about unsaved
    // work. Then a ProjectOpen comes back instead of a reply, and project_open_waits follows it up
    // to its deadline.
    auto opening = projects::open(host_, request.call.args);
    if (auto* reply = std::get_if<Reply>(&opening))
      report_call(std::move(request), std::move(*reply));
    else
      waiting_.push_back({std::move(request), std::get<ProjectOpen>(std::move(opening))});
    return;
  }
  if (tool == "delete_project") {
    const json::Value args = request.call.args;
    projects::Removal removed = projects::remove(host_, label, args);
    // A removal that finishes later hands over an answer to be collected; wrapped as a
    // WorkerResult it is polled like the work of other tools.
    if (auto* later = std::get_if<KeptAnswer<Reply>>(&removed))
      waiting_.push_back({std::move(request), WorkerResult{Pending{std::move(*later)}}});
    else
      report_call(std::move(request), std::get<Reply>(std::move(removed)));
    return;
  }
  if (tool == "list_targets") {
    report_call(std::move(request), record::list_targets(host_.targets(), host_.settings().agents_drive));
    return;
  }
  if (tool == "record_start") {
    record_start(std::move(request));
    return;
  }
  if (tool == "record_stop") {
    record_stop(std::move(request));
    return;
  }
  if (tool == "record_pause" || tool == "record_resume" || tool == "record_marker" || tool == "record_restart") {
    record_control(std::move(request));
    return;
  }
  if (tool == "send_feedback") {
    send_feedback(std::move(request));
    return;
  }
  if (is_screen_tool(tool)) {
    screen_tool(std::move(request));
    return;
  }
  if (tool == "wait") {
    // One second when the argument is missing or not a number. The value is then held to 0 through
    // 60, so 90 waits 60 seconds and -3 answers at the next look.
    double seconds = 1;
    if (request.call.args.is_object()) {
      auto it = request.call.args.find("seconds");
      if (it != request.call.args.end() && it->is_number()) seconds = it->get<double>();
    }
    // Must come before the clamp: clamp passes a NaN through, and turning that into clock ticks is
    // undefined. Infinity is treated the same way and becomes 0, not 60.
    if (!std::isfinite(seconds)) seconds = 0;
    seconds = std::clamp(seconds, 0.0, 60.0);
    note_recording_activity(request, seconds);
    Reply reply = ok_reply("Waited " + shortest(seconds) + " s.", json::Value::object({{"waited", seconds}}));
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The reply is already written; still_waiting only holds it until it is due, so the wait
    // blocks neither the window nor the other agents.
    waiting_.push_back({std::move(request), TimedReply{std::move(reply), due}});
    return;
  }
  // Parked rather than refused, and a pass is asked for straight away, so the call's turn doesn't
  // depend on the person moving the mouse.
  if (waits_turn(tool)) {
    waiting_.push_back({std::move(request), EditTurn{}});
    host_.agents_after(std::chrono::milliseconds(0));
    return;
  }
  const auto began = Clock::now();
  // Settled before the next line moves the request, since the tool name refers into it.
  const bool edits = is_edit_tool(tool);
  route_to_editor(std::move(request));
  // The time of a routed call is charged to the turn whether it edits or only reads, so slow reads
  // leave less room for edits before the window gets its frame.
  edits_spent_ += Clock::now() - began;
  if (edits) host_.repaint_after(kAgentFrameGap);
}

// Keeps calls in the order they came. While a batch is applied or another call is in line, a
// get_timeline queues behind them and so sees their result; only job_status and cancel_job pass.
// With an empty line just the editing tools wait, and only once the turn's time is spent.
bool Bridge::waits_turn(std::string_view tool) {
  const bool turn_taken = std::any_of(waiting_.begin(), waiting_.end(),
                                      [](const WaitingCall& w) { return std::holds_alternative<EditTurn>(w.wait); });
  if (host_.edit_batch_running() || turn_taken) return tool != "job_status" && tool != "cancel_job";
  return is_edit_tool(tool) && edits_spent_ >= kEditsEachTurn;
}

// Works through queued calls until the turn's time is used up, then leaves the rest to a later
// pass so the window stays responsive.
void Bridge::run_edits() {
  const auto now = Clock::now();
  // What is left of the turn. Were the allowance 8 ms with 3 spent, this ends 5 ms from now; with
  // 12 spent the min makes it end now instead of in the past.
  const auto until = now + (kEditsEachTurn - std::min(edits_spent_, Clock::duration(kEditsEachTurn)));
  // Tells whether work was already done in this turn. If not, the first piece runs without regard
  // to the clock, so the queue moves forward even when single edits take longer than a whole turn.
  bool ran = edits_spent_ > Clock::duration::zero();
  bool applied = false;
  bool running = host_.edit_batch_running();
  // A half-applied batch goes on before a queued call gets its turn, as no other call may work on
  // the project in the middle of it.
  if (running && !(ran && now >= until)) {
    running = host_.advance_edit_batch(until);
    ran = true;
    applied = true;
  }
  while (!running) {
    // Calls are appended as they arrive, so the first match is the oldest one.
    auto turn = std::find_if(waiting_.begin(), waiting_.end(),
                             [](const WaitingCall& w) { return std::holds_alternative<EditTurn>(w.wait); });
    if (turn == waiting_.end() || (ran && Clock::now() >= until)) break;
    AgentRequest request = std::move(turn->request);
    waiting_.erase(turn);
    ran = true;
    if (request.cancellation.is_done()) continue;
    // The person may have turned agents off or taken the permission back while this call stood in
    // line.
    if (!host_.settings().agents_enabled || !allowed(request.label())) {
      const std::string label = request.label();
      report_call(std::move(request), Reply::error_with_text("not_allowed", not_allowed_text(label)));
      continue;
    }
    route_to_editor(std::move(request));
    applied = true;
    // The call just routed may have started a batch of its own, which ends the loop: the next call
    // has to wait until that batch is done.
    running = host_.edit_batch_running();
  }
  edits_spent_ += Clock::now() - now;
  // The window draws what changed with its next frame, not one frame an
  // edit.
  if (applied) host_.repaint_after(kAgentFrameGap);
  // Each caller still waiting hears its place when it moved (at most once
  // a second): "busy: 3 edits ahead".
  std::size_t ahead = running ? 1 : 0;
  bool waiting = running;
  for (auto& w : waiting_) {
    auto* t = std::get_if<EditTurn>(&w.wait);
    if (!t) continue;
    waiting = true;
    // Both conditions matter: an unchanged place isn't repeated, and a place that changes quickly
    // is told at most once a second.
    if (ahead > 0 && t->told != ahead && now - t->at >= std::chrono::seconds(1)) {
      t->told = ahead;
      t->at = now;
      report_progress(w.request, fmt::format("busy: {} edit{} ahead", ahead, ahead == 1 ? "" : "s"));
    }
    ++ahead;
  }
  // The rest wait for the next turn; the window reads its input and draws
  // in between.
  if (waiting) {
    // With time left, or the next turn already due, the next pass comes at once. Otherwise it
    // comes when the turn begins, rounded up to a whole millisecond, because a wake-up slightly
    // early would find the time still spent and do nothing.
    const auto next_turn = turn_began_ + kAgentTurn;
    const auto after_now = Clock::now();
    host_.agents_after(edits_spent_ < kEditsEachTurn || next_turn <= after_now
                           ? std::chrono::milliseconds(0)
                           : std::chrono::ceil<std::chrono::milliseconds>(next_turn - after_now));
  }
}

// Offers the call first to the jobs, then to the editor, and takes the first answer that isn't
// NotMine. Such an answer is a reply, or a Pending that is polled later.
void Bridge::route_to_editor(AgentRequest request) {
  const std::string tool = request.call.tool;
  // While an agent's take records a part into the open project, nothing
  // changes the project under it; the answer says whose take it is.
  if (recording_ && !recording_->outcome && recording_->part && tool != "cancel_job") {
    // Tools marked read-only in the catalog still run during the take. A name the catalog lacks
    // passes too and gets the unknown_tool answer at the end.
    const auto entry = catalog::find_tool(tool);
    if (entry && !entry->read_only) {
      Reply busy = request.label() == recording_->owner
                       ? Reply::error("busy", "You are recording a part of this project; stop with record_stop first.")
                       : Reply::error_with_text("busy",
                                                fmt::format("{} is recording a part of this project; try again "
                                                            "when it stops.",
                                                            agent_label_short(recording_->owner)));
      report_call(std::move(request), std::move(busy));
      return;
    }
  }
  ToolOutcome editor = host_.job_tool(request.call.agent, tool, request.call.args);
  if (std::holds_alternative<NotMine>(editor)) editor = host_.editor_tool(request.call.agent, tool, request.call.args);
  if (auto* reply = std::get_if<Reply>(&editor)) {
    report_call(std::move(request), std::move(*reply));
    return;
  }
  if (auto* pending = std::get_if<Pending>(&editor)) {
    // No batch runs while an editor call is routed: one running now is this
    // call's.
    if (host_.edit_batch_running()) batch_call_ = {request.connection, request.call.id};
    waiting_.push_back({std::move(request), WorkerResult{std::move(*pending)}});
    return;
  }
  // Nothing else is answered here yet: a known tool needs the editor.
  if (catalog::find_tool(tool)) {
    report_call(std::move(request),
                Reply::error("no_project",
                             "No project is open in Palvoro. Open one with open_project (\"latest\" opens the "
                             "newest; list_projects lists them)."));
    return;
  }
  // Writing the name as a JSON string quotes it and escapes control characters, so an odd name
  // can't garble the message. When the agent's catalog differs from the app's, the text adds how
  // to reconnect, as that may be why the name is unknown.
  std::string text = "Palvoro has no tool " + json::Value(tool).dump() + " (see tools/list).";
  if (Call::catalog_differs(request.call, catalog::fingerprint())) text += std::string(" ") + kOtherBuild + kReconnect;
  report_call(std::move(request), Reply::error_with_text("unknown_tool", std::move(text)));
}

// Builds the same picture twice, as sentences for a model to read and as fields for a program. The
// differing catalog is passed in because it depends on the call, not on the app.
Reply Bridge::status(bool catalog_differs) {
  StatusFacts f = host_.status_facts();
  const bool recording = f.record_state != "idle";
  std::string text = fmt::format("Palvoro {} is running.", f.version);
  if (f.project.is_object()) {
    auto name = f.project.find("name");
    auto length = f.project.find("length");
    text += fmt::format(" {} is open ({} s).",
                        name != f.project.end() && name->is_string() ? name->get<std::string>() : "A project",
                        length != f.project.end() ? length->dump() : "null");
  } else {
    text += f.importing ? " A video is being imported." : " No project is open.";
  }
  // recording_ outlives the take: once outcome is set the take is over, though its result is still
  // reported below.
  const bool agent_records = recording_ && !recording_->outcome;
  if (agent_records)
    text += fmt::format(" {} is recording {}.", agent_label_short(recording_->owner), record::describe(recording_->target));
  else if (recording)
    text += " The person is recording.";
  if (paused_) text += " The person paused agents: wait for them to resume (status says when) before doing more.";
  // Chosen by what is going on: an agent's take first, then an open project, then neither. The
  // same words go into the text and into the "next" field.
  const std::string next =
      agent_records ? "Drive the demo (click, type, key, scroll, drag; find lists the controls), then record_stop."
      : f.project.is_object()
          ? "Read the edit with get_timeline (and check), change it with edit, look with preview_frames, then export."
          : "Open a project (open_project {\"path\": \"latest\"}, or list_projects), or record one: list_targets, then "
            "record_start.";
  text += " " + next;
  const std::size_t recovered = f.recovered.is_array() ? f.recovered.size() : 0;
  if (recovered > 0)
    text += ui_kit::words::in_desktop_words_owned(
        fmt::format(" At launch Palvoro recovered {} recording{} cut short (Palvoro quit or this computer "
                    "restarted mid-take): see recovered, and open_project to use it.",
                    recovered, recovered == 1 ? "" : "s"));
  if (catalog_differs) text += std::string(" ") + kOtherBuild + kReconnect;

  const auto& s = host_.settings();
  json::Value record = json::Value::object();
  record["state"] = f.record_state;
  record["seconds"] = f.seconds ? json::Value(*f.seconds) : json::Value(nullptr);
  record["agent_recording"] = nullptr;
  record["rect"] = nullptr;
  // A finished take is included too. Its result is null while it runs, then holds the project's
  // path or the error, so an agent whose stop call was lost can still find out how the take ended.
  if (recording_) {
    json::Value result = nullptr;
    if (recording_->outcome) {
      if (auto* p = std::get_if<std::filesystem::path>(&*recording_->outcome))
        result = {{"project", p->string()}};
      else
        result = {{"error", std::get<std::string>(*recording_->outcome)}};
    }
    record["agent_recording"] = {{"agent", agent_label_short(recording_->owner)},
                                 {"part", recording_->part ? json::Value(*recording_->part) : json::Value(nullptr)},
                                 {"result", std::move(result)},
                                 {"target", record::target_json(recording_->target)}};
    record["rect"] = record::target_rect(recording_->target);
  }
  json::Value data = json::Value::object();
  const AiSettings ai = AiSettings::load();
  // The choices in the words the narrator tools use (voice_id, avatar_id).
  const auto voice = [](const std::optional<VoiceChoice>& v) { return v ? voice_summary(*v) : json::Value(nullptr); };
  // For the keys only a yes or no is given, not the key itself, so an agent can tell what is set
  // up without seeing the secret.
  data["ai"] = json::Value::object({{"avatar", ai.avatar ? avatar_summary(*ai.avatar) : json::Value(nullptr)},
                                    {"elevenlabs_key", static_cast<bool>(keys::require_elevenlabs_key())},
                                    {"heygen_key", static_cast<bool>(keys::require_heygen_key())},
                                    {"keys_note", "Keys stay in Palvoro; the person adds them in Settings \u203a AI voice."},
                                    {"presenter_voice", voice(ai.presenter_voice)},
                                    {"voice", voice(ai.voice)},
                                    {"voice_model", ai.voice_model}});
  data["app"] = "Palvoro";
  data["build"] = f.build;
  data["can"] = json::Value::array({"record a window, a screen or an area (the person allows it)",
                                    "click, type, press keys, scroll and drag in what you record (pointer_and_keyboard)",
                                    "open, read and edit projects", "narrate (AI voice or presenter)",
                                    "ask the person to film themselves over the edit (ask_for_camera)", "transcribe",
                                    "look at frames", "save and export"});
  data["importing"] = f.importing;
  data["jobs"] = host_.running_jobs();
  data["mcp_matches_app"] = !catalog_differs;
  data["next"] = next;
  data["paused"] = paused_;
  data["pointer_and_keyboard"] =
      json::Value::object({{"accessibility", host_.accessibility_permission() == "granted"},
                           {"on", s.agents_drive},
                           {"usable", s.agents_drive}});
  data["project"] = f.project.is_object() ? f.project : json::Value(nullptr);
  data["record"] = std::move(record);
  data["recording"] = recording;
  data["recovered"] = f.recovered.is_array() ? f.recovered : json::Value::array();
  data["version"] = f.version;
  return ok_reply(std::move(text), std::move(data));
}

// Puts the next question to the person if none is open. Permission to use the program goes before
// permission to record, and within each kind the call that came first is asked about.
void Bridge::ask_next() {
  if (question_) return;
  auto use = std::find_if(waiting_.begin(), waiting_.end(),
                          [](const WaitingCall& w) { return std::holds_alternative<UseConsent>(w.wait); });
  auto rec = std::find_if(waiting_.begin(), waiting_.end(),
                          [](const WaitingCall& w) { return std::holds_alternative<RecordConsent>(w.wait); });
  if (use == waiting_.end() && rec == waiting_.end()) return;
  // True only when no call is waiting for the first kind of question.
  const bool record = use == waiting_.end();
  const std::string label = (record ? rec : use)->request.label();
  const std::string name = agent_label_short(label);
  Prompt p;
  p.agent = name;
  if (record) {
    const record::RecordRequest& asked = std::get<RecordConsent>(rec->wait).request;
    const auto q = record::question(name, asked, host_.settings().agents_drive, host_.how_to_stop(asked.target),
                                    host_.desktop_asks_for_input(), host_.desktop_keeps_input_grant());
    p.title = q.title;
    p.body = q.body;
    p.button = q.button;
  } else {
    p.title = fmt::format("Allow {} to use Palvoro?", name);
    p.body = ui_kit::words::in_desktop_words_owned(fmt::format(
        "{} wants to open your projects, edit them in the editor while you watch, narrate them with your AI voice "
        "and export them. It asks again before it records anything. Ctrl+Z undoes its edits, and Settings › "
        "Agents takes this back.",
        name));
    p.button = "Allow";
  }
  // The prompt's id is kept so that a late click on an older prompt can be told apart, and the
  // time so that the question can expire.
  question_ = Question{label, Clock::now(), host_.open_prompt(p), record};
  shown_change_ = true;
}

// Lets go the calls that waited for this agent's permission, in the order they came: to be run
// after a yes, to be refused after a no.
void Bridge::release_use_waits(const std::string& label, bool allowed_now) {
  std::vector<WaitingCall> taken, kept;
  for (auto& w : waiting_) {
    if (std::holds_alternative<UseConsent>(w.wait) && w.request.label() == label)
      taken.push_back(std::move(w));
    else
      kept.push_back(std::move(w));
  }
  // The list is put back before the calls are dispatched, because dispatch_call may park a call
  // again. Assigning it afterwards would lose those.
  waiting_ = std::move(kept);
  for (auto& w : taken) {
    if (allowed_now)
      dispatch_call(std::move(w.request));
    else
      report_call(std::move(w.request), Reply::error_with_text("not_allowed", not_allowed_text(label)));
  }
}

// Acts on a yes. A click that belongs to a prompt no longer open is ignored. The question is
// cleared before the rest, since ask_next does nothing while one is set.
void Bridge::accept(std::uint64_t prompt) {
  if (!question_ || question_->prompt != prompt) return;
  const Question q = *std::exchange(question_, std::nullopt);
  const std::string& label = q.agent;
  host_.close_prompt(prompt);
  auto& s = host_.settings();
  if (q.record) {
    // One yes covers one recording: the oldest request of this agent. Others of its requests stay
    // parked.
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const WaitingCall& w) {
      return std::holds_alternative<RecordConsent>(w.wait) && w.request.label() == label;
    });
    if (it != waiting_.end()) {
      WaitingCall call = std::move(*it);
      waiting_.erase(it);
      const auto wanted = std::get<RecordConsent>(call.wait).request;
      // A yes is remembered only for a window. For another kind of target nothing is saved here.
      if (std::holds_alternative<record::WindowTarget>(wanted.target) && !contains(s.recording_agents, label)) {
        s.recording_agents.push_back(label);
        host_.save_settings();
      }
      const bool waiting_start = std::any_of(waiting_.begin(), waiting_.end(), [](const WaitingCall& w) {
        return std::holds_alternative<RecordConsent>(w.wait) || std::holds_alternative<RecordingStart>(w.wait);
      });
      // The person may have started a recording while the question was open, so the recorder's
      // state is looked at only now.
      if (host_.status_facts().record_state != "idle")
        report_call(std::move(call.request),
                    Reply::error("busy", "A recording is already running (or being finished); stop it first."));
      else if (waiting_start)
        report_call(std::move(call.request), Reply::error("busy", "Another recording is waiting to start."));
      else
        begin_recording(std::move(call.request), wanted);
    }
    ask_next();
    return;
  }
  if (!contains(s.allowed_agents, label)) {
    s.allowed_agents.push_back(label);
    host_.save_settings();
  }
  // An earlier no must not outlive this yes, so it is removed before the waiting calls are let go.
  std::erase(declined_, label);
  release_use_waits(label, true);
  ask_next();
}

// Acts on a no. Refusing a recording ends the agent's waiting record requests and nothing else, so
// it may ask again later. Refusing the use of the program goes into declined_ and turns down its
// later calls without a question.
void Bridge::decline(std::uint64_t prompt) {
  if (!question_ || question_->prompt != prompt) return;
  const Question q = *std::exchange(question_, std::nullopt);
  const std::string label = q.agent;
  host_.close_prompt(prompt);
  if (q.record) {
    std::vector<WaitingCall> kept;
    for (auto& w : waiting_) {
      if (std::holds_alternative<RecordConsent>(w.wait) && w.request.label() == label)
        report_call(std::move(w.request),
                    Reply::error_with_text("not_allowed",
                                           fmt::format("The person didn't allow {} to record this. Ask them what "
                                                       "they'd like recorded.",
                                                       agent_label_short(label))));
      else
        kept.push_back(std::move(w));
    }
    waiting_ = std::move(kept);
    ask_next();
    return;
  }
  revoke(label);
  release_use_waits(label, false);
  ask_next();
}

namespace {

// Whether a call waits for the person's answer to the question of this kind
// (may the agent record, or use the program at all).
bool asks_for(const WaitingCall& w, bool record) {
  return record ? std::holds_alternative<RecordConsent>(w.wait) : std::holds_alternative<UseConsent>(w.wait);
}

}  // namespace

// True for a call that the open question is about, by its kind and its agent. Two calls of the
// same agent can both depend on one question.
bool Bridge::waits_for_question(const WaitingCall& w) const {
  return question_ && asks_for(w, question_->record) && w.request.label() == question_->agent;
}

// The order matters: questions out of time and callers that gave up go first, so the check that
// follows can see whether someone still needs the open question.
void Bridge::poll_waiting() {
  const auto now = Clock::now();
  give_up_unanswered_question(now);
  drop_given_up_calls();
  // Every caller behind this question has gone, so the prompt is taken away and the next agent
  // gets its chance.
  if (question_ && std::none_of(waiting_.begin(), waiting_.end(),
                                [&](const WaitingCall& w) { return waits_for_question(w); })) {
    host_.close_prompt(question_->prompt);
    question_.reset();
    ask_next();
  }
  // The whole list is taken out before it is walked. What handling one call may add to waiting_
  // lands in the new list instead of invalidating the loop.
  std::vector<WaitingCall> taken = std::exchange(waiting_, {});
  for (auto& w : taken) {
    if (w.request.cancellation.is_done()) continue;
    if (still_waiting(w, now)) waiting_.push_back(std::move(w));
  }
}

// A question the person left unanswered past its time is closed, and the
// calls that waited for it hear so.
void Bridge::give_up_unanswered_question(Clock::time_point now) {
  if (!question_ || now - question_->asked <= kQuestionTimeout) return;
  // An unanswered question is not a refusal: the agent isn't added to declined_, so its next call
  // asks again.
  const Question q = *std::exchange(question_, std::nullopt);
  host_.close_prompt(q.prompt);
  std::vector<WaitingCall> kept;
  for (auto& w : waiting_) {
    // Compared by hand because waits_for_question reads question_, which has just been cleared.
    if (asks_for(w, q.record) && w.request.label() == q.agent)
      report_call(std::move(w.request),
                  Reply::error_with_text(
                      "no_answer", fmt::format("The person hasn't answered whether {} may {} (the question is {}). "
                                               "Ask them to allow it, then try again.",
                                               agent_label_short(q.agent), q.record ? "record" : "use Palvoro",
                                               kQuestionPlace)));
    else
      kept.push_back(std::move(w));
  }
  waiting_ = std::move(kept);
  ask_next();
}

// Calls whose callers gave up (cancelled, timed out, went away) wait no more.
void Bridge::drop_given_up_calls() {
  // Once the batch is done its owner is forgotten, so a caller that gives up later can't stop a
  // batch belonging to another call.
  if (batch_call_ && !host_.edit_batch_running()) batch_call_.reset();
  std::erase_if(waiting_, [&](const WaitingCall& w) {
    if (!w.request.cancellation.is_done()) return false;
    // Its caller gave up while its edit is still being applied: the edit is
    // stopped and put back, rather than kept and saved behind an answer
    // that said otherwise.
    if (batch_call_ && *batch_call_ == std::pair{w.request.connection, w.request.call.id}) {
      log::line("agents", "an edit's caller gave up while it was being applied: it is put back");
      host_.stop_edit_batch();
      batch_call_.reset();
    }
    return true;
  });
}

// A call waiting for the person's answer hears so at once, and again every
// few seconds, rather than waiting in silence for up to the question's two
// minutes.
void Bridge::tell_asked(WaitingCall& w, Clock::time_point& told, bool record, Clock::time_point now) {
  if (now - told < kProgressEvery) return;
  told = now;
  host_.repaint_after(kProgressEvery);
  // Only one question is open at a time, so a call behind another agent's question hears that
  // instead of being told the person was asked about it.
  report_progress(w.request, waits_for_question(w)
                                 ? fmt::format("the person is asked whether you may {} (the question is {})",
                                               record ? "record" : "use Palvoro", kQuestionPlace)
                                 : std::string("the person has another question to answer before yours"));
}

// One waiting call looked at: answered (false) or still waiting (true).
bool Bridge::still_waiting(WaitingCall& w, Clock::time_point now) {
  if (auto* use = std::get_if<UseConsent>(&w.wait)) tell_asked(w, use->told, false, now);
  // Leaves before the permission check: a call waiting for use consent has no permission yet, and
  // run_edits does its own check for calls in line.
  if (std::holds_alternative<UseConsent>(w.wait) || std::holds_alternative<EditTurn>(w.wait)) return true;
  // For the remaining kinds of wait, taking the permission back ends the wait at once, even if the
  // work behind it is about to finish.
  if (!allowed(w.request.label())) {
    const std::string label = w.request.label();
    report_call(std::move(w.request), Reply::error_with_text("not_allowed", not_allowed_text(label)));
    return false;
  }
  if (auto* consent = std::get_if<RecordConsent>(&w.wait)) {
    tell_asked(w, consent->told, true, now);
    return true;
  }
  if (auto* start = std::get_if<RecordingStart>(&w.wait)) return recording_start_waits(w, *start, now);
  if (auto* end = std::get_if<RecordingEnd>(&w.wait)) return recording_end_waits(w, *end, now);
  if (auto* t = std::get_if<TimedReply>(&w.wait)) {
    if (now >= t->due) {
      Reply r = std::move(t->reply);
      report_call(std::move(w.request), std::move(r));
      return false;
    }
    host_.repaint_after(std::chrono::ceil<std::chrono::milliseconds>(t->due - now));
    return true;
  }
  if (auto* o = std::get_if<ProjectOpen>(&w.wait)) return project_open_waits(w, *o, now);
  if (auto* r = std::get_if<WorkerResult>(&w.wait)) {
    auto got = r->pending.take();
    if (got) {
      report_call(std::move(w.request), std::move(*got));
      return false;
    }
    // Never means no answer can come any more, so the caller is told rather than left waiting. The
    // other error just means not yet.
    if (got.error() == NoAnswer::Never) {
      Reply failed;
      failed.text = "The work stopped without an answer.";
      report_call(std::move(w.request), std::move(failed));
      return false;
    }
    return true;
  }
  // A new kind of wait needs a branch above: without one its call ends here and gets no reply.
  return false;
}

bool Bridge::recording_start_waits(WaitingCall& w, RecordingStart& start, Clock::time_point now) {
  // The person's time over the desktop's dialog is theirs: the wait starts
  // again once it is answered, and the caller hears meanwhile what it waits
  // for.
  if (host_.desktop_asking()) {
    // At least 30 seconds are left after the dialog was last seen open. The max lets the deadline
    // move later but not earlier, so a longer one already set is kept.
    start.deadline = std::max(start.deadline, now + std::chrono::seconds(30));
    if (now - start.told >= kProgressEvery) {
      start.told = now;
      host_.repaint_after(kProgressEvery);
      // A window picked on the desktop's dialog gets no pointer and
      // keyboard, and the dialog asks nothing about them.
      const auto* window = recording_ ? std::get_if<record::WindowTarget>(&recording_->target) : nullptr;
      const bool drives = host_.settings().agents_drive && host_.desktop_asks_for_input() && !(window && window->ask);
      report_progress(w.request, drives
                                     ? "the desktop asks the person what to record and whether to allow "
                                       "remote interaction (your pointer and keyboard)"
                                     : "the desktop asks the person what to record");
    }
  }
  // Asked after the deadline has been moved, so time spent in the desktop's dialog doesn't make
  // the start time out.
  if (auto reply = start_report(start, now)) {
    report_call(std::move(w.request), std::move(*reply));
    return false;
  }
  return true;
}

bool Bridge::recording_end_waits(WaitingCall& w, RecordingEnd& end, Clock::time_point now) {
  // The result is looked for before progress is sent, so a caller whose take has ended gets its
  // answer and not one more notice.
  if (auto reply = end_report(end, now)) {
    report_call(std::move(w.request), std::move(*reply));
    return false;
  }
  // The take opens once the person has answered whether to save the project
  // open now: a caller that takes progress hears so, again every few
  // seconds, rather than waiting in silence.
  if (host_.asking_to_save() && now - end.told >= kProgressEvery) {
    end.told = now;
    report_progress(w.request, "the person is asked whether to save the open project");
  }
  return true;
}

bool Bridge::project_open_waits(WaitingCall& w, ProjectOpen& o, Clock::time_point now) {
  const bool asking = host_.asking_to_save();
  // Comes before the deadline check, so a project that opened just as time ran out is reported as
  // open.
  if (auto reply = projects::check(host_, o)) {
    report_call(std::move(w.request), std::move(*reply));
    return false;
  }
  if (now > o.deadline) {
    report_call(std::move(w.request),
                Reply::error("timeout", asking ? "The project didn't open in time: the person hasn't answered "
                                                 "whether to save the project that is open. Check status."
                                               : "The project didn't open in time. Check status."));
    return false;
  }
  // The project opens once the person has answered whether to save the one
  // open now: a caller that takes progress hears so, again every few
  // seconds, rather than waiting in silence.
  if (asking && now - o.told >= kProgressEvery) {
    o.told = now;
    report_progress(w.request, "the person is asked whether to save the open project");
  }
  return true;
}

// Follows sessions as they open and close. Without a server none can be open, so the list is
// cleared rather than left to go stale.
void Bridge::drain_sessions() {
  if (!server_) {
    sessions_.clear();
    return;
  }
  while (auto e = server_->session_events().try_receive()) {
    if (auto* o = std::get_if<SessionOpened>(&*e)) {
      // Done when the session opens too, so an agent the person connected has its permission
      // before it makes a call.
      grant_connected_agent(o->label);
      sessions_.push_back({o->label, o->connection, o->catalog_differs});
    } else {
      const auto id = std::get<SessionClosed>(*e).connection;
      std::erase_if(sessions_, [&](const AgentSession& s) { return s.connection == id; });
    }
  }
}

// Each event does two things: it stamps the installation for presence() and settles the matching
// line of the activity list.
void Bridge::drain_calls() {
  if (!server_) return;
  while (auto e = server_->call_events().try_receive()) {
    if (auto id = installation_id_of_label(e->label)) last_activity_[*id] = Clock::now();
    note_call_answered(activity_, *e);
  }
}

// One pass over everything here. Requests are admitted before run_edits, so an edit that just
// arrived can run in this pass, and finished work is collected before poll_waiting, so its caller
// is answered now and not a pass later.
void Bridge::pump() {
  // Starts a new turn and gives back the full editing time, once kAgentTurn has gone by; passes in
  // between share what is left.
  if (const auto now = Clock::now(); now - turn_began_ >= kAgentTurn) {
    turn_began_ = now;
    edits_spent_ = Clock::duration::zero();
  }
  follow_listener();
  follow_recording();
  trim_waits();
  follow_hands();
  follow_setup();
  follow_connection();
  if (server_) {
    // Caps what one pass takes in, so a flood of requests can't hold up the frame. Reaching the
    // cap means more may be waiting, and another pass is asked for at once.
    std::size_t taken = 0;
    while (taken < kRequestsPerFrame) {
      auto r = server_->requests().try_receive();
      if (!r) break;
      ++taken;
      admit(std::move(*r));
    }
    if (taken == kRequestsPerFrame) host_.agents_after(std::chrono::milliseconds(0));
  }
  run_edits();
  host_.tick_jobs();
  // The calls' jobs that ended complete their calls' replies first.
  workers_.answer_ready();
  poll_waiting();
  drain_sessions();
  drain_calls();
  // Parked calls are looked at only in a pass, so while there are some the passes keep coming even
  // if nothing else happens in the window.
  if (!waiting_.empty()) host_.repaint_after(std::chrono::milliseconds(200));
  const agent_panel::Status st = agent_status();
  std::optional<std::string> line;
  if (st.kind != agent_panel::StatusKind::None) line = agent_panel::status_text(st);
  // Compared with the line last shown, so the change is flagged only when the words differ.
  if (line != status_line_) {
    status_line_ = std::move(line);
    status_changed_ = true;
  }
}

// Starts connecting a client and shows its page. One setup runs at a time: asking for a different
// client meanwhile does nothing, while asking for the same one again is let through.
void Bridge::start_setup(setup::Client client) {
  if (auto busy = connect_.connecting(); busy && *busy != client) return;
  if (!sheet_) sheet_ = ConnectSheet{};
  // From the list of clients, one that already has an open session skips the setup and goes
  // straight to the page on what to ask it.
  if (has_live_session(client) && sheet_->step == 0) {
    *sheet_ = ConnectSheet{2, std::uint8_t(client)};
    return;
  }
  *sheet_ = ConnectSheet{1, std::uint8_t(client)};
  panel_.reset();
  // Read before the setup starts, so a setup begun with agents off is recognized and its settings
  // are saved and announced right away.
  const bool was_on = host_.settings().agents_enabled;
  connect_.start_setup(client, host_.settings());
  if (!was_on) {
    host_.save_settings();
    host_.settings_changed();
  }
  shown_change_ = true;
}

void Bridge::follow_setup() {
  // Read before poll, which may end the setup; comparing before and after is how the end is
  // noticed even when nothing came out of it.
  const bool running = connect_.connecting().has_value();
  auto finished = connect_.poll(host_.settings());
  if (running && !connect_.connecting()) shown_change_ = true;
  if (running && connect_.connecting()) host_.repaint_after(std::chrono::milliseconds(200));
  if (finished) take_in_setup(*finished);
}

// A setup that completes as the program quits is still taken in, so its grants are saved for the
// next launch.
void Bridge::finish_setup_at_quit() {
  if (auto finished = connect_.finish_at_quit(host_.settings())) take_in_setup(*finished);
}

void Bridge::take_in_setup(const Connect::Finished& finished) {
  // The client's open sessions are the agent just connected: they get its grant.
  for (const AgentSession& session : sessions_)
    if (installation_id_of_label(session.label) == finished.installation) grant_connected_agent(session.label);
  // Connecting an agent overrides an earlier no to it. The match is by installation, so each
  // refused label of that installation is cleared.
  std::erase_if(declined_, [&](const std::string& label) {
    return installation_id_of_label(label) == finished.installation;
  });
  host_.save_settings();
  // An agent that is already talking to the program needs no wait. Otherwise follow_connection
  // watches for its first session and moves the sheet on then.
  if (has_live_session(finished.client)) {
    connect_.end_wait();
    if (sheet_ && sheet_->step == 1 && sheet_->agent == std::uint8_t(finished.client)) sheet_->step = 2;
  } else {
    connect_.start_wait(finished.client, Clock::now());
  }
}

void Bridge::follow_connection() {
  const auto now = Clock::now();
  // The sheet moves on only if it still shows this client's page; the person may have gone
  // elsewhere meanwhile.
  if (auto reached = connect_.follow_wait([this](setup::Client c) { return has_live_session(c); }, now)) {
    if (sheet_ && sheet_->step == 1 && sheet_->agent == std::uint8_t(*reached)) sheet_->step = 2;
    shown_change_ = true;
  }
  if (connect_.follow_restart(now)) host_.repaint_after(std::chrono::milliseconds(400));
  if (!connect_.removing()) return;
  auto removed = connect_.poll_remove();
  // Still at work, so look again shortly. Past this point the removal is over and is reported to
  // the person once.
  if (connect_.removing()) {
    host_.repaint_after(std::chrono::milliseconds(200));
    return;
  }
  shown_change_ = true;
  if (!removed) return;
  const std::string name(setup::display_name(removed->client));
  if (removed->error) {
    host_.notify(fmt::format("Couldn\u2019t take Palvoro out of {}\u2019s settings", name),
                 *removed->error + " Palvoro no longer answers it.");
    return;
  }
  std::string body = "Palvoro is out of its settings.";
  // A client with a command word may have sessions that still list the tools after its settings
  // were cleaned, so the notice explains that; the others get the short form.
  if (const std::string_view word = client_command_word(removed->client); !word.empty())
    body = fmt::format("Palvoro is out of its settings. A {} session that\u2019s already running keeps its tools until "
                       "it ends, but Palvoro no longer answers it.",
                       word);
  host_.notify("Disconnected " + name, std::move(body));
}

// Connected clients come first, then allowed labels whose installation has no row yet, so several
// labels of one installation give a single row. Labels without an installation id are left out.
std::vector<AgentRow> Bridge::agent_rows() const {
  const settings::Settings& s = host_.settings();
  std::vector<AgentRow> rows;
  for (const settings::ConnectedAgent& a : s.connected_agents)
    if (auto c = setup::parse_client(a.client)) rows.push_back({std::string(setup::display_name(*c)), a.fingerprint, {}, 0, false, c});
  for (const std::string& label : s.allowed_agents) {
    const std::optional<std::string> id = installation_id_of_label(label);
    if (!id || std::any_of(rows.begin(), rows.end(), [&](const AgentRow& r) { return r.installation == *id; })) continue;
    auto [name, client] = agent_identity(s, label);
    rows.push_back({std::move(name), *id, label, 0, false, client});
  }
  // Filled in once the rows are complete, since presence goes by installation and works the same
  // for both sources.
  for (AgentRow& r : rows) std::tie(r.sessions, r.needs_restart) = presence(r.installation);
  // Live agents move to the top; the stable sort keeps the order within each group, so rows don't
  // swap places between frames.
  std::stable_sort(rows.begin(), rows.end(), [](const AgentRow& a, const AgentRow& b) {
    return a.sessions > 0 && b.sessions == 0;
  });
  return rows;
}

// With a client alone, Palvoro is taken out of that program's settings and its installations lose
// their permissions. With a label, only that label's installation does and the program's settings
// are left untouched. With neither, nothing happens.
void Bridge::disconnect(const std::optional<std::string>& label, std::optional<setup::Client> client) {
  settings::Settings& s = host_.settings();
  std::vector<std::string> installations;
  if (!label && client) {
    connect_.start_remove(*client);
    // No point in waiting for the first session of a client that is being disconnected.
    if (connect_.waiting() && connect_.waiting()->client == *client) connect_.end_wait();
    for (const settings::ConnectedAgent& a : s.connected_agents)
      if (a.client == setup::canonical_name(*client)) installations.push_back(a.fingerprint);
  } else if (label) {
    if (auto id = installation_id_of_label(*label)) installations.push_back(*id);
  } else {
    return;
  }
  // Labels of open sessions are passed along as well as the saved ones, since a session may be
  // running under a label the settings don't list.
  std::vector<std::string> open_labels;
  for (const AgentSession& session : sessions_) open_labels.push_back(session.label);
  // Each label goes into the refused list, so a session that keeps running gets not_allowed
  // instead of raising a fresh question.
  for (std::string& revoked : take_back_permissions(s, label, installations, open_labels)) revoke(std::move(revoked));
  host_.save_settings();
  host_.settings_changed();
  shown_change_ = true;
  if (agent_rows().empty()) panel_.reset();
}

void Bridge::restart_client_app(setup::Client client) {
  connect_.restart_client_app(client, has_live_session(client), Clock::now());
  shown_change_ = true;
}

// Goes from the client to its connected installations and from those to the open sessions. Unlike
// presence(), a recent call without an open session doesn't count.
bool Bridge::has_live_session(setup::Client client) const {
  const std::string id(setup::canonical_name(client));
  for (const settings::ConnectedAgent& a : host_.settings().connected_agents) {
    if (a.client != id) continue;
    for (const AgentSession& session : sessions_)
      if (installation_id_of_label(session.label) == a.fingerprint) return true;
  }
  return false;
}

// Stores the choice with the connected client and carries it over to its labels at once: on adds
// recording for those already allowed, off removes it for each label of that installation. Labels
// that turn up later get it from grant_connected_agent.
void Bridge::set_record_windows(setup::Client client, bool on) {
  settings::Settings& s = host_.settings();
  auto it = std::find_if(s.connected_agents.begin(), s.connected_agents.end(),
                         [&](const settings::ConnectedAgent& a) { return a.client == setup::canonical_name(client); });
  if (it == s.connected_agents.end()) return;
  it->record_windows = on;
  const std::string fingerprint = it->fingerprint;
  auto carries = [&](std::string_view label) { return installation_id_of_label(label) == fingerprint; };
  if (on) {
    for (const std::string& label : s.allowed_agents)
      if (carries(label) && !contains(s.recording_agents, label)) s.recording_agents.push_back(label);
  } else {
    std::erase_if(s.recording_agents, carries);
  }
  host_.save_settings();
}

// Draws the sheet, carries out what the person chose in it, and returns text only when there is
// something for the caller to copy.
std::optional<std::string> Bridge::draw_connect_sheet(ui_kit::Ui& ui, const std::optional<std::string>& project) {
  if (!sheet_) return std::nullopt;
  // The sheet keeps the client's enum value as a small number and uses it as an index here, so
  // kClients must be in the order of the enum. The remainder keeps the index inside the array.
  const setup::Client client = setup::kClients[sheet_->agent % setup::kClients.size()];
  const settings::Settings& s = host_.settings();
  const auto now = Clock::now();
  const std::vector<Connect::InstalledClient>& installed = connect_.installed_clients(now);
  AgentStatus status;
  status.connected = has_live_session(client);
  status.in_progress = connect_.connecting() == client;
  status.error = connect_.error_for(client);
  for (const Connect::InstalledClient& ic : installed)
    if (ic.client == client) {
      status.program_found = ic.program.has_value();
      status.program_running = ic.running;
    }
  if (const auto& r = connect_.restart(); r && r->client == client)
    status.restart = r->state == Connect::RestartState::AskedToQuit ? RestartShown::AskedToQuit
                     : r->state == Connect::RestartState::Reopened  ? RestartShown::Reopened
                                                                   : RestartShown::StillOpen;
  for (const settings::ConnectedAgent& a : s.connected_agents)
    if (a.client == setup::canonical_name(client)) status.record_windows = a.record_windows;
  // A client that reaches the program while its page shows moves on to what to ask it.
  if (sheet_->step == 1 && status.connected) sheet_->step = 2;
  SheetInput input;
  const std::optional<std::filesystem::path> mcp = mcp_path();
  for (const ClientState& st : connect_.client_states(now)) input.states.push_back(st.state);
  for (const Connect::InstalledClient& ic : installed) {
    const bool connected = std::any_of(s.connected_agents.begin(), s.connected_agents.end(),
                                       [&](const settings::ConnectedAgent& a) {
                                         return a.client == setup::canonical_name(ic.client);
                                       });
    // The row codes are 0 for connected with an open session, 1 for connected without one, 2 for
    // running, 3 for installed and 4 for none of these. The first that fits wins, so a connected
    // client shows as such even when its program is running.
    input.rows.push_back(connected    ? (has_live_session(ic.client) ? 0 : 1)
                         : ic.running ? 2
                         : ic.installed ? 3
                                        : 4);
  }
  // Walks the same list in the same order as the rows above, with 0 for a missing icon, so the row
  // and the icon at one index belong together.
  for (const Connect::InstalledClient& ic : installed)
    input.icons.push_back(ic.program ? program_icon(program_icons_, ui.host(), *ic.program) : ui_kit::Id(0));
  input.suggestions = prompt_suggestions(project);
  input.mcp_missing = !mcp;
  input.agents_off = !s.agents_enabled;
  const std::optional<AgentAction> action = connect_sheet(ui, *sheet_, status, input, mcp);
  if (!action) return std::nullopt;
  switch (action->kind) {
    case AgentAction::Kind::Close:
      // Remembered so that opening the sheet again returns to the same page; it has to be copied
      // before the reset.
      last_sheet_ = *sheet_;
      last_sheet_.expanded = false;
      sheet_.reset();
      connect_.drop_sheet_error();
      break;
    case AgentAction::Kind::SetUp: start_setup(action->client); break;
    case AgentAction::Kind::CopyText: return action->text;
    case AgentAction::Kind::CopySetup:
      // The setup text needs the helper's path, so without one nothing is copied.
      if (mcp) return setup::setup_text(action->client, *mcp);
      break;
    case AgentAction::Kind::RestartApp: restart_client_app(action->client); break;
    case AgentAction::Kind::OpenApp: connect_.open_client_app(action->client); break;
    case AgentAction::Kind::RecordWindows: set_record_windows(action->client, action->on); break;
  }
  return std::nullopt;
}

// An anchor without a client comes from the agent button, which toggles: it closes an open panel,
// else returns to a client still awaited, else opens the panel when there are agents to list. If
// none of that applies, or a client is named, the sheet opens.
void Bridge::open_agents_ui(std::optional<ui_kit::Rect> anchor, std::optional<setup::Client> client) {
  if (anchor && !client) {
    if (panel_) {
      panel_.reset();
      return;
    }
    if (const auto& w = connect_.waiting(); w && !connect_.connecting()) {
      sheet_ = ConnectSheet{1, std::uint8_t(w->client)};
      return;
    }
    if (!agent_rows().empty()) {
      sheet_.reset();
      panel_ = *anchor;
      return;
    }
  }
  panel_.reset();
  // A sheet that is already open keeps its page; otherwise the last closed one comes back.
  if (!sheet_) sheet_ = last_sheet_;
  sheet_->expanded = false;
  sheet_->preselected.reset();
  if (client) sheet_->preselected = std::uint8_t(*client);
  connect_.drop_client_states();
  shown_change_ = true;
}

agent_panel::Input Bridge::panel_input(const std::optional<std::string>& project) {
  const settings::Settings& s = host_.settings();
  agent_panel::Input in;
  for (AgentRow& row : agent_rows()) {
    // Only a client without a command word is marked, and only if its program was found, so the
    // mark isn't set for those run by typing a command.
    const bool found = row.client && client_command_word(*row.client).empty() && connect_.client_program(*row.client);
    in.rows.push_back({std::move(row), found});
  }
  if (question_) {
    const std::string name = agent_identity(s, question_->agent).first;
    in.now.push_back(fmt::format("{} asks to {}: answer {}.", name, question_->record ? "record" : "use Palvoro",
                                 kQuestionPlace));
  }
  if (recording_ && !recording_->outcome)
    in.now.push_back(fmt::format("{} is recording {}. {}", agent_identity(s, recording_->owner).first,
                                 record::describe(recording_->target), host_.how_to_stop(recording_->target)));
  for (const JobRow& j : host_.job_rows()) {
    agent_panel::Job job;
    job.id = j.id;
    job.text = fmt::format("{} \u00b7 {}", agent_panel::job_label(job_kind_word(j.kind)),
                           agent_identity(s, j.owner).first);
    job.progress = j.progress;
    job.cancellable = j.cancellable;
    in.jobs.push_back(std::move(job));
  }
  // The progress of jobs changes without input from the person, so frames are asked for while some
  // are listed.
  if (!in.jobs.empty()) host_.repaint_after(std::chrono::milliseconds(250));
  const auto now = Clock::now();
  for (const AgentActivity& a : activity_) {
    // The list is newest first, so this keeps the latest six.
    if (in.activity.size() == 6) break;
    agent_panel::Activity e;
    e.agent = agent_identity(s, a.label).first;
    e.text = a.count >= 2 ? fmt::format("{} \u00d7{}", a.text, a.count) : a.text;
    e.time = age_text(std::chrono::duration<double>(now - a.time).count());
    e.state = a.state;
    e.result = a.error;
    std::error_code ec;
    // The file may have been moved or deleted since, and is offered only while it exists. The
    // error code form reports trouble as false instead of throwing in the middle of a frame.
    if (a.result_path && std::filesystem::exists(*a.result_path, ec)) e.file = *a.result_path;
    in.activity.push_back(std::move(e));
  }
  in.suggestions = prompt_suggestions(project);
  in.paused = paused_;
  in.agents_on = s.agents_enabled;
  return in;
}

// Shows the sheet or the panel, the sheet winning if both are set. Choices this object can carry
// out are done here; pausing, copying, showing a file and opening the settings are handed back to
// the caller.
Bridge::UiRequests Bridge::draw_agents_ui(ui_kit::Ui& ui, const std::optional<std::string>& project) {
  UiRequests out;
  if (sheet_) {
    out.copied = draw_connect_sheet(ui, project);
    return out;
  }
  if (!panel_) return out;
  agent_panel::Input in = panel_input(project);
  for (agent_panel::Row& row : in.rows)
    if (row.agent.client)
      if (auto program = connect_.client_program(*row.agent.client))
        row.icon = program_icon(program_icons_, ui.host(), *program);
  const std::optional<agent_panel::Action> action = agent_panel::show(ui, *panel_, std::move(in));
  if (!action) return out;
  using K = agent_panel::Action::Kind;
  switch (action->kind) {
    case K::Close: panel_.reset(); break;
    case K::Pause: out.pause = true; break;
    case K::Resume: out.pause = false; break;
    case K::CancelJob:
      if (Reply r = host_.cancel_job(action->text); !r.ok) host_.warn(r.text);
      break;
    case K::Disconnect: disconnect(action->label, action->client); break;
    case K::OpenOrRestart: {
      if (!action->client) break;
      const std::vector<AgentRow> rows = agent_rows();
      // An agent whose open session has a different tool catalog needs its program restarted to
      // pick up the current one; otherwise opening it is enough.
      const bool restart = std::any_of(rows.begin(), rows.end(), [&](const AgentRow& r) {
        return r.client == action->client && r.needs_restart;
      });
      if (restart) restart_client_app(*action->client);
      else connect_.open_client_app(*action->client);
      break;
    }
    case K::Copy: out.copied = action->text; break;
    case K::Show: out.show = action->path; break;
    // Without an anchor this skips the toggle and goes to the sheet, closing the panel on the way.
    case K::ConnectAnother: open_agents_ui(std::nullopt, std::nullopt); break;
    case K::TurnOn:
      host_.settings().agents_enabled = true;
      host_.save_settings();
      host_.settings_changed();
      break;
    case K::AgentSettings:
      panel_.reset();
      out.agent_settings = true;
      break;
  }
  shown_change_ = true;
  return out;
}

// Collects the facts for the short status shown to the person. The pump compares the resulting
// words on each pass, so this has to stay cheap.
agent_panel::Status Bridge::agent_status() {
  const settings::Settings& s = host_.settings();
  agent_panel::StatusFacts f;
  f.agents_on = s.agents_enabled;
  f.paused = paused_;
  f.rows = agent_rows();
  if (question_) {
    auto [name, client] = agent_identity(s, question_->agent);
    f.question = agent_panel::StatusFacts::Question{std::move(name), question_->record, client};
  }
  if (recording_ && !recording_->outcome) f.recording_agent = agent_identity(s, recording_->owner).first;
  for (const JobRow& j : host_.job_rows()) {
    agent_panel::StatusJob job;
    job.owner = agent_identity(s, j.owner).first;
    job.export_like = j.kind == JobKind::Export || j.kind == JobKind::LaunchPack;
    job.label = agent_panel::job_label(job_kind_word(j.kind));
    job.progress = j.progress;
    f.jobs.push_back(std::move(job));
  }
  if (const auto& w = connect_.waiting()) f.waiting = w->client;
  if (!activity_.empty()) {
    const AgentActivity& a = activity_.front();
    auto [name, client] = agent_identity(s, a.label);
    const double age = std::chrono::duration<double>(Clock::now() - a.time).count();
    f.newest = agent_panel::StatusFacts::Recent{std::move(name), client, age};
    // Asks for a frame just after the newest activity turns four seconds old, when it stops
    // counting as recent: at an age of 1.5 seconds that is 2501 ms from now. The extra millisecond
    // makes sure the limit has passed.
    if (age < 4) host_.repaint_after(std::chrono::milliseconds(std::lround((4 - age) * 1000) + 1));
  }
  f.ui_showing = agents_ui_showing();
  return agent_panel::agent_status(f);
}

AgentsPageInput Bridge::page_input() {
  AgentsPageInput in;
  const auto now = Clock::now();
  in.clients = connect_.client_states(now);
  for (const AgentActivity& a : activity_) {
    // Up to eight of the newest lines, where the panel shows six.
    if (in.activity.size() == 8) break;
    in.activity.push_back(
        activity_line(a.label, a.text, a.count, std::chrono::duration<double>(now - a.time).count(), a.state == 0));
  }
  in.server_failure = start_failure_;
  in.mcp_path = mcp_path();
  if (recording_ && !recording_->outcome)
    in.recording_line = agent_label_short(recording_->owner) + " is recording " + record::describe(recording_->target) + ".";
  in.last_setup = connect_.last_setup();
  in.server_running = server_ != nullptr;
  in.connecting = connect_.connecting();
  return in;
}

// Stops the action in progress first, then answers the waiting callers while the server is still
// there, and only then closes the prompt and the server. Dropping the server earlier would leave
// those callers without a reason.
void Bridge::shut_down() {
  if (hands_action_) hands_action_->cancellation.cancel();
  for (auto& w : std::exchange(waiting_, {}))
    report_call(std::move(w.request), Reply::error("quitting", "Palvoro is quitting."));
  if (question_) host_.close_prompt(question_->prompt);
  question_.reset();
  server_.reset();
  sessions_.clear();
}

}  // namespace palvoro::agents
