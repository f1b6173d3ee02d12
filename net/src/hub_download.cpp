/*
 * Fetches a named file of a model hub into a local cache and returns its path. hub_download() has
 * hub_cache_path() check the names and build the target, and returns a file already there;
 * otherwise it asks the hub for size and SHA-256 with a HEAD request and gives both to
 * download_verified(). One process-wide mutex is held from the cache test to the end of the
 * download. No download starts without a digest of the right form.
 */
#include "net/src/hub_download.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "net/src/http.h"

namespace palvoro::net {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPublicHub = "https://huggingface.co";

// A "/" is let through here: plain_path() splits on it first, and the revision is tested for it
// separately. The cast keeps UTF-8 bytes from counting as negative, and so as control characters,
// where `char` is signed.
bool plain_segment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    if (c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// Splits on '/' and checks each part.
bool plain_path(std::string_view p, std::size_t max_parts) {
  std::size_t parts = 0;
  while (true) {
    const auto slash = p.find('/');
    // Empty parts fail, so a leading, trailing or doubled "/" is refused.
    if (!plain_segment(p.substr(0, slash))) return false;
    if (++parts > max_parts) return false;
    if (slash == std::string_view::npos) return true;
    p.remove_prefix(slash + 1);
  }
}

// Both `W/"abc"` and `"abc"` give `abc`; a single quote mark alone stays as it is.
std::string unquoted(std::string_view v) {
  if (v.starts_with("W/")) v.remove_prefix(2);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool is_sha256(std::string_view v) {
  if (v.size() != 64) return false;
  for (char c : v) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::mutex& download_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// A value that is blank or only slashes counts as unset.
std::string hub_endpoint() {
  const char* env = std::getenv("HF_ENDPOINT");
  std::string e(env ? unicode::trim(env) : std::string_view());
  while (!e.empty() && e.back() == '/') e.pop_back();
  return e.empty() ? std::string(kPublicHub) : e;
}

std::string hub_file_url(std::string_view endpoint, const HubFile& file) {
  return fmt::format("{}/{}/resolve/{}/{}", endpoint, file.repo, file.revision, file.path);
}

Result<fs::path> hub_cache_path(const fs::path& cache, const HubFile& file) {
  if (!plain_path(file.repo, 2) || file.repo.find('/') == std::string::npos) {
    return fail("\"" + file.repo + "\" is not a model hub repository (owner/name)", ErrorKind::InvalidInput);
  }
  if (!plain_segment(file.revision) || file.revision.find('/') != std::string::npos) {
    return fail("\"" + file.revision + "\" is not a revision of a model hub repository", ErrorKind::InvalidInput);
  }
  if (!plain_path(file.path, 16)) {
    return fail("\"" + file.path + "\" is not a file of a model hub repository", ErrorKind::InvalidInput);
  }
  std::string folder = file.repo;
  folder.replace(folder.find('/'), 1, "--");
  // An absolute last part would make the `/` operator discard the cache folder before it;
  // plain_path() has already refused a leading "/".
  return cache / folder / file.revision / fs::path(file.path);
}

Result<HubFileHead> ask_hub_file(const std::string& url, const HubFile& file, const CancelFlag& cancel,
                                 const DownloadLimits& limits) {
  Agent agent;
  agent.settings.connect = limits.connect;
  agent.settings.head = limits.response_head;
  Request request;
  request.method = "HEAD";
  request.url = url;
  request.follow_redirects = false;
  request.cancel = cancel;
  auto r = send(agent, std::move(request));
  if (!r) {
    if (r.error().cause == Failure::Cause::Cancelled) return fail("cancelled", ErrorKind::Interrupted);
    // This text goes on as it stands: the server did answer, so "can't be reached" would mislead.
    if (is_certificate_problem(r.error().description)) return fail(r.error().description);
    return fail("the model hub can't be reached (" + r.error().description + ")", ErrorKind::Other);
  }
  const int status = r->status;
  if (status >= 400) {
    const ErrorKind kind = status == 404 || status == 410   ? ErrorKind::NotFound
                           : status == 401 || status == 403 ? ErrorKind::PermissionDenied
                                                            : ErrorKind::Other;
    const char* words = kind == ErrorKind::PermissionDenied ? "the model hub doesn't give {}" : "{} isn't on the model hub";
    return fail(fmt::format(fmt::runtime(words), file.what) + fmt::format(" ({}: the server said {})", url, status), kind);
  }
  // The hub answers a large file with a redirect to its storage and names
  // the file in X-Linked-*; a mirror may answer with the file itself.
  auto pick = [&](std::string_view linked, std::string_view own) -> std::optional<std::string_view> {
    if (auto v = header(r->headers, linked)) return v;
    // On a redirect, ETag and Content-Length would describe the redirect itself and not the file,
    // so only the X-Linked names count there.
    if (status >= 300) return std::nullopt;
    return header(r->headers, own);
  };
  HubFileHead head;
  if (auto etag = pick("X-Linked-Etag", "ETag")) head.sha256 = unquoted(*etag);
  if (auto size = pick("X-Linked-Size", "Content-Length")) {
    head.size = std::strtoull(std::string(*size).c_str(), nullptr, 10);
  }
  // Also catches an answer with no digest header, which leaves the text empty.
  if (!is_sha256(head.sha256)) {
    return fail(fmt::format("the model hub gives no SHA-256 for {} ({}), so it can't be checked", file.what, url),
                ErrorKind::InvalidData);
  }
  return head;
}

Result<fs::path> hub_download(const std::string& endpoint, const HubFile& file, const fs::path& cache,
                              const CancelFlag& cancel, const ByteProgress& progress, const DownloadLimits& limits) {
  PV_TRY_ASSIGN(fs::path target, hub_cache_path(cache, file));
  // Taken before the cache test: a second caller for the same file waits, then finds it there
  // instead of downloading it again.
  std::lock_guard lock(download_mutex());
  std::error_code ec;
  // The digest isn't checked again for a cached file. The revision is just a folder name here, so
  // a file cached under "main" stays in use after the branch moves on.
  if (fs::is_regular_file(target, ec)) return target;
  const std::string url = hub_file_url(endpoint, file);
  // Asked before any folder is made, so a file the hub refuses leaves no empty folders behind.
  PV_TRY_ASSIGN(HubFileHead head, ask_hub_file(url, file, cancel, limits));
  fsutil::create_private_dirs(target.parent_path(), ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + target.parent_path().string()));
  VerifiedDownload d;
  d.url = url;
  d.target = target;
  d.size = head.size;
  d.sha256 = head.sha256;
  d.what = file.what;
  return download_verified(d, cancel, progress, limits);
}

}  // namespace palvoro::net
