#pragma once
// Bodies of the application's one-shot background jobs besides the
// recording ones and the quick export: each runs on a worker thread that the
// starting side owns, sends exactly one outcome on its channel and then
// wakes the UI, which polls the other end once a frame.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "agent/src/setup/setup.h"
#include "app/src/app/feedback/feedback_client.h"
#include "app/src/native/actions.h"
#include "base/src/channel.h"
#include "base/src/error.h"

namespace palvoro::app {

// Packing a project with its recording into one ZIP file: the packer is
// given the project folder and answers with the ZIP's path or the failure.
using ZipPacker = std::function<Result<std::filesystem::path>(const std::filesystem::path& project)>;
// The ZIP's path, or the failure with its causes.
using ZipOutcome = tl::expected<std::filesystem::path, std::string>;
void zip_project_job(ZipPacker packer, std::filesystem::path project, Sender<ZipOutcome> tx, actions::Wake wake);

// Sending a feedback report: the client's answer, as it gives it.
using FeedbackOutcome = std::variant<std::string, BackendError>;
void feedback_job(FeedbackClient client, nlohmann::json body, Sender<FeedbackOutcome> tx, actions::Wake wake);

// Adding the agent server to a coding agent's configuration in `home`: the
// agent's credential fingerprint, or "Couldn't add Palvoro to <agent>:
// <why>. Copy setup and add it by hand."
using AgentAddOutcome = tl::expected<std::string, std::string>;
void agent_add_job(setup::Client client, std::filesystem::path home, std::filesystem::path command,
                   Sender<AgentAddOutcome> tx, actions::Wake wake);

// Taking it out again: nothing, or the error with its causes and a full stop.
using AgentRemoveOutcome = std::optional<std::string>;
void agent_remove_job(setup::Client client, std::filesystem::path home, Sender<AgentRemoveOutcome> tx,
                      actions::Wake wake);

}  // namespace palvoro::app
