// The send-feedback sheet as the program shows it: its form inside the card,
// its buttons side by side, and a message sent to a feedback service on
// loopback ending on the thank-you sheet.

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>

#include "app/src/app/app_log.h"
#include "app/tests/app/app_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::app::testing {
namespace {

using namespace std::chrono_literals;

class FeedbackSheetTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    server_.Post("/functions/v1/feedback", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        received_.push_back(req.body);
      }
      res.status = 201;
      res.set_content(R"({"id":"fb-1"})", "application/json");
    });
    const int port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    feedback_client = FeedbackClient("http://127.0.0.1:" + std::to_string(port), "token-1", 5s);
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
    AppTest::TearDown();
  }
  void frame_at(ui_kit::Vec2 at, bool down, std::string text = {}) {
    ui_kit::FrameInput in;
    in.time = time_ += 0.1;
    in.screen = window.size;
    in.pointer = at;
    in.primary_down = down;
    in.text = std::move(text);
    ui_kit::Ui root = host.begin_frame(in);
    app->logic();
    app->ui(root);
    host.end_frame();
  }
  void click(ui_kit::Vec2 at) {
    frame_at(at, false);
    frame_at(at, true);
    frame_at(at, false);
  }
  const ui_kit::AccessNode* node(std::string_view label, ui_kit::Role role) const {
    for (const ui_kit::AccessNode& n : host.access_nodes())
      if (n.label == label && n.role == role) return &n;
    return nullptr;
  }
  void picture(const std::string& name) {
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
      ui_kit::testing::write_frame_png(host, int(window.size.x), int(window.size.y), std::string(gallery) + "/" + name);
  }
  // Frames until `done` holds, a few at most: the sheets are drawn frame by
  // frame, with no worker to wait for.
  template <class F>
  bool frames_until(F&& done) {
    for (int i = 0; i < 10; ++i) {
      frame();
      if (done()) return true;
    }
    return false;
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
};

const char* const kMessageHint = "What happened, or what would make Palvoro better?";

TEST_F(FeedbackSheetTest, TheFormSitsInItsCardAndASentMessageEndsOnTheThanks) {
  write_settings(onboarded());
  make_app();
  frame();
  app->open_feedback();
  // A sheet takes its place in the frame after it first shows.
  ASSERT_TRUE(frames_until([&] { return node("Send feedback", ui_kit::Role::Dialog) != nullptr; }));
  frame();
  picture("app-send-feedback.png");

  // Every part of the form lies inside the card, the buttons side by side.
  const ui_kit::Rect card = node("Send feedback", ui_kit::Role::Dialog)->rect;
  const ui_kit::AccessNode* message = node(kMessageHint, ui_kit::Role::TextField);
  ASSERT_NE(message, nullptr);
  std::map<std::string, ui_kit::Rect> buttons;
  for (const ui_kit::AccessNode& n : host.access_nodes()) {
    if (n.role == ui_kit::Role::Button) buttons[n.label] = n.rect;
    const bool form = n.label == kMessageHint || n.label == "Your email, so we can reply (optional)" ||
                      n.role == ui_kit::Role::CheckBox;
    if (form) {
      EXPECT_TRUE(card.contains(n.rect.min) && card.contains(n.rect.max)) << n.label << " outside the card";
    }
  }
  ASSERT_TRUE(buttons.count("Send") && buttons.count("Cancel"));
  EXPECT_LT(buttons["Cancel"].max.x, buttons["Send"].min.x) << "Cancel beside Send, not over it";
  EXPECT_NEAR(buttons["Cancel"].center().y, buttons["Send"].center().y, 1);
  EXPECT_TRUE(card.contains(buttons["Send"].center()));
  EXPECT_GT(message->rect.height(), 60) << "room for a few lines";
  EXPECT_TRUE(node("Send", ui_kit::Role::Button)->disabled) << "nothing to send yet";

  // A click in the message box keeps the sheet and types there.
  click(node(kMessageHint, ui_kit::Role::TextField)->rect.center());
  ASSERT_NE(node("Send feedback", ui_kit::Role::Dialog), nullptr) << "the click closed the sheet";
  frame_at({-1e6f, -1e6f}, false, "The zooms follow my clicks nicely.");
  frame();
  ASSERT_NE(node(kMessageHint, ui_kit::Role::TextField), nullptr);
  EXPECT_EQ(node(kMessageHint, ui_kit::Role::TextField)->value, "The zooms follow my clicks nicely.");
  ASSERT_FALSE(node("Send", ui_kit::Role::Button)->disabled);

  // Send reaches the service; the thank-you sheet follows.
  click(node("Send", ui_kit::Role::Button)->rect.center());
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return app->feedback_sheet() && app->feedback_sheet()->status == feedback::Status::Sent;
  }));
  ASSERT_TRUE(frames_until([&] { return node("Thanks for the feedback", ui_kit::Role::Dialog) != nullptr; }));
  ASSERT_EQ(received().size(), 1u);
  EXPECT_NE(received()[0].find("The zooms follow my clicks nicely."), std::string::npos) << received()[0];
  frame();
  picture("app-send-feedback-thanks.png");
  EXPECT_TRUE(drew("We read every message."));
  ASSERT_NE(node("Done", ui_kit::Role::Button), nullptr);
  click(node("Done", ui_kit::Role::Button)->rect.center());
  frame();
  EXPECT_EQ(node("Thanks for the feedback", ui_kit::Role::Dialog), nullptr);
}

// A build without a feedback address offers no sending: the projects
// screen reports a problem, the crash note and the sheet copy the details
// (the version, the desktop, the last problem, the log's last lines) for a
// report the person files themselves.
TEST_F(FeedbackSheetTest, ABuildWithoutAnAddressOffersTheDetailsToCopyInsteadOfSending) {
  feedback_client.reset();
  write_settings(onboarded());
  Problem p;
  p.when = unix_seconds_now();
  p.version = "0.3.3";
  p.build = "950";
  p.thread = "ui";
  p.place = "app/src/app/app.cpp:1";
  p.message = "an index out of range";
  ASSERT_TRUE(Problem::write(dir() / "data" / "Palvoro", p));
  make_app();
  ASSERT_TRUE(frames_until([&] { return drew("Palvoro ran into a problem last time"); }));
  EXPECT_FALSE(drew("Send Feedback includes what went wrong"));
  // The note slides in; it is pressed where it settles.
  for (int i = 0; i < 10; ++i) frame_at({-1e6f, -1e6f}, false);
  const ui_kit::AccessNode* copy = node("Copy the details", ui_kit::Role::Button);
  ASSERT_NE(copy, nullptr) << "the crash note offers no copy";
  click(copy->rect.center());
  const std::string copied = host.clipboard();
  EXPECT_NE(copied.find("Palvoro "), std::string::npos) << copied;
  EXPECT_NE(copied.find("Desktop: "), std::string::npos) << copied;
  EXPECT_NE(copied.find("an index out of range"), std::string::npos) << copied;
  EXPECT_NE(copied.find("The last lines of "), std::string::npos) << copied;

  EXPECT_EQ(node("Send feedback", ui_kit::Role::Button), nullptr);
  const ui_kit::AccessNode* report = node("Report a problem", ui_kit::Role::Button);
  ASSERT_NE(report, nullptr);
  host.set_clipboard_text("");
  click(report->rect.center());
  ASSERT_TRUE(frames_until([&] { return node("Report a problem", ui_kit::Role::Dialog) != nullptr; }));
  frame();
  picture("app-report-problem.png");
  EXPECT_EQ(node("Send", ui_kit::Role::Button), nullptr);
  EXPECT_EQ(node(kMessageHint, ui_kit::Role::TextField), nullptr);
  ASSERT_NE(node("Copy the details", ui_kit::Role::Button), nullptr);
  click(node("Copy the details", ui_kit::Role::Button)->rect.center());
  EXPECT_NE(host.clipboard().find("Desktop: "), std::string::npos) << host.clipboard();
  // The details line leaves no empty field, whatever this machine tells of
  // itself.
  const std::string details = host.clipboard().substr(0, host.clipboard().find('\n'));
  EXPECT_EQ(details.find("  "), std::string::npos) << details;
  EXPECT_EQ(details.find("\u00b7 ("), std::string::npos) << details;
  ASSERT_TRUE(frames_until([&] { return drew("The details are on the clipboard."); }));
  click(node("Close", ui_kit::Role::Button)->rect.center());
  frame();
  EXPECT_EQ(node("Report a problem", ui_kit::Role::Dialog), nullptr);
}

// Escape over a typed message first asks; a second Escape closes the sheet
// while the message is being typed, and the message waits for the next time
// it opens. An empty sheet closes at once.
TEST_F(FeedbackSheetTest, EscapeAsksOverATypedMessageThenClosesAndTheMessageStays) {
  write_settings(onboarded());
  make_app();
  frame();
  app->open_feedback();
  ASSERT_TRUE(frames_until([&] { return node(kMessageHint, ui_kit::Role::TextField) != nullptr; }));
  frame({ui_kit::KeyPress{ui_kit::Key::Escape}});
  frame();
  EXPECT_EQ(node("Send feedback", ui_kit::Role::Dialog), nullptr) << "nothing typed: nothing to ask about";
  app->open_feedback();
  ASSERT_TRUE(frames_until([&] { return node(kMessageHint, ui_kit::Role::TextField) != nullptr; }));
  frame_at({-1e6f, -1e6f}, false, "Half a thought");
  frame({ui_kit::KeyPress{ui_kit::Key::Escape}});
  frame();
  ASSERT_NE(node("Send feedback", ui_kit::Role::Dialog), nullptr) << "Escape closed over a typed message";
  EXPECT_TRUE(drew("Close without sending?"));
  picture("app-send-feedback-asks-to-close.png");
  // Keep Writing goes back to the message; the next Escape asks again.
  ASSERT_NE(node("Keep Writing", ui_kit::Role::Button), nullptr);
  click(node("Keep Writing", ui_kit::Role::Button)->rect.center());
  frame();
  EXPECT_FALSE(drew("Close without sending?"));
  frame({ui_kit::KeyPress{ui_kit::Key::Escape}});
  frame();
  ASSERT_NE(node("Send feedback", ui_kit::Role::Dialog), nullptr);
  frame({ui_kit::KeyPress{ui_kit::Key::Escape}});
  frame();
  EXPECT_EQ(node("Send feedback", ui_kit::Role::Dialog), nullptr);
  app->open_feedback();
  ASSERT_TRUE(frames_until([&] { return node(kMessageHint, ui_kit::Role::TextField) != nullptr; }));
  EXPECT_EQ(node(kMessageHint, ui_kit::Role::TextField)->value, "Half a thought");
  EXPECT_TRUE(received().empty());
}

}  // namespace
}  // namespace palvoro::app::testing
