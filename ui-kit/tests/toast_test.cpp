/*
 * Draws toasts through whole frames on a headless host and looks for them among the accessibility
 * nodes. A test pushes a toast, keeps the sequence number it gets back, and draws a page that
 * calls show_toasts; a pressed action button comes back from that call as its label with the same
 * number. The clock moves on with the frames, so a count of frames stands for a length of time,
 * and a button is pressed only once its card has slid into place.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/testing/host_script.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::ui_kit::feedback {
namespace {

using palvoro::ui_kit::testing::HostScript;

// Keeps the last action reported. A frame without one leaves it alone, so a test can look after
// the several frames a click may take.
struct Page {
  std::optional<std::pair<std::string, std::uint64_t>> action;
  void operator()(Ui& ui) {
    if (auto a = show_toasts(ui)) action = a;
  }
};

// Matches the whole title, and gives null once the toast has gone. The pointer leads into the
// host's own nodes, so look the card up again after drawing another frame.
const AccessNode* card(Host& host, std::string_view title) {
  for (const AccessNode& n : host.access_nodes())
    if (n.role == Role::Status && n.label == title) return &n;
  return nullptr;
}

TEST(Toasts, ShowNoMediaResultCodes) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  // The same code stands here twice, with its letters in upper and lower case; neither may reach
  // the text that is read out.
  push_toast(s.host, toast_detail(Toast(Tone::Danger, "The import didn\u2019t work"),
                                  "a.mov can't be read: The media format is not supported. (0xC00D36C4) (0xc00d36c4)"));
  Page page;
  s.frame(page);
  const AccessNode* n = card(s.host, "The import didn\u2019t work");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->value.find("0x"), std::string::npos) << n->value;
}

TEST(Toasts, StackUpwardsFadeAfterTheirTimeAndPauseWhileHovered) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  s.step = 0.1;
  Page page;
  s.frame(page);
  push_toast(s.host, Toast(Tone::Success, "Copied"));
  s.frame(page);
  const AccessNode* first = card(s.host, "Copied");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->rect.width(), 340);
  EXPECT_EQ(first->rect.max.x, 800 - 16);
  push_toast(s.host, Toast(Tone::Danger, "Export failed"));
  // Three frames of 0.1 s let both cards settle. The newer one takes the bottom place, 16 above
  // the window's edge, and pushes the older up with a gap of 8.
  for (int i = 0; i < 3; ++i) s.frame(page);
  Rect older = card(s.host, "Copied")->rect, newer = card(s.host, "Export failed")->rect;
  EXPECT_NEAR(newer.max.y, 600 - 16, 0.5);
  EXPECT_NEAR(older.max.y, newer.min.y - 8, 0.5);

  // Hover the newer one for a long time; the older one runs out.
  s.in.pointer = newer.center();
  // 60 frames are 6 s, longer than a toast lives unhovered. Hovering holds only the card under the
  // pointer, so the other one still runs out.
  for (int i = 0; i < 60; ++i) s.frame(page);
  EXPECT_EQ(card(s.host, "Copied"), nullptr);
  ASSERT_NE(card(s.host, "Export failed"), nullptr);
  // Away from it: it lives 4 s more, then fades for 0.18 s.
  s.in.pointer = {-100, -100};
  // 38 frames are 3.8 s, just short of the 4 s; the five after them make 4.3 s, past the end of
  // the fade at 4.18 s.
  for (int i = 0; i < 38; ++i) s.frame(page);
  EXPECT_NE(card(s.host, "Export failed"), nullptr);
  for (int i = 0; i < 5; ++i) s.frame(page);
  EXPECT_EQ(card(s.host, "Export failed"), nullptr);
}

TEST(Toasts, ActionIsReportedOnceWithItsSequence) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Page page;
  // A toast with no duration doesn't run out, so it is still there to be pressed after the frames
  // below.
  std::uint64_t seq = push_toast(s.host, toast_action(Toast(Tone::Neutral, "Slide deleted"), "Undo").with_duration(std::nullopt));
  for (int i = 0; i < 20; ++i) s.frame(page);  // slid into place
  const AccessNode* undo = s.host.find_access("Undo");
  ASSERT_NE(undo, nullptr);
  s.click(undo->rect.center(), page);
  ASSERT_TRUE(page.action);
  EXPECT_EQ(page.action->first, "Undo");
  EXPECT_EQ(page.action->second, seq);
}

TEST(Toasts, OnlyTheCloseButtonCountsAsClosedByHand) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  s.step = 0.1;
  Page page;
  const std::uint64_t asked =
      push_toast(s.host, toast_action(Toast(Tone::Neutral, "Allow?"), "Allow").with_duration(std::nullopt));
  const std::uint64_t brief = push_toast(s.host, Toast(Tone::Neutral, "Saved").with_duration(0.3));
  // A fading card still has its node, so the toast can be found although its time is up. Running
  // out must not count as closing by hand.
  for (int i = 0; i < 5; ++i) s.frame(page);  // the brief one ran out and fades
  ASSERT_NE(card(s.host, "Saved"), nullptr);
  EXPECT_FALSE(toast_closed_by_hand(s.host, brief));
  EXPECT_FALSE(toast_closed_by_hand(s.host, asked));
  // These frames take the brief toast past its 0.3 s and the fade of 0.18 s. The close button
  // found next can then only belong to the toast still up.
  for (int i = 0; i < 5; ++i) s.frame(page);
  const AccessNode* close = s.host.find_access("Dismiss");
  ASSERT_NE(close, nullptr);
  s.click(close->rect.center(), page);
  // Closing a toast is not an answer to it: no action is reported.
  EXPECT_FALSE(page.action);
  EXPECT_TRUE(toast_closed_by_hand(s.host, asked));
}

// A question asked in a toast while a sheet is open (an agent asking to use
// the program over the connect sheet): the toast is above the sheet's
// backdrop, whichever is drawn first, and a press on it never reaches the
// backdrop.
TEST(Toasts, AQuestionIsAnsweredOverAModalSheetsBackdrop) {
  for (const bool toasts_first : {true, false}) {
    HostScript s;
    install_with(s.host, Theme{}, true);
    std::optional<std::pair<std::string, std::uint64_t>> action;
    bool backdrop = false;
    auto page = [&](Ui& ui) {
      auto modal = [&] {
        const sheet::Sheet sh = sheet::width(sheet::make("connect-agent", "Connect an agent"), 420);
        const bool closed = sheet::show(sh, ui, [&](Ui& body) {
          body.text(body.allocate({200, 20}).min, "Copy the setup line", FontChoice{FontFamily::Proportional, 13},
                    Color{200, 200, 200, 255});
        });
        // Gathered over all frames, since a click may draw more than one and the sheet reports its
        // closing only in the frame where it happens. The page goes on showing the sheet
        // regardless.
        backdrop = backdrop || closed;
      };
      if (!toasts_first) modal();
      if (auto a = show_toasts(ui)) action = a;
      if (toasts_first) modal();
    };
    const std::uint64_t seq =
        push_toast(s.host, toast_action(Toast(Tone::Neutral, "Allow Helper to use Palvoro?"), "Allow")
                               .with_duration(std::nullopt));
    for (int i = 0; i < 20; ++i) s.frame(page);
    // One picture is enough, as both orders would write to the same file name.
    if (toasts_first) {
      const char* gallery = std::getenv("PALVORO_UI_GALLERY");
      const std::string folder = gallery ? gallery : ::testing::TempDir();
      EXPECT_TRUE(testing::write_frame_png(s.host, 800, 600, folder + "/toast-over-sheet.png"));
    }
    const AccessNode* card_node = card(s.host, "Allow Helper to use Palvoro?");
    ASSERT_NE(card_node, nullptr);
    // A press on the card's text is the card's, not the backdrop's.
    s.click({card_node->rect.min.x + 60, card_node->rect.min.y + 14}, page);
    EXPECT_FALSE(backdrop) << (toasts_first ? "toasts first" : "sheet first");
    const AccessNode* allow = s.host.find_access("Allow");
    ASSERT_NE(allow, nullptr);
    s.click(allow->rect.center(), page);
    ASSERT_TRUE(action) << (toasts_first ? "toasts first" : "sheet first");
    EXPECT_EQ(action->first, "Allow");
    EXPECT_EQ(action->second, seq);
    // The flag has stayed down through both presses. The press below raises it, which shows that
    // the checks before could have failed.
    EXPECT_FALSE(backdrop);
    // Away from the toast the backdrop still takes the press.
    s.click({10, 10}, page);
    EXPECT_TRUE(backdrop);
  }
}

// With an animation time of 0 a single frame is enough to see a toast in place, or gone. In a
// window 300 wide the card gives up its usual 340 for 300 - 2*16 = 268.
TEST(Toasts, WithoutAnimationTheyComeAndGoAtOnceAndNarrowWindowsNarrowThem) {
  HostScript s;
  Theme t;
  t.animation_time = 0;
  install_with(s.host, t, true);
  s.in.screen = {300, 400};
  Page page;
  push_toast(s.host, Toast(Tone::Neutral, "Saved").with_duration(1.0));
  s.frame(page);
  ASSERT_NE(card(s.host, "Saved"), nullptr);
  EXPECT_EQ(card(s.host, "Saved")->rect.width(), 300 - 32);
  // Moves the clock past the toast's 1 s in one go; the very next frame must be without it.
  s.t += 1.5;
  s.frame(page);
  EXPECT_EQ(card(s.host, "Saved"), nullptr);
}

}  // namespace
}  // namespace palvoro::ui_kit::feedback
