#pragma once
// Connecting coding-agent clients: adding the agent server to a client's
// settings as a job behind the window, taking its result in on the UI thread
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
#include "app/src/agents/client_processes.h"
#include "app/src/agents/page_input.h"
#include "app/src/settings/settings.h"
#include "base/src/window_jobs.h"

namespace palvoro::agents {

// What the setup thread sends back: an error text, or the installation id
// read back from what it wrote (none when the file does not show it).
struct SetupOutcome {
  std::optional<std::string> error;
  std::optional<std::string> installation;
};

// The setup thread's work: adds the entry and reads its token back.
SetupOutcome run_setup(setup::Client client, const std::filesystem::path& home, const std::filesystem::path& mcp);

// The word that starts a terminal client ("claude", "codex", "gemini");
// empty for the desktop clients.
std::string_view client_command_word(setup::Client client);

// The four things to ask a connected agent; the second and fourth name
// `project` when the editor shows one.
std::vector<std::string> prompt_suggestions(const std::optional<std::string>& project);

// The remove thread's work: takes the entry out; the error text, or none.
std::optional<std::string> run_remove(setup::Client client, const std::filesystem::path& home);

// The programs a desktop client's restart deals with (tests give their own).
struct ClientPrograms {
  std::function<bool(const std::filesystem::path&)> close_windows = close_app_windows;
  std::function<bool(const std::filesystem::path&)> running = is_running;
  std::function<bool(const std::filesystem::path&)> launch = launch_app;
};

// Takes back what the agents of `installations` (and the agent `label`, when
// given) were allowed: their labels leave the allowed and recording lists,
// their connected-agent records go. Returns the labels to refuse for the rest
// of this run: those found allowed or among `session_labels`, once each.
std::vector<std::string> take_back_permissions(settings::Settings& s, const std::optional<std::string>& label,
                                               const std::vector<std::string>& installations,
                                               const std::vector<std::string>& session_labels);

// The name an agent's label shows, and its client when one is known: a
// connected client's own name when the label's installation is one of
// them, else the label's base name.
std::pair<std::string, std::optional<setup::Client>> agent_identity(const settings::Settings& s,
                                                                    std::string_view label);

class Connect {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a client that was just set up or restarted is waited for.
  static constexpr std::chrono::seconds kConnectionWait{600};
  // `mcp` finds palvoro-mcp (none when it is missing); `home` is the folder
  // whose clients are set up.
  Connect(std::function<std::optional<std::filesystem::path>()> mcp, std::filesystem::path home,
          ClientPrograms programs = {});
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
    setup::Client client;
    std::string installation;
  };
  std::optional<Finished> poll(settings::Settings& s);
  // At the quit, before the settings are saved for the last time: waits for
  // a setup or removal under way (each edits one small file) and takes its
  // outcome in as `poll` does, so that a client set up just before the quit
  // is recorded.
  std::optional<Finished> finish_at_quit(settings::Settings& s);

  std::optional<setup::Client> connecting() const;

  // ---- waiting for a client to reach the program
  struct Waiting {
    setup::Client client;
    Clock::time_point began;
  };
  const std::optional<Waiting>& waiting() const { return wait_; }
  void start_wait(setup::Client client, Clock::time_point now) { wait_ = Waiting{client, now}; }
  void end_wait() { wait_.reset(); }
  // Each frame: the waited-for client when it is live now (the wait and
  // any restart end); a wait older than ten minutes ends silently.
  std::optional<setup::Client> follow_wait(const std::function<bool(setup::Client)>& live, Clock::time_point now);

  // ---- restarting a desktop client
  enum class RestartState : std::uint8_t { AskedToQuit, Reopened, StillOpen };
  struct Restart {
    setup::Client client;
    std::filesystem::path program;
    Clock::time_point asked;
    RestartState state = RestartState::AskedToQuit;
  };
  const std::optional<Restart>& restart() const { return restart_; }
  // Asks the client's windows to close (or starts it when it does not run)
  // and waits for it to connect unless it is `live`.
  void restart_client_app(setup::Client client, bool live, Clock::time_point now);
  // Starts the client's program; the client list is read again.
  void open_client_app(setup::Client client);
  // Each frame while the client was asked to quit: starts it again once it
  // is gone (0.6 s at least), or gives up after 10 s. True while it is
  // still being followed.
  bool follow_restart(Clock::time_point now);
  // The executable of a desktop client, when it is installed.
  std::optional<std::filesystem::path> client_program(setup::Client client) const;

  // ---- taking the entry out of a client's settings
  struct Removed {
    setup::Client client;
    std::optional<std::string> error;
  };
  // Starts the "agent-remove" thread unless one runs.
  void start_remove(setup::Client client);
  bool removing() const { return remove_.has_value(); }
  // The finished removal, once; none while it runs.
  std::optional<Removed> poll_remove();

  // The client list is read again at its next use.
  void drop_client_states() {
    states_made_.reset();
    installed_made_.reset();
  }
  // The clients in order: their program, whether they are on this computer
  // and whether their program runs; made again when 2 s old.
  struct InstalledClient {
    setup::Client client;
    std::optional<std::filesystem::path> program;
    bool installed = false;
    bool running = false;
  };
  const std::vector<InstalledClient>& installed_clients(Clock::time_point now);
  // The sheet's error, dropped when the sheet closes.
  void drop_sheet_error() { sheet_error_.reset(); }
  const std::optional<SetupMessage>& last_setup() const { return last_setup_; }
  // The failure of the last setup when it was about `client`.
  std::optional<std::string> error_for(setup::Client client) const;
  // The clients in order with the state of their entry, made again when
  // older than 3 s (so a change made outside shows soon).
  const std::vector<ClientState>& client_states(Clock::time_point now);

 private:
  // The setup and the removal edit a client's settings, which the person
  // asked for: the quit lets them end. Their outcomes are taken in at the
  // next poll, or by `finish_at_quit`.
  WindowJobs jobs_;
  struct Job {
    setup::Client client;
    WindowJob job;
    std::optional<SetupOutcome> outcome;
  };
  std::function<std::optional<std::filesystem::path>()> mcp_;
  std::filesystem::path home_;
  std::optional<Job> job_;
  struct RemoveJob {
    setup::Client client;
    WindowJob job;
    std::optional<std::optional<std::string>> outcome;
  };
  std::optional<RemoveJob> remove_;
  ClientPrograms programs_;
  std::optional<Waiting> wait_;
  std::optional<Restart> restart_;
  struct SheetError {
    setup::Client client;
    std::string text;
  };
  std::optional<SheetError> sheet_error_;
  std::vector<InstalledClient> installed_;
  std::optional<Clock::time_point> installed_made_;
  std::optional<SetupMessage> last_setup_;
  std::vector<ClientState> states_;
  std::optional<Clock::time_point> states_made_;
};

}  // namespace palvoro::agents
