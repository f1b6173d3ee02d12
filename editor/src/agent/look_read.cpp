// The look read tool.

#include "editor/src/agent/look_read.h"

#include "editor/src/state/editor_state.h"

namespace palvoro::agents {

json::Value style_value_at(const json::Value& look, std::string_view path) {
  try {
    const json::Value::json_pointer pointer{std::string(path)};
    return look.contains(pointer) ? look.at(pointer) : json::Value(nullptr);
  } catch (const json::Value::exception&) {
    return nullptr;
  }
}

Reply get_look(const EditorState* state) {
  if (!state) return no_project();
  json::Value look = state->style.to_value();
  if (!look.is_object()) look = nullptr;
  return tool_reply(
      "The whole look. Change any of it with edit {\"op\":\"look\",\"patch\":{\u2026}} (a JSON merge patch; file paths "
      "are relative to the project folder or absolute).",
      json::Value::object({{"look", std::move(look)}}));
}

}  // namespace palvoro::agents
