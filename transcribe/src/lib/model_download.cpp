#include "transcribe/src/lib/model_download.h"
#include "base/src/fsutil.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "net/src/download.h"
#include "net/src/http.h"
#include "platform/src/file_lock.h"
#include "transcribe/src/lib/model_conversion.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;

// ---- the verified-model memory ---------------------------------------------

struct Verified {
  fs::path path;
  std::int64_t mtime_ns = 0;
  std::uint64_t size = 0;
};

std::mutex g_verified_mutex;
std::vector<Verified>& verified_list() {
  static std::vector<Verified> list;
  return list;
}

struct FileStamp {
  std::int64_t mtime_ns = 0;
  std::uint64_t size = 0;
};

// Last-write time and size of a file; nothing when it cannot be read.
std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_size)};
}

bool is_verified(const fs::path& path, const FileStamp& stamp) {
  std::lock_guard lock(g_verified_mutex);
  for (const Verified& v : verified_list()) {
    if (v.path == path && v.mtime_ns == stamp.mtime_ns && v.size == stamp.size) return true;
  }
  return false;
}

void remember_verified(const fs::path& path, const FileStamp& stamp) {
  std::lock_guard lock(g_verified_mutex);
  verified_list().push_back({path, stamp.mtime_ns, stamp.size});
}

// ---- one model file ---------------------------------------------------------

// Two downloads of one model (a transcription and live listening, or two
// copies of the program) take turns: one can never rename a file over the
// one the other is still writing. The lock file lives in "model-locks"
// beside the models folder, so that the models folder holds only models (a
// lock file cannot be removed after use: a waiting copy may be about to
// lock it).
Result<platform::FileLock> lock_model(const fs::path& model, const CancelFlag& cancel) {
  const fs::path locks = model.parent_path().parent_path() / "model-locks";
  if (auto made = fsutil::create_private_dirs(locks); !made) {
    return fail(std::move(made.error()).context("creating " + locks.string()));
  }
  fs::path lock_path = locks / model.filename();
  lock_path += ".lock";
  for (;;) {
    auto lock = platform::FileLock::try_lock(lock_path);
    if (lock) return lock;
    if (!platform::is_already_locked(lock.error())) return fail(std::move(lock.error()));
    if (cancel.is_cancelled()) return fail("cancelled");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool is_hex(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// An ETag without its weak mark and quotes, lower-cased.
std::string bare_etag(std::string_view v) {
  if (v.starts_with("W/")) v.remove_prefix(2);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  std::string out(v);
  for (char& c : out) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string hex_of(const unsigned char* d, unsigned n) {
  std::string out;
  for (unsigned i = 0; i < n; ++i) out += fmt::format("{:02x}", d[i]);
  return out;
}

std::string digest_hex(const EVP_MD* md, std::string_view prefix, std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, prefix.data(), prefix.size());
  EVP_DigestUpdate(ctx, bytes.data(), bytes.size());
  EVP_DigestFinal_ex(ctx, d, &n);
  EVP_MD_CTX_free(ctx);
  return hex_of(d, n);
}

Result<fs::path> download_file(const ModelSource& source, const fs::path& model, const CancelFlag& cancel,
                               const FractionCallback& progress, const DownloadLimits& limits) {
  net::VerifiedDownload d;
  d.url = source.url;
  d.target = model;
  d.size = source.size;
  d.sha256 = source.sha256;
  d.what = "the speech model";
  if (d.size == 0 || d.sha256.empty()) {
    PV_TRY_ASSIGN(const HubFileInfo info, probe_hub_file(source.url, cancel, limits));
    if (d.size == 0) d.size = info.size;
    if (d.sha256.empty()) d.sha256 = info.sha256;
    if (d.size == 0 || d.sha256.empty()) {
      return fail(Error("the server gave no size and SHA-256 to check the file against")
                      .context("downloading " + source.url));
    }
  }
  auto fraction = [&](std::uint64_t done) {
    if (progress && d.size > 0) {
      progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(d.size)));
    }
  };
  return net::download_verified(d, cancel, fraction, limits);
}

// A small file of the hub (a configuration or a vocabulary), held whole in
// memory, checked against the size and digest the hub gave, and written.
Status fetch_small_file(const std::string& url, const fs::path& target, const CancelFlag& cancel,
                        const DownloadLimits& limits) {
  PV_TRY_ASSIGN(const HubFileInfo info, probe_hub_file(url, cancel, limits));
  net::Agent agent;
  agent.settings.connect = limits.connect;
  agent.settings.head = limits.response_head;
  agent.settings.idle = limits.stall;
  net::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.max_body = 64u << 20;
  request.cancel = cancel;
  auto r = net::send(agent, std::move(request));
  if (!r) return fail(Error(r.error().description).context("downloading " + url));
  if (r->status != 200) return fail(Error(fmt::format("the server said {}", r->status)).context("downloading " + url));
  const std::string& body = r->body;
  if (info.size > 0 && body.size() != info.size) {
    return fail(Error(fmt::format("{} bytes came, {} were announced", body.size(), info.size), ErrorKind::InvalidData)
                    .context("downloading " + url));
  }
  const std::string name = target.filename().string();
  if (!info.sha256.empty()) {
    const std::string got = digest_hex(EVP_sha256(), {}, body);
    if (got != info.sha256) {
      return fail(Error(fmt::format("{} failed verification (sha256 {}, expected {})", name, got, info.sha256),
                        ErrorKind::InvalidData));
    }
  } else if (!info.git_sha1.empty()) {
    const std::string got = digest_hex(EVP_sha1(), fmt::format("blob {}", body.size()) + '\0', body);
    if (got != info.git_sha1) {
      return fail(Error(fmt::format("{} failed verification (git object {}, expected {})", name, got, info.git_sha1),
                        ErrorKind::InvalidData));
    }
  }
  return fsutil::write_atomic(target, body);
}

bool is_missing_on_server(const Error& e) {
  return e.kind() == ErrorKind::NotFound || e.kind() == ErrorKind::PermissionDenied;
}

// The second road: the toolkit files of the same model, fetched into a
// folder beside the model, converted, and the folder removed.
Result<fs::path> fetch_and_convert(const ModelSource& source, const fs::path& model, const CancelFlag& cancel,
                                   const FractionCallback& progress, const DownloadLimits& limits) {
  fs::path staging = model;
  staging += ".source";
  if (auto made = fsutil::create_private_dirs(staging); !made) {
    return fail(std::move(made.error()).context("creating " + staging.string()));
  }
  const std::string& base = source.converted_from;
  PV_TRY(fetch_small_file(base + std::string(kConfigFile), staging / kConfigFile, cancel, limits));
  if (auto vocab = fetch_small_file(base + std::string(kVocabFile), staging / kVocabFile, cancel, limits); !vocab) {
    if (!is_missing_on_server(vocab.error())) return fail(std::move(vocab.error()));
    PV_TRY(fetch_small_file(base + std::string(kTokenizerFile), staging / kTokenizerFile, cancel, limits));
  }
  ModelSource weights;
  weights.url = base + std::string(kSafetensorsFile);
  PV_TRY(download_file(weights, staging / kSafetensorsFile, cancel, progress, limits));
  PV_TRY(convert_into(staging, model, source.converted_from, cancel, source.matrix_bits));
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  return model;
}

// Notes what a model file was made from and the digest it came out with,
// and counts it as verified.
Status record_converted(const fs::path& model, const std::string& converted_from) {
  PV_TRY_ASSIGN(const std::string digest, sha256_file(model));
  nlohmann::ordered_json record;
  record["convertedFrom"] = converted_from;
  record["sha256"] = digest;
  PV_TRY(fsutil::write_atomic(converted_record_path(model), record.dump(2) + "\n"));
  if (auto st = stamp_of(model)) remember_verified(model, *st);
  return ok();
}

// Takes in a file verified as the hub publishes it: where the source keeps
// 8-bit matrices, a file with 16-bit ones is rewritten with 8-bit ones
// (the same words in about half the processor time) and recorded as
// converted from the hub's file; otherwise it is counted as verified as it is.
Status keep_published(const ModelSource& source, const fs::path& model, const CancelFlag& cancel) {
  if (source.matrix_bits == MatrixBits::Eight) {
    PV_TRY_ASSIGN(const bool rewritten, make_eight_bit(model, cancel));
    if (rewritten) return record_converted(model, source.url);
  }
  if (auto st = stamp_of(model)) remember_verified(model, *st);
  return ok();
}

Result<fs::path> download(const ModelSource& source, const fs::path& model, const CancelFlag& cancel,
                          const FractionCallback& progress, const DownloadLimits& limits) {
  auto done = download_file(source, model, cancel, progress, limits);
  if (!done && !source.converted_from.empty() && is_missing_on_server(done.error())) {
    return fetch_and_convert(source, model, cancel, progress, limits);
  }
  if (!done) return fail(std::move(done.error()));
  PV_TRY(keep_published(source, *done, cancel));
  return done;
}

// The digest a converted model file was recorded with; empty when none.
std::string recorded_digest(const fs::path& model) {
  auto text = fsutil::read_file(converted_record_path(model), fsutil::own_file(1u << 16));
  if (!text) return {};
  try {
    const auto j = nlohmann::json::parse(*text);
    if (j.is_object() && j.contains("sha256") && j["sha256"].is_string()) {
      std::string d = j["sha256"].get<std::string>();
      if (is_hex(d, 64)) return d;
    }
  } catch (const nlohmann::json::exception&) {
  }
  return {};
}

}  // namespace

Result<std::string> sha256_file(const fs::path& path) { return net::sha256_file(path); }

DownloadLimits model_download_limits() {
  DownloadLimits limits;
  limits.connect = std::chrono::seconds(10);
  limits.response_head = std::chrono::seconds(15);
  return limits;
}

fs::path converted_record_path(const fs::path& model) {
  fs::path p = model;
  p += ".converted.json";
  return p;
}

Result<HubFileInfo> probe_hub_file(const std::string& url, const CancelFlag& cancel, const DownloadLimits& limits) {
  net::Agent agent;
  agent.settings.connect = limits.connect;
  agent.settings.head = limits.response_head;
  agent.settings.total = limits.response_head + limits.connect;
  net::Request request;
  request.method = "HEAD";
  request.url = url;
  // A large file's answer is a redirect to where it is stored; the redirect
  // itself carries what the hub knows of the file.
  request.follow_redirects = false;
  request.cancel = cancel;
  auto r = net::send(agent, std::move(request));
  if (!r) {
    const ErrorKind kind = r.error().cause == net::Failure::Cause::Head ? ErrorKind::TimedOut : ErrorKind::Other;
    return fail(Error(r.error().description, kind).context("downloading " + url));
  }
  if (r->status >= 400) {
    const ErrorKind kind = r->status == 404 || r->status == 410   ? ErrorKind::NotFound
                           : r->status == 401 || r->status == 403 ? ErrorKind::PermissionDenied
                                                                  : ErrorKind::Other;
    return fail(Error(fmt::format("the server said {}", r->status), kind).context("downloading " + url));
  }
  const bool redirect = r->status >= 300 && r->status < 400;
  auto field = [&](std::string_view linked, std::string_view own) -> std::string {
    if (auto v = net::header(r->headers, linked)) return std::string(*v);
    if (!redirect) {
      if (auto v = net::header(r->headers, own)) return std::string(*v);
    }
    return {};
  };
  HubFileInfo info;
  const std::string size = field("X-Linked-Size", "Content-Length");
  if (!size.empty() && size.size() <= 19 &&
      std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    info.size = std::stoull(size);
  }
  const std::string etag = bare_etag(field("X-Linked-Etag", "ETag"));
  if (is_hex(etag, 64)) info.sha256 = etag;
  if (is_hex(etag, 40)) info.git_sha1 = etag;
  return info;
}

Status convert_into(const fs::path& folder, const fs::path& model, const std::string& converted_from,
                    const CancelFlag& cancel, MatrixBits bits) {
  PV_TRY(convert_folder_to_ggml(folder, model, cancel, bits));
  return record_converted(model, converted_from);
}

void forget_verified_models() {
  std::lock_guard lock(g_verified_mutex);
  verified_list().clear();
}

Result<fs::path> ensure_model_file(const ModelSource& source, const fs::path& folder, bool download_allowed,
                                   const CancelFlag& cancel, const FractionCallback& progress,
                                   const DownloadLimits& limits) {
  const fs::path model = folder / source.file_name;
  if (auto st = stamp_of(model); st && is_verified(model, *st)) return model;

  const std::string not_downloaded =
      fmt::format("model {} is not downloaded ({} MB)", source.name, source.size / 1000000);
  std::error_code ec;
  const bool present = fs::exists(model, ec);
  if (!present && !download_allowed) return fail(not_downloaded, ErrorKind::NotFound);
  if (!present) {
    if (auto made = fsutil::create_private_dirs(folder); !made) {
      return fail(std::move(made.error()).context("creating " + folder.string()));
    }
  }
  PV_TRY_ASSIGN(platform::FileLock lock, lock_model(model, cancel));
  {
    // Earlier versions locked a file beside the model; an empty one left
    // there goes.
    fs::path old_lock = model;
    old_lock += ".lock";
    std::error_code ec;
    if (fs::is_regular_file(old_lock, ec) && fs::file_size(old_lock, ec) == 0 && !ec) fs::remove(old_lock, ec);
  }

  // Under the lock, from the start: another download may have finished.
  if (auto st = stamp_of(model)) {
    if (is_verified(model, *st)) return model;
    PV_TRY_ASSIGN(const std::string digest, sha256_file(model));
    const std::string converted = recorded_digest(model);
    if (!converted.empty() && digest == converted) {
      remember_verified(model, *st);
      return model;
    }
    // The file as the hub publishes it (downloaded by an earlier version):
    // made 8-bit once, as a download is.
    if (!source.sha256.empty() && digest == source.sha256) {
      PV_TRY(keep_published(source, model, cancel));
      return model;
    }
    fs::remove(model, ec);
    if (ec) return fail(Error::from_code(ec).context("removing " + model.string()));
    fs::remove(converted_record_path(model), ec);
  }
  if (!download_allowed) return fail(not_downloaded, ErrorKind::NotFound);
  if (auto made = fsutil::create_private_dirs(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  // The download has begun from the asking on, so that whoever shows the
  // progress says so while the server is still silent.
  if (progress) progress(0.0f);
  return download(source, model, cancel, progress, limits);
}

Result<fs::path> ensure_model(Engine engine, bool download_allowed, const CancelFlag& cancel,
                              const FractionCallback& progress) {
  const ModelInfo* info = engine.model();
  ModelSource source;
  source.name = std::string(info->name);
  source.file_name = engine.model_file_name();
  source.size = info->size;
  source.sha256 = std::string(info->sha256);
  source.url = model_url(engine);
  source.converted_from = converted_model_url(engine);
  return ensure_model_file(source, models_dir(), download_allowed, cancel, progress, model_download_limits());
}

}  // namespace palvoro::transcribe
