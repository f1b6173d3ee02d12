#pragma once
// What every editor-side agent tool stands on: the replies it answers with
// (a result, or a failure carrying one snake_case code), the edit gate, the
// readers of plain arguments and time arguments, the clock text of reply
// sentences, output times as agents read them and the JSON of the project's
// timeline sections.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "agent/src/wire/messages.h"
#include "base/src/kept_answer.h"
#include "base/src/window_jobs.h"
#include "editor/src/agent/moment.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agents {

// The tool is not one this entry answers.
struct NotMine {};
// The reply comes later; the router sends it once it came. It is kept in
// `reply` by what gives it: the answer of a job behind the window, a save
// once it is on disk, an edit applied in turns once its last turn ran.
struct Pending {
  explicit Pending(KeptAnswer<Reply> later) : reply(std::move(later)) {}
  Pending(KeptAnswer<Reply> later, std::shared_ptr<WindowJobs> set, WindowJob from)
      : reply(std::move(later)), jobs(std::move(set)), job(std::move(from)) {}

  KeptAnswer<Reply> reply;
  // The job whose answer gives `reply`, and the set it runs in when the
  // call has one of its own; let go of with the call, the job is told to
  // stop and its answer never runs.
  std::shared_ptr<WindowJobs> jobs;
  WindowJob job;

  // The reply once it came, else whether it may still come (on the window
  // thread: the job's answer, when it ended, runs here first).
  tl::expected<Reply, NoAnswer> take();
};
using ToolOutcome = std::variant<Reply, NotMine, Pending>;

// A result: ok, the text and the data, id 0 (the router fills it in).
Reply tool_reply(std::string_view text, json::Value data);
// A failure: the message as text and {"code": code} as data.
Reply tool_error(std::string_view code, std::string_view message);
Reply tool_error_text(std::string_view code, std::string message);
Reply bad_arguments(std::string_view message);
Reply no_project();

// Plain arguments: a key that is missing or of another kind reads as absent.
// Text is trimmed and an empty one is absent; numbers must be finite.
std::optional<std::string> arg_text(const json::Value& args, std::string_view key);
std::optional<double> arg_number(const json::Value& args, std::string_view key);
std::optional<bool> arg_bool(const json::Value& args, std::string_view key);

// The edit gate: the busy answer while the person records in the editor
// (recording yourself counts from the moment its sheet opens) or drags
// something, else none. `sheet_may_wait`: a record-yourself sheet the person
// has not started yet does not count (the asking tools replace it).
std::optional<Reply> edit_gate(const Editor& editor, bool sheet_may_wait = false);

// An argument naming a time, as output milliseconds on the edited timeline,
// or the bad_arguments answer naming the argument.
std::variant<double, Reply> read_time_arg(const EditorState& state, const json::Value& value, std::string_view name);
// Where a moment lies on the edited timeline, in output milliseconds, or the
// sentence that says why it names nothing. `ends_range`: a word anchor means
// where the word ends.
std::variant<double, std::string> resolve_moment(const EditorState& state, const Moment& moment, bool ends_range);

// Minutes, a colon and seconds to the tenth, zero-padded (65300 ms: 1:05.3).
std::string format_clock_tenths(double ms);
// Output milliseconds as agents read them: seconds to the millisecond,
// halves away from zero, always a floating-point number; not finite: 0.0.
json::Value output_seconds(double ms);

// The fifteen timeline sections, in the order agents read them.
inline constexpr std::string_view kTimelineSections =
    "clips, zooms, slides, holds, callouts, narration, camera_layouts, camera_takes, masks, lenses, markers, "
    "voiceovers, volume_lines, audio_tracks, takes";

// One timeline section as JSON (clips, holds, zooms, ... audio_tracks); any
// other name gives null.
json::Value section_value(const EditorState& state, std::string_view section);
// Gives every object element of an array its position as "id".
void add_index_ids(json::Value& list);

}  // namespace palvoro::agents
