// The desktop's accessibility tree read over an accessibility bus of each
// test's own, against a GTK 3 window of our own on a private Xvfb, driven
// with xdotool.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/testing/testing.h"
#include "platform/src/accessibility/accessibility.h"
#include "platform/testing/accessibility_bus.h"
#include "platform/testing/gtk_form.h"
#include "platform/testing/xvfb_server.h"

extern char** environ;

namespace palvoro::platform {
namespace {

namespace a11y = accessibility;
using Clock = std::chrono::steady_clock;

template <class Pred>
bool wait_for(Pred pred) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = bus_.start()) GTEST_SKIP() << *why;
    auto server = testing::XvfbServer::start(640, 480);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
    auto form = testing::GtkForm::start();
    PV_ASSERT_OK(form);
    form_ = std::move(*form);
  }

  // The service is made on first use, which the start-up test chooses.
  void connect() {
    service_ = a11y::desktop();
    // A loaded machine may take longer than the first use waits to read the
    // bus; the answers come once it has.
    ASSERT_TRUE(wait_for([&] { return service_->focused_is_password().has_value(); }))
        << "the accessibility bus does not answer";
  }
  bool password_focused(bool expected) {
    return wait_for([&] { return service_->focused_is_password() == std::optional<bool>(expected); });
  }

  // The element at the centre of a control, once the form's tree is on the
  // bus (it registers a moment after its window shows).
  std::unique_ptr<a11y::Element> element_at(const testing::GtkForm::Rect& r) {
    std::unique_ptr<a11y::Element> found;
    wait_for([&] {
      found = service_->element_at(r.center_x(), r.center_y());
      return found && found->process_id() == static_cast<std::uint32_t>(form_->pid());
    });
    return found;
  }

  void click(const testing::GtkForm::Rect& r) {
    PV_ASSERT_OK(server_->run(
        {"xdotool", "mousemove", std::to_string(r.center_x()), std::to_string(r.center_y()), "click", "1"}));
  }

  testing::AccessibilityBus bus_;  // outlives the form and the display
  std::unique_ptr<testing::XvfbServer> server_;
  std::unique_ptr<testing::GtkForm> form_;
  std::shared_ptr<a11y::Accessibility> service_;
};

TEST_F(AccessibilityTest, NamesTheControlUnderAPoint) {
  ASSERT_NO_FATAL_FAILURE(connect());
  struct Case {
    const char* what;
    testing::GtkForm::Rect rect;
    const char* role;
    const char* subrole;
    const char* name;
  };
  const Case cases[] = {
      {"button", form_->save, "AXButton", "", "Save"},
      {"second button", form_->cancel, "AXButton", "", "Cancel"},
      {"text field", form_->text, "AXTextField", "", ""},
      {"password field", form_->password, "AXTextField", "AXSecureTextField", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto element = element_at(c.rect);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), c.role);
    EXPECT_EQ(element->subrole(), c.subrole);
    EXPECT_EQ(element->name(), c.name);
    const auto bounds = element->bounds();
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(bounds->x, c.rect.x);
    EXPECT_EQ(bounds->y, c.rect.y);
    EXPECT_EQ(bounds->width, c.rect.width);
    EXPECT_EQ(bounds->height, c.rect.height);
    EXPECT_EQ(element->application(), "palvoro-gtk-form");  // the name it gives itself on the bus
  }

  // The tree around a control: its parent holds it among its children.
  auto save = element_at(form_->save);
  ASSERT_NE(save, nullptr);
  auto parent = save->parent();
  ASSERT_NE(parent, nullptr);
  std::vector<std::string> names;
  for (const auto& child : parent->children()) names.push_back(child->name());
  EXPECT_NE(std::find(names.begin(), names.end(), "Save"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Cancel"), names.end());

  // Nothing accessible lies on the bare desktop.
  EXPECT_EQ(service_->element_at(600, 400), nullptr);
}

// A window that has no accessibility tree and names no process (an old X
// program) lies over the form's Save button: a click there is on that
// window, so no element of the form beneath it is named, while the part of
// the form it leaves free still names its controls.
TEST_F(AccessibilityTest, AWindowWithoutATreeOverAnApplicationNamesNothingOfIt) {
  if (std::system("command -v xlogo >/dev/null") != 0) GTEST_SKIP() << "xlogo is not installed (scripts/deps installs it)";
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NE(element_at(form_->save), nullptr);
  const testing::GtkForm::Rect& save = form_->save;
  const std::string geometry = std::to_string(save.width + 8) + "x" + std::to_string(save.height + 8) + "+" +
                               std::to_string(save.x - 4) + "+" + std::to_string(save.y - 4);
  std::string program = "/usr/bin/xlogo", flag = "-geometry";
  char* argv[] = {program.data(), flag.data(), const_cast<char*>(geometry.c_str()), nullptr};
  pid_t logo = 0;
  ASSERT_EQ(::posix_spawn(&logo, argv[0], nullptr, nullptr, argv, environ), 0);
  const std::string listed = ::testing::TempDir() + "xlogo-" + std::to_string(::getpid()) + ".txt";
  const auto shown = [&] {
    (void)server_->run({"sh", "-c", "xdotool search --onlyvisible --name '^xlogo$' > '" + listed + "' 2>/dev/null; true"});
    return !test::read_text(listed).empty();
  };
  const bool logo_shown = wait_for(shown);
  std::unique_ptr<a11y::Element> under;
  if (logo_shown) under = service_->element_at(save.center_x(), save.center_y());
  auto cancel = element_at(form_->cancel);
  ::kill(logo, SIGKILL);
  ::waitpid(logo, nullptr, 0);
  ASSERT_TRUE(logo_shown) << "xlogo's window never showed";
  EXPECT_EQ(under, nullptr) << "named " << under->name() << " of the form beneath the window";
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->name(), "Cancel");
}

TEST_F(AccessibilityTest, FollowsTheFocusIntoAndOutOfAPasswordField) {
  // A password field that has the focus before the bus is first read is
  // found by the first reading.
  click(form_->password);
  ASSERT_TRUE(form_->wait_for_line("focus password"));
  ASSERT_NO_FATAL_FAILURE(connect());
  EXPECT_TRUE(password_focused(true));
  click(form_->text);
  EXPECT_TRUE(password_focused(false));
  click(form_->password);
  EXPECT_TRUE(password_focused(true));
  click(form_->save);
  EXPECT_TRUE(password_focused(false));
}

// An application that stops answering holds a lookup up for a bounded time
// only, and the focus answer never waits for it; once it answers again, so
// does the tree.
TEST_F(AccessibilityTest, AStoppedApplicationDoesNotHoldLookupsUp) {
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NE(element_at(form_->save), nullptr);
  click(form_->password);
  ASSERT_TRUE(password_focused(true));
  ASSERT_EQ(::kill(form_->pid(), SIGSTOP), 0);
  auto stalled = service_->element_at(form_->cancel.center_x(), form_->cancel.center_y());
  if (stalled) (void)stalled->name();
  EXPECT_EQ(service_->focused_is_password(), std::optional<bool>(true));
  ASSERT_EQ(::kill(form_->pid(), SIGCONT), 0);
  auto cancel = element_at(form_->cancel);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->name(), "Cancel");
}

}  // namespace
}  // namespace palvoro::platform
