#include "app/src/agents/connect.h"

#include <algorithm>

#include <fmt/format.h>

#include "agent/src/wire/identity.h"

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

Connect::Connect(std::function<std::optional<std::filesystem::path>()> mcp, std::filesystem::path home)
    : mcp_(std::move(mcp)), home_(std::move(home)) {}

Connect::~Connect() = default;

std::optional<setup::Client> Connect::connecting() const {
  if (job_) return job_->client;
  return std::nullopt;
}

std::optional<std::string> Connect::error_for(setup::Client client) const {
  if (!job_ && last_setup_ && !last_setup_->succeeded && last_client_ == client) return last_setup_->text;
  return std::nullopt;
}

void Connect::start_setup(setup::Client client, settings::Settings& s) {
  if (job_) return;  // one setup at a time; a second ask for the same client adds nothing
  s.agents_enabled = true;
  last_client_ = client;
  const std::optional<std::filesystem::path> mcp = mcp_();
  if (!mcp) {
    last_setup_ = agents_pane::SetupMessage{false, "palvoro-mcp is missing from this copy of Palvoro."};
    return;
  }
  auto [tx, rx] = channel<SetupOutcome>();
  auto thread = Thread::spawn("agent-setup", [client, home = home_, path = *mcp, tx = std::move(tx)]() mutable {
    tx.send(run_setup(client, home, path));
  });
  if (!thread) return;
  job_.emplace(Job{client, std::move(rx), std::move(*thread)});
  last_setup_.reset();
}

std::optional<Connect::Finished> Connect::poll(settings::Settings& s) {
  if (!job_) return std::nullopt;
  auto got = job_->result.try_receive();
  if (!got && got.error() == RecvError::Empty) return std::nullopt;
  const setup::Client client = job_->client;
  job_.reset();  // the thread has sent its one message and ends
  states_made_.reset();
  SetupOutcome outcome = got ? std::move(*got) : SetupOutcome{"Couldn't add Palvoro: the setup stopped.", {}};
  const std::string name(setup::display_name(client));
  if (outcome.error) {
    last_setup_ = agents_pane::SetupMessage{false, *outcome.error};
    return std::nullopt;
  }
  last_setup_ = agents_pane::SetupMessage{true, fmt::format("Added to {}. {}", name, setup::next_step_sentence(client))};
  if (!outcome.installation) return std::nullopt;
  const std::string id(setup::canonical_name(client));
  bool record_windows = true;
  for (const settings::ConnectedAgent& a : s.connected_agents)
    if (a.client == id) record_windows = a.record_windows;
  std::erase_if(s.connected_agents, [&](const settings::ConnectedAgent& a) { return a.client == id; });
  s.connected_agents.push_back({id, *outcome.installation, record_windows});
  return Finished{*outcome.installation};
}

const std::vector<agents_pane::ClientState>& Connect::client_states(Clock::time_point now) {
  if (states_made_ && now - *states_made_ <= std::chrono::seconds(3)) return states_;
  const std::optional<std::filesystem::path> mcp = mcp_();
  states_.clear();
  for (setup::Client c : setup::kClients)
    states_.push_back({c, mcp ? setup::status(c, home_, *mcp) : setup::SetupStatus::Absent});
  states_made_ = now;
  return states_;
}

}  // namespace palvoro::agents
