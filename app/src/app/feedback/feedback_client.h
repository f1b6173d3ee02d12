#pragma once
// The one call to the hosted backend's feedback function: a report posted
// over HTTPS, and what a failure means to the person. Every call blocks;
// none runs on the UI thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "net/src/http.h"

namespace palvoro::app {

struct BackendResponse {
  enum class Kind { Unreachable, Failed, Ok } kind = Kind::Unreachable;
  std::uint16_t status = 0;
  nlohmann::json body;  // null for an empty body; a string for text that is not JSON
};

struct BackendError {
  enum class Kind { Unreachable, RateLimited, BadEmail, Server } kind = Kind::Server;
  std::uint16_t status = 0;  // `Server`
  std::string detail;        // `Server`; never shown
  static BackendError from_response(const BackendResponse& response);
  std::string message() const;
};

// A body's text as a JSON value: null when empty or blank, the value when it
// parses, else the text as a string.
nlohmann::json body_value(const std::string& text);

class FeedbackClient {
 public:
  // `base`: an https origin without a trailing slash. Calls give up after
  // `limit` in all.
  FeedbackClient(std::string base, std::string access_token,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));

  // The client of this build: address and token from the build's
  // "update-settings.json" beside the program; none when it has none.
  static std::optional<FeedbackClient> from_build(const std::filesystem::path& program_dir);

  BackendResponse request(const std::string& method, const std::string& path,
                          const std::optional<nlohmann::json>& body) const;
  // The report's id ("" when the answer names none), or what went wrong.
  std::variant<std::string, BackendError> post_feedback(const nlohmann::json& body) const;
  std::variant<std::string, BackendError> send(const nlohmann::json& body) const { return post_feedback(body); }

 private:
  std::string base_;
  std::string token_;
  net::Agent agent_;
};

}  // namespace palvoro::app
