/*
 * Runs the uploader and the share client against in-process HTTP servers, and checks both the
 * result handed back and the requests that arrived. FakeShare answers the upload routes from
 * memory: a start creates an upload, PUTs fill its numbered parts, and completion returns a video
 * unless a failure is queued. The ShareUpload fixture writes a 2500-byte file and starts that
 * server, so a test only queues failures or seeds uploads before calling run. ShareClient tests
 * register their own routes and have to start the server themselves before making a client.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <mutex>

#include "net/testing/fake_server.h"
#include "base/testing/testing.h"
#include "share/src/client.h"
#include "share/src/upload.h"

// Binding the result to a reference evaluates the expression once, which matters when it is a
// whole upload, and keeps a temporary alive for the message. ASSERT_TRUE returns from the
// enclosing function, so this fits only functions returning void; use it before dereferencing a
// result.
#define SH_ASSERT_OK(expr)                                  \
  do {                                                      \
    const auto& sh_r_ = (expr);                             \
    ASSERT_TRUE(sh_r_) << sh_r_.error().message;            \
  } while (0)
// Carries on after a failure, for calls whose value isn't needed afterwards.
#define SH_EXPECT_OK(expr)                                  \
  do {                                                      \
    const auto& sh_r_ = (expr);                             \
    EXPECT_TRUE(sh_r_) << sh_r_.error().message;            \
  } while (0)

namespace palvoro::share {
namespace {

// The shape looks_like_share_key accepts: the prefix, 8 characters, an underscore and 32 more.
const std::string kKey = "pvr_abcd1234_" + std::string(32, 'k');

// The id is pasted in unescaped, so it must not hold quotes or backslashes; the \w+ in the routes
// ensures that for ids taken from a path.
std::string video_json(const std::string& id) {
  return R"({"id":")" + id + R"(","slug":"s","title":"T","version":1,"ready":true,"url":"https://x/s","embed_url":"https://x/e"})";
}

// A share server that keeps uploads in memory and can be told to fail.
class FakeShare {
 public:
  test::FakeServer server;
  // With 1000, the fixture's 2500 bytes make parts of 1000, 1000 and 500.
  std::uint64_t part_size = 1000;
  // Guards the fields below while handlers run. It isn't recursive, so a handler must call
  // take_failure, which locks it too, before taking the lock itself.
  std::mutex m;
  struct Upload {
    std::uint64_t size = 0;
    // Keyed by part number, so iteration follows file order whatever order the parts came in, and
    // a part sent twice replaces its first copy.
    std::map<std::uint32_t, std::string> parts;
  };
  std::map<std::string, Upload> uploads;
  std::map<std::string, std::deque<int>> fail_next;  // "PUT part", "POST complete", ... -> statuses
  std::deque<std::string> complete_answers;          // bodies of error answers at completion
  int next_upload = 1;
  int fail_part_after = 0;  // refuse parts with 400 once this many have arrived (0: never)
  // Counts accepted parts across all uploads, not per upload; refused ones don't count.
  int parts_taken = 0;
  std::vector<std::string> aborted;

  // Takes the next queued status for this kind of request, or 0 when the route should answer
  // normally. Each status is used up by one request, so {503, 503, 503} fails three requests and
  // lets the fourth through.
  int take_failure(const std::string& what) {
    std::lock_guard lock(m);
    auto& q = fail_next[what];
    if (q.empty()) return 0;
    int s = q.front();
    q.pop_front();
    return s;
  }

  // Doesn't lock: a handler must already hold m. The lookup would create an empty upload for an
  // unknown id, so the GET route checks that the id exists before calling this.
  std::string state_json(const std::string& id) {
    const Upload& u = uploads[id];
    std::string parts;
    for (const auto& [n, bytes] : u.parts) {
      if (!parts.empty()) parts += ",";
      parts += R"({"part":)" + std::to_string(n) + R"(,"size":)" + std::to_string(bytes.size()) + "}";
    }
    // Rounds up: (2500 + 999) / 1000 = 3. A zero part size skips the division and claims one part.
    const std::uint64_t count = part_size ? (u.size + part_size - 1) / part_size : 1;
    return R"({"upload_id":")" + id + R"(","video_id":"vid","version":1,"size":)" + std::to_string(u.size) +
           R"(,"part_size":)" + std::to_string(part_size) + R"(,"part_count":)" + std::to_string(count) +
           R"(,"parts":[)" + parts + "]}";
  }

  void start() {
    server.get("/api/me", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"owner":"Ann","key_id":"k1","videos":2})", "application/json");
    });
    server.post(R"(/api/videos/(\w+)/uploads)", [this](const httplib::Request& req, httplib::Response& res) {
      if (int s = take_failure("POST start")) {
        res.status = s;
        return;
      }
      std::lock_guard lock(m);
      auto body = json::Value::parse(req.body);
      const std::string id = "up" + std::to_string(next_upload++);
      uploads[id].size = body["size"].get<std::uint64_t>();
      res.set_content(state_json(id), "application/json");
    });
    server.get(R"(/api/videos/(\w+)/uploads/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (int s = take_failure("GET state")) {
        res.status = s;
        return;
      }
      std::lock_guard lock(m);
      if (!uploads.count(req.matches[2])) {
        res.status = 404;
        return;
      }
      res.set_content(state_json(req.matches[2]), "application/json");
    });
    server.put(R"(/api/videos/(\w+)/uploads/(\w+)/parts/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (int s = take_failure("PUT part")) {
        res.status = s;
        return;
      }
      std::lock_guard lock(m);
      // Fires once and then switches itself off, so that a later run can send the refused part.
      // The status is 400 because the uploader doesn't retry that one.
      if (fail_part_after > 0 && parts_taken >= fail_part_after) {
        fail_part_after = 0;
        res.status = 400;
        return;
      }
      ++parts_taken;
      uploads[req.matches[2]].parts[static_cast<std::uint32_t>(std::stoul(req.matches[3]))] = req.body;
      res.status = 204;
    });
    server.post(R"(/api/videos/(\w+)/uploads/(\w+)/complete)", [this](const httplib::Request& req, httplib::Response& res) {
      if (int s = take_failure("POST complete")) {
        res.status = s;
        std::lock_guard lock(m);
        // A body is sent only along with a queued status, and the highest-numbered part then
        // vanishes. A queued status on its own leaves the stored parts alone.
        if (!complete_answers.empty()) {
          res.set_content(complete_answers.front(), "application/json");
          complete_answers.pop_front();
          // Losing a part on the server's side.
          auto& u = uploads[req.matches[2]];
          if (!u.parts.empty()) u.parts.erase(std::prev(u.parts.end()));
        }
        return;
      }
      // Succeeds without checking that every part arrived, and keeps the parts stored, so tests
      // compare assembled() with the file afterwards.
      res.set_content(video_json(req.matches[1]), "application/json");
    });
    server.del(R"(/api/videos/(\w+)/uploads/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      aborted.push_back(req.matches[2]);
      res.status = 204;
    });
    server.start();
  }

  // Locks m itself, so a handler that holds the lock can't call it. A missing part leaves no
  // marker; the result is just shorter.
  std::string assembled(const std::string& id) {
    std::lock_guard lock(m);
    std::string out;
    for (const auto& [n, b] : uploads[id].parts) out += b;
    return out;
  }
};

class ShareUpload : public ::testing::Test {
 protected:
  FakeShare fake;
  test::TempDir dir;
  std::string content;
  std::filesystem::path file;
  void SetUp() override {
    // 26 doesn't divide 1000, so the parts begin with different letters: 'a', 'm' (1000 % 26 = 12)
    // and 'y' (2000 % 26 = 24). A part stored under the wrong number therefore changes the
    // assembled text.
    for (int i = 0; i < 2500; ++i) content.push_back(static_cast<char>('a' + i % 26));
    file = dir / "video.mp4";
    test::write_text(file, content);
    fake.start();
  }
  // Each call builds a new client, so two runs in one test share only the server's state and,
  // where it is reused, the Uploader.
  Client client() { return *Client::make(fake.server.url(), kKey); }
  // The size given must equal the file's, or run stops before sending anything. The first retry
  // delay drops from 800 ms to 5 ms so that tests with retries stay quick.
  Uploader uploader(CancelFlag cancel = {}) {
    Uploader u("vid", file, MediaInfo{content.size(), 2.0, 640, 360}, cancel);
    u.first_retry_delay = std::chrono::milliseconds(5);
    return u;
  }
  // Counts from the first part the fake ever accepted, so call it before any part has been sent.
  void server_fails_after_first_part() { fake.fail_part_after = 1; }
  // Includes PUTs the server refused, so each retry raises the count.
  std::vector<test::SeenRequest> parts_sent() {
    std::vector<test::SeenRequest> out;
    for (auto& r : fake.server.seen())
      if (r.method == "PUT") out.push_back(r);
    return out;
  }
};

TEST_F(ShareUpload, SendsEveryPartWithProgressAndCompletes) {
  auto u = uploader();
  std::mutex pm;
  std::vector<std::uint64_t> reports;
  auto video = u.run(client(), [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, 2500u);
    std::lock_guard lock(pm);
    reports.push_back(done);
  });
  SH_ASSERT_OK(video);
  EXPECT_EQ(video->id, "vid");
  EXPECT_FALSE(u.upload_id);
  EXPECT_EQ(fake.assembled("up1"), content);
  auto parts = parts_sent();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].header("Content-Length"), "500");
  EXPECT_EQ(parts[0].header("content-type"), "application/octet-stream");
  EXPECT_EQ(parts[0].header("Authorization"), "Bearer " + kKey);
  EXPECT_EQ(reports.front(), 0u);
  EXPECT_EQ(reports.back(), 2500u);
  // A fresh run has no state to ask for, so the first request seen is the POST that starts the
  // upload.
  auto start = fake.server.seen()[0];
  for (const auto& p : parts) EXPECT_EQ(p.remote_port, start.remote_port) << "the parts reuse the client's connection";
  EXPECT_EQ(start.body, R"({"content_type":"video/mp4","size":2500,"duration":2.0,"width":640,"height":360})");
}

// The server holds parts 1 and 3, 1000 + 500 bytes, so progress opens at 1500 and only part 2 goes
// out. The gap in the middle shows that resuming goes by part number, not by a byte offset.
TEST_F(ShareUpload, ResumesFromThePartsTheServerHolds) {
  fake.uploads["old"].size = 2500;
  fake.uploads["old"].parts[1] = content.substr(0, 1000);
  fake.uploads["old"].parts[3] = content.substr(2000);
  auto u = uploader();
  u.upload_id = "old";
  std::vector<std::uint64_t> reports;
  std::mutex pm;
  SH_ASSERT_OK(u.run(client(), [&](std::uint64_t d, std::uint64_t) {
    std::lock_guard lock(pm);
    reports.push_back(d);
  }));
  EXPECT_EQ(reports.front(), 1500u);
  auto parts = parts_sent();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].path, "/api/videos/vid/uploads/old/parts/2");
  EXPECT_EQ(fake.assembled("old"), content);
}

TEST_F(ShareUpload, AnUploadCutMidwayIsPickedUpByTheNextRun) {
  auto u = uploader();
  // Part 1 arrives, then the server refuses part 2.
  server_fails_after_first_part();
  auto cut = u.run(client(), {});
  ASSERT_FALSE(cut);
  ASSERT_EQ(u.upload_id, std::optional<std::string>("up1"));
  // This is 2: the accepted part 1 and the refused part 2. It is also the index of the next run's
  // first PUT.
  const auto sent_before = parts_sent().size();

  std::vector<std::uint64_t> reports;
  std::mutex pm;
  auto resumed = u.run(client(), [&](std::uint64_t d, std::uint64_t) {
    std::lock_guard lock(pm);
    reports.push_back(d);
  });
  SH_ASSERT_OK(resumed);
  EXPECT_EQ(reports.front(), 1000u);
  EXPECT_EQ(reports.back(), 2500u);
  auto parts = parts_sent();
  ASSERT_EQ(parts.size() - sent_before, 2u);
  EXPECT_EQ(parts[sent_before].path, "/api/videos/vid/uploads/up1/parts/2");
  EXPECT_EQ(fake.assembled("up1"), content);
  EXPECT_FALSE(u.upload_id);
}

// "missing" gets a 404 and "other" has 99 bytes instead of 2500; both runs still succeed through a
// new upload. The mismatched upload is left alone, with no abort sent for it.
TEST_F(ShareUpload, AGoneOrDifferentUploadStartsAnew) {
  auto u = uploader();
  u.upload_id = "missing";
  SH_ASSERT_OK(u.run(client(), {}));
  EXPECT_EQ(fake.assembled("up1"), content);

  fake.uploads["other"].size = 99;
  auto v = uploader();
  v.upload_id = "other";
  SH_ASSERT_OK(v.run(client(), {}));
  EXPECT_TRUE(fake.aborted.empty());
}

TEST_F(ShareUpload, PassingFailuresAreRetriedOthersEndTheRun) {
  // All three failures hit part 1, which passes on its fourth try: 4 PUTs, plus one each for parts
  // 2 and 3, make 6.
  fake.fail_next["PUT part"] = {503, 503, 503};
  auto u = uploader();
  SH_ASSERT_OK(u.run(client(), {}));
  EXPECT_EQ(parts_sent().size(), 6u);

  // A 400 ends the run at once. The id is up2 because the run above took up1.
  fake.fail_next["PUT part"] = {400};
  auto bad = uploader();
  auto r = bad.run(client(), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "The share server answered HTTP 400.");
  EXPECT_EQ(*bad.upload_id, "up2");  // kept for a resume

  // Five failures use up the default five attempts, so the last 503 is the error handed back.
  fake.fail_next["PUT part"] = {503, 503, 503, 503, 503};
  auto tired = uploader();
  auto t = tired.run(client(), {});
  ASSERT_FALSE(t);
  EXPECT_EQ(*t.error().api->status, 503);
}

// The 409 comes without a body, so nothing says that parts are missing: the run fails but keeps
// the upload for later. After a 404 there is nothing left to resume, so the id is dropped.
TEST_F(ShareUpload, CompletionAnswersDecideWhatIsKept) {
  fake.fail_next["POST complete"] = {409};
  auto conflict = uploader();
  EXPECT_FALSE(conflict.run(client(), {}));
  EXPECT_TRUE(conflict.upload_id);
  fake.fail_next["POST complete"] = {404};
  auto gone = uploader();
  EXPECT_FALSE(gone.run(client(), {}));
  EXPECT_FALSE(gone.upload_id);
}

TEST_F(ShareUpload, LostPartsAreSentAgainForThreePassesAtMost) {
  const std::string missing = R"({"error":{"code":"missing_parts","message":"Parts are missing."}})";
  // The failed completion loses part 3, and the second pass sends only that part: 3 + 1 = 4 PUTs.
  fake.fail_next["POST complete"] = {409};
  fake.complete_answers = {missing};
  auto once = uploader();
  std::vector<std::uint64_t> reports;
  std::mutex pm;
  SH_ASSERT_OK(once.run(client(), [&](std::uint64_t d, std::uint64_t) {
    std::lock_guard lock(pm);
    reports.push_back(d);
  }));
  EXPECT_EQ(parts_sent().size(), 4u);
  EXPECT_NE(std::find(reports.begin(), reports.end(), 2000u), reports.end());  // stepped back by the lost part

  // Each completion fails and drops a part. After the third, the run gives up with its own message
  // instead of the server's.
  fake.fail_next["POST complete"] = {409, 409, 409};
  fake.complete_answers = {missing, missing, missing};
  auto thrice = uploader();
  auto r = thrice.run(client(), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the share server kept losing parts of the upload; try again");
}

TEST_F(ShareUpload, CancellingAbortsTheUploadOnce) {
  // The uploader receives a copy, yet cancelling this one stops the run, so copies of a flag must
  // share their state.
  CancelFlag cancel;
  auto u = uploader(cancel);
  auto r = u.run(client(), [&](std::uint64_t done, std::uint64_t) {
    if (done >= 1000) cancel.cancel();
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_cancelled(r.error()));
  EXPECT_EQ(r.error().message, "cancelled");
  EXPECT_FALSE(u.upload_id);
  EXPECT_EQ(fake.aborted, std::vector<std::string>{"up1"});

  // Cancelled before the run, there is no upload to abort, so the count stays at 1 from the first
  // half.
  CancelFlag early;
  early.cancel();
  auto before = uploader(early);
  EXPECT_TRUE(is_cancelled(before.run(client(), {}).error()));
  EXPECT_EQ(fake.aborted.size(), 1u);
}

TEST_F(ShareUpload, AnUploadStateThatCannotDescribeTheFileIsRefused) {
  fake.part_size = 0;
  auto u = uploader();
  auto r = u.run(client(), {});
  ASSERT_FALSE(r);
  // rfind with position 0 matches only a prefix, which leaves the detail in the parentheses open.
  EXPECT_EQ(r.error().message.rfind("The share server sent something unexpected (", 0), 0u) << r.error().message;
  EXPECT_TRUE(parts_sent().empty());
}

// The first uploader claims 2499 bytes for a 2500-byte file; the second names a file that doesn't
// exist. Both are caught before the first request, hence the count of 0.
TEST_F(ShareUpload, AFileOfAnotherSizeSendsNothing) {
  auto u = Uploader("vid", file, MediaInfo{content.size() - 1, {}, {}, {}}, {});
  EXPECT_EQ(u.run(client(), {}).error().message, "the exported file changed size while uploading; export it again");
  auto missing = Uploader("vid", dir / "none.mp4", MediaInfo{1, {}, {}, {}}, {});
  EXPECT_EQ(missing.run(client(), {}).error().message.rfind("reading " + (dir / "none.mp4").string() + ": ", 0), 0u);
  EXPECT_EQ(fake.server.count(), 0u);
}

class ShareClient : public ::testing::Test {
 protected:
  test::FakeServer server;
};

TEST_F(ShareClient, RequestsAndTheirFailures) {
  server.get("/api/me", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Bearer " + kKey) {
      res.set_content(R"({"owner":"Ann","key_id":"k1","videos":2})", "application/json");
    } else {
      // A success status with no body, so me() has to fail on reading the answer, not on the
      // status.
      res.status = 204;
    }
  });
  server.get("/api/videos", [](const httplib::Request&, httplib::Response& res) {
    // 8 MiB of spaces and two more bytes. The spaces are legal JSON, yet the client reports a
    // failed transfer ("unreachable") and not an unreadable record.
    res.set_content(std::string(8u << 20, ' ') + "{}", "application/json");
  });
  server.del(R"(/api/videos/(\w+))", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.get(R"(/api/videos/(\w+)/stats)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 403;
    res.set_content(R"({"error":{"code":"revoked","message":"  Key revoked. "}})", "application/json");
  });
  server.put(R"(/api/videos/(\w+)/poster)", [](const httplib::Request& req, httplib::Response& res) {
    EXPECT_EQ(req.get_header_value("content-type"), "image/png");
    EXPECT_EQ(req.body, "PNG");
    res.set_content(video_json("v1"), "application/json");
  });
  server.start();
  // The path must be dropped and the key trimmed, since the routes begin at /api and the handler
  // compares the whole header.
  auto c = Client::make(server.url() + "/some/path/", "  " + kKey + "\n");
  SH_ASSERT_OK(c);
  EXPECT_EQ(c->debug().find(kKey), std::string::npos);
  auto me = c->me();
  SH_ASSERT_OK(me);
  EXPECT_EQ(account_summary(*me), "Connected as Ann · 2 shared videos");

  auto wrong_key = Client::make(server.url(), "other");
  auto empty = wrong_key->me();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message.rfind("The share server sent something unexpected (", 0), 0u) << empty.error().message;

  auto big = c->list_videos();
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().api->code, "unreachable");
  EXPECT_EQ(big.error().message.rfind("Couldn’t reach the share server at " + server.url() + ": ", 0), 0u);

  SH_EXPECT_OK(c->delete_video("v1"));
  auto stats = c->stats("v1");
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().message, "Key revoked.");
  EXPECT_EQ(stats.error().api->code, "revoked");
  SH_EXPECT_OK(c->put_poster("v1", "PNG", "image/png"));

  // Malformed ids fail before anything is sent, so the request count must not move.
  const auto before = server.count();
  EXPECT_EQ(c->upload_state("v1", "up-1").error().message, "“up-1” isn’t a share id");
  EXPECT_EQ(c->delete_video("").error().message, "“” isn’t a share id");
  EXPECT_EQ(server.count(), before);
  EXPECT_EQ(Client::make("http://example.com", kKey).error().message, "use https:// so the key is sent encrypted");
}

TEST_F(ShareClient, APartWhoseReaderIsCancelledEndsAsACancellation) {
  server.put(R"(/api/videos/(\w+)/uploads/(\w+)/parts/(\d+))", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
  });
  server.start();
  auto c = Client::make(server.url(), kKey);
  int reads = 0;
  net::BodyReader body;
  // The part is declared as 100 bytes, but the reader gives one and then fails as interrupted. The
  // client must pass that on as a cancellation: a retryable error would make the uploader send the
  // part again.
  body.read = [&](std::span<char> buffer) -> Result<std::size_t> {
    if (++reads > 1) return fail(Error("cancelled", ErrorKind::Interrupted));
    buffer[0] = 'x';
    return std::size_t{1};
  };
  auto r = c->put_part("v1", "up1", 1, 100, std::move(body));
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_cancelled(r.error()));
  EXPECT_FALSE(is_retryable(r.error()));
}

TEST_F(ShareClient, ASilentServerTimesOut) {
  server.get("/api/me", [](const httplib::Request&, httplib::Response& res) {
    // Sleeps far beyond the 300 ms the client is given below, so the client gives up first. No
    // answer arrived, so the failure counts as retryable.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    res.set_content("{}", "application/json");
  });
  server.start();
  net::AgentSettings quick = share_agent_settings();
  quick.head = std::chrono::milliseconds(300);
  auto c = Client::make(server.url(), kKey, quick);
  auto r = c->me();
  ASSERT_FALSE(r);
  EXPECT_TRUE(is_retryable(r.error()));
  EXPECT_EQ(r.error().message.rfind("Couldn’t reach the share server at ", 0), 0u) << r.error().message;
}

}  // namespace
}  // namespace palvoro::share
