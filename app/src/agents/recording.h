#pragma once
// The recording tools: an agent starts a recording of a display, an area or
// a window (the person allows it), controls the one it started, and hears
// what became of it. Only the agent that started a recording controls it.

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "agent/src/wire/client.h"
#include "agent/src/wire/messages.h"
#include "app/src/agents/targets.h"
#include "app/src/settings/settings.h"
#include "recording-format/src/metadata.h"

namespace palvoro::agents {

class Host;

namespace record {

struct DisplayTarget {
  std::uint32_t id = 0;
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;
};
struct WindowTarget {
  windows::Entry window;
  std::uint32_t display = 0;
  // The window the person picks in the desktop's dialog as the take starts
  // ("window": "ask"): `window` is then empty.
  bool ask = false;
};
struct AreaTarget {
  double x = 0, y = 0, width = 0, height = 0;
  std::uint32_t display = 0;
};
using RecordTarget = std::variant<DisplayTarget, WindowTarget, AreaTarget>;

// A part of the open project the recording adds: where it goes, as read
// from record_start's `part`, and the sound and camera the recording has.
struct PartPlanned {
  json::Value value;      // the `part` argument
  std::string where;      // where it goes, in words ("after clip 2", "at the end")
  std::string project;    // which open project it was planned in
};

// The refusal of a part while no project is open.
inline constexpr const char* kPartNeedsProject =
    "A part records into the open project: open_project first (record_start without part makes a new recording).";

// A checked record_start, kept while the person is asked.
struct RecordRequest {
  RecordTarget target;
  std::uint32_t countdown = 3;
  bool microphone = false;
  std::optional<std::string> microphone_id;
  bool camera = false;
  std::optional<std::string> camera_id;
  bool system_audio = false;
  bool open = true;
  bool trim_idle = true;  // cut the waits before the first and after the last action
  std::optional<PartPlanned> part;  // none: a new recording
  // A window to size before the countdown: its new frame in desktop pixels.
  struct Resize {
    std::uint32_t window = 0;
    double x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Resize> resize;
};

using Clock = std::chrono::steady_clock;

// The one recording an agent started.
struct AgentRecording {
  std::string owner;
  RecordTarget target;
  std::uint64_t number = 0;
  bool open = true;
  bool was_recording = false;  // capture began
  bool never_started = false;  // it ended before capture began (cancelled)
  // Once it ended: the project it became, or why there is none.
  std::optional<std::variant<std::filesystem::path, std::string>> outcome;
  // A later record_start was asked for: record_stop no longer reports this
  // take, which ended before it.
  bool superseded = false;
  AgentInfo agent;                       // who asked, for the trim's undo step
  Cancellation call;                     // the record_start call
  std::optional<Clock::time_point> started_at;   // first seen recording
  std::optional<Clock::time_point> finished_at;  // became a project
  std::optional<Clock::time_point> take_start;   // the current take's start
  // Seconds of recording time (pauses left out) in which the agent acted.
  std::optional<double> activity_start, activity_end;
  // The same moments on the wall clock (Unix ms): the trim places them on
  // the take's video, whose sessions begin with their first frame, which a
  // busy computer sends seconds after the take began.
  std::optional<double> activity_start_unix, activity_end_unix;
  std::optional<std::string> keep_waits;  // why the waits must stay
  json::Value trimmed;                    // null until the trim is decided
  // Why the take stopped by itself (the person's message), told with the
  // project it made.
  std::optional<std::string> stopped_why;
  // For a part: where it goes in words, and where it was placed once found
  // ({"name", "start", "end"} in output seconds; null until then).
  std::optional<std::string> part;
  json::Value placed;
};

// Widens the activity window to the recording time `now` (plus `extra`
// seconds at its end).
void note_activity(AgentRecording& recording, double now, double extra = 0);

// Unix ms now, on the clock the recorder stamps sessions with.
double unix_ms_now();

// Seconds into a take's video at the wall-clock moment `unix_ms`: its
// sessions laid end to end (pauses left out), each from its first frame. A
// moment before a session's first frame (capture still starting, or a
// pause) counts as that frame; one after the last session as its end.
// A session that another records again (a take thrown away for a new one)
// is not in the video and is passed over. None without a session to go by.
std::optional<double> take_seconds_at(std::span<const Session> sessions, double unix_ms);

// The cuts that take the waits away: more than 1 s before the first action
// and more than 2.5 s after the last, in a recording `length` seconds long
// placed at `output_start` of the edit (at 0, cutting to its end, when none).
struct TrimPlan {
  json::Value ops = json::Value::array();
  double start = 0;  // seconds cut at the start
  double end = 0;    // seconds cut at the end
};
TrimPlan trim_plan(double activity_start, double activity_end, double length,
                   std::optional<double> output_start = std::nullopt);

// The recording became a project less than a minute ago and its trim is not
// decided yet: its end report waits for it.
bool trim_pending(const AgentRecording& recording, Clock::time_point now);

std::string describe(const RecordTarget& target);
json::Value target_json(const RecordTarget& target);
// Where the target is now, in desktop pixels.
json::Value target_rect(const RecordTarget& target);

// Reads and checks the arguments against what is there to record: the
// request, or the refusal. With `part` the recording adds that part to the
// open project, with the sound and camera the recording has (`camera`,
// `microphone`, `system_audio` for the computer's sound).
struct PartSound {
  bool camera = false;
  bool microphone = false;
  bool system_audio = false;
};
// The frame a window gets for a requested size: scaled down uniformly to fit
// its display, never up, and moved left or up to stay on it; none when that
// is the frame it has.
std::optional<RecordRequest::Resize> fit_window(const WindowTarget& target, std::span<const Display> displays,
                                              double width, double height);
std::variant<RecordRequest, Reply> prepare(const json::Value& args, const Targets& targets,
                                           const settings::Settings& settings,
                                           std::optional<PartPlanned> part = std::nullopt, PartSound sound = {});

// record_start's `part`, when it asks for one (false and null do not).
const json::Value* part_argument(const json::Value& args);

// What an agent is told of a window the person picked on the desktop's
// dialog: its place is told to no app, so only look reaches it.
inline constexpr std::string_view kPickedWindowUnreachable =
    "The person picked the recorded window in the desktop's dialog, and this desktop doesn't tell apps where that "
    "window is: click, type, key, scroll, drag, find, wait_until and cue can't reach it, and look shows what the take "
    "records. For the pointer and keyboard, record the display it's on (a window that list_targets lists can be "
    "recorded by its app as well).";

// The question put to the person before an agent records.
struct Question {
  std::string title, body, button;
};
// `how_to_stop` says how the person stops the take on this desktop;
// `desktop_asks_input`: the desktop asks them next to allow the agent's
// pointer and keyboard, and the question says so, and for how long the
// answer holds as `input_grant_kept` tells (whether the desktop may keep it
// for later takes of a screen; none: not known).
inline constexpr const char* kStopFromTray = "Stop it any time from the tray icon.";
Question question(std::string_view agent, const RecordRequest& request, bool drive,
                  std::string_view how_to_stop = kStopFromTray, bool desktop_asks_input = false,
                  std::optional<bool> input_grant_kept = std::nullopt);

}  // namespace record
}  // namespace palvoro::agents
