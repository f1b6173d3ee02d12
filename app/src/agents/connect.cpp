#include "app/src/agents/connect.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/src/wire/identity.h"
#include "base/src/held_frames.h"

namespace palvoro::agents {

SetupOutcome run_setup(setup::Client client, const std::filesystem::path& home, const std::filesystem::path& mcp) {
  SetupOutcome out;
  if (Status added = setup::add(client, home, mcp); !added) {
    out.error = fmt::format("Couldn't add Palvoro to {}: {}. Copy setup and add it by hand.",
                            setup::display_name(client), added.error().to_string());
    return out;
  }
  if (auto token = setup::configured_token(client, home)) out.installation = credential_fingerprint(*token);
  return out;
}

std::string_view client_command_word(setup::Client client) {
  switch (client) {
    case setup::Client::ClaudeCode: return "claude";
    case setup::Client::Codex: return "codex";
    case setup::Client::GeminiCli: return "gemini";
    default: return {};
  }
}

std::vector<std::string> prompt_suggestions(const std::optional<std::string>& project) {
  std::vector<std::string> out{"Make a short demo video of what I just built, with Palvoro."};
  out.push_back(project ? fmt::format("Polish my open Palvoro project \u201c{}\u201d: cut the dead time, zoom in on the "
                                      "clicks, and add a title and an end card.",
                                      *project)
                        : "Polish my latest Palvoro recording: cut the dead time, zoom in on the clicks, and add a "
                          "title and an end card.");
  out.push_back("Reproduce the bug I describe next on camera with Palvoro, and export a short clip for the issue.");
  out.push_back(project ? fmt::format("Turn \u201c{}\u201d into launch files with Palvoro: the full demo, a short cut, "
                                      "a GIF and a thumbnail.",
                                      *project)
                        : "Turn my latest Palvoro project into launch files: the full demo, a short cut, a GIF and a "
                          "thumbnail.");
  return out;
}

std::optional<std::string> run_remove(setup::Client client, const std::filesystem::path& home) {
  if (Status removed = setup::remove(client, home); !removed) return removed.error().to_string() + ".";
  return std::nullopt;
}

std::vector<std::string> take_back_permissions(settings::Settings& s, const std::optional<std::string>& label,
                                               const std::vector<std::string>& installations,
                                               const std::vector<std::string>& session_labels) {
  auto covered = [&](std::string_view l) {
    if (label && l == *label) return true;
    const std::optional<std::string> id = installation_id_of_label(l);
    return id && std::find(installations.begin(), installations.end(), *id) != installations.end();
  };
  std::vector<std::string> revoked;
  auto note = [&](const std::string& l) {
    if (covered(l) && std::find(revoked.begin(), revoked.end(), l) == revoked.end()) revoked.push_back(l);
  };
  for (const std::string& l : s.allowed_agents) note(l);
  for (const std::string& l : session_labels) note(l);
  std::erase_if(s.allowed_agents, covered);
  std::erase_if(s.recording_agents, covered);
  std::erase_if(s.connected_agents, [&](const settings::ConnectedAgent& a) {
    return std::find(installations.begin(), installations.end(), a.fingerprint) != installations.end();
  });
  return revoked;
}

std::pair<std::string, std::optional<setup::Client>> agent_identity(const settings::Settings& s,
                                                                    std::string_view label) {
  if (const std::optional<std::string> id = installation_id_of_label(label)) {
    for (const settings::ConnectedAgent& a : s.connected_agents)
      if (a.fingerprint == *id)
        if (auto c = setup::parse_client(a.client)) return {std::string(setup::display_name(*c)), c};
  }
  std::string name = agent_label_display_name(agent_label_base_name(label));
  for (setup::Client c : setup::kClients)
    if (setup::display_name(c) == name) return {std::move(name), c};
  return {std::move(name), std::nullopt};
}

Connect::Connect(std::function<std::optional<std::filesystem::path>()> mcp, std::filesystem::path home,
                 ClientPrograms programs)
    : mcp_(std::move(mcp)), home_(std::move(home)), programs_(std::move(programs)) {}

Connect::~Connect() = default;

std::optional<setup::Client> Connect::connecting() const {
  if (job_) return job_->client;
  return std::nullopt;
}

std::optional<std::string> Connect::error_for(setup::Client client) const {
  if (sheet_error_ && sheet_error_->client == client) return sheet_error_->text;
  return std::nullopt;
}

void Connect::start_setup(setup::Client client, settings::Settings& s) {
  if (job_) return;  // one setup at a time; a second ask for the same client adds nothing
  s.agents_enabled = true;
  sheet_error_.reset();
  restart_.reset();
  const std::optional<std::filesystem::path> mcp = mcp_();
  if (!mcp) {
    last_setup_ = SetupMessage{false, "palvoro-mcp is missing from this copy of Palvoro."};
    sheet_error_ = SheetError{client, last_setup_->text};
    return;
  }
  job_.emplace(Job{client, {}, std::nullopt});
  job_->job = jobs_.start(
      "agent-setup", AtQuit::Finish,
      [client, home = home_, path = *mcp](const CancelFlag&) {
        held_frames::hold_until_quit("agent-setup");  // a test hook, off unless set
        return run_setup(client, home, path);
      },
      [this](SetupOutcome outcome) {
        if (job_) job_->outcome = std::move(outcome);
      });
  if (!job_->job) {
    // Said where the setup's own failures are: the person asked for it.
    job_.reset();
    last_setup_ = SetupMessage{false, "Couldn\u2019t add Palvoro: the setup couldn\u2019t start. Try again in a moment."};
    sheet_error_ = SheetError{client, last_setup_->text};
    return;
  }
  last_setup_.reset();
}

std::optional<Connect::Finished> Connect::poll(settings::Settings& s) {
  if (!job_) return std::nullopt;
  jobs_.answer_ready();
  if (!job_->outcome) return std::nullopt;
  const setup::Client client = job_->client;
  SetupOutcome outcome = std::move(*job_->outcome);
  job_.reset();
  drop_client_states();
  const std::string name(setup::display_name(client));
  if (outcome.error) {
    last_setup_ = SetupMessage{false, *outcome.error};
    wait_.reset();
    sheet_error_ = SheetError{client, *outcome.error};
    return std::nullopt;
  }
  last_setup_ = SetupMessage{true, fmt::format("Added to {}. {}", name, setup::next_step_sentence(client))};
  if (!outcome.installation) {
    wait_.reset();
    sheet_error_ = SheetError{
        client, fmt::format("Palvoro was added to {}, but its settings don\u2019t show it. Copy setup and add it by hand.",
                            name)};
    return std::nullopt;
  }
  sheet_error_.reset();
  const std::string id(setup::canonical_name(client));
  bool record_windows = true;
  for (const settings::ConnectedAgent& a : s.connected_agents)
    if (a.client == id) record_windows = a.record_windows;
  std::erase_if(s.connected_agents, [&](const settings::ConnectedAgent& a) { return a.client == id; });
  s.connected_agents.push_back({id, *outcome.installation, record_windows});
  return Finished{client, *outcome.installation};
}

std::optional<Connect::Finished> Connect::finish_at_quit(settings::Settings& s) {
  if (!job_ && !remove_) return std::nullopt;
  jobs_.finish_and_answer_kept_work();
  (void)poll_remove();
  return poll(s);
}

std::optional<setup::Client> Connect::follow_wait(const std::function<bool(setup::Client)>& live,
                                                 Clock::time_point now) {
  if (!wait_) return std::nullopt;
  const setup::Client client = wait_->client;
  if (live(client)) {
    wait_.reset();
    restart_.reset();
    return client;
  }
  if (now - wait_->began > kConnectionWait) wait_.reset();
  return std::nullopt;
}

std::optional<std::filesystem::path> Connect::client_program(setup::Client client) const {
  return setup::find_app(client, home_);
}

void Connect::restart_client_app(setup::Client client, bool live, Clock::time_point now) {
  const std::optional<std::filesystem::path> program = client_program(client);
  if (!program) return;
  if (programs_.close_windows(*program)) {
    restart_ = Restart{client, *program, now, RestartState::AskedToQuit};
  } else {
    programs_.launch(*program);
    restart_ = Restart{client, *program, now, RestartState::Reopened};
  }
  if (!job_ && !live) start_wait(client, now);
}

void Connect::open_client_app(setup::Client client) {
  if (const std::optional<std::filesystem::path> program = client_program(client)) programs_.launch(*program);
  drop_client_states();
}

bool Connect::follow_restart(Clock::time_point now) {
  if (!restart_ || restart_->state != RestartState::AskedToQuit) return false;
  const bool running = programs_.running(restart_->program);
  if (!running && now - restart_->asked > std::chrono::milliseconds(600)) {
    programs_.launch(restart_->program);
    restart_->state = RestartState::Reopened;
    drop_client_states();
    return false;
  }
  if (running && now - restart_->asked > std::chrono::seconds(10)) {
    restart_->state = RestartState::StillOpen;
    return false;
  }
  return true;
}

void Connect::start_remove(setup::Client client) {
  if (remove_) return;
  remove_.emplace(RemoveJob{client, {}, std::nullopt});
  remove_->job = jobs_.start(
      "agent-remove", AtQuit::Finish, [client, home = home_](const CancelFlag&) { return run_remove(client, home); },
      [this](std::optional<std::string> error) {
        if (remove_) remove_->outcome = std::move(error);
      });
  // A removal that could not start is told as one that failed.
  if (!remove_->job) remove_->outcome = std::optional<std::string>("The removal couldn\u2019t start.");
}

std::optional<Connect::Removed> Connect::poll_remove() {
  if (!remove_) return std::nullopt;
  jobs_.answer_ready();
  if (!remove_->outcome) return std::nullopt;
  const setup::Client client = remove_->client;
  std::optional<std::string> error = std::move(*remove_->outcome);
  remove_.reset();
  drop_client_states();
  return Removed{client, std::move(error)};
}

const std::vector<Connect::InstalledClient>& Connect::installed_clients(Clock::time_point now) {
  if (installed_made_ && now - *installed_made_ < std::chrono::seconds(2)) return installed_;
  installed_.clear();
  for (setup::Client c : setup::kClients) {
    InstalledClient ic{c, client_program(c), setup::is_present(c, home_), false};
    ic.running = ic.program && programs_.running(*ic.program);
    installed_.push_back(std::move(ic));
  }
  installed_made_ = now;
  return installed_;
}

const std::vector<ClientState>& Connect::client_states(Clock::time_point now) {
  if (states_made_ && now - *states_made_ <= std::chrono::seconds(3)) return states_;
  const std::optional<std::filesystem::path> mcp = mcp_();
  states_.clear();
  for (setup::Client c : setup::kClients)
    states_.push_back({c, mcp ? setup::status(c, home_, *mcp) : setup::SetupStatus::Absent});
  states_made_ = now;
  return states_;
}

}  // namespace palvoro::agents
