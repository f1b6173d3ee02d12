/*
 * Sends reports through a FeedbackClient to a loopback HTTP server and compares the resulting id
 * or the person-facing error text, then checks the pure helpers that build a report. In the table
 * test, each case sets a status and a reply under the mutex and sends. The server's thread answers
 * from those fields and records the request, and the last recorded request is examined after the
 * loop. A bare socket that never answers stands in for a silent server. The remaining tests need
 * no network: they compare the details line, JSON body, thanks text, problem appendix and
 * screenshot size with exact values.
 */
#include "app/src/app/feedback/feedback_client.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "app/src/app/feedback/feedback_report.h"
#include "app/src/app/feedback/feedback_sheet.h"

namespace palvoro::app {
namespace {

using namespace std::chrono_literals;

// A loopback backend that answers each report with the reply the test set.
class FeedbackBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler runs on one of the server's threads, so it takes the mutex both to read the
    // reply the test set and to store what arrived.
    server_.Post("/functions/v1/feedback", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      last_body_ = req.body;
      last_key_ = req.get_header_value("apikey");
      last_type_ = req.get_header_value("content-type");
      last_agent_ = req.get_header_value("User-Agent");
      had_authorization_ = req.has_header("Authorization");
      res.status = status_;
      res.set_content(reply_, "application/json");
    });
    // Binding comes before the thread starts, so the port the system picked is known by the time a
    // client is built.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    // The listening call returns only once the server is stopped; joining first would hang.
    server_.stop();
    thread_.join();
  }
  FeedbackClient client() const { return FeedbackClient("http://127.0.0.1:" + std::to_string(port_), "token-1", 5s); }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 201;
  std::string reply_;
  std::string last_body_, last_key_, last_type_, last_agent_;
  bool had_authorization_ = false;
};

TEST_F(FeedbackBackend, RepliesTable) {
  // An `id` that is set means success is expected, even when it is empty; without one, `message`
  // is the error text to expect.
  struct Case {
    int status;
    std::string reply;
    std::optional<std::string> id;  // success
    std::string message;            // failure
  };
  const std::string rate = "That\u2019s a lot of tries. Wait a minute, then try again.";
  const std::string email = "That email address doesn\u2019t look right.";
  const std::string server = "Something went wrong on our side. Try again in a moment.";
  // An accepted report without a string id still succeeds, with an empty id: 204 has no body, and
  // 42 is a number. Status 429 gives the rate text whatever code the body names. A numeric
  // `error_code` of 7 is passed over for the string in `error`, and a body that is not JSON ends
  // in the general server text.
  const Case cases[] = {
      {201, R"({"id": "fb_42"})", "fb_42", ""},
      {204, "", "", ""},
      {200, R"({"id": 42})", "", ""},
      {429, R"({"error_code": "email_address_invalid"})", std::nullopt, rate},
      {400, R"({"error_code": "validation_failed"})", std::nullopt, email},
      {400, R"({"error": "email_address_invalid", "msg": "nope"})", std::nullopt, email},
      {400, R"({"error_code": 7, "error": "over_request_rate_limit"})", std::nullopt, rate},
      {500, "<html>oops</html>", std::nullopt, server},
      {502, R"({"message": "gateway"})", std::nullopt, server},
  };
  for (const Case& c : cases) {
    {
      // The lock's scope ends before the send. Held across it, the handler would wait for the
      // mutex while the client waits for the handler, until the client's timeout.
      std::lock_guard lock(mutex_);
      status_ = c.status;
      reply_ = c.reply;
    }
    auto got = client().send({{"message", "hi"}, {"source", "app"}});
    if (c.id) {
      ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.status << " " << c.reply;
      EXPECT_EQ(std::get<std::string>(got), *c.id) << c.reply;
    } else {
      ASSERT_TRUE(std::holds_alternative<BackendError>(got)) << c.status << " " << c.reply;
      EXPECT_EQ(std::get<BackendError>(got).message(), c.message) << c.status << " " << c.reply;
    }
  }
  // These values come from the last case's request. The JSON library sorts object keys, so the
  // body can be compared as exact text.
  std::lock_guard lock(mutex_);
  EXPECT_EQ(last_key_, "token-1");
  EXPECT_EQ(last_type_, "application/json");
  EXPECT_EQ(last_agent_.rfind("Palvoro/", 0), 0u);
  EXPECT_FALSE(had_authorization_);
  EXPECT_EQ(last_body_, R"({"message":"hi","source":"app"})");
}

TEST(FeedbackSilentServer, GivesUpAsUnreachable) {
  // A socket that takes the connection and never answers.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The port was left at zero, so the system chooses one and it is read back below. Nothing calls
  // accept, yet the kernel completes connections in the backlog, so the client connects and then
  // waits for a reply until its 500 ms run out.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  FeedbackClient client("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), "t", 500ms);
  auto got = client.send({{"message", "hi"}});
  ::close(fd);
  ASSERT_TRUE(std::holds_alternative<BackendError>(got));
  EXPECT_EQ(std::get<BackendError>(got).message(),
            "Palvoro couldn\u2019t reach its server. Check your connection and try again.");
}

// The details line names each fact once, and a fact the machine does not
// tell (no maker or model, as in virtual machines) leaves no empty place.
TEST(FeedbackReport, TheDetailsLineLeavesNoEmptyField) {
  EXPECT_EQ(feedback::machine_text("Acme Box 9"), "Acme Box 9 (x86_64)");
  EXPECT_EQ(feedback::machine_text(""), "x86_64");
  EXPECT_EQ(feedback::machine_text("  "), "x86_64");
  struct Case {
    nlohmann::json facts;
    bool problem;
    std::string line;
  };
  // The last case has an empty build, an empty system and a blank machine: the parentheses and
  // both separators go with them, and only the version and the problem note remain.
  const Case cases[] = {
      {{{"version", "0.3.3"}, {"build", "950"}, {"os", "Linux 7.3.0"}, {"mac", "Acme Box (x86_64)"}}, false,
       "Palvoro 0.3.3 (950) \u00b7 Linux 7.3.0 \u00b7 Acme Box (x86_64)"},
      {{{"version", "0.3.3"}, {"build", "950"}, {"os", "Linux 7.3.0"}, {"mac", feedback::machine_text("")}}, false,
       "Palvoro 0.3.3 (950) \u00b7 Linux 7.3.0 \u00b7 x86_64"},
      {{{"version", "0.3.3"}, {"build", ""}, {"os", ""}, {"mac", " "}}, true,
       "Palvoro 0.3.3 \u00b7 the last problem Palvoro ran into"},
  };
  for (const Case& c : cases) {
    const std::string line = feedback::details_line(c.facts, c.problem);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.find("  "), std::string::npos) << line;
  }
  // This machine's own facts, as the sheet shows them.
  const std::string here = feedback::details_line(feedback::system_facts("0.3.3", "950"), false);
  EXPECT_EQ(here.find("  "), std::string::npos) << here;
  // A separator followed directly by a parenthesis would mean the machine's name was empty but its
  // architecture was still bracketed.
  EXPECT_EQ(here.find("\u00b7 ("), std::string::npos) << here;
}

TEST(FeedbackReport, BodyKeysAndTrimming) {
  feedback::Sheet sheet;
  sheet.message = "  It broke \n";
  sheet.email = "   ";
  sheet.screen = "home";
  sheet.screenshot = std::vector<std::uint8_t>{1, 2, 3, 4};
  nlohmann::json facts = {{"version", "0.3.3"}, {"build", "950"}, {"os", "Linux 6.1"}, {"mac", "x (x86_64)"}};
  auto body = feedback::body(sheet, facts);
  // The blank email leaves no key at all, and the message loses its outer spaces and newline.
  // Bytes 1, 2, 3 encode as AQID and the lone 4 as BA==.
  EXPECT_EQ(body.dump(), R"j({"app":{"build":"950","mac":"x (x86_64)","os":"Linux 6.1","version":"0.3.3"},)j"
                         R"j("message":"It broke","screen":"home","screenshot":{"base64":"AQIDBA==","mime":"image/jpeg"},)j"
                         R"j("source":"app"})j");
  // The sheet still holds the picture's bytes; the cleared flag alone keeps them out of the body.
  sheet.include_details = false;
  sheet.attach_screenshot = false;
  sheet.email = " a@b.c ";
  EXPECT_EQ(feedback::body(sheet, facts).dump(),
            R"({"email":"a@b.c","message":"It broke","screen":"home","source":"app"})");
  EXPECT_EQ(feedback::base64({'M', 'a'}), "TWE=");
  EXPECT_EQ(feedback::base64({'M'}), "TQ==");
}

TEST(FeedbackThanks, NamesTheReplyAddressWhenOneWasGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "We read every message."},
      {"   ", "We read every message."},
      {" a@b.c ", "We read every message. If we have questions, we\u2019ll write to a@b.c."},
  };
  for (const auto& [email, subtitle] : cases) {
    feedback::Sheet sheet;
    sheet.email = email;
    sheet.status = feedback::Status::Sent;
    EXPECT_EQ(feedback::thanks_subtitle(sheet), subtitle) << email;
  }
}

TEST(FeedbackReport, ProblemAppendixFitsTheLimit) {
  const Problem p{0, "0.3.3", "950", "ui", "a.cpp:1", std::string(300, 'm')};
  // With 4990 characters written, too little room is left for the appendix, so the message comes
  // back unchanged; with 4900 the appendix is added but cut short.
  EXPECT_EQ(feedback::message_with_problem(std::string(4990, 'x'), p), std::string(4990, 'x'));
  const std::string got = feedback::message_with_problem(std::string(4900, 'x'), p);
  EXPECT_EQ(got.substr(0, 4900), std::string(4900, 'x'));
  EXPECT_NE(got.find("Last problem: "), std::string::npos);
  // The ellipsis takes three bytes in UTF-8, hence the last three.
  EXPECT_EQ(got.substr(got.size() - 3), "\u2026");
}

TEST(FeedbackReport, ScreenshotIsNarrowedTo1600) {
  std::vector<std::uint8_t> big(std::size_t(3840) * 2160 * 4, 200);
  auto jpeg = feedback::encode_screenshot(big, 3840, 2160);
  ASSERT_TRUE(jpeg);
  // The JPEG's frame header holds the height and the width.
  auto find_sof = [](const std::vector<std::uint8_t>& b) -> std::pair<int, int> {
    // After the two marker bytes come two of length and one of precision, so the height starts at
    // offset 5 and the width at 7, high byte first. The loop bound keeps offset 8 inside the data.
    for (std::size_t i = 0; i + 8 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) return {b[i + 5] << 8 | b[i + 6], b[i + 7] << 8 | b[i + 8]};
    return {0, 0};
  };
  // The width goes from 3840 to 1600 and the height keeps the proportion: 2160 × 1600 / 3840 =
  // 900. A picture 1280 wide is already narrow enough and keeps its size.
  EXPECT_EQ(find_sof(*jpeg), (std::pair<int, int>{900, 1600}));
  std::vector<std::uint8_t> small(std::size_t(1280) * 800 * 4, 10);
  EXPECT_EQ(find_sof(*feedback::encode_screenshot(small, 1280, 800)), (std::pair<int, int>{800, 1280}));
  // One more row would need 1280 × 4 = 5120 bytes beyond the buffer, so no picture is returned.
  EXPECT_FALSE(feedback::encode_screenshot(small, 1280, 801)) << "more rows than bytes";
}

}  // namespace
}  // namespace palvoro::app
