#pragma once
// The agent server's link to the application: every tool call goes over the
// agent pipe on a connection of its own, starting the application in the
// background when nothing serves the pipe. The presence loop keeps one more
// connection open so that the application knows an agent is attached.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "agent/src/wire/client.h"
#include "agent/src/wire/messages.h"
#include "base/src/condition.h"
#include "base/src/json/json.h"

namespace palvoro::mcp {

class McpServer;

// How tools are called; the server's only way to the application.
class ToolBackend {
 public:
  virtual ~ToolBackend() = default;
  using Progress = AgentClient::Progress;
  // Never fails: every failure comes back as a reply with ok false.
  virtual Reply call_cancellable(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                                 const Cancellation& cancellation) const = 0;
  // The same, handing `progress` what the application says the call waits
  // for while it waits; a backend that hears nothing of the kind just calls.
  virtual Reply call_with_progress(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                                   const Cancellation& cancellation, const Progress& progress) const {
    (void)progress;
    return call_cancellable(agent, tool, args, cancellation);
  }
};

// The text of the reply given when the application cannot be reached.
std::string unreachable_text(std::string_view error);
// The text of the reply given when a call's connection is lost.
std::string lost_connection_text(std::string_view error);

class PipeBackend final : public ToolBackend {
 public:
  static constexpr std::chrono::milliseconds kRetryStep{250};
  static constexpr std::chrono::seconds kLaunchTimeout{30};
  // A "busy" answer that asks to be tried again is tried again after a
  // pause that starts here and doubles up to the longest, while the call's
  // time allows; after that the answer is passed on.
  static constexpr std::chrono::milliseconds kFirstBusyPause{100};
  static constexpr std::chrono::milliseconds kLongestBusyPause{2000};
  // Time kept for the last try before the call's limit.
  static constexpr std::chrono::milliseconds kLastTryMargin{100};

  // The process credential and the agent pipe of this user.
  PipeBackend();
  PipeBackend(std::string credential, std::string pipe_name);

  Reply call_cancellable(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                         const Cancellation& cancellation) const override;
  Reply call_with_progress(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                           const Cancellation& cancellation, const Progress& progress) const override;

  const std::string& credential() const { return credential_; }
  void set_credential(std::string credential) { credential_ = std::move(credential); }
  const std::string& pipe_name() const { return pipe_name_; }

 private:
  Reply call_once(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                  const Cancellation& cancellation, const Progress& progress) const;
  // One call as `sent`, launching the program when it isn't running.
  Reply call_app(const AgentInfo& sent, std::string_view tool, const json::Value& args,
                 const Cancellation& cancellation, const Progress& progress) const;

  std::string credential_;
  std::string pipe_name_;
};

// The running program's own path, made canonical; "palvoro-mcp" when it
// cannot be found.
std::filesystem::path own_program_path();

// The application next to this program.
std::filesystem::path launch_target();

// Starts `program --background` in a session of its own with its standard
// streams on the null device, without waiting for it and without leaving a
// zombie behind. False when it could not be started.
bool launch_detached(const std::filesystem::path& program);

// Ends the presence loop from another thread: wakes its waits and
// interrupts the connection it holds.
class PresenceStop {
 public:
  void stop();
  bool stopped() const;
  // Waits up to `time`; true once stopped.
  bool wait_for(std::chrono::milliseconds time);
  // The connection that `stop` interrupts; false (and interrupted at once)
  // when already stopped.
  bool watch(PipeConnection connection);
  void unwatch();

 private:
  mutable std::mutex mutex_;
  Condition cv_{"the presence loop's stop"};
  bool stopped_ = false;
  std::optional<PipeConnection> held_;
};

// The body of the thread "presence": waits up to 3 s for the client to name
// itself, then holds a presence connection until stopped, reconnecting after
// 3 s (30 s when the pipe belongs to another user). Never starts the
// application.
void presence_loop(const McpServer& server, const PipeBackend& backend, PresenceStop& stop);

}  // namespace palvoro::mcp
