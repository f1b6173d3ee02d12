#include "app/src/app/background_jobs.h"

#include <fmt/format.h>

#include "agent/src/wire/identity.h"

namespace palvoro::app {

namespace {

template <class T>
void answer(Sender<T>& tx, T outcome, const actions::Wake& wake) {
  (void)tx.send(std::move(outcome));  // nobody listening any more: dropped
  if (wake) wake();
}

}  // namespace

void zip_project_job(ZipPacker packer, std::filesystem::path project, Sender<ZipOutcome> tx, actions::Wake wake) {
  auto packed = packer(project);
  answer(tx, packed ? ZipOutcome(std::move(*packed)) : ZipOutcome(tl::unexpected(packed.error().to_string())), wake);
}

void feedback_job(FeedbackClient client, nlohmann::json body, Sender<FeedbackOutcome> tx, actions::Wake wake) {
  answer(tx, client.send(body), wake);
}

void agent_add_job(setup::Client client, std::filesystem::path home, std::filesystem::path command,
                   Sender<AgentAddOutcome> tx, actions::Wake wake) {
  const auto refused = [&](const std::string& why) -> AgentAddOutcome {
    return tl::unexpected(fmt::format("Couldn't add Palvoro to {}: {}. Copy setup and add it by hand.",
                                      setup::display_name(client), why));
  };
  AgentAddOutcome outcome;
  if (Status added = setup::add(client, home, command); !added) {
    outcome = refused(added.error().to_string());
  } else {
    const std::optional<std::string> token = setup::configured_token(client, home);
    std::optional<std::string> fingerprint = token ? credential_fingerprint(*token) : std::nullopt;
    if (fingerprint) outcome = std::move(*fingerprint);
    else outcome = refused("the configuration holds no credential for Palvoro");
  }
  answer(tx, std::move(outcome), wake);
}

void agent_remove_job(setup::Client client, std::filesystem::path home, Sender<AgentRemoveOutcome> tx,
                      actions::Wake wake) {
  AgentRemoveOutcome outcome;
  if (Status removed = setup::remove(client, home); !removed) outcome = removed.error().to_string() + ".";
  answer(tx, std::move(outcome), wake);
}

}  // namespace palvoro::app
