/*
 * Moves a file's bytes from a reader thread, which runs the HTTP request, to the calling thread,
 * which owns the part file, the digest and the progress reports. The two meet in a bounded
 * channel: a Head comes first, then Blocks, and the end is either an Error item or the channel
 * closing. The caller picks the resume offset before the thread starts, but decides between
 * appending and starting over once the status is known. Leaving download_verified by any path
 * stops and joins the reader.
 */
#include "net/src/download.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/src/channel.h"
#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/thread.h"
#include "net/src/http.h"

namespace palvoro::net {
namespace {

namespace fs = std::filesystem;

// Sizes the buffer for hashing files from disk; network pieces keep the length they arrive with.
constexpr std::size_t kBlock = 1048576;
// A full queue holds the reader back, so a slow disk doesn't let the body pile up in memory.
constexpr std::size_t kQueueCapacity = 4;

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  // A copy would free the same context twice.
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t len) { EVP_DigestUpdate(ctx_, data, len); }
  // Finalizes the context, so call it once, after the last update. SHA-256 gives 32 bytes, hence
  // 64 characters.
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
Status hash_file(const File& file, Sha256& sha) {
  std::vector<char> buf(kBlock);
  for (;;) {
    PV_TRY_ASSIGN(const std::size_t n, file.read_some(std::span<char>(buf)));
    // Short reads are fine, as just n bytes are hashed; zero marks the end of the file.
    if (n == 0) return ok();
    sha.update(buf.data(), n);
  }
}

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

// Runs the whole request on the reader thread: the head, then every piece of
// the body as it arrives, then the end (the sender goes away) or an error.
// The writer side watches for stalls itself; the request ends when the
// writer gives up (`gone`).
void read_body(std::string url, std::uint64_t offset, DownloadLimits limits, Sender<Item> out,
               std::shared_ptr<ReaderState> state, CancelFlag stop) {
  Agent agent;
  agent.settings.connect = limits.connect;
  agent.settings.head = limits.response_head;
  agent.settings.total = limits.total;
  Request request;
  request.url = std::move(url);
  request.follow_redirects = true;
  request.range_from = offset;
  request.cancel = stop;
  bool head_sent = false;
  // Set by on_head and read after send returns, so the status and its error kind survive the
  // aborted exchange.
  std::optional<Error> refused;
  request.on_head = [&](int status) {
    if (status >= 400) {
      // A file the server does not have, or will not give, is told apart
      // from a failing server: callers may try another source.
      const ErrorKind kind = status == 404 || status == 410 ? ErrorKind::NotFound
                             : status == 401 || status == 403 ? ErrorKind::PermissionDenied
                                                              : ErrorKind::Other;
      refused = Error(fmt::format("the server said {}", status), kind);
      return false;
    }
    head_sent = true;
    return out.send(Head{status});
  };
  request.sink = [&](std::string_view piece) -> Status {
    // Sending fails once the writer has dropped its receiver; the failure returned here ends the
    // transfer.
    if (!out.send(Block{std::string(piece)})) return fail("the download was stopped");
    return ok();
  };
  auto r = send(agent, std::move(request));
  // Nobody is listening any more, so the outcome is dropped.
  if (state->gone.load(std::memory_order_acquire)) return;
  // Looked at before r, so that a refusal is reported by its status and not as whatever send made
  // of the callback returning false.
  if (refused) {
    out.send(std::move(*refused));
  } else if (!r) {
    const Failure& f = r.error();
    if (f.cause == Failure::Cause::Head) {
      out.send(Error("the server didn't answer in time", ErrorKind::TimedOut));
    } else if (f.cause == Failure::Cause::Total) {
      out.send(Error(f.description, ErrorKind::TimedOut));
    } else {
      out.send(Error(f.description));
    }
  } else if (!head_sent) {
    out.send(Error(fmt::format("the server said {}", r->status)));
  }
}

}  // namespace

fs::path part_path(const fs::path& model) {
  fs::path p = model;
  p += ".part";
  return p;
}

Result<fs::path> download_verified(const VerifiedDownload& source, const CancelFlag& cancel,
                                   const ByteProgress& progress, const DownloadLimits& limits) {
  const fs::path& model = source.target;
  const fs::path part = part_path(model);
  std::uint64_t offset = 0;
  std::error_code ec;
  // A missing part sets ec and leaves the offset at 0. With an announced size of 1000, a part of
  // 300 asks for the range from 300, while one of 1000 or more starts over from 0.
  if (const auto kept = fs::file_size(part, ec); !ec && kept < source.size) offset = kept;

  auto [sender, receiver] = bounded_channel<Item>(kQueueCapacity);
  auto state = std::make_shared<ReaderState>();
  // The reader hears this flag, not the caller's cancel; the loops below poll that one, and
  // returning from them triggers this one.
  CancelFlag stop;
  auto reader = Thread::spawn("download", [url = source.url, offset, limits, out = std::move(sender), state,
                                                 stop]() mutable {
    read_body(std::move(url), offset, limits, std::move(out), std::move(state), stop);
  });
  if (!reader) return fail(std::move(reader.error()).context("downloading " + source.url));
  // However this ends, the reader is told to stop and is waited for.
  struct StopReader {
    ReaderState& state;
    const CancelFlag& stop;
    Receiver<Item>& receiver;
    Thread& thread;
    // The order matters: gone and stop are set first, then the receiver is dropped so that a
    // reader waiting on a full queue gets a failed send, and then the join can finish. Declared
    // after the things it refers to, it is destroyed before them.
    ~StopReader() {
      state.gone.store(true, std::memory_order_release);
      stop.cancel();
      receiver.reset();
      thread.join();
    }
  } stop_reader{*state, stop, receiver, *reader};

  auto report = [&](std::uint64_t done) {
    if (progress) progress(done);
  };

  // The response head.
  long status = 0;
  // No stall count is kept here: the reader's own connect and head limits end the wait, arriving
  // as an Error item. Polling keeps cancellation responsive meanwhile.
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
  Result<File> opened = File();
  // Appending needs a 206, since a plain 200 carries the file from its first byte. With 300 bytes
  // kept, a 206 hashes those 300 and progress starts at 300; any other accepted status truncates
  // the part and starts at 0.
  if (status == 206 && offset > 0) {
    auto old = File::open(part, O_RDONLY);
    if (!old) return fail(std::move(old.error()).context("reading " + part.string()));
    if (auto st = hash_file(*old, sha); !st) return fail(std::move(st.error()).context("reading " + part.string()));
    opened = File::open(part, O_WRONLY | O_APPEND);
    downloaded = offset;
  } else {
    opened = File::open(part, O_WRONLY | O_CREAT | O_TRUNC, fsutil::kPrivateFileMode);
  }
  if (!opened) return fail(std::move(opened.error()).context("writing " + part.string()));
  File fd = std::move(*opened);
  report(downloaded);

  // Flushes what was written, for the next attempt to resume from; a sync failure is ignored in
  // favour of the error that ended this one.
  auto flushed = [&](Error e) -> Result<fs::path> {
    (void)fd.sync();
    return fail(std::move(e));
  };
  auto stalled = std::chrono::milliseconds(0);
  for (;;) {
    if (cancel.is_cancelled()) return flushed(Error("cancelled"));
    auto item = receiver.receive_for(limits.poll);
    if (!item && item.error() == RecvError::TimedOut) {
      // Counts consecutive empty polls, and each block resets it. With the defaults of 250 ms and
      // 60000 ms, the 240th in a row gives up.
      stalled += limits.poll;
      if (stalled >= limits.stall) {
        return flushed(Error(source.what + " download stalled (try again to resume)", ErrorKind::TimedOut));
      }
      continue;
    }
    // The reader queues an Error before closing when the request fails, so a bare close means it
    // ended normally. Whether the bytes are right is left to the digest.
    if (!item) break;  // the body is complete
    if (auto* e = std::get_if<Error>(&*item)) {
      return flushed(std::move(*e).context("downloading " + source.what + " (try again to resume)"));
    }
    if (auto* block = std::get_if<Block>(&*item)) {
      if (auto st = fd.write_all(block->bytes); !st) {
        return fail(std::move(st.error()).context("writing " + part.string()));
      }
      sha.update(block->bytes.data(), block->bytes.size());
      downloaded += block->bytes.size();
      report(downloaded);
      stalled = std::chrono::milliseconds(0);
    }
  }

  // Synced and closed before the rename, so write errors surface while the file still has its part
  // name.
  if (auto st = fd.sync(); !st) return fail(std::move(st.error()).context("writing " + part.string()));
  if (auto st = fd.close(); !st) return fail(std::move(st.error()).context("writing " + part.string()));
  const std::string digest = sha.hex();
  // An exact text comparison, so upper-case digits in the expected digest would not match.
  if (digest != source.sha256) {
    std::error_code ignored;
    // A kept bad part could be resumed, carrying its wrong bytes into the next attempt.
    fs::remove(part, ignored);
    return fail(Error(fmt::format("{} failed verification (sha256 {}, expected {})", model.filename().string(), digest,
                                  source.sha256),
                      ErrorKind::InvalidData));
  }
  if (auto st = fsutil::rename_with_retry(part, model); !st) return fail(std::move(st.error()));
  return model;
}

Result<std::string> sha256_file(const fs::path& path) {
  auto file = File::open(path, O_RDONLY);
  if (!file) return fail(std::move(file.error()).context("reading " + path.string()));
  Sha256 sha;
  if (auto st = hash_file(*file, sha); !st) return fail(std::move(st.error()).context("reading " + path.string()));
  return sha.hex();
}

}  // namespace palvoro::net
