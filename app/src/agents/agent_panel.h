#pragma once
// The agent panel: a popup under the button that opened it, showing whether
// agents are on or paused, the agents there are and whether they run, what
// they do now, what they did lately and what to ask them. It changes
// nothing itself: a click comes back as one action for the bridge. Beside
// it, the one-line agent status the tray and the native panels show.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/src/agents/bridge.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::agents::agent_panel {

inline constexpr float kWidth = 360;

struct Row {
  AgentRow agent;
  bool found = false;  // a desktop client's program was found
  ui_kit::Id icon = 0;  // its program's icon as a picture of the host; 0: initials
};

struct Job {
  std::string id;
  std::string text;  // "{label} · {agent}"
  std::optional<double> progress;
  bool cancellable = false;
};

struct Activity {
  std::string agent;
  std::string text;  // with " ×{count}" when calls were merged
  std::string time;  // "just now", "{n} s ago", …
  std::uint8_t state = 2;  // 2 running, 1 succeeded, 0 failed
  std::optional<std::string> result;
  std::optional<std::filesystem::path> file;
};

struct Input {
  std::vector<Row> rows;
  std::vector<std::string> now;  // a waiting question, an agent's recording
  std::vector<Job> jobs;
  std::vector<Activity> activity;  // newest first, at most six
  std::vector<std::string> suggestions;
  bool paused = false;
  bool agents_on = true;
};

struct Action {
  enum class Kind : std::uint8_t {
    Close, Pause, Resume, CancelJob, Disconnect, OpenOrRestart, Copy, Show, ConnectAnother, TurnOn, AgentSettings
  };
  Kind kind = Kind::Close;
  std::string text;                   // the job id, the text copied
  std::optional<std::string> label;   // Disconnect
  std::optional<setup::Client> client;  // Disconnect, OpenOrRestart
  std::filesystem::path path;         // Show
  friend bool operator==(const Action&, const Action&) = default;
};

inline Action act(Action::Kind kind, std::string text = {}) {
  Action a;
  a.kind = kind;
  a.text = std::move(text);
  return a;
}

// What a job of this kind ("export", "launch_pack", "frames", "speech",
// "transcription") is doing: "Exporting", "Making a launch pack", …
std::string job_label(std::string_view kind);

// The line under an agent's name: "Needs a restart for this Palvoro",
// "Running", "{n} sessions running", "Not running · start {word}" or
// "Not running".
std::string status_line(const AgentRow& row);

// Draws the panel under `anchor` for this frame. Escape or a click outside
// gives Close unless a button was chosen in the same frame.
std::optional<Action> show(ui_kit::Ui& ui, ui_kit::Rect anchor, const Input& in);
// The panel's body.
void contents(ui_kit::Ui& ui, const Input& in, std::optional<Action>& action);

// ---- the one-line status
enum class StatusKind : std::uint8_t {
  None, Connecting, Running, NotRunning, Working, Recording, NeedsAttention, Paused, Off
};

struct Status {
  std::optional<setup::Client> icon;
  std::string title;
  std::string subtitle;
  std::optional<std::string> secondary;
  std::string monogram;
  std::optional<double> progress;
  std::uint64_t other_live = 0;
  StatusKind kind = StatusKind::None;
  bool ui_showing = false;
  friend bool operator==(const Status&, const Status&) = default;
};

struct StatusJob {
  std::string owner;  // the owner's display name
  std::string label;  // "Exporting", …
  std::optional<double> progress;
  bool export_like = false;
};

struct StatusFacts {
  bool agents_on = true;
  bool paused = false;
  std::vector<AgentRow> rows;
  struct Question {
    std::string agent;
    bool record = false;
    std::optional<setup::Client> client;
  };
  std::optional<Question> question;
  std::optional<std::string> recording_agent;
  std::vector<StatusJob> jobs;
  std::optional<setup::Client> waiting;
  struct Recent {
    std::string agent;
    std::optional<setup::Client> client;
    double age_seconds = 0;
  };
  std::optional<Recent> newest;
  bool ui_showing = false;
};

Status agent_status(const StatusFacts& facts);
// The tray's one line: the title, then the secondary text after " · ".
std::string status_text(const Status& s);

}  // namespace palvoro::agents::agent_panel
