#pragma once
// Writing whole item lists from JSON: the set_items tool, the list
// replacement behind it, and the generic update and delete operations of an
// edit, which read a list as get_items shows it, change it and store it back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/src/wire/messages.h"
#include "editor/src/agent/refs.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agents {

using Checked = std::optional<std::string>;  // none: passes; else why not

// A section word ("zoom", "Lenses") as its canonical name.
Refd<std::string_view> parse_section_kind(std::string_view word);
// Replaces one whole section (canonical name) from get_items' form, as one
// change under `label`; a list that equals the stored one records nothing.
Checked replace_list(EditorState& state, std::string_view section, const json::Value& items, const std::string& label);
// Whether a candidate slice list can be the video.
Checked check_slices(const EditorState& state, const std::vector<Slice>& slices);
// Ids of imported items: checked against the other sections and given to the
// items without one.
Checked check_imported_ids(EditorState& state, std::string_view section, json::Value& items);

Checked update_item(EditorState& state, std::string_view kind, std::uint64_t id, const json::Value& set);
Checked delete_item(EditorState& state, std::string_view kind, std::uint64_t id);

Reply set_items_tool(Editor* editor, const AgentInfo& agent, const json::Value& args);

}  // namespace palvoro::agents
