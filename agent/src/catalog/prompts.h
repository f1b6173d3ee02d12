#pragma once
// Descriptors of the MCP prompts that the agent server offers. Which prompts
// there are, and their texts, are the server's; this fixes how they are
// listed in answer to `prompts/list`.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro::mcp {

struct PromptArgument {
  std::string_view name;
  std::string_view description;
  bool required = false;
};

struct PromptEntry {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::vector<PromptArgument> arguments;  // in the order agents see them
  // Writes the prompt's text from the arguments an agent passes when it
  // fetches the prompt; listing never calls it.
  std::function<std::string(const json::Value& arguments)> render;
};

// One object per prompt, in order: {"arguments":[…],"description":…,
// "name":…,"title":…}, each argument {"description":…,"name":…,"required":…}.
// Every member is written, empty texts included.
json::Value prompt_list_json(const std::vector<PromptEntry>& prompts);

}  // namespace palvoro::mcp
