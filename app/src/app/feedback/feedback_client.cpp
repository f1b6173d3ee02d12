/*
 * Posts a feedback report to the backend and turns every outcome into either an id or an error
 * with a sentence for the person. from_build derives the server's base address from the updater's
 * feed address; post_feedback then goes through request, which sends, parses the answer with
 * body_value and sorts it into Ok, Failed or Unreachable. Whatever is not Ok passes through
 * BackendError::from_response, and message gives its wording. A client is not changed by its
 * calls, so a job can work on its own copy.
 */
#include "app/src/app/feedback/feedback_client.h"

#include "updater/src/client/config.h"

namespace palvoro::app {

nlohmann::json body_value(const std::string& text) {
  if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return nullptr;
  // The last argument turns exceptions off: text that is not JSON, such as a proxy's HTML page,
  // gives a discarded value and is returned as a plain string.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return text;
  return parsed;
}

FeedbackClient::FeedbackClient(std::string base, std::string access_token, std::chrono::milliseconds limit)
    : base_(std::move(base)), token_(std::move(access_token)) {
  agent_.settings.total = limit;
  agent_.settings.user_agent = "Palvoro/" + updater::app_version().first;
}

std::optional<FeedbackClient> FeedbackClient::from_build(const std::filesystem::path& program_dir) {
  auto config = updater::built_in_config(program_dir);
  if (!config || !config->access_token || config->access_token->empty()) return std::nullopt;
  constexpr std::string_view kSuffix = "/functions/v1/appcast";
  std::string base = config->feed_url;
  // The length is tested first, since the subtraction would wrap round for a shorter address. The
  // suffix has 21 characters, so a feed address of 40 leaves a base of 19, without a trailing
  // slash. A feed that ends otherwise gives no client.
  if (base.size() < kSuffix.size() || base.compare(base.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
    return std::nullopt;
  base.resize(base.size() - kSuffix.size());
  return FeedbackClient(base, *config->access_token);
}

BackendResponse FeedbackClient::request(const std::string& method, const std::string& path,
                                        const std::optional<nlohmann::json>& body) const {
  net::Request r;
  r.method = method;
  r.url = base_ + path;
  r.headers.emplace_back("apikey", token_);
  if (method != "GET" && method != "DELETE") r.headers.emplace_back("content-type", "application/json");
  if (method == "POST") r.body = body ? body->dump() : std::string();
  r.max_body = 1 << 20;
  BackendResponse out;
  auto answer = net::send(agent_, std::move(r));
  // No answer at all leaves the defaults, Unreachable with status 0, which is how callers tell a
  // dead connection from a refusal by the server.
  if (!answer) return out;
  out.status = std::uint16_t(answer->status);
  out.body = body_value(answer->body);
  out.kind = answer->status >= 200 && answer->status <= 299 ? BackendResponse::Kind::Ok : BackendResponse::Kind::Failed;
  return out;
}

std::variant<std::string, BackendError> FeedbackClient::post_feedback(const nlohmann::json& body) const {
  BackendResponse r = request("POST", "/functions/v1/feedback", body);
  if (r.kind == BackendResponse::Kind::Ok) {
    // The type is checked before the read because get would throw on an id that is not a string;
    // the report still counts as sent then.
    if (r.body.is_object() && r.body.contains("id") && r.body["id"].is_string()) return r.body["id"].get<std::string>();
    return std::string();
  }
  return BackendError::from_response(r);
}

BackendError BackendError::from_response(const BackendResponse& r) {
  if (r.kind == BackendResponse::Kind::Unreachable) return {Kind::Unreachable, 0, {}};
  auto string_member = [&](std::initializer_list<const char*> keys) -> std::optional<std::string> {
    if (!r.body.is_object()) return std::nullopt;
    // The first key that holds a string wins, so "error_code" goes before "error"; a number under
    // a key is passed over.
    for (const char* k : keys) {
      auto it = r.body.find(k);
      if (it != r.body.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
  };
  const auto code = string_member({"error_code", "error"});
  const auto detail = string_member({"msg", "message", "error_description"});
  // The status decides before the codes do, so a 429 counts as rate limiting whatever its body
  // says.
  if (r.status == 429) return {Kind::RateLimited, r.status, {}};
  if (code == "over_request_rate_limit" || code == "over_email_send_rate_limit") return {Kind::RateLimited, r.status, {}};
  if (code == "email_address_invalid" || code == "email_invalid" || code == "validation_failed")
    return {Kind::BadEmail, r.status, {}};
  // Everything else is Server. A 500 with only "error": "boom" keeps "boom" as its detail; with a
  // "msg" as well, the "msg" is kept.
  return {Kind::Server, r.status, detail.value_or(code.value_or(""))};
}

std::string BackendError::message() const {
  switch (kind) {
    case Kind::Unreachable: return "Palvoro couldn\u2019t reach its server. Check your connection and try again.";
    case Kind::RateLimited: return "That\u2019s a lot of tries. Wait a minute, then try again.";
    case Kind::BadEmail: return "That email address doesn\u2019t look right.";
    case Kind::Server: return "Something went wrong on our side. Try again in a moment.";
  }
  return {};
}

}  // namespace palvoro::app
