#include "ai/src/net/net.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/fsutil.h"
#include "ai/src/temp_files.h"
#include "base/src/hash.h"
#include "base/src/unicode.h"

namespace palvoro::net {
namespace {

Error plain(std::string text) { return Error(std::move(text)); }

// The string at a path of object keys, if every step is an object member and
// the last is a string.
const json::Value* string_at(const json::Value& root, std::initializer_list<std::string_view> keys) {
  const json::Value* v = &root;
  for (auto k : keys) {
    if (!v->is_object()) return nullptr;
    auto it = v->find(std::string(k));
    if (it == v->end()) return nullptr;
    v = &*it;
  }
  return v->is_string() ? v : nullptr;
}

Result<std::string> checked(std::string_view service, tl::expected<Response, Failure> sent) {
  if (!sent) {
    if (sent.error().stage == Failure::Stage::NoAnswer) {
      return tl::unexpected(could_not_reach(service, sent.error().description));
    }
    return tl::unexpected(reading_response(service, sent.error().description));
  }
  if (sent->status < 200 || sent->status > 299) {
    return tl::unexpected(plain(api_error(service, static_cast<std::uint16_t>(sent->status), sent->body)));
  }
  return std::move(sent->body);
}

std::string with_query(const std::string& url, const Pairs& query) {
  if (query.empty()) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + encode_query(query);
}

}  // namespace

Agent agent() {
  Agent a;
  a.settings.total = std::chrono::seconds(120);
  a.settings.user_agent = "Palvoro";
  return a;
}

Error could_not_reach(std::string_view service, std::string client_error) {
  return plain(fmt::format("could not reach {}: {}", service, client_error));
}
Error reading_response(std::string_view service, std::string client_error) {
  return plain(fmt::format("reading {}'s response: {}", service, client_error));
}
Error unexpected_response(std::string_view service, std::string json_error) {
  return plain(fmt::format("unexpected response from {}: {}", service, json_error));
}
Error reading_file(const std::filesystem::path& path, std::string io_error) {
  return plain(fmt::format("reading {}: {}", path.string(), io_error));
}
Error writing_file(const std::filesystem::path& path, std::string io_error) {
  return plain(fmt::format("writing {}: {}", path.string(), io_error));
}
Error downloading_from(std::string_view service, std::string error) {
  return plain(fmt::format("downloading from {}: {}", service, error));
}

std::string api_error(std::string_view service, std::uint16_t status, std::string_view body) {
  std::string base;
  if (status == 401 || status == 403) {
    base = fmt::format("{} rejected the API key", service);
  } else if (status == 402) {
    base = fmt::format("{} says the account is out of credit", service);
  } else if (status == 429) {
    base = fmt::format("{} is rate limiting requests", service);
  } else if (status >= 500 && status <= 599) {
    base = fmt::format("{} is having trouble (HTTP {})", service, status);
  } else {
    base = fmt::format("{} returned HTTP {}", service, status);
  }
  auto parsed = json::parse(body);
  if (!parsed) return base;
  for (auto path : {std::initializer_list<std::string_view>{"detail", "message"}, {"detail"}, {"error", "message"},
                    {"message"}}) {
    const json::Value* s = string_at(*parsed, path);
    if (!s) continue;
    auto detail = unicode::trim(s->get_ref<const std::string&>());
    if (detail.empty()) return base;
    return base + ": " + std::string(detail);
  }
  return base;
}

bool is_transient(const Error& error) {
  const std::string text = error.to_string();
  for (std::string_view w : {"could not reach", "reading ", "rate limiting", "is having trouble"}) {
    if (text.find(w) != std::string::npos) return true;
  }
  return false;
}

Result<std::string> download(const Agent& agent, std::string_view service, const std::string& url,
                             std::uint64_t limit) {
  Request req;
  req.url = url;
  req.max_body = limit;
  req.follow_redirects = true;
  req.on_head = [](int status) { return status >= 200 && status <= 299; };
  auto sent = send(agent, std::move(req));
  if (!sent) {
    if (sent.error().stage == Failure::Stage::NoAnswer) return tl::unexpected(could_not_reach(service, sent.error().description));
    return tl::unexpected(downloading_from(service, sent.error().description));
  }
  if (sent->status < 200 || sent->status > 299) {
    return tl::unexpected(plain(fmt::format("{} returned HTTP {}", service, sent->status)));
  }
  return std::move(sent->body);
}

Status download_to_file(const Agent& agent, std::string_view service, const std::string& url,
                        const std::filesystem::path& path) {
  // The clip is written to a private temporary file and moved into place
  // once it is whole, so a failed download leaves nothing half-saved.
  const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  if (!std::filesystem::is_directory(parent, ec)) return tl::unexpected(writing_file(path, std::strerror(ENOENT)));
  std::optional<temp_files::Created> temp;
  std::optional<Error> open_error;
  Request req;
  req.url = url;
  req.follow_redirects = true;
  req.on_head = [&](int status) {
    if (status < 200 || status > 299) return false;
    auto created = temp_files::create(path.extension().string());
    if (!created) {
      open_error = writing_file(path, created.error().to_string());
      return false;
    }
    temp = std::move(*created);
    return true;
  };
  req.sink = [&](std::string_view piece) -> Status {
    if (!temp) return fail("the file is not open");
    auto st = temp->file.write_all(piece);
    if (!st) return fail(st.error().to_string());
    return ok();
  };
  auto sent = send(agent, std::move(req));
  Status result = ok();
  if (!sent) {
    if (sent.error().stage == Failure::Stage::NoAnswer) {
      result = tl::unexpected(could_not_reach(service, sent.error().description));
    } else {
      result = tl::unexpected(downloading_from(service, sent.error().description));
    }
  } else if (open_error) {
    result = tl::unexpected(*open_error);
  } else if (sent->status < 200 || sent->status > 299) {
    result = tl::unexpected(plain(fmt::format("{} returned HTTP {} for the download", service, sent->status)));
  }
  if (temp) {
    if (auto closed = temp->file.close(); !closed && result) {
      result = tl::unexpected(downloading_from(service, closed.error().to_string()));
    }
    if (result) {
      if (auto moved = temp_files::move_into_place(temp->path, path); !moved) {
        result = tl::unexpected(writing_file(path, moved.error().to_string()));
      }
    }
    std::filesystem::remove(temp->path, ec);
  }
  return result;
}

Result<std::string> get_body(const Agent& agent, std::string_view service, const std::string& url,
                             const Pairs& headers, const Pairs& query) {
  Request req;
  req.method = "GET";
  req.url = with_query(url, query);
  req.headers = headers;
  req.max_body = kJsonAnswerLimit;
  return checked(service, send(agent, std::move(req)));
}

namespace {
Result<std::string> post_json_text(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, const Pairs& query, std::string body) {
  Request req;
  req.method = "POST";
  req.url = with_query(url, query);
  req.headers = headers;
  req.headers.emplace_back("content-type", "application/json");
  req.body = std::move(body);
  req.max_body = kJsonPostAnswerLimit;
  return checked(service, send(agent, std::move(req)));
}
}  // namespace

Result<std::string> post_json_body(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, const Pairs& query, const json::OValue& body) {
  return post_json_text(agent, service, url, headers, query, json::dump_compact(body));
}

Result<std::string> post_json_body(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, const Pairs& query, const json::Value& body) {
  return post_json_text(agent, service, url, headers, query, json::dump_compact(body));
}

Multipart multipart_body(std::string_view field, const std::filesystem::path& path, std::string_view bytes,
                         std::string_view content_type) {
  std::string name = path.has_filename() ? unicode::to_utf8_lossy(path.filename().string()) : std::string("upload");
  std::erase(name, '"');
  if (name.empty() && !path.has_filename()) name = "upload";
  Multipart m;
  m.boundary = fmt::format("----palvoro{:016x}", hash::fnv1a64(bytes));
  m.body.reserve(bytes.size() + 256);
  m.body += "--" + m.boundary + "\r\n";
  m.body += fmt::format("Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n", field, name);
  m.body += fmt::format("Content-Type: {}\r\n\r\n", content_type);
  m.body += bytes;
  m.body += "\r\n--" + m.boundary + "--\r\n";
  return m;
}

Result<std::string> post_file_body(const Agent& agent, std::string_view service, const std::string& url,
                                   const Pairs& headers, std::string_view field, const std::filesystem::path& path,
                                   std::string_view content_type) {
  auto bytes = fsutil::read_file(path, {fsutil::kMediaFileLimit, true});
  if (!bytes) return tl::unexpected(reading_file(path, bytes.error().cause()));
  Multipart m = multipart_body(field, path, *bytes, content_type);
  Request req;
  req.method = "POST";
  req.url = url;
  req.headers = headers;
  req.headers.emplace_back("content-type", "multipart/form-data; boundary=" + m.boundary);
  req.body = std::move(m.body);
  req.max_body = kJsonAnswerLimit;
  return checked(service, send(agent, std::move(req)));
}

}  // namespace palvoro::net
