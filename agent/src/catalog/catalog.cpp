/*
 * Keeps one fixed table of tools and derives the lookups, the MCP list, the argument check and the
 * fingerprint from it. A call's arguments go from the name lookup to a schema prepared on first
 * use, and for `record_start` on to rules written by hand. Listing and fingerprinting take another
 * path: each entry is turned into JSON with a newly built schema, and the fingerprint hashes the
 * canonical text of those entries. The table and the prepared schemas are shared static state,
 * initialised in a way that threads may race for.
 */
#include "agent/src/catalog/catalog.h"

#include <array>
#include <mutex>

#include "agent/src/catalog/schema_build.h"
#include "agent/src/catalog/schema_check.h"
#include "agent/src/catalog/tool_schemas.h"
#include "base/src/hash.h"
#include "base/src/unicode.h"

namespace palvoro::catalog {

using namespace build;

namespace {

// Short names so that the four flag columns of the table read as a grid: x is set, o is not.
constexpr bool x = true;
constexpr bool o = false;

// name, title, description, schema, read_only, destructive, waits_for_job, open_world
#define PV_TOOL(id, title, schema, ro, de, job, ow) \
  ToolEntry { #id, title, tool::id##_description, schema, ro, de, job, ow }

// Row order is visible outside: it is the order of the MCP list and of the hashed text, so
// swapping two rows changes the fingerprint. The macro takes both the name and the description
// constant from the first column. In the `record_stop` row, o, x, o, o means destructive and
// nothing else. The size 52 is repeated in `checked_schema` and has to change with it; a count
// larger than the number of rows would leave nameless entries at the end.
const std::array<ToolEntry, 52>& table() {
  static const std::array<ToolEntry, 52> kTools = {
      PV_TOOL(status, "Palvoro status", empty_schema, x, o, o, o),
      PV_TOOL(list_projects, "List projects", tool::list_projects_schema, x, o, o, o),
      PV_TOOL(open_project, "Open a project", tool::open_project_schema, o, o, o, x),
      PV_TOOL(delete_project, "Move your take to the Trash", tool::delete_project_schema, o, x, o, x),
      PV_TOOL(list_targets, "What can be recorded", empty_schema, x, o, o, x),
      PV_TOOL(get_settings, "Recording settings", empty_schema, x, o, o, o),
      PV_TOOL(set_settings, "Change recording settings", tool::set_settings_schema, o, x, o, x),
      PV_TOOL(record_start, "Start recording", tool::record_start_schema, o, o, o, x),
      PV_TOOL(record_stop, "Stop recording", tool::record_stop_schema, o, x, o, o),
      PV_TOOL(record_pause, "Pause recording", empty_schema, o, o, o, o),
      PV_TOOL(record_resume, "Resume recording", empty_schema, o, o, o, o),
      PV_TOOL(record_restart, "Record the take again", empty_schema, o, x, o, o),
      PV_TOOL(record_marker, "Mark this moment", tool::record_marker_schema, o, o, o, o),
      PV_TOOL(wait, "Hold still", tool::wait_schema, x, o, o, o),
      PV_TOOL(find, "Find controls", tool::find_schema, x, o, o, x),
      PV_TOOL(look, "Look at the screen", tool::look_schema, x, o, o, x),
      PV_TOOL(wait_until, "Wait for something", tool::wait_until_schema, x, o, o, x),
      PV_TOOL(click, "Click", tool::click_schema, o, x, o, x),
      PV_TOOL(type, "Type", tool::type_schema, o, x, o, x),
      PV_TOOL(key, "Press keys", tool::key_schema, o, x, o, x),
      PV_TOOL(scroll, "Scroll", tool::scroll_schema, o, o, o, x),
      PV_TOOL(drag, "Drag", tool::drag_schema, o, x, o, x),
      PV_TOOL(move_pointer, "Point at something", tool::move_pointer_schema, o, o, o, x),
      PV_TOOL(cue, "Cue a click", tool::cue_schema, o, o, o, x),
      PV_TOOL(ask_for_camera, "Ask the person to film themselves", tool::ask_for_camera_schema, o, o, o, x),
      PV_TOOL(ask_for_voiceover, "Ask the person for a voiceover", tool::ask_for_voiceover_schema, o, o, o, x),
      PV_TOOL(save_project, "Save the project", tool::save_project_schema, o, x, o, x),
      PV_TOOL(rename_project, "Rename the project", tool::rename_project_schema, o, o, o, o),
      PV_TOOL(get_timeline, "Read the timeline", tool::get_timeline_schema, x, o, o, o),
      PV_TOOL(get_transcript, "Read the transcript", tool::get_transcript_schema, x, o, o, o),
      PV_TOOL(get_items, "Read items as JSON", tool::get_items_schema, x, o, o, o),
      PV_TOOL(get_look, "Read the look", empty_schema, x, o, o, o),
      PV_TOOL(edit, "Edit the project", tool::edit_schema, o, x, o, x),
      PV_TOOL(set_items, "Replace items as JSON", tool::set_items_schema, o, x, o, o),
      PV_TOOL(undo, "Undo", tool::undo_schema, o, x, o, o),
      PV_TOOL(redo, "Redo", tool::undo_schema, o, x, o, o),
      PV_TOOL(list_actions, "List editor actions", tool::list_actions_schema, x, o, o, o),
      PV_TOOL(select, "Select", tool::select_schema, o, o, o, o),
      PV_TOOL(run_action, "Run an editor action", tool::run_action_schema, o, x, o, x),
      PV_TOOL(list_library, "List choices", tool::list_library_schema, x, o, o, x),
      PV_TOOL(manage_presets, "Manage presets", tool::manage_presets_schema, o, x, o, x),
      PV_TOOL(manage_slide_templates, "Manage saved slide templates", tool::manage_slide_templates_schema, o, x, o, o),
      PV_TOOL(set_narrator, "Choose the narrator", tool::set_narrator_schema, o, x, o, x),
      PV_TOOL(speak, "Speak the narration", tool::speak_schema, o, x, x, x),
      PV_TOOL(transcribe, "Transcribe", tool::transcribe_schema, o, x, x, x),
      PV_TOOL(seek, "Move the playhead", tool::seek_schema, o, o, o, o),
      PV_TOOL(preview_frames, "Look at frames", tool::preview_frames_schema, x, o, x, o),
      PV_TOOL(check, "Check the edit", empty_schema, x, o, o, o),
      PV_TOOL(export, "Export", tool::export_schema, o, x, x, x),
      PV_TOOL(job_status, "Job status", tool::job_status_schema, x, o, x, o),
      PV_TOOL(cancel_job, "Cancel a job", tool::cancel_job_schema, o, x, o, o),
      PV_TOOL(send_feedback, "Send feedback to the Palvoro team", tool::send_feedback_schema, o, o, o, x),
  };
  return kTools;
}

#undef PV_TOOL

// Returns the table's size when no name matches, so callers compare against that before using the
// result as an index.
std::size_t index_of(std::string_view name) {
  const auto& t = table();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].name == name) return i;
  }
  return t.size();
}

// Calls check the same schemas over and over, so each tool's schema is built
// and prepared once, on its first check, and kept for the life of the process.
struct CheckedSchema {
  V schema;
  std::optional<CompiledSchema> compiled;
};

// `i` must be a valid table index. Each tool has its own flag, so first checks of different tools
// don't wait for each other, while a second caller for the same tool waits until its schema is
// ready. If building throws, the flag stays unset and the next call tries again.
const CompiledSchema& checked_schema(std::size_t i) {
  static std::array<std::once_flag, 52> once;
  static std::array<CheckedSchema, 52> schemas;
  std::call_once(once[i], [i] {
    // The schema is put in its final place before the compiled form is made from it. The array is
    // static, so neither of them moves afterwards.
    schemas[i].schema = table()[i].input_schema();
    schemas[i].compiled.emplace(schemas[i].schema);
  });
  return *schemas[i].compiled;
}

// False for a missing member and for anything but a string, so optional members and values such as
// `false` pass; "" and "  " count as blank.
bool is_blank_text(const V* v) { return v && v->is_string() && unicode::trim(v->get_ref<const std::string&>()).empty(); }

// What the schema cannot say about where to record.
std::optional<std::string> check_record_start(const V& args) {
  if (!args.is_object()) return std::nullopt;
  auto member = [&](std::string_view key) -> const V* {
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
  };
  // These members may also hold other types, for example a boolean camera or a window given as a
  // number; only strings are judged here.
  for (std::string_view key : {"window", "display", "microphone", "camera"}) {
    if (is_blank_text(member(key))) return std::string(key) + " must not be blank";
  }
  const V* window = member("window");
  if (window && window->is_number()) {
    bool in_range = false;
    // The unsigned case is tested first because `is_number_integer` is true for unsigned values as
    // well. Ids from 1 to 4294967295 pass; 0, -1 and 4294967296 are refused. A floating-point
    // number, even 7.0, matches neither branch and is refused too.
    if (window->is_number_unsigned()) {
      auto id = window->get<std::uint64_t>();
      in_range = id >= 1 && id <= 4294967295ull;
    } else if (window->is_number_integer()) {
      auto id = window->get<std::int64_t>();
      in_range = id >= 1 && id <= 4294967295ll;
    }
    if (!in_range) return std::string("window id is outside the supported range");
  }
  if (window && window->is_object()) {
    // For {"app": " "} the message is "window.app must not be blank". Only the first blank member
    // is reported.
    for (std::string_view key : {"app", "title"}) {
      auto it = window->find(key);
      if (it != window->end() && is_blank_text(&*it)) return "window." + std::string(key) + " must not be blank";
    }
  }
  return std::nullopt;
}

void append_quoted(const std::string& s, std::string& out) {
  // Going through a JSON string gives the library's own quoting and escaping. The `replace`
  // handler substitutes invalid UTF-8, where the default would throw.
  out += V(s).dump(-1, ' ', false, V::error_handler_t::replace);
}

}  // namespace

// Copying is cheap and the copies stay valid, as the texts are views of constants and the schema
// is a function pointer.
std::vector<ToolEntry> tools() {
  const auto& t = table();
  return std::vector<ToolEntry>(t.begin(), t.end());
}

std::optional<ToolEntry> find_tool(std::string_view name) {
  std::size_t i = index_of(name);
  if (i == table().size()) return std::nullopt;
  return table()[i];
}

std::optional<std::string> check_arguments(std::string_view name, const V& arguments) {
  std::size_t i = index_of(name);
  if (i == table().size()) return "unknown tool " + std::string(name);
  // "arguments" is the root of the paths in complaints, and `application_answers` matches on it,
  // so the two have to change together.
  if (auto failure = checked_schema(i).validate(arguments, "arguments")) return failure;
  // Runs only once the schema has accepted the arguments, so a schema complaint always comes
  // before a blank-text or window id one.
  if (name == "record_start") return check_record_start(arguments);
  return std::nullopt;
}

bool application_answers(std::string_view name, std::string_view complaint) {
  constexpr std::string_view kOps = "arguments.ops[";
  // A complaint beginning "arguments.ops[3]" matches, while one about `ops` as a whole has no
  // bracket there and does not. `substr` shortens to what is available, so a brief complaint
  // simply compares unequal.
  return name == "edit" && complaint.substr(0, kOps.size()) == kOps;
}

// `waits_for_job` is not part of the entry, so changing that flag alone alters neither the MCP
// list nor the fingerprint.
V tool_entry(const ToolEntry& t) {
  V annotations = V::object();
  annotations["title"] = text(t.title);
  annotations["readOnlyHint"] = t.read_only;
  annotations["destructiveHint"] = t.destructive;
  annotations["idempotentHint"] = t.read_only;
  annotations["openWorldHint"] = t.open_world;
  V entry = V::object();
  entry["name"] = text(t.name);
  entry["title"] = text(t.title);
  entry["description"] = text(t.description);
  // An entry without a builder is listed as taking no arguments.
  entry["inputSchema"] = t.input_schema ? t.input_schema() : empty_schema();
  entry["annotations"] = std::move(annotations);
  return entry;
}

V tool_list() {
  V list = V::array();
  for (const auto& t : table()) list.push_back(tool_entry(t));
  return list;
}

// Appends to `out` without clearing it, so several values can be joined in one buffer.
// {"b":1,"a":[true,null]} becomes {"a":[true,null,],"b":1,}. The commas after last elements make
// this text for hashing, not JSON to be parsed, and any change to the form changes every
// fingerprint.
void canonical_json(const V& value, std::string& out) {
  switch (value.type()) {
    case V::value_t::array:
      out += '[';
      for (const auto& e : value) {
        canonical_json(e, out);
        out += ',';
      }
      out += ']';
      return;
    case V::value_t::object:
      // Members are kept sorted by the bytes of their keys.
      out += '{';
      for (auto it = value.begin(); it != value.end(); ++it) {
        append_quoted(it.key(), out);
        out += ':';
        canonical_json(*it, out);
        out += ',';
      }
      out += '}';
      return;
    default:
      out += value.dump(-1, ' ', false, V::error_handler_t::replace);
      return;
  }
}

const std::string& fingerprint() {
  // The static initialiser runs once even when several threads ask at the same time, and the
  // returned reference stays good until the process exits.
  static const std::string value = [] {
    std::string buffer;
    for (const auto& t : table()) canonical_json(tool_entry(t), buffer);
    // Padding with zeros keeps the length at 16 digits: a hash of 0xabc would give
    // "0000000000000abc".
    return fmt::format("{:016x}", hash::fnv1a64(buffer));
  }();
  return value;
}

V object_schema(V properties, std::initializer_list<std::string_view> required) {
  // Anything but an object, such as a null value, is treated as no properties. Whether the names
  // in `required` appear among the properties is not checked.
  if (!properties.is_object()) properties = V::object();
  V schema = V::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = strings(required);
  schema["additionalProperties"] = false;
  return schema;
}

V empty_schema() { return object_schema(V::object()); }

// The noun goes into the middle of the sentence: "camera" gives "Record the camera: true (the
// person's usual one), ...".
V device_switch_schema(std::string_view noun) {
  std::string description = "Record the ";
  description += noun;
  description += ": true (the person's usual one), false (default) or a device's name from list_targets.";
  return S().any_of({boolean(), str()}).desc(description);
}

V job_wait_schema() {
  // The range of 0 to 480 belongs to the schema, but the default of 45 appears only in the text:
  // the check never modifies the arguments, so it doesn't fill in a missing wait.
  return number().min(0).max(480.0).desc(
      "Seconds to wait for the job before answering (default 45). 0 answers at once with the job id; poll job_status after.");
}

}  // namespace palvoro::catalog
