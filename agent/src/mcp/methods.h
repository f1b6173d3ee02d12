#pragma once
// The MCP methods behind `dispatch`: tool calls, resources and prompts, each
// giving a result object or a JSON-RPC error.

#include <string>
#include <string_view>

#include "agent/src/mcp/server.h"

namespace palvoro::mcp {

inline constexpr std::string_view kRequestVersion = "2026-07-28";
inline constexpr std::string_view kLatestVersion = "2025-11-25";

// The text sent to clients at initialize.
extern const std::string_view kInstructions;

// The identity a tool call or resource read is made for, from the request's
// params and the client identity.
AgentInfo request_identity(McpServer& server, const json::Value& params);

// Reads a clientInfo object: string name and version, an optional string
// credential, other members ignored.
std::optional<AgentInfo> read_client_info(const json::Value& value);

MethodResult call_tool(McpServer& server, const AgentInfo& agent, const json::Value& params,
                       const Cancellation& cancellation);
json::Value resource_list();
MethodResult read_resource(McpServer& server, const AgentInfo& agent, const json::Value& params,
                           const Cancellation& cancellation);
json::Value prompt_list();
MethodResult get_prompt(const json::Value& params);

}  // namespace palvoro::mcp

namespace palvoro::mcp {
// The guide for agents, as the guide command prints it.
std::string_view guide_text();
}  // namespace palvoro::mcp
