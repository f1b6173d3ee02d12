/*
 * Sends a video file to the share server in numbered parts and returns the finished video. A run
 * checks the file's size, picks up the earlier upload if the server still knows it or starts a new
 * one, then sends the missing parts and asks the server to complete the upload. If the server
 * reports missing parts, another pass sends just those, up to three passes. The upload_id carries
 * an upload over to a later run: most failures keep it, while success and cancellation clear it.
 */
#include "share/src/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "base/src/file.h"

namespace palvoro::share {
namespace {

// The cancel flag is looked at before each read, so this also limits how much is read between two
// looks.
constexpr std::size_t kReadPiece = 256 * 1024;
// Waits between attempts are cut into slices of this length, so a cancel is noticed soon.
constexpr auto kSlice = std::chrono::milliseconds(50);

// One part read from the file: opened anew, positioned at the part's first
// byte, and closed when the request lets go of it.
struct PartFile {
  File file;
  std::uint64_t left = 0;
  // Points to a local of the running pass, so the reader must not be used after that pass has
  // ended.
  std::atomic<std::uint64_t>* counter = nullptr;
  CancelFlag cancel;
};

// An upload state that cannot describe this file (no part size, a part count
// that does not cover the file) would send wrong bytes or loop over parts
// that do not exist; it is refused as an unexpected answer.
ShareResult<> check_state(const UploadState& s, std::uint64_t size) {
  // The part size is tested before it divides. The count is rounded up: 25 bytes in parts of 10
  // need (25 + 9) / 10 = 3 parts, and an empty file needs 0.
  const bool fits = s.size == size && s.part_size > 0 &&
                    static_cast<std::uint64_t>(s.part_count) == (size + s.part_size - 1) / s.part_size;
  if (fits) return {};
  return tl::unexpected(ShareError::plain(
      "The share server sent something unexpected (an upload of " + std::to_string(s.size) + " bytes in " +
      std::to_string(s.part_count) + " parts of " + std::to_string(s.part_size) + " bytes). Is the address right?"));
}

}  // namespace

Uploader::Uploader(std::string id, std::filesystem::path file, MediaInfo info, CancelFlag flag)
    : video_id(std::move(id)), path(std::move(file)), media(info), cancel(std::move(flag)) {}

// Makes at least one call and at most attempts calls, repeating only retryable errors. The wait
// doubles up to 15 seconds: a first delay of 4 seconds gives 4, 8, 15, 15. Once cancelled, a
// failure of any kind is returned as a cancellation, but a call that succeeded keeps its result.
template <class F>
auto Uploader::with_retries(F&& call) -> decltype(call()) {
  using R = decltype(call());
  if (cancel.is_cancelled()) return R(tl::unexpect, ShareError::cancellation());
  std::uint32_t attempt = 1;
  auto delay = first_retry_delay;
  for (;;) {
    R r = call();
    if (r) return r;
    if (is_cancelled(r.error()) || cancel.is_cancelled()) return R(tl::unexpect, ShareError::cancellation());
    if (attempt >= attempts || !is_retryable(r.error())) return r;
    for (auto waited = std::chrono::milliseconds(0); waited < delay; waited += kSlice) {
      if (cancel.is_cancelled()) return R(tl::unexpect, ShareError::cancellation());
      std::this_thread::sleep_for(std::min(kSlice, delay - waited));
    }
    delay = std::min<std::chrono::milliseconds>(delay * 2, std::chrono::seconds(15));
    ++attempt;
    if (cancel.is_cancelled()) return R(tl::unexpect, ShareError::cancellation());
  }
}

ShareResult<Video> Uploader::ending(const Client& client, ShareError failure) {
  // Only a cancellation aborts the upload on the server. Other failures keep upload_id, so that
  // the next run can resume. The abort's own result is ignored, as the cancellation is what gets
  // reported.
  if (is_cancelled(failure) && upload_id) {
    const std::string id = std::move(*upload_id);
    upload_id.reset();
    (void)client.abort_upload(video_id, id);
  }
  return tl::unexpected(std::move(failure));
}

ShareResult<Video> Uploader::run(const Client& client, const Client::Progress& progress) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return tl::unexpected(with_read_context(path, Error::from_code(ec)));
  // The part ranges and the upload's announced size rest on media.size, so a file of another
  // length cannot be sent under it.
  if (size != media.size) return tl::unexpected(ShareError::plain("the exported file changed size while uploading; export it again"));

  std::optional<UploadState> state;
  if (upload_id) {
    auto resumed = with_retries([&] { return client.upload_state(video_id, *upload_id); });
    if (resumed) {
      // Another size is another file: its upload is left to the server.
      if (resumed->size == media.size) state = std::move(*resumed);
    } else if (!(resumed.error().api && resumed.error().api->status == 404)) {
      return ending(client, std::move(resumed.error()));
    }
  }
  // Empty when there was no earlier upload, when its size differs, or when the server answered 404
  // for it.
  if (!state) {
    auto started = with_retries([&] { return client.start_upload(video_id, media); });
    if (!started) return ending(client, std::move(started.error()));
    // Kept before any part is sent, so that a failure from here on can be resumed or aborted.
    upload_id = started->upload_id;
    state = std::move(*started);
  }
  return passes(client, std::move(*state), progress, size);
}

ShareResult<Video> Uploader::passes(const Client& client, UploadState state, const Client::Progress& progress,
                                    std::uint64_t total) {
  for (int pass = 1;; ++pass) {
    // Repeated on every pass, because a later pass works with a state newly fetched from the
    // server.
    if (auto fits = check_state(state, total); !fits) return ending(client, std::move(fits.error()));
    std::uint64_t held = 0;
    // One slot more than there are parts, so a part number can be the index; slot 0 stays unused.
    std::vector<bool> counted(state.part_count + 1u, false);
    for (const auto& p : state.parts) {
      // Unknown and repeated part numbers are skipped, which keeps held from exceeding total.
      if (p.part == 0 || p.part > state.part_count || counted[p.part]) continue;
      counted[p.part] = true;
      held += state.part_range(p.part).length();
    }
    std::atomic<std::uint64_t> counter{held};
    if (progress) progress(held, total);

    for (std::uint32_t n : state.missing_parts()) {
      const ByteRange range = state.part_range(n);
      const std::uint64_t at_start = counter.load();
      auto sent = with_retries([&]() -> ShareResult<> {
        // A failed attempt may already have counted some bytes. Going back to the value before
        // this part keeps a retry from counting them twice.
        counter.store(at_start);
        auto part = std::make_shared<PartFile>();
        auto opened = File::open(path, O_RDONLY);
        if (!opened) return tl::unexpected(with_open_context(path, std::move(opened.error())));
        part->file = std::move(*opened);
        if (auto st = part->file.seek(range.start); !st) {
          return tl::unexpected(with_read_context(path, std::move(st.error())));
        }
        part->left = range.length();
        part->counter = &counter;
        part->cancel = cancel;
        net::BodyReader body;
        body.length = range.length();
        body.read = [part](std::span<char> buffer) -> Result<std::size_t> {
          if (part->cancel.is_cancelled()) return fail(Error("cancelled", ErrorKind::Interrupted));
          // Ends the body at the part's last byte, although the file may go on with the next part.
          if (part->left == 0) return std::size_t{0};
          const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), part->left, kReadPiece}));
          PV_TRY_ASSIGN(const std::size_t got, part->file.read_some(buffer.first(want)));
          // Bytes are still owed here, so the end of the file is an error and not the end of the
          // body.
          if (got == 0) return fail("the file ended early");
          part->left -= got;
          part->counter->fetch_add(got);
          return got;
        };
        return client.put_part_with_progress(video_id, state.upload_id, n, range.length(), std::move(body), counter,
                                             progress, total);
      });
      if (!sent) return ending(client, std::move(sent.error()));
      // Sets the exact end of this part, from which the next part starts counting.
      counter.store(at_start + range.length());
      if (progress) progress(counter.load(), total);
    }

    auto done = with_retries([&] { return client.complete_upload(video_id, state.upload_id); });
    if (done) {
      upload_id.reset();
      return std::move(*done);
    }
    ShareError failure = std::move(done.error());
    // The fresh state tells which parts are gone, and the next pass sends only those.
    if (failure.api && failure.api->code == "missing_parts") {
      auto fresh = with_retries([&] { return client.upload_state(video_id, state.upload_id); });
      if (!fresh) return ending(client, std::move(fresh.error()));
      state = std::move(*fresh);
      // Gives up after the third pass but keeps upload_id, so a later run can resume.
      if (pass >= 3) return tl::unexpected(ShareError::plain("the share server kept losing parts of the upload; try again"));
      continue;
    }
    // A status below 500 other than 409 drops the upload, and the next run starts a new one. After
    // a 503, a 409 or a failure without a status, the id is kept for resuming.
    if (failure.api && failure.api->status && *failure.api->status < 500 && *failure.api->status != 409) {
      upload_id.reset();
    }
    return ending(client, std::move(failure));
  }
}

}  // namespace palvoro::share
