#include "transcribe/src/lib/model_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/src/channel.h"
#include "base/src/fsutil.h"
#include "base/src/thread.h"
#include "platform/src/file_lock.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 1048576;
constexpr std::size_t kQueueCapacity = 4;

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

// ---- SHA-256 ----------------------------------------------------------------

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t len) { EVP_DigestUpdate(ctx_, data, len); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_, digest, &len);
    std::string out;
    for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

// Feeds a whole open file, from its start, into the digest.
Status hash_fd(int fd, Sha256& sha) {
  std::vector<char> buf(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::system(errno));
    }
    if (n == 0) return ok();
    sha.update(buf.data(), static_cast<std::size_t>(n));
  }
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  Status close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return fail(Error::system(errno));
    return ok();
  }

 private:
  int fd_;
};

// ---- the body reader --------------------------------------------------------

struct Head {
  long status = 0;
};
struct Block {
  std::string bytes;
};
using Item = std::variant<Head, Block, Error>;

struct ReaderState {
  std::atomic<bool> gone{false};  // the writer side has given up
};

struct Transfer {
  Sender<Item>* out = nullptr;
  ReaderState* state = nullptr;
  CURL* handle = nullptr;
  DownloadLimits limits;
  Clock::time_point started = Clock::now();
  bool head_sent = false;
  std::optional<Error> stop;  // why a callback ended the transfer
};

void curl_global() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  const std::string_view line(data, len);
  if (line != "\r\n" && line != "\n") return len;
  // The end of one response head: interim answers and redirects are not ours.
  long code = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || (code >= 300 && code < 400)) return len;
  if (code >= 400) {
    t->stop = Error(fmt::format("the server said {}", code));
    return 0;
  }
  t->head_sent = true;
  if (!t->out->send(Head{code})) return 0;
  return len;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  if (!t->head_sent) return len;  // the body of a redirect
  if (!t->out->send(Block{std::string(data, len)})) return 0;
  return len;
}

int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->state->gone.load(std::memory_order_acquire)) return 1;
  if (!t->head_sent && t->limits.response_head.count() > 0) {
    curl_off_t connected_us = 0;
    curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connected_us);
    if (connected_us > 0 &&
        Clock::now() - t->started > std::chrono::microseconds(connected_us) + t->limits.response_head) {
      t->stop = Error("the server didn't answer in time", ErrorKind::TimedOut);
      return 1;
    }
  }
  return 0;
}

// Runs the whole request on the reader thread: the head, then every piece of
// the body as it arrives, then the end (the sender goes away) or an error.
void read_body(std::string url, std::uint64_t offset, DownloadLimits limits, Sender<Item> out,
               std::shared_ptr<ReaderState> state) {
  curl_global();
  CURL* h = curl_easy_init();
  if (!h) {
    out.send(Error("couldn't start an HTTP request"));
    return;
  }
  Transfer t;
  t.out = &out;
  t.state = state.get();
  t.handle = h;
  t.limits = limits;
  const std::string range = fmt::format("{}-", offset);
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kBlock));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Palvoro");
  if (offset > 0) curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_tick);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  const CURLcode rc = curl_easy_perform(h);
  if (!state->gone.load(std::memory_order_acquire)) {
    if (t.stop) {
      out.send(std::move(*t.stop));
    } else if (rc != CURLE_OK) {
      const ErrorKind kind = rc == CURLE_OPERATION_TIMEDOUT ? ErrorKind::TimedOut : ErrorKind::Other;
      out.send(Error(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)), kind));
    } else if (!t.head_sent) {
      long code = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
      out.send(Error(fmt::format("the server said {}", code)));
    }
  }
  curl_easy_cleanup(h);
}

// ---- one model file ---------------------------------------------------------

fs::path part_path(const fs::path& model) {
  fs::path p = model;
  p += ".part";
  return p;
}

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

Status sync_fd(int fd) {
  if (::fsync(fd) != 0) return fail(Error::system(errno));
  return ok();
}

Result<fs::path> download(const ModelSource& source, const fs::path& model, const CancelFlag& cancel,
                          const FractionCallback& progress, const DownloadLimits& limits) {
  const fs::path part = part_path(model);
  std::uint64_t offset = 0;
  if (auto st = stamp_of(part); st && st->size < source.size) offset = st->size;

  auto [sender, receiver] = bounded_channel<Item>(kQueueCapacity);
  auto state = std::make_shared<ReaderState>();
  auto reader = Thread::spawn("model-download", [url = source.url, offset, limits, out = std::move(sender),
                                                 state]() mutable {
    read_body(std::move(url), offset, limits, std::move(out), std::move(state));
  });
  if (!reader) return fail(std::move(reader.error()).context("downloading " + source.url));
  // However this ends, the reader is told to stop and is waited for.
  struct StopReader {
    ReaderState& state;
    Receiver<Item>& receiver;
    Thread& thread;
    ~StopReader() {
      state.gone.store(true, std::memory_order_release);
      receiver.reset();
      thread.join();
    }
  } stop_reader{*state, receiver, *reader};

  auto report = [&](std::uint64_t done) {
    if (progress && source.size > 0) {
      progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(source.size)));
    }
  };

  // The response head.
  long status = 0;
  for (;;) {
    if (cancel.is_cancelled()) return fail("cancelled");
    auto item = receiver.receive_for(limits.poll);
    if (!item && item.error() == RecvError::TimedOut) continue;
    if (!item) return fail(Error("the connection closed without an answer").context("downloading " + source.url));
    if (auto* e = std::get_if<Error>(&*item)) return fail(std::move(*e).context("downloading " + source.url));
    if (auto* head = std::get_if<Head>(&*item)) {
      status = head->status;
      break;
    }
  }

  Sha256 sha;
  std::uint64_t downloaded = 0;
  Fd fd;
  if (status == 206 && offset > 0) {
    Fd old(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (old.get() < 0) return fail(Error::system(errno).context("reading " + part.string()));
    if (auto st = hash_fd(old.get(), sha); !st) return fail(std::move(st.error()).context("reading " + part.string()));
    fd = Fd(::open(part.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    downloaded = offset;
  } else {
    fd = Fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  if (fd.get() < 0) return fail(Error::system(errno).context("writing " + part.string()));
  report(downloaded);

  auto flushed = [&](Error e) -> Result<fs::path> {
    (void)sync_fd(fd.get());
    return fail(std::move(e));
  };
  auto stalled = std::chrono::milliseconds(0);
  for (;;) {
    if (cancel.is_cancelled()) return flushed(Error("cancelled"));
    auto item = receiver.receive_for(limits.poll);
    if (!item && item.error() == RecvError::TimedOut) {
      stalled += limits.poll;
      if (stalled >= limits.stall) {
        return flushed(Error("the speech model download stalled (try again to resume)", ErrorKind::TimedOut));
      }
      continue;
    }
    if (!item) break;  // the body is complete
    if (auto* e = std::get_if<Error>(&*item)) {
      return flushed(std::move(*e).context("downloading the speech model (try again to resume)"));
    }
    if (auto* block = std::get_if<Block>(&*item)) {
      if (auto st = fsutil::write_all(fd.get(), block->bytes); !st) {
        return fail(std::move(st.error()).context("writing " + part.string()));
      }
      sha.update(block->bytes.data(), block->bytes.size());
      downloaded += block->bytes.size();
      report(downloaded);
      stalled = std::chrono::milliseconds(0);
    }
  }

  if (auto st = sync_fd(fd.get()); !st) return fail(std::move(st.error()).context("writing " + part.string()));
  if (auto st = fd.close(); !st) return fail(std::move(st.error()).context("writing " + part.string()));
  const std::string digest = sha.hex();
  if (digest != source.sha256) {
    std::error_code ignored;
    fs::remove(part, ignored);
    return fail(Error(fmt::format("{} failed verification (sha256 {}, expected {})", source.file_name, digest,
                                  source.sha256),
                      ErrorKind::InvalidData));
  }
  if (auto st = fsutil::rename_with_retry(part, model); !st) return fail(std::move(st.error()));
  if (auto st = stamp_of(model)) remember_verified(model, *st);
  return model;
}

}  // namespace

Result<std::string> sha256_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(Error::system(errno).context("reading " + path.string()));
  Sha256 sha;
  if (auto st = hash_fd(fd.get(), sha); !st) return fail(std::move(st.error()).context("reading " + path.string()));
  return sha.hex();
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
    fs::create_directories(folder, ec);
    if (ec) return fail(Error::from_code(ec).context("creating " + folder.string()));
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
  fs::create_directories(folder, ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + folder.string()));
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
