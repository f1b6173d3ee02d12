#include "agent/src/mcp/methods.h"

#include <array>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/identity.h"

namespace palvoro::mcp {

namespace {

constexpr std::array<std::string_view, 4> kVersions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
constexpr std::string_view kMetaVersion = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kMetaClient = "io.modelcontextprotocol/clientInfo";

const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

json::Value server_info(const McpServer& server) {
  return {{"name", "palvoro"}, {"title", "Palvoro"}, {"version", server.version()}};
}

json::Value initialize(McpServer& server, const json::Value& params) {
  if (auto info = read_client_info(member(params, "clientInfo"))) server.set_client_identity(std::move(*info));
  std::string version(kLatestVersion);
  const json::Value& asked = member(params, "protocolVersion");
  if (asked.is_string()) {
    for (auto v : kVersions)
      if (asked.get_ref<const std::string&>() == v) version = std::string(v);
  }
  json::Value capabilities = {{"tools", {{"listChanged", false}}},
                              {"resources", {{"listChanged", false}, {"subscribe", false}}},
                              {"prompts", {{"listChanged", false}}}};
  return {{"protocolVersion", version},
          {"capabilities", std::move(capabilities)},
          {"serverInfo", server_info(server)},
          {"instructions", std::string(kInstructions)}};
}

json::Value discover(const McpServer& server) {
  json::Value capabilities = {{"tools", json::Value::object()},
                              {"resources", json::Value::object()},
                              {"prompts", json::Value::object()}};
  return {{"supportedVersions", {std::string(kRequestVersion)}},
          {"capabilities", std::move(capabilities)},
          {"_meta", {{"io.modelcontextprotocol/serverInfo", server_info(server)}}},
          {"instructions", std::string(kInstructions)}};
}

// Cache hints of a successful result: (ttl in ms, scope), or none.
std::optional<std::pair<int, std::string_view>> cache_hint(std::string_view method, const json::Value& params) {
  if (method == "tools/list" || method == "prompts/list" || method == "resources/list" ||
      method == "resources/templates/list" || method == "server/discover")
    return std::pair{300000, std::string_view("public")};
  if (method == "resources/read") {
    const json::Value& uri = member(params, "uri");
    if (uri.is_string()) {
      const auto& u = uri.get_ref<const std::string&>();
      if (u == "palvoro://guide" || u == "palvoro://reference/edit" || u == "palvoro://reference/slides")
        return std::pair{300000, std::string_view("public")};
    }
    return std::pair{0, std::string_view("private")};
  }
  return std::nullopt;
}

// Stands for the tools/list array in a response bound for the output queue;
// response_text puts the catalog's serialised list in its place.
constexpr std::string_view kToolsPlaceholder = "\u0000palvoro:tools/list";

const std::string& tools_text() {
  static const std::string text = json::dump_compact(catalog::tool_list());
  return text;
}

MethodResult run_method(McpServer& server, std::string_view method, const json::Value& params,
                        const AgentInfo& agent, const Cancellation& cancellation, bool tools_placeholder) {
  if (method == "initialize") return initialize(server, params);
  if (method == "server/discover") return discover(server);
  if (method == "ping" || method == "logging/setLevel") return json::Value::object();
  if (method == "tools/list") {
    // The catalog is fixed for the life of the program: build its list once.
    // Answers on their way out skip copying and writing it each time.
    if (tools_placeholder) return json::Value{{"tools", std::string(kToolsPlaceholder)}};
    static const json::Value tools = catalog::tool_list();
    return json::Value{{"tools", tools}};
  }
  if (method == "tools/call") return call_tool(server, agent, params, cancellation);
  if (method == "resources/list") return json::Value{{"resources", resource_list()}};
  if (method == "resources/templates/list") return json::Value{{"resourceTemplates", json::Value::array()}};
  if (method == "resources/read") return read_resource(server, agent, params, cancellation);
  if (method == "prompts/list") return json::Value{{"prompts", prompt_list()}};
  if (method == "prompts/get") return get_prompt(params);
  return tl::unexpected(RpcError{kMethodNotFound, "unknown method " + std::string(method), nullptr});
}

}  // namespace

std::optional<AgentInfo> read_client_info(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::Value& name = member(value, "name");
  const json::Value& version = member(value, "version");
  const json::Value& credential = member(value, "credential");
  if (!name.is_string() || !version.is_string()) return std::nullopt;
  if (!credential.is_null() && !credential.is_string()) return std::nullopt;
  AgentInfo info;
  info.name = name.get<std::string>();
  info.version = version.get<std::string>();
  if (credential.is_string()) info.credential = credential.get<std::string>();
  return info;
}

AgentInfo request_identity(McpServer& server, const json::Value& params) {
  AgentInfo agent;
  auto from_meta = read_client_info(member(member(params, "_meta"), kMetaClient));
  if (from_meta && !from_meta->name.empty()) {
    agent.name = from_meta->name;
    agent.version = from_meta->version;
    server.fill_client_identity(*from_meta);
  } else {
    AgentInfo client = server.client_identity();
    agent.name = std::move(client.name);
    agent.version = std::move(client.version);
  }
  agent.credential = wire::process_credential();
  return agent;
}

static std::optional<json::Value> dispatch_request(McpServer& server, const json::Value& request,
                                                  const Cancellation& cancellation, bool tools_placeholder) {
  if (!valid_envelope(request)) {
    json::Value id = nullptr;
    if (request.is_object()) {
      const json::Value& given = member(request, "id");
      if (given.is_string() || given.is_number_integer()) id = given;
    }
    return error_response(id, kInvalidRequest, kBadEnvelope);
  }
  const std::string& method = request["method"].get_ref<const std::string&>();
  const json::Value& params = member(request, "params");
  auto id_it = request.find("id");
  if (id_it == request.end()) {
    if (method == "notifications/cancelled" && params.is_object() && params.contains("requestId"))
      server.cancel(request_key(params["requestId"]));
    return std::nullopt;
  }
  const json::Value& id = *id_it;

  bool per_request = false;
  const json::Value& version = member(member(params, "_meta"), kMetaVersion);
  if (version.is_string()) {
    const auto& v = version.get_ref<const std::string&>();
    if (v != kRequestVersion) {
      json::Value data = {{"supported", {std::string(kRequestVersion)}}, {"requested", v}};
      return error_response(id, kUnsupportedVersion, "protocol version " + v + " is not supported", data);
    }
    per_request = true;
  }

  AgentInfo agent;
  if (method == "tools/call" || method == "resources/read") agent = request_identity(server, params);
  else if (auto meta = read_client_info(member(member(params, "_meta"), kMetaClient)); meta && !meta->name.empty())
    server.fill_client_identity(*meta);

  MethodResult result = run_method(server, method, params, agent, cancellation, tools_placeholder);
  if (!result) return error_response(id, result.error().code, result.error().message);
  if (per_request && result->is_object()) {
    (*result)["resultType"] = "complete";
    if (auto hint = cache_hint(method, params)) {
      (*result)["ttlMs"] = hint->first;
      (*result)["cacheScope"] = std::string(hint->second);
    }
  }
  return result_response(id, std::move(*result));
}

std::optional<json::Value> dispatch(McpServer& server, const json::Value& request, const Cancellation& cancellation) {
  return dispatch_request(server, request, cancellation, false);
}

std::optional<json::Value> dispatch_for_output(McpServer& server, const json::Value& request,
                                               const Cancellation& cancellation) {
  return dispatch_request(server, request, cancellation, true);
}

std::string response_text(const json::Value& response) {
  std::string text = json::dump_compact(response);
  const json::Value& result = member(response, "result");
  const json::Value& tools = member(result, "tools");
  if (tools.is_string() && tools.get_ref<const std::string&>() == kToolsPlaceholder) {
    // Keys are written sorted, so the placeholder is the last string of the
    // answer whatever the request's id holds.
    const std::string quoted = json::dump_compact(json::Value(std::string(kToolsPlaceholder)));
    const auto at = text.rfind(quoted);
    if (at != std::string::npos) text.replace(at, quoted.size(), tools_text());
  }
  return text;
}

}  // namespace palvoro::mcp
