#pragma once
// The application as the agent bridge's tests see it: settings in memory,
// questions and notices recorded.

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/src/agents/bridge.h"

namespace palvoro::agents::testing {

// A reply's error code, "ok" for a success.
inline std::string code_of(const Reply& r) { return r.ok ? "ok" : r.data.value("code", "<none>"); }

// An agent whose key is 64 times `digit`.
inline AgentInfo agent(char digit = 'a') { return AgentInfo{"claude-code", "1.0", std::string(64, digit)}; }

class FakeHost : public Host {
 public:
  settings::Settings& settings() override { return settings_; }
  void save_settings() override { ++saves; }
  void repaint_after(std::chrono::milliseconds d) override { repaints.push_back(d); }
  void agents_after(std::chrono::milliseconds d) override { agent_steps.push_back(d); }
  AgentServer::Wake waker() override { return {}; }
  std::uint64_t open_prompt(const Prompt& p) override {
    prompts.push_back(p);
    open = ++next;
    return next;
  }
  void close_prompt(std::uint64_t h) override {
    if (open == h) open = 0;
  }
  StatusFacts status_facts() override {
    StatusFacts f;
    f.version = "1.2.3";
    f.build = "7";
    f.record_state = state;
    f.seconds = seconds;
    f.take_started = take_started;
    f.frames_written = frames_written;
    f.project = project;
    return f;
  }
  // The editor's tools: each call kept; answered later by the givers of
  // `later` while there are any, then from `tool_answers` in order, the
  // last one again and again.
  ToolOutcome editor_tool(const AgentInfo&, std::string_view tool, const json::Value& args) override {
    tool_calls.emplace_back(std::string(tool), args);
    const auto began = Clock::now();
    if (tool_cost.count() > 0) std::this_thread::sleep_for(tool_cost);
    tool_times.emplace_back(began, Clock::now());
    if (!later.empty()) {
      Pending pending{std::move(later.front())};
      later.erase(later.begin());
      batch_running = later_runs_batch;
      return pending;
    }
    if (tool_answers.empty()) return NotMine{};
    Reply answer = tool_answers.front();
    if (tool_answers.size() > 1) tool_answers.erase(tool_answers.begin());
    return answer;
  }

  void settings_changed() override {}
  void notify(std::string title, std::string detail) override { notices.push_back(title + ": " + detail); }

  std::optional<std::filesystem::path> open_project_folder() override { return editor; }
  std::optional<std::filesystem::path> open_editor_path() override { return editor; }
  std::optional<std::string> open_refusal(const std::filesystem::path& p) override {
    if (refused && refused->first == p) return refused->second;
    return std::nullopt;
  }
  std::vector<std::string> open_notices() override { return notices_of_open; }
  bool open_withdrawn(const std::filesystem::path& p) override { return withdrawn && *withdrawn == p; }
  bool recorder_idle() override { return idle; }
  bool desktop_asking() override { return asking_desktop; }
  bool desktop_asks_for_input() override { return asks_for_input; }
  std::optional<std::string> editor_busy() override { return std::nullopt; }
  // Opens at once unless told to hold.
  void open_path(const std::filesystem::path& p) override {
    opened.push_back(p);
    if (!hold_open) editor = p;
  }

  // A new project is made at once (in `made_folder`) unless told to hold.
  void new_project(const std::filesystem::path& source) override {
    asked_new.push_back(source);
    made.reset();
    if (hold_open) return;
    made = MadeProject{source, made_folder};
    editor = made_folder;
  }
  std::optional<MadeProject> last_made_project() override { return made; }
  bool importing() override { return false; }
  std::optional<std::filesystem::path> project_folder() override { return editor; }
  void trash_open_project(const std::string& agent,
                          std::function<void(std::variant<std::filesystem::path, std::string>)> then) override {
    trashed_by.push_back(agent);
    // Held: answered when the test says, as a save on a slow disk would.
    if (hold_trash) {
      held_trash = std::move(then);
      return;
    }
    if (trash_refusal) return then(*trash_refusal);
    std::filesystem::path folder = editor.value_or("");
    editor.reset();
    then(folder);
  }

  record::Targets targets() override { return shown; }
  std::string accessibility_permission() override { return shown.permissions.accessibility; }
  std::optional<std::string> recording_refusal() override { return no_room; }
  std::optional<std::string> start_recording(const record::RecordRequest& r) override {
    started.push_back(r);
    if (start_fails) return start_fails;
    state = "counting down";
    if (on_start) on_start();
    return std::nullopt;
  }
  // What the program does as a recording starts (it tells the bridge).
  std::function<void()> on_start;
  // A part: planned with `part_plan` (or refused with `part_refusal`),
  // started unless `part_start_refusal`, joined into `part_joined`, found
  // at `part_found`.
  std::variant<PlannedPart, Reply> plan_part(const json::Value& part) override {
    if (part_refusal) return *part_refusal;
    PlannedPart plan = part_plan;
    plan.planned.value = part;
    return plan;
  }
  std::optional<Reply> start_part(const record::RecordRequest& r) override {
    started.push_back(r);
    if (part_start_refusal) return part_start_refusal;
    state = "counting down";
    return std::nullopt;
  }
  std::variant<std::filesystem::path, std::string> join_part() override { return part_joined; }
  std::variant<PartFound, std::string> locate_part() override { return part_found; }
  std::vector<Session> take_sessions(bool) override { return sessions; }
  void stop_recording(bool discard) override {
    stops.push_back(discard);
    state = discard ? "idle" : "finishing";
  }
  void toggle_pause() override { state = state == "paused" ? "recording" : "paused"; }
  void restart_recording() override { state = "counting down"; }
  void add_marker(const std::string& label) override {
    ++markers;
    marker_labels.push_back(label);
  }

  std::optional<Reply> part_refusal, part_start_refusal;
  PlannedPart part_plan{{nullptr, "after clip 2", "demo"}, {}};
  std::variant<std::filesystem::path, std::string> part_joined = std::string("nothing");
  std::variant<PartFound, std::string> part_found = std::string("the part isn't in the edit");

  std::vector<record::RecordRequest> started;
  std::optional<std::string> start_fails;
  std::optional<std::string> no_room;  // why no take can start now (the disk)
  std::vector<bool> stops;
  int markers = 0;
  std::vector<std::string> marker_labels;
  std::string state = "idle";
  bool asking_desktop = false;  // the desktop's dialog is up before the take
  bool asks_for_input = false;  // the desktop asks before an agent drives
  std::optional<double> seconds;                  // recording time, pauses left out
  std::optional<Clock::time_point> take_started;  // the take's start
  bool frames_written = true;                     // while recording: its first frames are written
  std::vector<Session> sessions;                  // the recorded take's, as its folder has them
  json::Value project = nullptr;                  // the open project's summary
  std::vector<std::pair<std::string, json::Value>> tool_calls;
  // How long each editor tool takes, and when each call ran.
  std::chrono::milliseconds tool_cost{0};
  std::vector<std::pair<Clock::time_point, Clock::time_point>> tool_times;
  // The frames and the agent steps without a frame asked for.
  std::vector<std::chrono::milliseconds> repaints, agent_steps;
  std::vector<Reply> tool_answers;
  std::vector<KeptAnswer<Reply>> later;
  // A call answered later leaves an edit applied a slice a frame, until it
  // is stopped (counted) or `batch_running` is cleared.
  bool later_runs_batch = false, batch_running = false;
  int batch_stops = 0;
  bool edit_batch_running() override { return batch_running; }
  bool advance_edit_batch(Clock::time_point) override { return batch_running; }
  void stop_edit_batch() override {
    ++batch_stops;
    batch_running = false;
  }

  record::Targets shown;
  std::optional<std::pair<std::filesystem::path, std::string>> refused;  // the last open turned down
  std::vector<std::string> notices_of_open;  // what opening the open project could not read
  std::optional<std::filesystem::path> withdrawn;  // the person kept the open project instead of this one
  std::optional<std::filesystem::path> editor;
  bool idle = true, hold_open = false;
  std::vector<std::filesystem::path> opened;
  std::vector<std::filesystem::path> asked_new;
  std::filesystem::path made_folder = "/made/Untitled.palvoro";
  std::optional<MadeProject> made;
  std::optional<std::string> trash_refusal;
  bool hold_trash = false;
  std::function<void(std::variant<std::filesystem::path, std::string>)> held_trash;
  std::vector<std::string> trashed_by;
  settings::Settings settings_;
  std::vector<std::string> notices;
  int saves = 0;
  std::vector<Prompt> prompts;
  std::uint64_t open = 0, next = 0;
};

}  // namespace palvoro::agents::testing
