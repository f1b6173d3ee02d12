// The edit tool and the undo and redo tools.

#include "editor/src/agent/edit_tool.h"

#include "editor/src/agent/agent_strip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/state/asset_stage.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/edit_prepare.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/snapshot.h"
#include "editor/src/session/editor.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/agent/project_tools.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

namespace {

constexpr std::string_view kEditKeys[] = {"ops", "label", "dry_run", "expected_revision"};

// The operations after which the agent's times no longer hold.
constexpr std::string_view kMovesTimes[] = {"cut",         "keep",        "cut_words", "restore_words", "clean_up_speech",
                                            "speed",       "delete_clip", "move_clip", "move_part",     "remove_part",
                                            "add_take",    "add_video",   "hold",      "add_slide",     "duplicate_slide",
                                            "add_deck"};

bool word_listed(std::span<const std::string_view> words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

json::Value list_json(const std::vector<json::Value>& items) {
  json::Value out = json::Value::array();
  for (const auto& i : items) out.push_back(i);
  return out;
}

json::Value notes_json(const std::vector<std::string>& notes) {
  json::Value out = json::Value::array();
  for (const auto& n : notes) out.push_back(n);
  return out;
}

// What dry runs and commits report beside their text.
json::Value batch_data(double length, std::string_view created_key, const EditBatch& batch) {
  json::Value data = json::Value::object();
  data["length"] = output_seconds(length);
  data[std::string(created_key)] = list_json(batch.created);
  data["effects"] = list_json(batch.effects);
  data["notes"] = notes_json(batch.notes);
  return data;
}

double shown_length(const EditorState& s) { return timeline::total_ms(s.live_slices()); }

// What the operations copied into the project folder for a call that did
// not commit: newest first, so that a folder goes once it is empty.
void take_away_new_files(const EditBatch& batch) {
  for (auto it = batch.new_files.rbegin(); it != batch.new_files.rend(); ++it) {
    std::error_code ec;
    std::filesystem::remove(*it, ec);
  }
}

// The callout styles the call saved go to the library now that it has
// committed; a style the library could not write says so in its note.
void save_deferred_styles(EditBatch& batch) {
  for (const DeferredStyle& d : batch.deferred) {
    const auto saved = callout_looks::save_style(d.style);
    if (!saved || !saved->error || d.note >= batch.notes.size()) continue;
    batch.notes[d.note] = fmt::format("The callout style \u201c{}\u201d was not saved: {}.", saved->name, *saved->error);
  }
}

}  // namespace

JournalMark journal_mark(const EditorState& s) { return {!s.journal.entries.empty(), s.journal.head_id()}; }

bool journal_stepped(const JournalMark& before, const EditorState& s) {
  const JournalMark now = journal_mark(s);
  if (now.any) return !before.any || before.newest != now.newest;
  return before.any;
}

AgentStepStart begin_agent_step(EditorState& s) {
  AgentStepStart start{AgentSnapshot::take(s), journal_mark(s)};
  s.end_take_preview();
  if (!s.journal.group_open()) s.seal();
  return start;
}

void finish_agent_step(EditorState& s, const std::string& label) {
  edits::rename_newest_undo_step(s, label);
  edits::seal_unless_grouped(s);
}

std::string agent_name(const AgentInfo& agent) { return agent.name.empty() ? std::string("Agent") : agent.display_name(); }

std::optional<Reply> edit_busy_check(const Editor& editor) {
  if (auto busy = edit_gate(editor)) return busy;
  if (editor.agent_batch)
    return tool_error("busy", "Another agent's edit is being applied; try again in a moment.");
  if (editor.project && editor.project->journal.group_open()) {
    return tool_error("busy", "The person is dragging something in the editor; try again in a moment.");
  }
  return std::nullopt;
}

std::variant<EditArgs, Reply> read_edit_args(const json::Value& args) {
  const json::Value* ops = nullptr;
  if (args.is_object()) {
    auto it = args.find("ops");
    if (it != args.end()) ops = &*it;
  }
  if (!ops || !ops->is_array() || ops->empty()) {
    return bad_arguments(
        "edit takes \"ops\": a list of operations, e.g. [{\"op\": \"cut\", \"from\": 3, \"to\": 5.5}].");
  }
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (!word_listed(kEditKeys, it.key())) {
      return bad_arguments(fmt::format("edit has no argument {} (it takes ops, label, dry_run, expected_revision).",
                                       json::Value(it.key()).dump()));
    }
  }
  EditArgs out;
  out.names.reserve(ops->size());
  for (const auto& element : *ops) {
    const auto tag = element.is_object() ? element.find("op") : element.end();
    out.names.push_back(element.is_object() && tag != element.end() && tag->is_string() ? tag->get<std::string>()
                                                                                      : std::string("?"));
  }
  out.ops.reserve(ops->size());
  for (std::size_t i = 0; i < ops->size(); ++i) {
    auto op = Op::from_json((*ops)[i]);
    if (!op) {
      return bad_arguments(fmt::format(
          "Operation {} ({}) doesn't read: {}. Nothing was changed. (See the edit tool's description for each "
          "operation's fields.)",
          i + 1, out.names[i], op.error().to_string()));
    }
    // An operation written as a list, such as ["cut", 3, 5], is named by the
    // operation it read as, as one written as an object is.
    out.names[i] = std::string(op->tag());
    out.ops.push_back(std::move(*op));
  }
  return out;
}

std::optional<Reply> check_expected_revision(const EditorState& state, const json::Value& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("expected_revision");
  if (it == args.end()) return std::nullopt;
  if (!it->is_number_unsigned()) {
    return bad_arguments("expected_revision must be the nonnegative integer returned by get_timeline");
  }
  const auto given = it->get<std::uint64_t>();
  if (given == state.edit_revision) return std::nullopt;
  Reply r = tool_error("stale_revision",
                       "The project changed after it was read. Nothing was changed. Read get_timeline again and "
                       "review the edit before retrying.");
  r.data["expected_revision"] = given;
  r.data["current_revision"] = state.edit_revision;
  r.data["next_tool"] = "get_timeline";
  return r;
}

std::string edit_label(const json::Value& args, const AgentInfo& agent) {
  std::string_view given;
  if (args.is_object()) {
    auto it = args.find("label");
    if (it != args.end() && it->is_string()) given = it->get_ref<const std::string&>();
  }
  const std::string_view trimmed = unicode::trim(given);
  if (trimmed.empty()) {
    return fmt::format("{} edit", agent_name(agent));
  }
  return std::string(unicode::first_chars(trimmed, 60));
}

ToolOutcome edit_tool(Editor* editor, const AgentInfo& agent, const json::Value& args) {
  if (editor) {
    if (auto busy = edit_busy_check(*editor)) return *busy;
  }
  if (!editor || !editor->project) return no_project();
  if (auto stale = check_expected_revision(*editor->project, args)) return *stale;
  auto read = read_edit_args(args);
  if (auto* refused = std::get_if<Reply>(&read)) return std::move(*refused);
  const auto dry = args.find("dry_run");
  const bool dry_run = dry != args.end() && dry->is_boolean() && dry->get<bool>();
  PreparationWork work = preparation_work(std::get<EditArgs>(read).ops, dry_run, *editor->project);
  if (work.empty())
    return editor->agent_edit_slice.count() > 0 ? apply_edit_in_slices(*editor, agent, args)
                                                : apply_edit(editor, agent, args);
  // A batch that only waits for videos is checked first, so that a refused
  // operation converts nothing and leaves the recording as it was.
  if (!work.videos.empty() && work.decks.empty() && work.frames.empty()) {
    json::Value checking = args;
    checking["dry_run"] = true;
    Reply checked = apply_edit(editor, agent, checking);
    if (!checked.ok) return checked;
  }
  return start_prepared_edit(*editor, agent, args, std::get<EditArgs>(read).ops, std::move(work));
}

// Folders made for a project never saved go unless the call commits.
struct LooseFolders {
  std::vector<std::filesystem::path> folders;
  bool keep = false;
  LooseFolders() = default;
  explicit LooseFolders(std::vector<std::filesystem::path> f) : folders(std::move(f)) {}
  LooseFolders(const LooseFolders&) = delete;
  LooseFolders& operator=(const LooseFolders&) = delete;
  ~LooseFolders() {
    if (keep) return;
    for (const auto& f : folders) {
      std::error_code ec;
      std::filesystem::remove_all(f, ec);
    }
  }
};

// One edit call from its snapshot to its reply. A batch runs its operations
// in one go, or a slice at a time between the window's frames: the journal
// group it writes into is let go of between slices and taken up again, so
// every change of the batch still lands in one undo step.
struct AgentBatchRun {
  AgentInfo agent;
  EditArgs edit;
  bool dry_run = false;
  std::string label;
  AgentSnapshot snapshot;
  JournalMark before;
  std::optional<projects::AgentStage> stage;
  EditBatch batch;
  LooseFolders loose;
  std::size_t next = 0;                   // the next operation to apply
  std::optional<std::uint64_t> group;     // the journal group of the batch, between slices
  std::uint32_t outer_depth = 0;          // groups open around the call (nested: never sliced)
  BatchOutcome outcome;
  bool stopped = false;                   // the person stopped it
  std::uint64_t revision_before = 0;
  Answering<Reply> answer;                // a sliced batch's answer
};

namespace {

// Everything before the first operation; a refusal answers at once.
std::variant<std::unique_ptr<AgentBatchRun>, Reply> start_batch(Editor* editor, const AgentInfo& agent,
                                                                const json::Value& args, PreparedEdit prepared) {
  auto read = read_edit_args(args);
  if (auto* refused = std::get_if<Reply>(&read)) return std::move(*refused);
  auto run = std::make_unique<AgentBatchRun>();
  run->agent = agent;
  run->edit = std::move(std::get<EditArgs>(read));
  if (editor) {
    if (auto busy = edit_busy_check(*editor)) return *busy;
  }
  if (editor && editor->project) {
    if (auto stale = check_expected_revision(*editor->project, args)) return *stale;
  }
  const auto dry = args.is_object() ? args.find("dry_run") : args.end();
  run->dry_run = args.is_object() && dry != args.end() && dry->is_boolean() && dry->get<bool>();
  run->label = edit_label(args, agent);
  run->loose.folders = std::move(prepared.loose);
  if (!editor || !editor->project) return no_project();
  EditorState& s = *editor->project;
  run->revision_before = s.edit_revision;

  auto [snapshot, before] = begin_agent_step(s);
  run->snapshot = std::move(snapshot);
  run->before = before;
  // New pictures and media wait in the stage while the batch runs.
  run->stage = std::move(prepared.stage);
  if (!run->stage && s.folder) {
    auto made = projects::create_agent_stage(*s.folder);
    if (!made) {
      std::move(run->snapshot).restore(s);
      return bad_arguments(fmt::format("Couldn't stage edit assets: {}", made.error().to_string()));
    }
    run->stage.emplace(std::move(*made));
  }
  EditBatch& batch = run->batch;
  batch.read = TimelineAsRead::capture(s);
  batch.dry_run = run->dry_run;
  // The AI settings are read once a call, by the first line that needs them.
  batch.narrator = [chosen = std::optional<std::pair<std::string, std::string>>()]() mutable {
    if (!chosen) {
      const EditorTasks::VoiceInUse in_use = EditorTasks::voice_in(AiSettings::load());
      chosen = in_use.voice ? std::pair{in_use.voice->voice_id, in_use.model} : std::pair<std::string, std::string>{};
    }
    return *chosen;
  };
  batch.videos = std::move(prepared.videos);
  batch.videos_converted = prepared.videos_converted;
  batch.frames = std::move(prepared.frames);
  batch.decks = std::move(prepared.decks);
  if (prepared.listening_failed) batch.notes.push_back("Couldn't listen for coughs: " + *prepared.listening_failed + ".");
  run->outer_depth = s.journal.group_depth;
  run->outcome.failed = run->edit.ops.size();
  return run;
}

// Applies operations until they are all done, one fails, or `until` has
// passed (at least one a slice; `Clock::time_point::max()` for no end).
// True when the batch has no operation left.
bool run_slice(AgentBatchRun& run, EditorState& s, Clock::time_point until) {
  if (run.group) {
    s.journal.group = run.group;
    s.journal.group_depth = 1;
  } else {
    s.begin_edit_group();
    run.group = s.journal.group;
  }
  s.agent_stage = run.stage ? &*run.stage : nullptr;
  const std::vector<Op>& ops = run.edit.ops;
  bool first = true;
  while (run.next < ops.size() && !run.stopped) {
    if (!first && Clock::now() >= until) break;
    first = false;
    if (auto error = apply_op(run.batch, s, ops[run.next])) {
      run.outcome.failed = run.next;
      run.outcome.error = error->empty() ? std::string("the operation failed") : std::move(*error);
      break;
    }
    ++run.next;
  }
  s.agent_stage = nullptr;
  const bool done = run.stopped || !run.outcome.ok() || run.next == ops.size();
  if (done) {
    s.end_edit_group();
  } else {
    // Between slices no group is open, so nothing the window does in its
    // frame closes or joins the batch's one.
    s.journal.group.reset();
    s.journal.group_depth = 0;
  }
  return done;
}

// Everything after the last operation: publish or put back, and the reply.
Reply finish_batch(AgentBatchRun& run, EditorState& s) {
  BatchOutcome& outcome = run.outcome;
  EditBatch& batch = run.batch;
  const EditArgs& edit = run.edit;
  if (outcome.ok() && !run.dry_run && !run.stopped && run.stage) {
    if (auto published = projects::commit_staged_asset(*run.stage); !published) {
      outcome.failed = edit.ops.size() - 1;
      outcome.error = fmt::format("couldn't publish edit assets: {}", published.error().to_string());
    }
  }
  // The stage goes with whatever is still in it.
  run.stage.reset();
  run.loose.keep = outcome.ok() && !run.dry_run && !run.stopped;
  const std::size_t n = edit.ops.size();
  const std::string_view w = n == 1 ? "operation" : "operations";

  if (run.stopped) {
    std::move(run.snapshot).restore(s);
    take_away_new_files(batch);
    Reply r = tool_error_text("stopped", fmt::format("The person stopped this edit after {} of the {} {}. Nothing "
                                                     "was changed.",
                                                     run.next, n, w));
    r.data["notes"] = notes_json(batch.notes);
    return r;
  }
  if (!outcome.ok()) {
    std::move(run.snapshot).restore(s);
    take_away_new_files(batch);
    Reply r = tool_error_text("edit_failed", fmt::format("Operation {} ({}) failed: {}. Nothing was changed.",
                                                         outcome.failed + 1, edit.names[outcome.failed], outcome.error));
    r.data["failed"] = outcome.failed;
    r.data["notes"] = notes_json(batch.notes);
    return r;
  }
  const double length = shown_length(s);
  if (run.dry_run) {
    std::move(run.snapshot).restore(s);
    take_away_new_files(batch);
    json::Value data = batch_data(length, "would_create", batch);
    data["dry_run"] = true;
    return tool_reply(fmt::format("Checked {} {}: they work. Nothing was changed (dry run); the video would be {} long.",
                                  n, w, format_clock_tenths(length)),
                      std::move(data));
  }
  save_deferred_styles(batch);
  if (journal_stepped(run.before, s)) {
    finish_agent_step(s, run.label);
    agent_strip::note_agent_edit(s, agent_name(run.agent), run.label);
    std::string text = fmt::format("Done: {} {} as one step (\u201c{}\u201d; Ctrl+Z or undo takes it back). The video is {} long.",
                                   n, w, run.label, format_clock_tenths(length));
    const bool moved = std::any_of(edit.names.begin(), edit.names.end(),
                                   [](const std::string& name) { return word_listed(kMovesTimes, name); });
    if (moved) text += " Times after the change moved: read get_timeline again before the next edit.";
    const bool speaks = std::any_of(edit.ops.begin(), edit.ops.end(), [](const Op& op) {
      if (std::holds_alternative<Op::AddNarration>(op.v)) return true;
      const auto* update = std::get_if<Op::UpdateNarration>(&op.v);
      return update && update->text.has_value();
    });
    if (speaks) text += " New narration isn't spoken yet: call speak.";
    json::Value data = batch_data(length, "created", batch);
    data["step"] = run.label;
    return tool_reply(text, std::move(data));
  }
  const bool saves_style = std::any_of(edit.ops.begin(), edit.ops.end(),
                                       [](const Op& op) { return std::holds_alternative<Op::SaveCalloutStyle>(op.v); });
  std::string text = saves_style ? fmt::format("{}", fmt::join(batch.notes, " "))
                                 : fmt::format("Nothing changed: every one of the {} {} was already so.", n, w);
  json::Value data = json::Value::object();
  data["length"] = output_seconds(length);
  data["effects"] = list_json(batch.effects);
  data["notes"] = notes_json(batch.notes);
  return tool_reply(text, std::move(data));
}

}  // namespace

Reply apply_edit(Editor* editor, const AgentInfo& agent, const json::Value& args, PreparedEdit prepared) {
  auto started = start_batch(editor, agent, args, std::move(prepared));
  if (auto* refused = std::get_if<Reply>(&started)) return std::move(*refused);
  AgentBatchRun& run = *std::get<std::unique_ptr<AgentBatchRun>>(started);
  EditorState& s = *editor->project;
  (void)run_slice(run, s, Clock::time_point::max());
  return finish_batch(run, s);
}

ToolOutcome apply_edit_in_slices(Editor& editor, const AgentInfo& agent, const json::Value& args) {
  auto started = start_batch(&editor, agent, args, {});
  if (auto* refused = std::get_if<Reply>(&started)) return std::move(*refused);
  std::unique_ptr<AgentBatchRun> run = std::move(std::get<std::unique_ptr<AgentBatchRun>>(started));
  EditorState& s = *editor.project;
  // Inside a group opened around the call the batch nests in it: all at once.
  const Clock::time_point until = run->outer_depth == 0
                                      ? Clock::now() + std::chrono::duration_cast<Clock::duration>(editor.agent_edit_slice)
                                      : Clock::time_point::max();
  if (run_slice(*run, s, until)) return finish_batch(*run, s);
  auto [giving, reply] = kept_answer<Reply>();
  run->answer = std::move(giving);
  editor.agent_batch = std::move(run);
  return Pending{std::move(reply)};
}

bool advance_agent_batch(Editor& editor, Clock::time_point until) {
  if (!editor.agent_batch) return false;
  // The project went (closed or replaced): the batch goes with it, and its
  // caller hears that the work stopped.
  if (!editor.project) {
    editor.agent_batch.reset();
    return false;
  }
  AgentBatchRun& run = *editor.agent_batch;
  EditorState& s = *editor.project;
  if (!run_slice(run, s, until)) return true;
  std::shared_ptr<AgentBatchRun> done = std::move(editor.agent_batch);
  Reply reply = finish_batch(*done, s);
  keep_agent_change(editor, done->revision_before, std::move(reply), std::move(done->answer));
  return false;
}

std::optional<AgentBatchProgress> agent_batch_progress(const Editor& editor) {
  if (!editor.agent_batch) return std::nullopt;
  const AgentBatchRun& run = *editor.agent_batch;
  return AgentBatchProgress{agent_name(run.agent), run.next, run.edit.ops.size()};
}

void stop_agent_batch(Editor& editor) {
  if (editor.agent_batch) editor.agent_batch->stopped = true;
}

Reply undo_redo_tool(Editor* editor, const json::Value& args, bool redo) {
  std::size_t steps = 1;
  if (args.is_object()) {
    auto it = args.find("steps");
    if (it != args.end() && it->is_number_unsigned()) {
      // Zero steps would take nothing back; refusing says so instead of
      // taking a step the caller did not ask for.
      if (it->get<std::uint64_t>() == 0) {
        return tool_error_text("bad_arguments", fmt::format("steps is 0, so nothing would be {}. Ask for 1 or more steps.",
                                                            redo ? "redone" : "undone"));
      }
      steps = static_cast<std::size_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 50));
    }
  }
  if (editor) {
    if (auto busy = edit_busy_check(*editor)) return *busy;
  }
  if (!editor || !editor->project) return no_project();
  EditorState& s = *editor->project;
  s.end_take_preview();
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < steps; ++i) {
    std::string label;
    if (redo) {
      if (!s.journal.redo.empty()) label = s.journal.redo.back().label;
    } else if (const auto* head = s.journal.head_label()) {
      label = *head;
    }
    if (!(redo ? s.redo() : s.undo())) break;
    taken.push_back(std::move(label));
  }
  const std::string_view word = redo ? "redo" : "undo";
  if (taken.empty()) return tool_error_text("nothing_to_undo", fmt::format("Nothing to {}.", word));
  std::vector<std::string> quoted;
  quoted.reserve(taken.size());
  for (const auto& l : taken) quoted.push_back(fmt::format("\u201c{}\u201d", l));
  const double length = shown_length(s);
  json::Value data = json::Value::object();
  data["steps"] = json::Value::array();
  for (const auto& l : taken) data["steps"].push_back(l);
  data["length"] = output_seconds(length);
  const auto* head = s.journal.head_label();
  data["undo"] = head ? json::Value(*head) : json::Value(nullptr);
  data["redo"] = s.journal.redo.empty() ? json::Value(nullptr) : json::Value(s.journal.redo.back().label);
  return tool_reply(fmt::format("{} {}. The video is {} long.", redo ? "Redid" : "Undid", fmt::join(quoted, ", "),
                                format_clock_tenths(length)),
                    std::move(data));
}

}  // namespace palvoro::agents
