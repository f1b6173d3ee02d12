#pragma once
// Connecting coding-agent clients: adding the agent server to a client's
// settings on a thread of its own, taking its result in on the UI thread
// (the connected agent's record, the grant of its open sessions, the
// message the Agents page shows), and the clients' states as the page
// lists them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/src/setup/setup.h"
#include "app/src/settings/settings.h"
#include "app/src/ui/settings_view/agents_pane.h"
#include "base/src/channel.h"
#include "base/src/thread.h"

namespace palvoro::agents {

// What the setup thread sends back: an error text, or the installation id
// read back from what it wrote (none when the file does not show it).
struct SetupOutcome {
  std::optional<std::string> error;
  std::optional<std::string> installation;
};

// The setup thread's work: adds the entry and reads its token back.
SetupOutcome run_setup(setup::Client client, const std::filesystem::path& home, const std::filesystem::path& mcp);

class Connect {
 public:
  using Clock = std::chrono::steady_clock;
  // `mcp` finds palvoro-mcp (none when it is missing); `home` is the folder
  // whose clients are set up.
  Connect(std::function<std::optional<std::filesystem::path>()> mcp, std::filesystem::path home);
  ~Connect();
  Connect(const Connect&) = delete;
  Connect& operator=(const Connect&) = delete;

  // Starts adding the server to `client`; ignored while another client is
  // being set up. Turns agents on when they were off.
  void start_setup(setup::Client client, settings::Settings& s);
  // Takes in a finished setup, each frame: the message, and on success the
  // client's connected-agent record. Returns the installation id written
  // (the caller grants its open sessions and saves); none while the setup
  // runs, after a failure, or when the file does not show the token.
  struct Finished {
    std::string installation;
  };
  std::optional<Finished> poll(settings::Settings& s);

  std::optional<setup::Client> connecting() const;
  const std::optional<agents_pane::SetupMessage>& last_setup() const { return last_setup_; }
  // The failure of the last setup when it was about `client`.
  std::optional<std::string> error_for(setup::Client client) const;
  // The clients in order with the state of their entry, made again when
  // older than 3 s (so a change made outside shows soon).
  const std::vector<agents_pane::ClientState>& client_states(Clock::time_point now);

 private:
  struct Job {
    setup::Client client;
    Receiver<SetupOutcome> result;
    Thread thread;
  };
  std::function<std::optional<std::filesystem::path>()> mcp_;
  std::filesystem::path home_;
  std::optional<Job> job_;
  std::optional<agents_pane::SetupMessage> last_setup_;
  std::optional<setup::Client> last_client_;
  std::vector<agents_pane::ClientState> states_;
  std::optional<Clock::time_point> states_made_;
};

}  // namespace palvoro::agents
