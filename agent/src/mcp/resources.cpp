// The four resources: three documents for agents and the open project's
// timeline, read live from the application.

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/catalog/slide_authoring.h"
#include "agent/src/mcp/backend.h"
#include "agent/src/mcp/documents.h"
#include "agent/src/mcp/methods.h"

namespace palvoro::mcp {

namespace {

struct ResourceEntry {
  std::string_view uri, name, title, description, mime;
};

// Row order is part of the contract: `read_resource` picks the text by position, so rows 0 to 2
// are the documents and a match on a later row is answered with the live timeline. Moving a row
// without changing that chain would serve one document's text under another's uri.
constexpr ResourceEntry kResources[] = {
    {"palvoro://guide", "guide", "Making demos with Palvoro",
     "How to plan, record, edit, narrate and export a demo that people watch to the end, and how the tools fit "
     "together.",
     "text/markdown"},
    {"palvoro://reference/edit", "edit-reference", "Edit operations",
     "Every operation the edit tool takes, with examples.", "text/markdown"},
    {"palvoro://reference/slides", "slides-reference", "Slides, templates and reusable branding",
     "Discover the supported slide workflows: direct and saved insertion, template library management, "
     "recording-frame pictures, project defaults, linked logo overrides, dry-run scope, preview and export. "
     "Includes tested examples.",
     "text/markdown"},
    {"palvoro://project/timeline", "timeline", "The open project's timeline",
     "get_timeline for the project open in Palvoro.", "application/json"},
};

// The description is looked up in the catalog on each call, so this text follows the tool's own
// wording. If the catalog has no such tool, the examples follow the heading directly.
std::string edit_reference() {
  std::string text = "# The edit tool\n\n";
  if (auto edit = catalog::find_tool("edit")) text += edit->description;
  text += "\n\n";
  text += kEditExamples;
  return text;
}

// The compiled examples are appended as a fenced JSON block; the newline before the closing fence
// keeps the fence on a line of its own.
std::string slides_reference() {
  std::string text(kSlidesReference);
  text += "\n\n\n```json\n";
  text += json::dump_pretty(slides::compiled_examples());
  text += "\n```";
  return text;
}

}  // namespace

std::string_view guide_text() { return kGuide; }

json::Value resource_list() {
  json::Value list = json::Value::array();
  for (const auto& r : kResources) {
    list.push_back({{"uri", std::string(r.uri)},
                    {"name", std::string(r.name)},
                    {"title", std::string(r.title)},
                    {"description", std::string(r.description)},
                    {"mimeType", std::string(r.mime)}});
  }
  return list;
}

MethodResult read_resource(McpServer& server, const AgentInfo& agent, const json::Value& params,
                           const Cancellation& cancellation) {
  // Stays null when params is no object, has no uri, or has a uri that is not a string, so these
  // cases share one error.
  const json::Value* uri_value = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("uri"); it != params.end() && it->is_string()) uri_value = &*it;
  }
  if (!uri_value) return tl::unexpected(RpcError{kInvalidParams, "resources/read needs a uri", nullptr});
  const std::string& uri = uri_value->get_ref<const std::string&>();
  const ResourceEntry* found = nullptr;
  for (const auto& r : kResources)
    if (r.uri == uri) found = &r;
  if (!found) return tl::unexpected(RpcError{kInvalidParams, "no resource " + uri, nullptr});

  std::string text;
  if (found == &kResources[0]) {
    text = kGuide;
  } else if (found == &kResources[1]) {
    text = edit_reference();
  } else if (found == &kResources[2]) {
    text = slides_reference();
  } else {
    // The one branch that calls the backend, and so the one that can be cancelled or fail; a
    // failure becomes a JSON-RPC error carrying the reply's text, where `call_tool` would return a
    // result marked `isError`.
    Reply reply = server.backend().call_cancellable(agent, "get_timeline", json::Value::object(), cancellation);
    if (!reply.ok) return tl::unexpected(RpcError{kInvalidParams, reply.text, nullptr});
    text = json::dump_pretty(reply.data);
  }
  // The uri sent back is the client's own string, which equals the table's because the match is
  // exact.
  json::Value content = {{"uri", uri}, {"mimeType", std::string(found->mime)}, {"text", std::move(text)}};
  return json::Value{{"contents", json::Value::array({std::move(content)})}};
}

}  // namespace palvoro::mcp
