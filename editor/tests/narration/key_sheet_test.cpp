// The API key form headless: each service's words in its title, field and
// button, the shape check's refusals with a capital first letter, a clean
// key handed back by Connect or Enter, a blank field that hands back
// nothing, the busy line in place of the buttons, "Get a key" opening the
// service's page, and the field taking the keyboard once when asked.

#include <gtest/gtest.h>

#include "editor/src/narration/key_sheet.h"
#include "editor/tests/takes/clicks.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::heygen_connect {
namespace {

// Draws the API key form in a headless host, one frame at a time, and checks what it shows and
// hands back. A test sets `entry`, `heygen` or `busy`, then clicks or types; frame() passes these
// to show() and gathers returned keys in `handed` and requested pages in `opened`. node() and
// click() draw frames themselves, so they see the fields as just set, while shows() reads the
// shapes of the frame drawn last. The two lists grow until a test clears them.
class KeySheet : public ::testing::Test {
 protected:
  void SetUp() override { ui_kit::install(host); }
  // One frame of the form; what it handed back.
  std::optional<std::string> frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {420, 360};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui inner = root.child(root.max_rect().shrink(10));
    auto got = show(inner, entry, heygen, "Your avatar speaks your narration.", busy,
                    [this](const std::string& a) { opened.push_back(a); });
    host.end_frame();
    time += 1.0 / 60;
    if (got) handed.push_back(*got);
    return got;
  }
  // Draws a frame before searching, so the answer fits the current fields. The pointer leads into
  // the host's node list: read what is needed from it before drawing again.
  const ui_kit::AccessNode* node(std::string_view label) {
    frame();
    for (const auto& n : host.access_nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // Matches a shape's whole text and draws nothing, so call frame() first if a field has changed
  // since the last one.
  bool shows(std::string_view text) {
    for (const auto& s : host.shapes())
      if (s.text == text) return true;
    return false;
  }
  void click(std::string_view label) {
    const ui_kit::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    test::click_at([&](ui_kit::FrameInput in) { frame(std::move(in)); }, n->rect.center());
  }
  // Enter reaches the form only while its field has the keyboard, hence the click first.
  void press_enter_in_field() {
    click(heygen ? "HeyGen API key" : "ElevenLabs API key");
    ui_kit::FrameInput in;
    in.keys.push_back({ui_kit::Key::Enter});
    frame(in);
    frame();
  }

  ui_kit::Host host;
  double time = 1;
  KeyEntry entry;
  bool heygen = true;
  bool busy = false;
  std::vector<std::string> opened, handed;
};

TEST_F(KeySheet, EachServiceNamesItselfInTheTitleFieldAndPage) {
  for (bool h : {true, false}) {
    heygen = h;
    const std::string service = h ? "HeyGen" : "ElevenLabs";
    frame();
    EXPECT_TRUE(shows("Connect " + service)) << service;
    EXPECT_NE(node(service + " API key"), nullptr) << service;
    // The list is emptied so that one click must account for exactly one opened page.
    opened.clear();
    click("Get a key");
    ASSERT_EQ(opened.size(), 1u) << service;
    EXPECT_EQ(opened[0], key_page(h));
  }
  EXPECT_EQ(key_page(true), "https://app.heygen.com/api-keys");
  EXPECT_EQ(key_page(false), "https://elevenlabs.io/app/settings/api-keys");
}

TEST_F(KeySheet, TheShapeCheckRefusesWithACapitalAndAGoodKeyComesBackTrimmed) {
  struct Case {
    std::string text;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"sk_abc\ndef0123456789", "An API key has no spaces or line breaks"},
      {"sk_abc def0123456789", "An API key has no spaces or line breaks"},
      {"short-key", "That is too short to be an API key"},
      {"  sk_0123456789abcdef  ", std::nullopt},
  };
  for (const Case& c : cases) {
    // Starting with an old refusal proves that a good key removes it and that a bad one replaces
    // it.
    entry = KeyEntry{c.text, std::string("an old refusal"), false};
    handed.clear();
    click("Connect");
    if (c.error) {
      EXPECT_EQ(entry.error, c.error) << c.text;
      EXPECT_TRUE(handed.empty()) << c.text;
      // The click may set the refusal after the form was drawn, so one more frame is needed before
      // looking for its text.
      frame();
      EXPECT_TRUE(shows(*c.error)) << "the refusal stands under the field";
      if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
        EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 360, std::string(gallery) + "/key-form.png"));
      }
    } else {
      EXPECT_FALSE(entry.error) << "a good key clears the refusal";
      EXPECT_EQ(handed, std::vector<std::string>{"sk_0123456789abcdef"});
    }
  }
  // The context goes in front of the message with a colon, and the capital goes to the first
  // letter of the joined sentence, not to the message itself.
  Error nested("paste a key first");
  nested.context("reading the key");
  EXPECT_EQ(refusal_text(nested), "Reading the key: paste a key first");
}

TEST_F(KeySheet, EnterHandsTheKeyBackAndABlankFieldHandsBackNothing) {
  entry.text = "sk_0123456789abcdef";
  press_enter_in_field();
  EXPECT_EQ(handed, std::vector<std::string>{"sk_0123456789abcdef"});

  handed.clear();
  entry = KeyEntry{"    ", std::nullopt, false};
  const ui_kit::AccessNode* connect = node("Connect");
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->disabled) << "nothing typed: Connect is greyed out";
  press_enter_in_field();
  click("Connect");
  EXPECT_TRUE(handed.empty());
  EXPECT_FALSE(entry.error) << "a blank field is not refused, it is ignored";
}

TEST_F(KeySheet, WhileBusyTheFieldIsShutAndOnlyTheCheckingLineShows) {
  busy = true;
  entry.text = "sk_0123456789abcdef";
  frame();
  EXPECT_TRUE(shows("Checking the key\u2026"));
  EXPECT_EQ(node("Connect"), nullptr);
  EXPECT_EQ(node("Get a key"), nullptr);
  const ui_kit::AccessNode* field = node("HeyGen API key");
  ASSERT_NE(field, nullptr);
  // Clicking the shut field first makes the test strict: an open field would now take the typing
  // and the Enter below.
  test::click_at([&](ui_kit::FrameInput in) { frame(std::move(in)); }, field->rect.center());
  ui_kit::FrameInput typing;
  typing.text = "zz";
  typing.keys.push_back({ui_kit::Key::Enter});
  frame(typing);
  EXPECT_EQ(entry.text, "sk_0123456789abcdef") << "no typing while the key is checked";
  EXPECT_TRUE(handed.empty());
  EXPECT_TRUE(host.repaint_after()) << "the spinner keeps turning";
}

TEST_F(KeySheet, AFocusRequestPutsTheCaretInTheFieldOnce) {
  // The first frame uses up the request, and by the second the field has the keyboard, so "sk_"
  // arrives without a click.
  entry.focus_request = true;
  frame();
  EXPECT_FALSE(entry.focus_request);
  frame();
  EXPECT_NE(host.text_field(), 0u) << "the key field has the keyboard";
  ui_kit::FrameInput typing;
  typing.text = "sk_";
  frame(typing);
  EXPECT_EQ(entry.text, "sk_");
}

}  // namespace
}  // namespace palvoro::heygen_connect
