#pragma once
// What a feedback report holds: the person's message and email, the screen
// it came from, an optional JPEG of the main window and the application and
// system facts; with a recent problem record appended to the message.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/src/app/problem.h"
#include "app/src/native/screenshot.h"

namespace palvoro::app::feedback {

enum class Status : std::uint8_t { Idle, Sending, Sent, Failed };

struct Sheet {
  std::optional<std::vector<std::uint8_t>> screenshot;  // JPEG bytes
  std::uint32_t shot_width = 0, shot_height = 0;
  std::string message;
  std::string email;
  Status status = Status::Idle;
  std::string failure;  // `Failed`
  std::string screen;   // "onboarding", "menu_bar", "settings", "home", "editor"
  bool attach_screenshot = true;
  bool include_details = true;
  bool focus_requested = false;
  bool asking_to_close = false;  // Escape over a typed message asks first
};

// The facts object: version, build, os, machine.
nlohmann::json system_facts(const std::string& version, const std::string& build);
// The machine fact: its maker and model, then the architecture in
// parentheses; the architecture alone when the model is unknown.
std::string machine_text(const std::string& model);

// The problem record when it is at most 14 days old.
std::optional<Problem> recent_problem(const std::filesystem::path& data_dir, std::uint64_t now);

// The screenshot and its text in the body.
using screenshot::base64;
using screenshot::encode_screenshot;

// The report body (keys sorted when written).
nlohmann::json body(const Sheet& sheet, const std::optional<nlohmann::json>& facts);

// The message with the last problem appended, within 5000 characters.
std::string message_with_problem(const std::string& message, const Problem& problem);

// "Palvoro 0.3.3 (950) · Linux 6.1 · machine (x86_64)[ · the last problem Palvoro ran into]";
// a fact that is empty is left out with its separator.
std::string details_line(const nlohmann::json& facts, bool with_problem);

std::string trimmed(const std::string& text);

// The button that copies the details in a build without a feedback address.
inline constexpr std::string_view kCopyDetails = "Copy the details";

// What "Copy the details" puts on the clipboard, for a report the person
// files themselves: the details line, the desktop, the last problem when
// there is one, and the last `lines` lines of the log at `log`.
std::string copied_details(const nlohmann::json& facts, const std::optional<Problem>& problem,
                           const std::filesystem::path& log, std::size_t lines = 40);

}  // namespace palvoro::app::feedback
