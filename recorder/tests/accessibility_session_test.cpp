// A recording of a real GTK window read over the accessibility bus: clicks
// are described by the control under them, typing into a text field is kept
// and typing into a password field is not.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testing/testing.h"
#include "platform/src/accessibility/accessibility.h"
#include "platform/testing/accessibility_bus.h"
#include "platform/testing/gtk_form.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/recorder.h"
#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

using Clock = std::chrono::steady_clock;
using platform::testing::GtkForm;

// Polls every 10 ms for up to 30 seconds. The condition is tried before the clock is read, so one
// that already holds returns at once.
template <class Pred>
bool wait_for(Pred pred) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class AccessibilitySessionTest : public test::TempDirTest {
 protected:
  // The bus and the display come up before the form, which uses both. Where either cannot start
  // the test is skipped, but a form that does not start is a failure.
  void SetUp() override {
    test::TempDirTest::SetUp();
    if (auto why = bus_.start()) GTEST_SKIP() << *why;
    auto server = platform::testing::XvfbServer::start(640, 480);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
    auto form = GtkForm::start();
    PV_ASSERT_OK(form);
    form_ = std::move(*form);
    service_ = platform::accessibility::desktop();
    // Either answer will do here, true or false; an empty optional means there is no answer yet.
    ASSERT_TRUE(wait_for([&] { return service_->focused_is_password().has_value(); }))
        << "the accessibility bus does not answer";
    // The form's tree reaches the bus a moment after its window shows.
    ASSERT_TRUE(wait_for([&] {
      // Comparing process ids makes sure that the element found at the Save button belongs to the
      // form and not to something else on the display.
      auto e = service_->element_at(form_->save.center_x(), form_->save.center_y());
      return e && e->process_id() == static_cast<std::uint32_t>(form_->pid());
    }));
  }

  void click(const GtkForm::Rect& r) {
    PV_ASSERT_OK(server_->run(
        {"xdotool", "mousemove", std::to_string(r.center_x()), std::to_string(r.center_y()), "click", "1"}));
  }
  // An empty answer equals neither true nor false, so an unanswered query keeps the wait going
  // instead of passing for "no password field".
  bool password_focused(bool expected) {
    return wait_for([&] { return service_->focused_is_password() == std::optional<bool>(expected); });
  }

  platform::testing::AccessibilityBus bus_;  // outlives the form and the display
  std::unique_ptr<platform::testing::XvfbServer> server_;
  std::unique_ptr<GtkForm> form_;
  std::shared_ptr<platform::accessibility::Accessibility> service_;
};

TEST_F(AccessibilitySessionTest, NamesClickedControlsAndKeepsPasswordsOut) {
  RecorderConfig c;
  c.output_dir = dir() / "rec";
  c.fps = 10;
  c.capture_microphone = false;
  c.capture_system_audio = false;
  c.describe_clicks = true;
  c.record_key_characters = true;
  auto handle = recorder::start(c, true, false);
  PV_ASSERT_OK(handle);
  ASSERT_TRUE(wait_for([&] { return handle->status().captured_frames.load() >= 2; }));
  const auto folder = c.output_dir;
  // Reads the events back from the folder while the recording still runs. Unreadable events count
  // as zero, so the waits below just try again. A key's release follows its press, so counting
  // releases waits for both.
  auto count_keys = [&] {
    auto events = read_input_events(folder);
    if (!events) return std::size_t{0};
    return static_cast<std::size_t>(std::count_if(events->begin(), events->end(), [](const InputEvent& e) {
      return std::holds_alternative<input::KeyUp>(e.kind);
    }));
  };

  click(form_->save);
  click(form_->text);
  // The click can return before the form has moved its focus, and keys typed too early would go to
  // the wrong control.
  ASSERT_TRUE(password_focused(false));
  PV_ASSERT_OK(server_->run({"xdotool", "type", "hi"}));
  // Both keys of "hi" have to be in the folder before the focus moves on to the password field.
  ASSERT_TRUE(wait_for([&] { return count_keys() == 2; }));
  click(form_->password);
  ASSERT_TRUE(password_focused(true));
  PV_ASSERT_OK(server_->run({"xdotool", "type", "secret"}));
  // Two keys from "hi" and six from "secret" make eight.
  ASSERT_TRUE(wait_for([&] { return count_keys() == 8; }));
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);

  auto events = read_input_events(folder);
  PV_ASSERT_OK(events);
  std::vector<input::KeyDown> keys;
  for (const InputEvent& e : *events) {
    if (auto* k = std::get_if<input::KeyDown>(&e.kind)) keys.push_back(*k);
  }
  ASSERT_EQ(keys.size(), 8u);
  EXPECT_EQ(keys[0].characters, std::optional<std::string>("h"));
  EXPECT_EQ(keys[1].characters, std::optional<std::string>("i"));
  // Keys 2 to 7 are the letters of "secret": the presses stay in the recording, but with the
  // hidden key code and no characters.
  for (std::size_t i = 2; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].key_code, events::kHiddenKeyCode) << i;
    EXPECT_FALSE(keys[i].characters) << i;
  }
  const std::string text = test::read_text(folder / "events.ndjson");
  // Searches the raw file too, not only the parsed events. The quotes keep letters inside longer
  // words from matching, and neither letter occurs in "hi".
  EXPECT_EQ(text.find("\"s\""), std::string::npos);
  EXPECT_EQ(text.find("\"c\""), std::string::npos);

  auto elements = read_click_elements(folder);
  PV_ASSERT_OK(elements);
  // One element for each click, in click order: Save, the text field, the password field.
  ASSERT_EQ(elements->size(), 3u);
  const ClickElement& save = (*elements)[0];
  EXPECT_EQ(save.role, "AXButton");
  EXPECT_EQ(save.name, "Save");
  EXPECT_EQ(save.app, "palvoro-gtk-form");
  ASSERT_TRUE(save.frame.has_value());
  EXPECT_EQ(save.frame->x, form_->save.x);
  EXPECT_EQ(save.frame->width, form_->save.width);
  EXPECT_FALSE(save.secure);
  EXPECT_EQ((*elements)[1].role, "AXTextField");
  EXPECT_FALSE((*elements)[1].secure);
  EXPECT_EQ((*elements)[2].role, "AXTextField");
  EXPECT_EQ((*elements)[2].subrole, "AXSecureTextField");
  EXPECT_TRUE((*elements)[2].secure);
  EXPECT_TRUE((*elements)[2].name.empty());
}

}  // namespace
}  // namespace palvoro
