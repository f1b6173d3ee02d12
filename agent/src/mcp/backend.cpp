#include "agent/src/mcp/backend.h"

#include <algorithm>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/wire/ended_jobs.h"
#include "agent/src/mcp/server.h"
#include "agent/src/wire/identity.h"
#include "agent/src/wire/paths.h"
#include "agent/src/wire/pipe.h"
#include "platform/src/process.h"

namespace palvoro::mcp {

std::string unreachable_text(std::string_view error) {
  return "Palvoro isn't running and couldn't be opened (" + std::string(error) +
         "). Open Palvoro, check Settings \u203a Agents is on, and try again.";
}

std::string lost_connection_text(std::string_view error) {
  return "Lost the connection to Palvoro (" + std::string(error) + "). Is it still open?";
}

PipeBackend::PipeBackend() : PipeBackend(wire::process_credential(), wire::pipe_name()) {}

PipeBackend::PipeBackend(std::string credential, std::string pipe_name)
    : credential_(std::move(credential)), pipe_name_(std::move(pipe_name)) {}

std::filesystem::path own_program_path() { return platform::current_program().value_or("palvoro-mcp"); }

std::filesystem::path launch_target() { return own_program_path().parent_path() / "Palvoro"; }

bool launch_detached(const std::filesystem::path& program) {
  return platform::start_detached(program, {"--background"}).has_value();
}

namespace {

Reply unreachable(std::string_view error) {
  return Reply::error_with_text("app_unreachable", unreachable_text(error));
}

// The job a job tool's arguments name, as the program names its jobs.
std::optional<std::string> named_job(const json::Value& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("job_id");
  if (it == args.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return "job-" + std::to_string(it->get<std::uint64_t>());
  return std::nullopt;
}

// A job the program doesn't know, or a program that has gone: when the
// program's end stopped that job, the agent hears so and what became of it.
Reply told_of_end(Reply reply, const AgentInfo& sent, std::string_view tool, const json::Value& args,
                  const std::string& pipe) {
  if (reply.ok || (tool != "job_status" && tool != "cancel_job") || !reply.data.is_object()) return reply;
  const std::string code = reply.data.value("code", "");
  if (code != "unknown_job" && code != "app_unreachable" && code != "quitting") return reply;
  const auto job = named_job(args);
  if (!job) return reply;
  // The owner the program kept the job under.
  const std::string owner = sent.installation_label().value_or(sent.name);
  auto ended = wire::find_ended_job(wire::ended_jobs_path(pipe), owner, *job);
  if (!ended) return reply;
  Reply told = Reply::error_with_text("app_closed", ended->text);
  told.data["job_id"] = *job;
  told.data["state"] = ended->state;
  return told;
}

}  // namespace

Reply PipeBackend::call_cancellable(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                                    const Cancellation& cancellation) const {
  return call_with_progress(agent, tool, args, cancellation, {});
}

Reply PipeBackend::call_with_progress(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                                      const Cancellation& cancellation, const Progress& progress) const {
  using Clock = Cancellation::Clock;
  Clock::time_point limit = Clock::now() + AgentClient::kCallLimit;
  if (const auto deadline = cancellation.deadline()) limit = std::min(limit, *deadline);
  // Agents that were turned away together come back apart.
  std::minstd_rand jitter(static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()));
  std::chrono::milliseconds pause = kFirstBusyPause;
  for (;;) {
    Reply reply = call_once(agent, tool, args, cancellation, progress);
    if (!wire::asks_to_retry(reply)) return reply;
    auto wait = std::chrono::duration_cast<Clock::duration>(
        std::chrono::milliseconds(pause.count() * (75 + static_cast<long>(jitter() % 51)) / 100));
    // The call's whole time is used: when the next pause would pass its
    // limit, the last try comes a moment before the limit instead of never.
    const auto left = limit - Clock::now();
    if (left <= 2 * kLastTryMargin) return reply;
    wait = std::min<Clock::duration>(wait, left - kLastTryMargin);
    const auto until = Clock::now() + wait;
    while (Clock::now() < until) {
      if (cancellation.is_done()) return reply;
      std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
    }
    pause = std::min(pause * 2, kLongestBusyPause);
  }
}

Reply PipeBackend::call_once(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                             const Cancellation& cancellation, const Progress& progress) const {
  if (cancellation.is_done()) return Reply::error("cancelled", "Request cancelled.");
  if (auto problem = catalog::check_arguments(tool, args); problem && !catalog::application_answers(tool, *problem))
    return Reply::error_with_text("bad_arguments", *problem);

  AgentInfo sent{agent.name, agent.version, credential_};
  return told_of_end(call_app(sent, tool, args, cancellation, progress), sent, tool, args, pipe_name_);
}

Reply PipeBackend::call_app(const AgentInfo& sent, std::string_view tool, const json::Value& args,
                            const Cancellation& cancellation, const Progress& progress) const {
  auto client = AgentClient::connect(pipe_name_, catalog::fingerprint());
  if (!client) {
    const bool no_launch = wire::env("PALVORO_AGENT_NO_LAUNCH").has_value();
    const auto target = launch_target();
    std::error_code ec;
    if (cancellation.is_done() || no_launch || !std::filesystem::is_regular_file(target, ec) ||
        !launch_detached(target))
      return unreachable(client.error().to_string());
    const auto launched = Cancellation::Clock::now();
    for (;;) {
      std::this_thread::sleep_for(kRetryStep);
      if (cancellation.is_done()) return unreachable("request cancelled");
      client = AgentClient::connect(pipe_name_, catalog::fingerprint());
      if (client) break;
      if (Cancellation::Clock::now() - launched > kLaunchTimeout) return unreachable(client.error().to_string());
    }
  }
  auto reply = client->call_cancellable(sent, tool, args, cancellation, progress);
  if (!reply) return Reply::error_with_text("app_unreachable", lost_connection_text(reply.error().to_string()));
  return std::move(*reply);
}

void PresenceStop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (held_) held_->interrupt();
  cv_.notify_all();
}

bool PresenceStop::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool PresenceStop::wait_for(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, time, [&] { return stopped_; });
}

bool PresenceStop::watch(PipeConnection connection) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    connection.interrupt();
    return false;
  }
  held_ = std::move(connection);
  return true;
}

void PresenceStop::unwatch() {
  std::lock_guard lock(mutex_);
  held_.reset();
}

void presence_loop(const McpServer& server, const PipeBackend& backend, PresenceStop& stop) {
  const auto start = std::chrono::steady_clock::now();
  while (server.client_identity().name.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    if (stop.wait_for(std::chrono::milliseconds(100))) return;
  }
  while (!stop.stopped()) {
    AgentInfo client = server.client_identity();
    AgentInfo agent{client.name, client.version, backend.credential()};
    bool denied = false;
    auto connection = AgentClient::connect(backend.pipe_name(), catalog::fingerprint());
    if (!connection) {
      denied = connection.error().kind() == ErrorKind::PermissionDenied;
    } else {
      // A clone shares the connection's interrupted state: stopping ends the
      // hold from outside.
      auto clone = connection->connection().try_clone();
      if (clone && stop.watch(std::move(*clone))) {
        Status held = wire::hold_presence(std::move(*connection), agent);
        stop.unwatch();
        denied = !held && held.error().kind() == ErrorKind::PermissionDenied;
      }
    }
    if (stop.wait_for(denied ? std::chrono::seconds(30) : std::chrono::seconds(3))) return;
  }
}

}  // namespace palvoro::mcp
