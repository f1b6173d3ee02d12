#include "agent/src/mcp/backend.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "agent/src/mcp/server.h"
#include "agent/src/wire/identity.h"
#include "agent/src/wire/paths.h"
#include "agent/src/wire/pipe.h"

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

std::filesystem::path own_program_path() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "palvoro-mcp";
  auto canonical = std::filesystem::canonical(self, ec);
  if (ec) return "palvoro-mcp";
  return canonical;
}

std::filesystem::path launch_target() { return own_program_path().parent_path() / "Palvoro"; }

bool launch_detached(const std::filesystem::path& program) {
  // A status pipe tells whether the grandchild's exec worked; the child in
  // between exits at once and is reaped here, so nothing is left as a zombie
  // and the application is not our child.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return false;
  const std::string path = program.string();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return false;
  }
  if (child == 0) {
    ::close(status_pipe[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      if (null_fd > 2) ::close(null_fd);
    }
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--background"), nullptr};
    ::execv(path.c_str(), argv);
    const int err = errno;
    (void)!::write(status_pipe[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t n;
  do {
    n = ::read(status_pipe[0], &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  ::close(status_pipe[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

namespace {

Reply unreachable(std::string_view error) {
  return Reply::error_with_text("app_unreachable", unreachable_text(error));
}

}  // namespace

Reply PipeBackend::call_cancellable(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                                    const Cancellation& cancellation) const {
  if (cancellation.is_done()) return Reply::error("cancelled", "Request cancelled.");
  if (auto problem = catalog::check_arguments(tool, args)) return Reply::error_with_text("bad_arguments", *problem);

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
  AgentInfo sent{agent.name, agent.version, credential_};
  auto reply = client->call_cancellable(sent, tool, args, cancellation);
  if (!reply) return Reply::error_with_text("app_unreachable", lost_connection_text(reply.error().to_string()));
  return std::move(*reply);
}

void presence_loop(const McpServer& server, const PipeBackend& backend) {
  const auto start = std::chrono::steady_clock::now();
  while (server.client_identity().name.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (;;) {
    AgentInfo client = server.client_identity();
    AgentInfo agent{client.name, client.version, backend.credential()};
    bool denied = false;
    auto connection = AgentClient::connect(backend.pipe_name(), catalog::fingerprint());
    if (!connection) {
      denied = connection.error().kind() == ErrorKind::PermissionDenied;
    } else {
      Status held = wire::hold_presence(std::move(*connection), agent);
      denied = !held && held.error().kind() == ErrorKind::PermissionDenied;
    }
    std::this_thread::sleep_for(denied ? std::chrono::seconds(30) : std::chrono::seconds(3));
  }
}

}  // namespace palvoro::mcp
