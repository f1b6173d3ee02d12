/*
 * Exercises the HTTP helpers against a local fake server: how requests are encoded, how answers
 * are decoded into `Rec`, and which sentence each failure turns into. Those sentences matter
 * beyond display, because `is_transient` judges an error by its text. Server tests register their
 * handlers, call `start()`, make the request and then inspect either the result or what the server
 * recorded. Downloads are also checked for what they leave on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ai/src/net/net.h"
#include "net/testing/fake_server.h"
#include "base/src/fsutil.h"
#include "base/testing/testing.h"

namespace palvoro::net {
namespace nettest {

// Smallest record that covers both a required and a defaulted field.
struct Rec {
  std::string name;
  int n = 0;
};
PV_JSON(Rec);

}  // namespace nettest
}  // namespace palvoro::net

#include "base/src/json/record.h"

namespace palvoro::net {
namespace nettest {

// `name` must be present, while `n` may be left out, as in the answer `{"name":"ok"}` used below.
constexpr auto kRec = json::record<Rec>("Rec", json::req("name", &Rec::name), json::def("n", &Rec::n));
PV_JSON_IMPL(Rec, kRec)

}  // namespace nettest

namespace {
using nettest::Rec;

TEST(ApiError, StatusTableAndBodyDetail) {
  struct Case {
    std::string name;
    std::string service;
    std::uint16_t status;
    std::string body;
    std::string want;
  };
  // The detail is taken from the first string found, with `detail` tried before `error` and the
  // top-level `message`. A blank string still ends the search, so "x" is not used in that case,
  // whereas the number 5 is passed over and "quota" is found. Status 600 gets the general
  // sentence, not the one for server trouble.
  const Case cases[] = {
      {"detail.message trimmed", "ElevenLabs", 401, R"({"detail":{"message":"  Invalid API key "}})",
       "ElevenLabs rejected the API key: Invalid API key"},
      {"403 empty body", "HeyGen", 403, "", "HeyGen rejected the API key"},
      {"detail string", "ElevenLabs", 404, R"({"detail":"Not found"})", "ElevenLabs returned HTTP 404: Not found"},
      {"blank first string stops the search", "HeyGen", 400, R"({"detail":{"message":"   "},"message":"x"})",
       "HeyGen returned HTTP 400"},
      {"number passed over", "HeyGen", 402, R"({"detail":{"message":5},"error":{"message":"quota"}})",
       "HeyGen says the account is out of credit: quota"},
      {"429", "HeyGen", 429, "{}", "HeyGen is rate limiting requests"},
      {"502 not json", "HeyGen", 502, "<html>", "HeyGen is having trouble (HTTP 502)"},
      {"600 is other", "HeyGen", 600, "", "HeyGen returned HTTP 600"},
      {"message last", "ElevenLabs", 422, R"({"message":"text too long"})",
       "ElevenLabs returned HTTP 422: text too long"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(api_error(c.service, c.status, c.body), c.want); });
}

TEST(IsTransient, LooksAtTheWholeChainWithExactCase) {
  EXPECT_TRUE(is_transient(Error("HeyGen is rate limiting requests")));
  // The added context becomes the outer message, so the match has to look at the inner one too. As
  // the match is on wording and case, rewording a network error can change whether it counts as
  // transient.
  EXPECT_TRUE(is_transient(Error("could not reach HeyGen: timed out").context("making the clip")));
  EXPECT_TRUE(is_transient(Error("HeyGen is having trouble (HTTP 503)")));
  EXPECT_FALSE(is_transient(Error("HeyGen rejected the API key")));
  EXPECT_FALSE(is_transient(Error("unexpected response from HeyGen: missing field `data`")));
  EXPECT_FALSE(is_transient(Error("COULD NOT REACH HeyGen")));
}

// GoogleTest builds a new fixture for each test, so routes and recorded requests do not carry
// over.
class NetServer : public ::testing::Test {
 protected:
  void SetUp() override {}
  test::FakeServer server;
  Agent quick() {
    Agent a = agent();
    // Kept below the 2500 ms that the stalled route sleeps, so the time limit is what ends that
    // request.
    a.settings.total = std::chrono::milliseconds(1500);
    return a;
  }
};

TEST_F(NetServer, GetSendsHeadersAndQueryInOrderAndDecodes) {
  server.get("/v1/thing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"( {"name":"a","n":3,"extra":[{"x":1}]} )", "application/json");
  });
  server.start();
  // The query must keep the order given here, with a space sent as "+" and "&" as "%26"; an
  // unescaped "&" would split the value in two.
  auto r = get_json<Rec>(agent(), "Svc", server.url() + "/v1/thing", {{"xi-api-key", "secret-key"}},
                         {{"page_size", "100"}, {"next page", "a&b"}});
  PV_ASSERT_OK(r);
  EXPECT_EQ(r->name, "a");
  EXPECT_EQ(r->n, 3);
  auto seen = server.seen();
  // An assertion that stops the test, since the lines below index the first request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].query, "page_size=100&next+page=a%26b");
  EXPECT_EQ(seen[0].header("xi-api-key"), "secret-key");
  EXPECT_EQ(seen[0].header("User-Agent"), "Palvoro");
}

TEST_F(NetServer, FailuresMapToTheirSentences) {
  server.get("/bad", [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"detail":{"message":"Invalid API key"}})", "application/json");
  });
  server.get("/notjson", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  server.get("/wrongtype", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":5})", "application/json");
  });
  server.get("/trailing", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":"a"} {})", "application/json");
  });
  server.get("/truncated", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":"a",)", "application/json");
  });
  server.get("/huge", [](const httplib::Request&, httplib::Response& res) {
    // One byte over the limit, and all blanks, so size is the reason for the failure before
    // decoding comes into it.
    res.set_content(std::string(kJsonAnswerLimit + 1, ' '), "application/json");
  });
  server.get("/stall", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    res.set_content("{}", "application/json");
  });
  server.get("/redirect", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/notjson");
  });
  server.start();
  // Each call sends a fresh request. The `<< text(...)` parts below run only when an expectation
  // fails, and then they ask the server again. Only "/stall" gets the short time limit.
  auto text = [&](const std::string& path) {
    return test::error_text(get_json<Rec>(path == "/stall" ? quick() : agent(), "Svc", server.url() + path, {}, {}));
  };
  EXPECT_EQ(text("/bad"), "Svc rejected the API key: Invalid API key");
  // Just the prefix is compared, because what follows is the parser's own wording.
  EXPECT_EQ(text("/notjson").rfind("unexpected response from Svc: ", 0), 0u) << text("/notjson");
  EXPECT_NE(text("/wrongtype").find("invalid type"), std::string::npos) << text("/wrongtype");
  EXPECT_NE(text("/trailing").find("trailing characters"), std::string::npos) << text("/trailing");
  EXPECT_EQ(text("/truncated").rfind("unexpected response from Svc: ", 0), 0u) << text("/truncated");
  // An oversized answer is reported as a reading failure, unlike the decoding failures above and
  // the connection failures below.
  EXPECT_EQ(text("/huge").rfind("reading Svc's response: ", 0), 0u) << text("/huge");
  EXPECT_EQ(text("/stall").rfind("could not reach Svc: ", 0), 0u) << text("/stall");
  // A key-carrying request never follows a redirect.
  EXPECT_EQ(text("/redirect"), "Svc returned HTTP 302");
  // Port 1 on the local machine is expected to have no listener, so the connection itself fails.
  EXPECT_EQ(test::error_text(get_json<Rec>(quick(), "Svc", "http://127.0.0.1:1/x", {}, {})).rfind("could not reach Svc: ", 0),
            0u);
}

TEST_F(NetServer, PostJsonSendsCompactBody) {
  server.post("/speak", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":"ok"})", "application/json");
  });
  server.start();
  // The object is sent with its keys sorted, so `model_id` comes out ahead of `text` although it
  // is written second here.
  json::Value body = {{"text", "hi \"there\""}, {"model_id", "m"}};
  auto r = post_json<Rec>(agent(), "Svc", server.url() + "/speak", {{"k", "v"}}, {{"output_format", "pcm_24000"}}, body);
  PV_ASSERT_OK(r);
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"model_id":"m","text":"hi \"there\""})");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].query, "output_format=pcm_24000");
}

TEST_F(NetServer, MultipartBodyNamesTheFileAndHashesTheBoundary) {
  // Quotes are dropped from the file name, since one inside would end the quoted `filename` early;
  // the folder is left out too. The boundary is compared as fixed text, so it has to be the same
  // on every run. In the body each boundary line gains two leading dashes, and the closing one two
  // more at its end.
  auto m = multipart_body("file", "/x/my\"voice\".wav", "abc", "audio/wav");
  EXPECT_EQ(m.boundary, "----palvoroe71fa2190541574b");
  EXPECT_EQ(m.body,
            "------palvoroe71fa2190541574b\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"myvoice.wav\"\r\nContent-Type: audio/wav\r\n\r\nabc\r\n------palvoroe71fa2190541574b--\r\n");
  server.post("/v3/assets", [](const httplib::Request& req, httplib::Response& res) {
    // A failed assertion here leaves only the handler, not the test body.
    ASSERT_TRUE(req.has_file("file"));
    EXPECT_EQ(req.get_file_value("file").content, "abc");
    res.set_content(R"({"name":"asset"})", "application/json");
  });
  server.start();
  test::TempDir dir;
  test::write_text(dir / "voice.wav", "abc");
  auto r = post_file_body(agent(), "HeyGen", server.url() + "/v3/assets", {}, "file", dir / "voice.wav", "audio/wav");
  PV_ASSERT_OK(r);
  auto missing = post_file_body(agent(), "HeyGen", server.url() + "/v3/assets", {}, "file", dir / "none.wav", "audio/wav");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string().rfind("reading " + (dir / "none.wav").string() + ": ", 0), 0u);
  // A local file that can't be read counts as transient too, so code that retries on
  // `is_transient` will also retry this.
  EXPECT_TRUE(is_transient(missing.error()));
}

TEST_F(NetServer, DownloadsKeepTheirLimitsAndLeaveNoFileOnError) {
  test::TempDir cache;
  // Moves the private download folder under a temporary directory, where its mode and contents can
  // be checked at the end.
  test::ScopedEnv local("LOCALAPPDATA", cache.path().string());
  server.get("/cut", [](const httplib::Request&, httplib::Response& res) {
    // The first call sends 7 bytes; the next sees a non-zero offset and returns false, so the
    // chunked answer never gets its proper end.
    res.set_chunked_content_provider("video/mp4", [](std::size_t offset, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection breaks after the first piece
      sink.write("partial", 7);
      return true;
    });
  });
  server.get("/big", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(2000, 'x'), "audio/mpeg"); });
  server.get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.start();
  // The limit is inclusive: a body of 2000 bytes fails with a limit of 1000 and passes with
  // exactly 2000.
  auto small = download(agent(), "HeyGen", server.url() + "/big", 1000);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().to_string().rfind("downloading from HeyGen: ", 0), 0u) << small.error().to_string();
  auto whole = download(agent(), "HeyGen", server.url() + "/big", 2000);
  PV_ASSERT_OK(whole);
  EXPECT_EQ(whole->size(), 2000u);
  EXPECT_EQ(test::error_text(download(agent(), "HeyGen", server.url() + "/gone", 10)), "HeyGen returned HTTP 404");

  test::TempDir dir;
  // The file variant adds "for the download" to the status sentence, and a refused request must
  // not create the target.
  EXPECT_EQ(test::error_text(download_to_file(agent(), "HeyGen", server.url() + "/gone", dir / "clip.mp4")),
            "HeyGen returned HTTP 404 for the download");
  EXPECT_FALSE(std::filesystem::exists(dir / "clip.mp4"));
  PV_ASSERT_OK(download_to_file(agent(), "HeyGen", server.url() + "/big", dir / "clip.mp4"));
  EXPECT_EQ(test::read_text(dir / "clip.mp4"), std::string(2000, 'x'));
  // Bytes had already arrived when the connection broke, yet no partial file may appear under the
  // target name.
  auto cut = download_to_file(agent(), "HeyGen", server.url() + "/cut", dir / "cut.mp4");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().to_string().rfind("downloading from HeyGen: ", 0), 0u) << cut.error().to_string();
  EXPECT_FALSE(std::filesystem::exists(dir / "cut.mp4"));
  // Checked after a refusal, a success and a broken transfer, so an empty folder shows that none
  // of them left a temporary file. The mask drops the special mode bits, leaving an exact
  // comparison with owner-only access.
  const auto private_dir = cache.path() / "Palvoro" / "Cache" / "tmp";
  EXPECT_EQ(std::filesystem::status(private_dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(private_dir));
  // The missing parent folder is not created. The error names the final path the caller gave, not
  // the temporary one.
  auto nofolder = download_to_file(agent(), "HeyGen", server.url() + "/big", dir / "no" / "clip.mp4");
  ASSERT_FALSE(nofolder);
  EXPECT_EQ(nofolder.error().to_string().rfind("writing " + (dir / "no" / "clip.mp4").string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace palvoro::net

namespace palvoro::net {
namespace {
TEST(Encoding, PathSegmentsAndQueries) {
  // A space becomes "+", so a real plus has to be sent as "%2B" to stay distinct. An empty value
  // keeps its "=".
  EXPECT_EQ(encode_query({{"a b", "c+d"}, {"e", ""}}), "a+b=c%2Bd&e=");
}
}  // namespace
}  // namespace palvoro::net
