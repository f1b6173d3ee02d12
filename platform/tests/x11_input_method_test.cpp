// Panel windows and the desktop's X input method, on a private Xvfb with a
// small input method that commits a word for one key and hands every other
// key back.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "platform/src/input/synthetic_input.h"
#include "platform/src/linux/x11_input_method.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/testing/tiny_input_method.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::platform {
namespace {

using ImClock = std::chrono::steady_clock;

using testing::TinyInputMethod;
constexpr const char* kMethod = TinyInputMethod::kName;
constexpr const char* kWord = TinyInputMethod::kWord;

// Keeps the text of every key press in arrival order and ignores the other events. Text the input
// method commits is expected here too, as one entry, so a test can compare a whole typed sequence
// with one list.
struct TypedKeys : panels::WindowEvents {
  void pointer_moved(std::int32_t, std::int32_t) override {}
  void left_down(std::int32_t, std::int32_t, std::uint32_t) override {}
  void left_up(std::int32_t, std::int32_t) override {}
  void pointer_left() override {}
  void capture_lost() override {}
  void key_down(const Key& key) override { texts.push_back(key.text); }
  void timer(std::uint32_t) override {}
  void repaint_requested() override {}
  std::vector<std::string> texts;
};

// Handles the panels' events until `done` holds; false after 20 s.
bool pump_panels_until(const std::function<bool()>& done) {
  const auto end = ImClock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (ImClock::now() > end) return false;
    // The wait is capped at 20 ms because some conditions, such as the method's focus or a time
    // limit, can come true without anything arriving on the panel connection.
    pollfd fd{panels::connection_fd(), POLLIN, 0};
    (void)::poll(&fd, 1, 20);
    panels::dispatch_pending();
  }
  return true;
}

class InputMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = testing::XvfbServer::start(320, 240);
    // A skip in SetUp keeps the test body from running, so the tests can use input_ without a
    // check.
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
    auto input = input::SyntheticInput::open();
    if (!input) GTEST_SKIP() << "no XTest on the display: " << input.error().to_string();
    input_ = std::move(*input);
  }

  // A focusable panel, shown and given the keyboard.
  std::unique_ptr<panels::Window> focused_panel() {
    // The caller owns the panel and must drop it before the fixture goes, since its events go to
    // typed_. On failure the result is null with the failure already recorded, so callers stop on
    // null.
    panels::WindowOptions o;
    o.focusable = true;
    auto w = panels::Window::create(o, &typed_);
    if (!w) {
      ADD_FAILURE() << w.error().to_string();
      return nullptr;
    }
    (*w)->set_geometry(10, 10, 80, 40);
    const std::vector<std::uint8_t> pixels(80 * 40 * 4, 255);
    (*w)->present(pixels.data(), 80, 40);
    (*w)->show();
    (*w)->activate();
    panels::sync();
    return std::move(*w);
  }

  void type(char32_t c) { PV_ASSERT_OK(input_->type_character(c)); }

  // Declared before input_, so it is destroyed after it and the display outlasts the connection
  // that types on it.
  std::unique_ptr<testing::XvfbServer> server_;
  std::unique_ptr<input::SyntheticInput> input_;
  TypedKeys typed_;
};

TEST_F(InputMethodTest, TheMethodsCommittedTextAndTheKeysItHandsBackReachTheFocusedPanel) {
  // Set before the panel exists and, as the first local, restored only after the panel and the
  // method are gone.
  palvoro::test::ScopedEnv modifiers("XMODIFIERS", std::string("@im=") + kMethod);
  TinyInputMethod method;
  ASSERT_TRUE(method.opened());
  auto panel = focused_panel();
  ASSERT_TRUE(panel);
  // Typing waits for this: a key sent before the method has the focus could reach the panel as a
  // plain "a" instead of the committed word.
  ASSERT_TRUE(pump_panels_until([&] { return method.focused(); })) << "the panel never got an input context with the focus";

  type(U'a');
  type(U'b');
  // At least two, not exactly two, so a surplus key ends the wait and shows up in the comparison
  // below.
  ASSERT_TRUE(pump_panels_until([&] { return typed_.texts.size() >= 2; }));
  // The method swallows "a" and commits its word; "b" is handed back, which makes the count below
  // 1.
  EXPECT_EQ(typed_.texts, (std::vector<std::string>{kWord, "b"}));
  EXPECT_EQ(method.handed_back(), 1);

  // The method goes away: keys are read as they come again.
  method.stop();
  typed_.texts.clear();
  // A key sent before the panels saw it go may be lost with it; one of the
  // keys typed after that arrives as typed.
  for (int i = 0; i < 50 && typed_.texts.empty(); ++i) {
    type(U'c');
    const auto until = ImClock::now() + std::chrono::milliseconds(200);
    // Running out of the 200 ms also ends this wait as a success, so a lost key leads to another
    // try, up to 50 of them (about 10 s).
    ASSERT_TRUE(pump_panels_until([&] { return !typed_.texts.empty() || ImClock::now() > until; }));
  }
  ASSERT_FALSE(typed_.texts.empty()) << "no key reached the panel after the method closed";
  // Only the last entry is compared, as several tries may arrive together.
  EXPECT_EQ(typed_.texts.back(), "c");
}

TEST_F(InputMethodTest, KeysArriveWhileTheNamedMethodIsNotRunning) {
  palvoro::test::ScopedEnv modifiers("XMODIFIERS", std::string("@im=") + kMethod);
  auto panel = focused_panel();
  ASSERT_TRUE(panel);
  type(U'x');
  ASSERT_TRUE(pump_panels_until([&] { return !typed_.texts.empty(); }));
  EXPECT_EQ(typed_.texts, (std::vector<std::string>{"x"}));
}

TEST(InputMethodName, ComesFromTheImModifierOnly) {
  struct Case {
    const char* xmodifiers;
    std::string name;
  };
  // A value runs from "@im=" to the next "@" or the end, wherever it stands: "@foo=bar@im=uim"
  // gives "uim". Without the leading "@" it does not count, and "none" means no method, like an
  // unset variable.
  const Case cases[] = {
      {nullptr, ""},         {"", ""}, {"@im=fcitx", "fcitx"}, {"@im=none", ""}, {"@im=", ""},
      {"@im=ibus@foo=bar", "ibus"}, {"@foo=bar@im=uim", "uim"}, {"im=ibus", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(x11::input_method_name(c.xmodifiers), c.name) << (c.xmodifiers ? c.xmodifiers : "(unset)");
}

}  // namespace
}  // namespace palvoro::platform
