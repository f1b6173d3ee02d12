#include "transcribe/src/lib/model_download.h"
#include "base/src/fsutil.h"

#include <sys/stat.h>

#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "net/src/download.h"
#include "platform/src/file_lock.h"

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
// one the other is still writing.
Result<platform::FileLock> lock_model(const fs::path& model, const CancelFlag& cancel) {
  fs::path lock_path = model;
  lock_path += ".lock";
  for (;;) {
    auto lock = platform::FileLock::try_lock(lock_path);
    if (lock) return lock;
    if (!platform::is_already_locked(lock.error())) return fail(std::move(lock.error()));
    if (cancel.is_cancelled()) return fail("cancelled");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Result<fs::path> download(const ModelSource& source, const fs::path& model, const CancelFlag& cancel,
                          const FractionCallback& progress, const DownloadLimits& limits) {
  net::VerifiedDownload d;
  d.url = source.url;
  d.target = model;
  d.size = source.size;
  d.sha256 = source.sha256;
  d.what = "the speech model";
  auto fraction = [&](std::uint64_t done) {
    if (progress && source.size > 0) {
      progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(source.size)));
    }
  };
  PV_TRY_ASSIGN(fs::path done, net::download_verified(d, cancel, fraction, limits));
  if (auto st = stamp_of(done)) remember_verified(done, *st);
  return done;
}

}  // namespace

Result<std::string> sha256_file(const fs::path& path) { return net::sha256_file(path); }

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

  // Under the lock, from the start: another download may have finished.
  if (auto st = stamp_of(model)) {
    if (is_verified(model, *st)) return model;
    PV_TRY_ASSIGN(const std::string digest, sha256_file(model));
    if (digest == source.sha256) {
      remember_verified(model, *st);
      return model;
    }
    fs::remove(model, ec);
    if (ec) return fail(Error::from_code(ec).context("removing " + model.string()));
  }
  if (!download_allowed) return fail(not_downloaded, ErrorKind::NotFound);
  if (auto made = fsutil::create_private_dirs(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  return download(source, model, cancel, progress, limits);
}

Result<fs::path> ensure_model(Engine engine, bool download_allowed, const CancelFlag& cancel,
                              const FractionCallback& progress) {
  const ModelInfo* info = engine.model();
  if (!info) return fail("the platform recogniser has no model file", ErrorKind::InvalidInput);
  ModelSource source;
  source.name = std::string(info->name);
  source.file_name = engine.model_file_name();
  source.size = info->size;
  source.sha256 = std::string(info->sha256);
  source.url = model_url(engine);
  return ensure_model_file(source, models_dir(), download_allowed, cancel, progress);
}

}  // namespace palvoro::transcribe
