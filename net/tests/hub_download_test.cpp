/*
 * Runs the hub client against an HTTP server on loopback and checks what it downloads, refuses and
 * caches. SetUp gives each route a different answer, and a test picks one by its repository name:
 * a good file, a refusal, a digest of the wrong kind or one that doesn't match. The server runs on
 * its own thread from SetUp to TearDown, and the fixture's hit counter shows whether the cache
 * spared a request. The last two tests need no server and cover how the endpoint, file address and
 * cache path are built.
 */
#include "net/src/hub_download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

#include <openssl/sha.h>

#include <fmt/format.h>

#include "base/testing/testing.h"

namespace palvoro::net {
namespace {

// Gives lowercase hex, two digits to a byte, so 32 bytes make 64 characters; the 02 keeps a
// leading zero, as byte 10 must become 0a and not a.
std::string sha256_hex(std::string_view bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::string out;
  for (unsigned char c : d) out += fmt::format("{:02x}", c);
  return out;
}

constexpr std::string_view kNetwork = "not really a network, but bytes with a digest";

// A loopback stand-in for the hub: files named as the hub names them, with
// the headers the hub gives.
class HubDownloadTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    auto serve = [this](std::string etag) {
      return [this, etag](const httplib::Request&, httplib::Response& res) {
        ++hits_;
        res.set_header("ETag", etag);
        res.set_content(std::string(kNetwork), "application/octet-stream");
      };
    };
    server_.Get("/owner/model/resolve/main/onnx/model.onnx", serve("\"" + sha256_hex(kNetwork) + "\""));
    server_.Get("/owner/wrong/resolve/main/model.onnx", serve("\"" + std::string(64, 'a') + "\""));
    // Forty hex digits are too few for a SHA-256, which has 64, so this tag can't verify the
    // bytes.
    server_.Get("/owner/small/resolve/main/model.onnx", serve("\"" + std::string(40, 'b') + "\""));
    server_.Get("/owner/gone/resolve/main/model.onnx",
                [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Get("/owner/locked/resolve/main/model.onnx",
                [](const httplib::Request&, httplib::Response& res) { res.status = 403; });
    server_.Get("/owner/stored/resolve/main/model.onnx", [](const httplib::Request&, httplib::Response& res) {
      // A .invalid host never resolves, so a client that followed the redirect would fail instead
      // of reading the headers set here.
      res.set_redirect("https://storage.invalid/blob");
      res.set_header("X-Linked-Etag", "\"" + sha256_hex(kNetwork) + "\"");
      res.set_header("X-Linked-Size", std::to_string(kNetwork.size()));
      res.set_header("ETag", "\"" + std::string(40, 'c') + "\"");
    });
    // Binding comes before the thread starts, so port_ already holds the free port the system
    // picked when endpoint() is first called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    // stop() makes listen_after_bind() return; without it the join would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string endpoint() const { return fmt::format("http://127.0.0.1:{}", port_); }
  static HubFile file(std::string repo, std::string path = "model.onnx") {
    return HubFile{std::move(repo), std::move(path), "main", "the person matte model"};
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Atomic because handlers raise it on the server's threads while a test reads it.
  std::atomic<int> hits_{0};
};

TEST_F(HubDownloadTest, DownloadsAVerifiedFileOnceIntoTheCache) {
  auto got = hub_download(endpoint(), file("owner/model", "onnx/model.onnx"), dir(), {});
  PV_ASSERT_OK(got);
  EXPECT_EQ(*got, dir() / "owner--model" / "main" / "onnx" / "model.onnx");
  EXPECT_EQ(test::read_text(*got), kNetwork);
  // The later count is compared with this one, not with a fixed number, so the test doesn't depend
  // on how many requests one download takes.
  const int hits = hits_.load();
  // The cached copy is used without asking the hub again.
  auto again = hub_download(endpoint(), file("owner/model", "onnx/model.onnx"), dir(), {});
  PV_ASSERT_OK(again);
  EXPECT_EQ(*again, *got);
  EXPECT_EQ(hits_.load(), hits);
}

TEST_F(HubDownloadTest, RefusedAndUncheckableFilesSaySoAndLeaveNothing) {
  struct Case {
    const char* name;
    const char* repo;
    std::string want;  // the start of the error text
    ErrorKind kind;
  };
  const std::string base = endpoint();
  const Case cases[] = {
      {"missing", "owner/gone",
       "the person matte model isn't on the model hub (" + base + "/owner/gone/resolve/main/model.onnx: the server said 404)",
       ErrorKind::NotFound},
      {"not for this client", "owner/locked",
       "the model hub doesn't give the person matte model (" + base +
           "/owner/locked/resolve/main/model.onnx: the server said 403)",
       ErrorKind::PermissionDenied},
      {"a small file named by its Git object", "owner/small", "the model hub gives no SHA-256 for the person matte model",
       ErrorKind::InvalidData},
      {"other bytes than announced", "owner/wrong", "model.onnx failed verification", ErrorKind::Other},
  };
  test::for_each_case(cases, [&](const Case& c) {
    auto got = hub_download(base, file(c.repo), dir(), {});
    ASSERT_FALSE(got);
    // Compares only as many characters as want has, so whatever follows that start is free, while
    // a message shorter than want doesn't match.
    EXPECT_EQ(got.error().to_string().substr(0, c.want.size()), c.want) << got.error().to_string();
    if (c.kind != ErrorKind::Other) {
      EXPECT_EQ(got.error().kind(), c.kind);
    }
    auto target = hub_cache_path(dir(), file(c.repo));
    PV_ASSERT_OK(target);
    EXPECT_FALSE(std::filesystem::exists(*target));
  });
}

TEST_F(HubDownloadTest, AFileKeptInTheHubsStorageIsNamedByItsLinkedDigest) {
  const HubFile f = file("owner/stored");
  auto head = ask_hub_file(hub_file_url(endpoint(), f), f, {});
  PV_ASSERT_OK(head);
  // The linked digest must win over the plain ETag of 40 c's, and must come without its quotes.
  EXPECT_EQ(head->sha256, sha256_hex(kNetwork));
  EXPECT_EQ(head->size, kNetwork.size());
}

TEST_F(HubDownloadTest, AnUnreachableHubSaysSo) {
  const std::string closed = endpoint();
  // The port was this server's own, so once it stops, a connection to that address finds nobody
  // listening.
  server_.stop();
  auto got = hub_download(closed, file("owner/model"), dir(), {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().to_string().rfind("the model hub can't be reached (", 0), 0u) << got.error().to_string();
}

TEST(HubEndpoint, FollowsHfEndpoint) {
  {
    // Both trailing slashes must go, or the joined address below would hold an empty path segment
    // before a/b.
    test::ScopedEnv env("HF_ENDPOINT", "http://mirror.example:8080//");
    EXPECT_EQ(hub_endpoint(), "http://mirror.example:8080");
    EXPECT_EQ(hub_file_url(hub_endpoint(), HubFile{"a/b", "onnx/m.onnx", "main", ""}),
              "http://mirror.example:8080/a/b/resolve/main/onnx/m.onnx");
  }
  test::ScopedEnv unset("HF_ENDPOINT", std::nullopt);
  EXPECT_EQ(hub_endpoint(), "https://huggingface.co");
}

TEST(HubCachePath, TakesOnlyPlainNames) {
  struct Case {
    const char* name;
    HubFile file;
    bool ok;
  };
  const Case cases[] = {
      {"plain", {"owner/name", "onnx/model.onnx", "main", ""}, true},
      {"no owner", {"name", "model.onnx", "main", ""}, false},
      {"three parts", {"a/b/c", "model.onnx", "main", ""}, false},
      {"owner going up", {"../name", "model.onnx", "main", ""}, false},
      {"path going up", {"owner/name", "../../outside", "main", ""}, false},
      {"absolute path", {"owner/name", "/etc/passwd", "main", ""}, false},
      {"revision with a slash", {"owner/name", "model.onnx", "a/b", ""}, false},
      {"back-slash", {"owner/name", "a\\b.onnx", "main", ""}, false},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto p = hub_cache_path("/cache", c.file);
    EXPECT_EQ(bool(p), c.ok) << test::error_text(p);
  });
}

}  // namespace
}  // namespace palvoro::net
