// Actions, run_action and seek.

#include "editor/src/agent/actions.h"

#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/src/unicode.h"
#include "editor/src/session/catalogue.h"
#include "editor/src/commands/guard.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {

namespace {

// Ids that share one refusal text. Rows with fewer than three ids leave the rest as empty views,
// which lookup skips. The texts are string literals, so a view handed out stays valid for the
// whole run.
struct Refusal {
  std::array<std::string_view, 3> ids;
  std::string_view text;
};

// Commands that need the person, or that another tool does directly.
constexpr Refusal kRefused[] = {
    {{"speak-narration", "make-presenter-clips"}, "Use the speak tool (with allow_cost when the AI presenter is on)."},
    {{"record-voiceover"}, "A voiceover is the person's to record: ask_for_voiceover asks them."},
    {{"record-yourself"}, "Use ask_for_camera to have the person film themselves."},
    {{"present-deck"},
     "Bring the deck in with edit's add_deck (a PDF or pictures), then ask_for_camera (on camera) or "
     "ask_for_voiceover (just their voice) with from and to over its pages: the person presents it."},
    {{"record-take"},
     "Record the next part with record_start and part (\"next\", \"end\", {\"after_part\": n} or "
     "{\"replace_part\": n})."},
    {{"new-blank-project"}, "Use open_project with \"new\": a blank project (one empty title slide, nothing recorded)."},
    {{"add-video"}, "Use edit's add_video with the video's path: it becomes a new part of the open project."},
    {{"open", "import-video", "open-last-project"}, "Use open_project to open a project or import a video."},
};

// Like Refusal, with room for four ids, but these commands do run: the text only ends up in
// run_action's reply, and only when there is neither an undo step nor a frame file to report.
struct Hint {
  std::array<std::string_view, 4> ids;
  std::string_view text;
};

// What a command that opens something for the person leaves the agent to know.
constexpr Hint kHints[] = {
    {{"speed", "clip-volume", "clip-system-volume", "clip-device-volume"},
     "That opens a menu for the person; edit's speed and volume do it directly."},
    {{"add-slide"}, "That opens the slide picker; edit's add_slide adds one directly."},
    {{"clean-up-speech"}, "That opens Clean up speech for the person; edit's clean_up_speech does it directly."},
    {{"correct-text"}, "That opens the correction for the person; edit's correct_words does it directly."},
    {{"save-as"}, "That opens a Save panel for the person; save_project with path saves directly."},
    {{"export", "export-gif", "export-launch-pack", "quick-export-settings"},
     "That opens the export sheet for the person; the export tool exports directly."},
    {{"share-link"},
     "The share sheet is open for the person: they check it and press Share (it puts the video on the web). Nothing "
     "is shared until they do."},
    {{"save-preset", "import-preset", "rename-preset"}, "That opens a sheet for the person; manage_presets does it directly."},
    {{"delete-project"},
     "Palvoro asks the person to confirm: the project goes to the Trash only if they do. A project you recorded "
     "yourself, delete_project moves to the Trash directly."},
    {{"extract-raw"}, "That opens a folder panel for the person to pick where the raw files go."},
    {{"editor-settings"}, "Settings are open for the person; get_settings and set_settings change recording settings directly."},
};

// A template because the two tables' rows hold id arrays of different lengths. Rows are tried in
// order and the first match wins, so an id listed twice would only ever give its earlier text.
template <class Table>
std::optional<std::string_view> lookup(const Table& table, std::string_view id) {
  for (const auto& row : table) {
    for (std::string_view r : row.ids) {
      // Unused places in ids are empty, so without the first test an empty id would match the
      // first short row and return its text.
      if (!r.empty() && r == id) return row.text;
    }
  }
  return std::nullopt;
}

// Menu commands are described by a separate function. Listing and running both come through here,
// so the id an agent is shown is the same one the tables are searched for.
CommandInfo info_of(EditorCommand c) { return c.is_menu() ? commands::describe_menu_command(c) : commands::describe(c); }

// The query must already be in lower case, as list_actions makes it, because only the command's
// side is lowered here. Matching is by substring: "exp" finds "export-gif", and an empty query
// matches every command.
bool action_matches(const CommandInfo& info, const std::string& query) {
  if (unicode::to_lower(info.id).find(query) != std::string::npos) return true;
  if (unicode::to_lower(info.title).find(query) != std::string::npos) return true;
  for (std::string_view w : info.search_words) {
    if (unicode::to_lower(w).find(query) != std::string::npos) return true;
  }
  return false;
}

json::Value action_value(const CommandInfo& info) {
  json::Value v = json::Value::object(
      {{"group", std::string(info.group)}, {"id", info.id}, {"name", ui_kit::words::in_desktop_words_owned(info.title)}});
  if (info.shortcut) v["shortcut"] = ui_kit::shortcut_text(*info.shortcut);
  // A refused command stays in the list with its alternative beside it. "agents" is only ever
  // written as false, so an entry without the key is one that run_action does not refuse by table.
  if (auto refused = lookup(kRefused, info.id)) {
    v["agents"] = false;
    v["instead"] = std::string(*refused);
  }
  return v;
}

// Changes only ASCII capitals, underscores and spaces, one byte for one byte, so other UTF-8 text
// passes through intact: "Add_Slide" becomes "add-slide".
std::string normalized_id(std::string_view id) {
  std::string out(id);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_' || c == ' ') c = '-';
  }
  return out;
}

double shown_length_ms(const Editor& editor) {
  return editor.project ? timeline::total_ms(editor.project->live_slices()) : 0.0;
}

}  // namespace

Reply list_actions(const json::Value& args, bool interactive_demos) {
  std::optional<std::string> query;
  if (auto q = arg_text(args, "query")) query = unicode::to_lower(*q);
  json::Value actions = json::Value::array();
  for (EditorCommand c : commands::all(interactive_demos)) {
    const CommandInfo info = info_of(c);
    if (query && !action_matches(info, *query)) continue;
    actions.push_back(action_value(info));
  }
  // The count has to be read before actions is moved into the reply below.
  const std::string text = fmt::format(
      "{} actions. run_action runs one by id; the edit tool is the direct way to edit (actions work at the playhead "
      "and on the selection, and some open a sheet for the person).",
      actions.size());
  return tool_reply(text, json::Value::object({{"actions", std::move(actions)}}));
}

// Learns what the command did by comparing the state around guard_command: the newest undo step's
// id and the number of frame paths. Both must be read before the call, or there is nothing to
// compare with.
Reply run_action(Editor& editor, ui_kit::Host& host, const json::Value& args) {
  if (auto busy = edit_gate(editor)) return *busy;
  const auto id = arg_text(args, "id");
  if (!id) return bad_arguments("run_action takes the action's id (see list_actions).");
  const std::string normal = normalized_id(*id);
  // The id is tried as given first and in its normalized spelling only if that finds nothing, so
  // an exact match takes precedence.
  auto command = commands::find(*id, editor.interactive_demos);
  if (!command) command = commands::find(normal, editor.interactive_demos);
  if (!command) {
    std::vector<std::string> suggestions;
    for (EditorCommand c : commands::all(editor.interactive_demos)) {
      const std::string cid = info_of(c).id;
      // Containment counts in both directions: "slide" suggests "add-slide", and so does
      // "add-slide-now".
      if (cid.find(normal) != std::string::npos || normal.find(cid) != std::string::npos) suggestions.push_back(cid);
      if (suggestions.size() == 5) break;
    }
    const std::string quoted = json::Value(*id).dump();
    if (suggestions.empty()) return bad_arguments("There is no action " + quoted + " (see list_actions).");
    return bad_arguments(fmt::format("There is no action {}; did you mean {}?", quoted, fmt::join(suggestions, ", ")));
  }
  const CommandInfo info = info_of(*command);
  // Looked up by the found command's own id, not the agent's spelling, so a variant such as
  // "Record_Voiceover" cannot slip past the table. Nothing has run at this point.
  if (auto refused = lookup(kRefused, info.id)) return tool_error("not_allowed", *refused);

  const std::optional<std::uint64_t> before = editor.project ? editor.project->undo_head_id() : std::nullopt;
  // Counts 0 while the sheets don't exist, so it can be called on both sides of a command that
  // creates them.
  const auto frames_named = [&] { return editor.sheets ? editor.sheets->exporting.frame_paths.size() : 0; };
  const std::size_t frames_before = frames_named();
  // Kept from before the command, which may move the playhead; the reply names the frame's time
  // from this value.
  const double playhead = editor.project ? editor.project->playhead_ms : 0.0;
  workflow::guard_command(editor, host, *command);
  // A frame export names its file at once and writes it on its own thread.
  std::optional<std::filesystem::path> frame_file;
  // Only a longer list means this command named a file; otherwise the last path would belong to an
  // earlier export.
  if (frames_named() > frames_before) frame_file = editor.sheets->exporting.frame_paths.back();

  json::Value step = nullptr;
  if (editor.project) {
    const auto after = editor.project->undo_head_id();
    // The step stays null when the newest undo id is unchanged or no step is left to undo. A step
    // without a label also gives null, and the text then falls through to the later cases.
    if (after && after != before) {
      const std::string* label = editor.project->journal.head_label();
      step = label ? json::Value(*label) : json::Value(nullptr);
    }
  }
  const std::string title = ui_kit::words::in_desktop_words_owned(info.title);
  std::string text;
  // The order decides which fact is told: an undo step comes before a frame file, and that before
  // a hint. The "nothing changed" text is left for commands with none of the three.
  if (step.is_string()) {
    text = "Ran “" + title + "”: it made the undo step “" + step.get<std::string>() + "”.";
  } else if (frame_file) {
    text = fmt::format("Ran “{}”: it is writing the frame at {} to {} (the project is unchanged). export with format "
                       "png answers once the file is there.",
                       title, format_clock_tenths(std::max(0.0, playhead)), frame_file->string());
  } else if (auto hint = lookup(kHints, info.id)) {
    text = "Ran “" + title + "”. " + std::string(ui_kit::words::in_desktop_words(*hint));
  } else {
    text = "Ran “" + title +
           "”. Nothing in the project changed (it may have had nothing to do: many actions act on the selection, "
           "which select sets, and the playhead).";
  }
  // Measured after the command, so a cut already shows in it; null, not 0, when no project is
  // open.
  json::Value length = editor.project ? output_seconds(shown_length_ms(editor)) : json::Value(nullptr);
  json::Value data = json::Value::object({{"action", info.id}, {"length", std::move(length)}, {"step", step}});
  if (frame_file) data["file"] = frame_file->string();
  return tool_reply(text, std::move(data));
}

Reply seek(Editor& editor, const json::Value& args) {
  if (!args.is_object() || !args.contains("at")) return bad_arguments("seek takes \"at\": where to put the playhead.");
  if (!editor.project) return no_project();
  auto at = read_time_arg(*editor.project, args.at("at"), "at");
  // read_time_arg gives either a time or a finished reply explaining what was wrong; the reply
  // goes back unchanged.
  if (auto* reply = std::get_if<Reply>(&at)) return std::move(*reply);
  double t = std::get<double>(at);
  // Playback and shuttle stop only once the time has been read, so a rejected argument leaves both
  // running as they were.
  editor.playing = false;
  editor.shuttle_speed = 0;
  // Clamping would let a NaN through, so a time that is not finite becomes 0 first; that includes
  // infinity, which goes to the start and not the end. In a 10,000 ms project, 15,000 lands on
  // 10,000 and -5 on 0.
  t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, shown_length_ms(editor));
  editor.project->playhead_ms = t;
  return tool_reply("The playhead is at " + format_clock_tenths(t) + ".",
                    json::Value::object({{"playhead", output_seconds(t)}}));
}

}  // namespace palvoro::agents
