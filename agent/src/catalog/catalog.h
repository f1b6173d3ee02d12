#pragma once
// The catalog of agent tools: names, titles, the descriptions agents read,
// input schemas and flags; the argument check that every call goes through;
// and the fingerprint that tells the application a server was built from
// another catalog.
//
// JSON values here are `json::Value`: objects keep their members sorted by
// the bytes of their keys, whatever order a builder added them in.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro::catalog {

// One catalog entry; every text is a constant owned by the program.
struct ToolEntry {
  std::string_view name;         // what agents call the tool by
  std::string_view title;        // short human title
  std::string_view description;  // the text agents read
  json::Value (*input_schema)() = nullptr;  // builds the schema afresh on each call
  bool read_only = false;      // changes nothing (also sent as idempotent)
  bool destructive = false;
  bool waits_for_job = false;  // the reply names a background job
  bool open_world = false;
};

// The 52 tools in catalog order, which is also the order of the MCP list.
// Only the list is allocated; no schema is built.
std::vector<ToolEntry> tools();

// The entry whose name equals `name` byte for byte.
std::optional<ToolEntry> find_tool(std::string_view name);

// Nothing when the call may go ahead, else the message that refuses it.
std::optional<std::string> check_arguments(std::string_view name, const json::Value& arguments);
// Whether a complaint of `check_arguments` is about one of the operations
// of `edit`: the application checks those again and answers in its
// operation reader's words when the reader refuses the operation too, so
// the agent server passes them on instead of answering.
bool application_answers(std::string_view name, std::string_view complaint);

// The MCP `tools/list` entry of one tool.
json::Value tool_entry(const ToolEntry& tool);

// The `tools/list` entries of every tool, in catalog order.
json::Value tool_list();

// 16 lower-case hexadecimal digits over the canonical text of every entry;
// computed once per process.
const std::string& fingerprint();

// Appends the canonical text of a value: compact, members in key order, and
// a comma after every element and member ({"a":[1,],}).
void canonical_json(const json::Value& value, std::string& out);

// Shared pieces of the input schemas.

// A closed object: "type" "object", the given properties, "required" (also
// when empty) and "additionalProperties" false.
json::Value object_schema(json::Value properties, std::initializer_list<std::string_view> required = {});
json::Value empty_schema();
// A capture device that can be on, off or a named device.
json::Value device_switch_schema(std::string_view noun);
// The `wait` argument of the job tools.
json::Value job_wait_schema();

// A place on the screen; the description is `lead_in` followed by a fixed text.
json::Value point_schema(std::string_view lead_in);
// A moment of the edit's playback, described the same way.
json::Value time_anchor_schema(std::string_view lead_in);
// Which application's window to read or drive.
json::Value app_schema();
// One of the fifteen project list names.
json::Value list_kind_schema();
// The input schema of `export`.
json::Value export_schema();

}  // namespace palvoro::catalog
