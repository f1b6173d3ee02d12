/*
 * Runs a tool call from its raw params to the result sent back to the client. `call_tool` checks
 * the name and arguments, then `call_and_wait` makes the backend call and, for tools that start a
 * job, polls until the job ends, the wait runs out or the request is cancelled. `tool_result`
 * turns the final reply into content blocks. A malformed request or unknown tool becomes a
 * JSON-RPC error, while a tool's own failure is a normal result with `isError` set.
 */
#include "agent/src/mcp/tool_call.h"

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/methods.h"

namespace palvoro::mcp {

namespace {

using Clock = Cancellation::Clock;

Reply cancelled_reply(std::string_view text) { return Reply::error("cancelled", text); }

// Callers get here once their own cancellation is done, so this request runs under a fresh one
// with its own time limit. The outcome is ignored: the caller reports a cancellation either way.
void cancel_job(const ToolBackend& backend, const AgentInfo& agent, const std::string& job_id) {
  Cancellation limit = Cancellation().with_timeout(kCancelJobLimit);
  (void)backend.call_cancellable(agent, "cancel_job", json::Value{{"job_id", job_id}}, limit);
}

}  // namespace

// Gives the job id only while the state is "running" or "queued"; a reply with state "queued" and
// job_id "j1" gives "j1". Other states, missing fields and non-string values give none, which ends
// the polling in `call_and_wait`.
std::optional<std::string> running_job(const Reply& reply) {
  if (!reply.data.is_object()) return std::nullopt;
  auto state = reply.data.find("state");
  auto job = reply.data.find("job_id");
  if (state == reply.data.end() || job == reply.data.end() || !state->is_string() || !job->is_string())
    return std::nullopt;
  const auto& s = state->get_ref<const std::string&>();
  if (s != "running" && s != "queued") return std::nullopt;
  return job->get<std::string>();
}

Reply call_and_wait(const ToolBackend& backend, const AgentInfo& agent, std::string_view tool, const json::Value& args,
                    const Cancellation& given, const ToolBackend::Progress& progress) {
  // Taken before the first backend call, so the time that call uses counts towards both the call
  // limit and the wait.
  const auto start = Clock::now();
  const Cancellation call = given.with_deadline(start + kCallLimit);
  auto entry = catalog::find_tool(tool);
  const bool job_tool = entry && entry->waits_for_job;
  double wait = kDefaultWait;
  if (args.is_object()) {
    auto it = args.find("wait");
    if (it != args.end() && it->is_number()) wait = it->get<double>();
  }
  // A negative wait becomes 0, which returns the first reply without polling; a missing or
  // non-numeric one keeps the default.
  wait = std::clamp(wait, 0.0, kLongestWait);

  Reply reply = progress ? backend.call_with_progress(agent, tool, args, call, progress)
                         : backend.call_cancellable(agent, tool, args, call);
  if (call.is_done()) {
    // Checked before looking at whether the tool waits for jobs, so that a job already started
    // does not run on after its request was cancelled.
    if (auto job = running_job(reply)) cancel_job(backend, agent, *job);
    return cancelled_reply("The request was cancelled.");
  }
  std::optional<std::string> job = running_job(reply);
  if (wait == 0 || !job_tool || !reply.ok || !job) return reply;

  const auto wait_deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
  // Holds the last status received in time. When the wait runs out it is returned as it is, still
  // naming the job, and the job is left running.
  Reply latest = std::move(reply);
  for (;;) {
    if (Clock::now() >= wait_deadline) return latest;
    // The pause between polls is cut into short sleeps so that a cancellation or the end of the
    // wait is noticed within about one step.
    for (int i = 0; i < kStepsPerPoll; ++i) {
      if (call.is_done()) {
        cancel_job(backend, agent, *job);
        return cancelled_reply("The request and its job were cancelled.");
      }
      if (Clock::now() >= wait_deadline) return latest;
      std::this_thread::sleep_for(kWaitStep);
    }
    Reply status = backend.call_cancellable(agent, "job_status", json::Value{{"job_id", *job}, {"wait", 0}},
                                            call.with_deadline(wait_deadline));
    if (call.is_done()) {
      cancel_job(backend, agent, *job);
      return cancelled_reply("The request and its job were cancelled.");
    }
    // A status that comes back at or after the deadline is dropped, since its call may have been
    // cut short by that same deadline; the previous status is returned.
    if (Clock::now() >= wait_deadline) return latest;
    latest = std::move(status);
    if (!latest.ok || !running_job(latest)) return latest;
  }
}

json::Value tool_result(const Reply& reply) {
  json::Value content = json::Value::array();
  if (!reply.text.empty()) content.push_back({{"type", "text"}, {"text", reply.text}});
  if (!reply.data.is_null()) content.push_back({{"type", "text"}, {"text", json::dump_compact(reply.data)}});
  for (const auto& image : reply.images)
    content.push_back({{"type", "image"}, {"data", image.base64}, {"mimeType", image.mime}});
  // Keeps the content from being an empty list when the reply has no text, data or images.
  if (content.empty()) content.push_back({{"type", "text"}, {"text", "Done."}});
  json::Value result = {{"content", std::move(content)}, {"isError", !reply.ok}};
  // Object data is sent twice, as compact text above and in structured form here; arrays and plain
  // values go out as text alone.
  if (reply.data.is_object()) result["structuredContent"] = reply.data;
  return result;
}

MethodResult call_tool(McpServer& server, const AgentInfo& agent, const json::Value& params,
                       const Cancellation& cancellation) {
  const json::Value* name = nullptr;
  const json::Value* arguments = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end()) name = &*it;
    if (auto it = params.find("arguments"); it != params.end()) arguments = &*it;
  }
  if (!name || !name->is_string()) return tl::unexpected(RpcError{kInvalidParams, "tools/call needs a name", nullptr});
  const std::string& tool = name->get_ref<const std::string&>();
  if (!catalog::find_tool(tool)) return tl::unexpected(RpcError{kInvalidParams, "unknown tool " + tool, nullptr});
  json::Value args = json::Value::object();
  if (arguments) {
    if (!arguments->is_object()) return tl::unexpected(RpcError{kInvalidParams, "arguments must be an object", nullptr});
    args = *arguments;
  }
  // A problem that `application_answers` accepts is let through, so the backend replies to it;
  // other problems are refused here before any backend call.
  if (auto problem = catalog::check_arguments(tool, args); problem && !catalog::application_answers(tool, *problem)) {
    Reply refused = Reply::error_with_text(
        "invalid_arguments",
        *problem + ". Nothing was executed; correct the field using the tool's input schema and retry.");
    json::Value reference = tool == "edit" ? json::Value("palvoro://reference/slides") : json::Value(nullptr);
    refused = Reply::with_data(std::move(refused),
                               {{"code", "invalid_arguments"}, {"tool", tool}, {"reference", std::move(reference)}});
    return tool_result(refused);
  }
  // A client that gave a progress token hears, while the call waits, what
  // it waits for.
  ToolBackend::Progress progress;
  // `contains` must come first: indexing a const JSON object with a missing key is undefined.
  if (const json::Value* meta = params.is_object() && params.contains("_meta") ? &params["_meta"] : nullptr;
      meta && meta->is_object()) {
    auto token = meta->find("progressToken");
    if (token != meta->end() && (token->is_string() || token->is_number_integer())) {
      // The count sits behind a shared pointer so copies of this callback go on with one sequence
      // (1, 2, 3) instead of restarting.
      progress = [&server, token = *token, sent = std::make_shared<std::uint64_t>(0)](const std::string& text) {
        server.notify({{"jsonrpc", "2.0"},
                       {"method", "notifications/progress"},
                       {"params", {{"progressToken", token}, {"progress", ++*sent}, {"message", text}}}});
      };
    }
  }
  return tool_result(call_and_wait(server.backend(), agent, tool, args, cancellation, progress));
}

}  // namespace palvoro::mcp
