/*
 * Runs the model download against an HTTP server on loopback that can misbehave in chosen ways.
 * The fixture serves a made-up model, and each test picks an answer mode, calls ensure() and then
 * checks the result, the files left in the models folder and the Range headers the server saw.
 * Handlers run on the server's threads, so the mode, the recorded ranges and the release flag are
 * shared under one mutex. Modes that hang wait for release(), which has to come before the server
 * is stopped.
 */
#include "transcribe/src/lib/model_download.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/sha.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "base/testing/testing.h"
#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives 64 lower-case hex digits, the form that source_.sha256 and the verification error both
// use.
std::string hex_sha256(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::string out;
  for (unsigned char c : d) out += fmt::format("{:02x}", c);
  return out;
}

// How the loopback model host answers.
enum class Mode { Normal, CutAfterMiB, IgnoreRange, StallAfterFirstPiece, NoAnswer, NotFound };

// The server's handlers use this object from other threads: set_mode(), ranges() and release()
// take the mutex, so tests should go through them rather than touch those fields directly.
class DownloadTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    // The fixed seed gives the same bytes in each run. The odd 12345 bytes keep the size off a
    // piece boundary: 3158073 bytes are 48 pieces of 65536 and a last one of 12345.
    std::mt19937 rng(11);
    model_.resize(3 * 1048576 + 12345);
    for (auto& c : model_) c = static_cast<char>(rng());
    source_.name = "test";
    source_.file_name = "ggml-test.bin";
    source_.size = model_.size();
    source_.sha256 = hex_sha256(model_);

    server_.Get("/resolve/main/ggml-test.bin", [this](const httplib::Request& req, httplib::Response& res) {
      Mode mode;
      {
        // The lock covers only the bookkeeping and ends before serve(), which may block in
        // wait_for_release() on this same mutex. A request without a Range is recorded as an empty
        // string, so the length of ranges_ is also the number of requests.
        std::lock_guard lock(mutex_);
        ranges_.push_back(req.has_header("Range") ? req.get_header_value("Range") : "");
        mode = mode_;
      }
      serve(mode, req, res);
    });
    // The port is chosen by the system, so binding comes before the address is built, and the loop
    // waits until the server runs before a test can connect.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    source_.url = fmt::format("http://127.0.0.1:{}/resolve/main/ggml-test.bin", port_);
    // Short waits let the tests of a silent or stalled server end in a fraction of a second.
    limits_.connect = 5s;
    limits_.response_head = 300ms;
    limits_.poll = 20ms;
    limits_.stall = 300ms;
    // What was verified is remembered outside the fixture, so each test starts by clearing it.
    forget_verified_models();
  }

  void TearDown() override {
    // A handler may still be blocked in a hanging mode. Without the release first, the server's
    // thread could not finish its work and join() would wait forever.
    release();
    server_.stop();
    thread_.join();
  }

  void serve(Mode mode, const httplib::Request& req, httplib::Response& res) {
    std::size_t from = 0;
    // A host that ignores ranges: the server library must not apply one.
    if (mode == Mode::IgnoreRange) const_cast<httplib::Request&>(req).ranges.clear();
    if (mode != Mode::IgnoreRange && req.has_header("Range")) {
      // Skips the six characters of "bytes=" and reads up to the dash: "bytes=1000-" gives 1000.
      // The 206 set here is replaced by the modes below that answer with an error.
      from = std::stoull(req.get_header_value("Range").substr(6));
      res.status = 206;
    }
    switch (mode) {
      case Mode::NotFound:
        res.status = 404;
        return;
      case Mode::NoAnswer:
        // Blocks before any of the response is sent, so the client has a connection but no status
        // line.
        wait_for_release();
        res.status = 500;
        return;
      default:
        break;
    }
    // Chunked, so that the server library leaves ranges to us.
    res.set_chunked_content_provider("application/octet-stream",
                                     [this, mode, from](std::size_t offset, httplib::DataSink& sink) {
                                       // The offset counts from the start of this response, not of
                                       // the model. After 16 pieces of 65536 it is 1048576, and
                                       // returning false drops the connection without the closing
                                       // chunk, which the client sees as a cut.
                                       if (mode == Mode::CutAfterMiB && offset >= 1048576) return false;
                                       if (mode == Mode::StallAfterFirstPiece && offset > 0) {
                                         wait_for_release();
                                         return false;
                                       }
                                       // A resumed answer starts at from: with 1048576 bytes
                                       // already kept, 3158073 - 1048576 = 2109497 are left at
                                       // offset 0.
                                       const std::size_t left = model_.size() - from - offset;
                                       if (left == 0) {
                                         sink.done();
                                         return true;
                                       }
                                       const std::size_t n = std::min<std::size_t>(65536, left);
                                       sink.write(model_.data() + from + offset, n);
                                       return true;
                                     });
  }

  // Waiting gives up the mutex, so other requests and ranges() go on meanwhile. The flag is never
  // set back, so a wait that begins after release() returns at once.
  void wait_for_release() {
    std::unique_lock lock(mutex_);
    released_cv_.wait(lock, [&] { return released_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_cv_.notify_all();
  }
  void set_mode(Mode m) {
    std::lock_guard lock(mutex_);
    mode_ = m;
  }
  std::vector<std::string> ranges() {
    std::lock_guard lock(mutex_);
    return ranges_;
  }

  Result<fs::path> ensure(bool download = true, const CancelFlag& cancel = {}, const FractionCallback& progress = {}) {
    return ensure_model_file(source_, dir() / "models", download, cancel, progress, limits_);
  }
  fs::path model_file() const { return dir() / "models" / "ggml-test.bin"; }
  fs::path part_file() const { return dir() / "models" / "ggml-test.bin.part"; }
  // A missing part counts as 0 bytes, since file_size reports an error for it rather than a size.
  std::uintmax_t part_size() const {
    std::error_code ec;
    const auto n = fs::file_size(part_file(), ec);
    return ec ? 0 : n;
  }

  // Both the body served and the content expected on disk. Handlers read it without the lock, so a
  // test may replace it only while no request is being served.
  std::string model_;
  ModelSource source_;
  DownloadLimits limits_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  Mode mode_ = Mode::Normal;
  std::vector<std::string> ranges_;
};

TEST_F(DownloadTest, DownloadsVerifiesAndRemembers) {
  std::vector<float> fractions;
  auto r = ensure(true, {}, [&](float f) { fractions.push_back(f); });
  PV_ASSERT_OK(r);
  EXPECT_EQ(*r, model_file());
  EXPECT_EQ(test::read_text(model_file()), model_);
  EXPECT_FALSE(fs::exists(part_file()));
  ASSERT_GE(fractions.size(), 2u);
  EXPECT_FLOAT_EQ(fractions.front(), 0.0f);
  EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_EQ(ranges(), std::vector<std::string>{""});
  // The models folder holds the model alone: no lock file stays beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir() / "models")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"ggml-test.bin"});

  // Verified once per run: a change that keeps size and time is not seen.
  const auto stamp = fs::last_write_time(model_file());
  std::string changed = model_;
  changed[100] ^= 1;
  test::write_text(model_file(), changed);
  // Writing changed the file's time, so the old one is put back. With the size equal too, the next
  // call succeeds although the content no longer matches the digest.
  fs::last_write_time(model_file(), stamp);
  PV_EXPECT_OK(ensure(false));

  // A new run of the program hashes it again, deletes the wrong file and,
  // without permission to download, says so.
  forget_verified_models();
  EXPECT_EQ(test::error_text(ensure(false)), "model test is not downloaded (3 MB)");
  EXPECT_FALSE(fs::exists(model_file()));
}

TEST_F(DownloadTest, ResumesAfterACutConnection) {
  set_mode(Mode::CutAfterMiB);
  auto cut = ensure();
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().to_string().starts_with("downloading the speech model (try again to resume): "))
      << cut.error().to_string();
  const auto kept = part_size();
  // The server sent exactly 1 MiB before the cut, and that much has to be in the part file for the
  // next call to resume from.
  EXPECT_GE(kept, 1048576u);
  EXPECT_LT(kept, model_.size());

  set_mode(Mode::Normal);
  PV_ASSERT_OK(ensure());
  EXPECT_EQ(ranges().back(), fmt::format("bytes={}-", kept));
  // The digest covered the kept bytes and the new ones.
  EXPECT_EQ(test::read_text(model_file()), model_);
}

TEST_F(DownloadTest, StartsOverWhenAPartCannotBeResumed) {
  struct Case {
    const char* name;
    std::string part;
    Mode mode;
    std::string range;
  };
  // The parts are filled with 'x', so any byte of them that survived would show in the final
  // comparison. The first case does ask for the rest, but gets the whole model back; the other two
  // leave nothing to ask for, so their request carries no range.
  const std::vector<Case> cases = {
      {"a 200 answer to a range", std::string(1000, 'x'), Mode::IgnoreRange, "bytes=1000-"},
      {"a part as long as the model", std::string(model_.size(), 'x'), Mode::Normal, ""},
      {"a part longer than the model", std::string(model_.size() + 5, 'x'), Mode::Normal, ""},
  };
  test::for_each_case(cases, [&](const Case& c) {
    forget_verified_models();
    // The model from the previous case would satisfy the call without a request. The ranges do
    // pile up over the cases, hence the look at the last one only.
    fs::remove(model_file());
    test::write_text(part_file(), c.part);
    set_mode(c.mode);
    PV_ASSERT_OK(ensure());
    EXPECT_EQ(ranges().back(), c.range);
    EXPECT_EQ(test::read_text(model_file()), model_);
  });
}

TEST_F(DownloadTest, AWrongDigestRemovesTheDownload) {
  // The size still matches, so the transfer completes and only the digest check can fail.
  source_.sha256 = std::string(64, '0');
  auto r = ensure();
  EXPECT_EQ(test::error_text(r), fmt::format("ggml-test.bin failed verification (sha256 {}, expected {})",
                                             hex_sha256(model_), std::string(64, '0')));
  EXPECT_FALSE(fs::exists(part_file()));
  EXPECT_FALSE(fs::exists(model_file()));
}

TEST_F(DownloadTest, FailuresKeepThePartForTheNextAttempt) {
  set_mode(Mode::NotFound);
  EXPECT_EQ(test::error_text(ensure()), "downloading " + source_.url + ": the server said 404");

  // A server that takes the connection and never answers: the download is
  // told as begun (nothing of it yet) while the answer is waited for.
  set_mode(Mode::NoAnswer);
  std::vector<float> waiting;
  EXPECT_EQ(test::error_text(ensure(true, {}, [&](float f) { waiting.push_back(f); })),
            "downloading " + source_.url + ": the server didn't answer in time");
  EXPECT_EQ(waiting, std::vector<float>{0.0f});

  set_mode(Mode::StallAfterFirstPiece);
  EXPECT_EQ(test::error_text(ensure()), "the speech model download stalled (try again to resume)");
  EXPECT_GT(part_size(), 0u);
  // Lets go of the handlers still held by the two hanging modes.
  release();
}

TEST_F(DownloadTest, CancelKeepsThePartAndTheNextCallResumes) {
  CancelFlag cancel;
  auto r = ensure(true, cancel, [&](float f) {
    // The first report is 0, before any data, so cancelling waits for a later one; otherwise there
    // might be no part to resume. The second call below passes a fresh flag.
    if (f > 0) cancel.cancel();
  });
  EXPECT_EQ(test::error_text(r), "cancelled");
  const auto kept = part_size();
  ASSERT_GT(kept, 0u);
  PV_ASSERT_OK(ensure());
  EXPECT_EQ(ranges().back(), fmt::format("bytes={}-", kept));
  EXPECT_EQ(test::read_text(model_file()), model_);
}

TEST_F(DownloadTest, TwoCallersOfOneModelTakeTurns) {
  Result<fs::path> a, b;
  std::thread t1([&] { a = ensure(); });
  std::thread t2([&] { b = ensure(); });
  t1.join();
  t2.join();
  PV_ASSERT_OK(a);
  PV_ASSERT_OK(b);
  // The second found the first one's verified file instead of downloading
  // into the same partial file.
  EXPECT_EQ(ranges().size(), 1u);
  EXPECT_EQ(test::read_text(model_file()), model_);
}

TEST_F(DownloadTest, WithoutPermissionNothingIsCreated) {
  EXPECT_EQ(test::error_text(ensure(false)), "model test is not downloaded (3 MB)");
  EXPECT_FALSE(fs::exists(dir() / "models"));
  EXPECT_TRUE(ranges().empty());
}

TEST(Sha256File, HashesAndReportsErrors) {
  test::TempDir dir("palvoro-sha");
  test::write_text(dir / "f", "abc");
  auto h = sha256_file(dir / "f");
  PV_ASSERT_OK(h);
  // The well-known SHA-256 test value for the three bytes "abc".
  EXPECT_EQ(*h, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(test::error_text(sha256_file(dir / "missing")).starts_with("reading " + (dir / "missing").string()));
}

// The number format a model file's header gives (16-bit matrices: 1).
std::int32_t file_format(const fs::path& model) {
  const std::string bytes = test::read_text(model);
  std::int32_t v = -1;
  // The header is a 4-byte magic and eleven 32-bit numbers, the format being the last: bytes 44 to
  // 47. A file shorter than 48 bytes gives -1, which matches no format.
  if (bytes.size() >= 48) std::memcpy(&v, bytes.data() + 44, 4);
  return v;
}

// The hub publishes the engines' models with 16-bit weight matrices: the
// file is verified as published and then kept with 8-bit ones, which
// whisper.cpp loads; the next start accepts it as it is, and a published
// file an earlier version left is made 8-bit the same way, unless the
// source keeps 16 bits.
TEST_F(DownloadTest, APublishedSixteenBitModelIsKeptWithEightBitMatrices) {
  PV_ASSERT_OK(testing::write_stand_in_model(dir() / "published.bin"));
  model_ = test::read_text(dir() / "published.bin");
  // SetUp described the random bytes, so size and digest have to follow the new model or
  // verification would refuse it.
  source_.size = model_.size();
  source_.sha256 = hex_sha256(model_);
  ASSERT_EQ(file_format(dir() / "published.bin"), 1);
  constexpr std::int32_t kEightBit = 2007;  // whisper.cpp's q8_0, quantisation version 2

  PV_ASSERT_OK(ensure());
  EXPECT_EQ(file_format(model_file()), kEightBit);
  EXPECT_LT(fs::file_size(model_file()), model_.size() * 3 / 4);
  TranscribeOptions options;
  options.language = "en";
  // One second of silence at 16 kHz. The weights are noise, so only loading and running count, not
  // the text.
  PV_EXPECT_OK(run_whisper(model_file(), std::vector<float>(16000, 0.0f), options));

  forget_verified_models();
  set_mode(Mode::NotFound);
  // Neither the mode nor the permission allows a download here, so success means the converted
  // file on disk was accepted.
  PV_EXPECT_OK(ensure(false));
  EXPECT_EQ(file_format(model_file()), kEightBit);

  for (const auto& [bits, format] : {std::pair{MatrixBits::Eight, kEightBit}, std::pair{MatrixBits::Sixteen, 1}}) {
    SCOPED_TRACE(format);
    source_.matrix_bits = bits;
    test::write_text(model_file(), model_);
    // The published bytes are put back in place of the converted file, and its record goes too, so
    // the file is judged as a published one with no conversion behind it.
    fs::remove(converted_record_path(model_file()));
    forget_verified_models();
    PV_EXPECT_OK(ensure(false));
    EXPECT_EQ(file_format(model_file()), format);
    forget_verified_models();
    PV_EXPECT_OK(ensure(false));  // and accepted again as it is now
  }
  // Only the first call reached the server; the later conversions worked from the file on disk.
  EXPECT_EQ(ranges().size(), 1u);
}

}  // namespace
}  // namespace palvoro::transcribe
