#pragma once
// The request layer of the AI clients: one agent set-up, the sentences for
// every way a request fails, the test that tells a passing failure from a
// lasting one, the JSON requests and two plain downloaders. Every failure
// leaves here as an error whose text is the sentence shown to the person.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/src/http.h"
#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::net {

inline constexpr std::uint64_t kJsonAnswerLimit = 10u << 20;      // GET and multipart answers
inline constexpr std::uint64_t kJsonPostAnswerLimit = 64u << 20;  // answers to a JSON POST
inline constexpr std::uint64_t kPreviewLimit = 8u << 20;          // voice samples, avatar previews
inline constexpr std::uint64_t kSpeechAudioLimit = 64u << 20;     // downloaded speech

// 120 s for a whole call, the user agent "Palvoro", error statuses answered.
Agent agent();

Error could_not_reach(std::string_view service, std::string client_error);
Error reading_response(std::string_view service, std::string client_error);
Error unexpected_response(std::string_view service, std::string json_error);
Error reading_file(const std::filesystem::path& path, std::string io_error);
Error writing_file(const std::filesystem::path& path, std::string io_error);
Error downloading_from(std::string_view service, std::string error);

// The person's sentence for an answer whose status is not 2xx.
std::string api_error(std::string_view service, std::uint16_t status, std::string_view body);

// Whether a failure is worth another try: its whole text names an unreachable
// service, a failed read, rate limiting or trouble on the service's side.
bool is_transient(const Error& error);

// Fetches a URL into memory, at most `limit` bytes, without further headers.
Result<std::string> download(const Agent& agent, std::string_view service, const std::string& url,
                             std::uint64_t limit);
// Fetches a URL into a new file (the folder must exist).
Status download_to_file(const Agent& agent, std::string_view service, const std::string& url,
                        const std::filesystem::path& path);

// The checked answer body of a JSON request (sent, read up to its limit,
// status 2xx); the callers decode it.
Result<std::string> get_body(const Agent& agent, std::string_view service, const std::string& url,
                             const Pairs& headers, const Pairs& query);
Result<std::string> post_json_body(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, const Pairs& query, const json::Value& body);
// The same with the body's keys in their written order.
Result<std::string> post_json_body(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, const Pairs& query, const json::OValue& body);
// A multipart form with one file part; the file is read whole first.
Result<std::string> post_file_body(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, std::string_view field, const std::filesystem::path& path,
                                   std::string_view content_type);
// The multipart body and its boundary, as `post_file_body` sends them.
struct Multipart {
  std::string boundary;
  std::string body;
};
Multipart multipart_body(std::string_view field, const std::filesystem::path& path, std::string_view bytes,
                         std::string_view content_type);

// Decodes a checked body into a record; a body that is not the record gives
// "unexpected response from " + service.
template <class T>
Result<T> decode(std::string_view service, std::string_view body) {
  auto r = json::from_text<T>(body);
  if (!r) return tl::unexpected(unexpected_response(service, r.error().to_string()));
  return r;
}

template <class T>
Result<T> get_json(const Agent& agent, std::string_view service, const std::string& url, const Pairs& headers,
                   const Pairs& query) {
  PV_TRY_ASSIGN(std::string body, get_body(agent, service, url, headers, query));
  return decode<T>(service, body);
}

template <class T>
Result<T> post_json(const Agent& agent, std::string_view service, const std::string& url, const Pairs& headers,
                    const Pairs& query, const json::Value& value) {
  PV_TRY_ASSIGN(std::string body, post_json_body(agent, service, url, headers, query, value));
  return decode<T>(service, body);
}

}  // namespace palvoro::net
