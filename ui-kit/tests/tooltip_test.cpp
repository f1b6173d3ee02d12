#include <gtest/gtest.h>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/section_header.h"
#include "ui-kit/src/widgets/toast.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/testing/host_script.h"
#include "ui-kit/testing/raster.h"

#include <cstdlib>

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;

// Rests the pointer on `at` long enough for a tooltip and returns the texts
// painted in the tooltip layer in the last frame.
template <class F>
std::vector<std::string> rest_on(HostScript& s, Vec2 at, F&& body) {
  s.step = 0.1;
  s.in.pointer = at;
  for (int i = 0; i < 8; ++i) s.frame(body);
  std::vector<std::string> texts;
  for (const Shape& sh : s.host.shapes())
    if (sh.layer == Layer::Tooltip && sh.kind == ShapeKind::Text) texts.push_back(sh.text);
  return texts;
}

Shortcut ctrl_shift(Key k) {
  Shortcut s;
  s.command = s.shift = true;
  s.key = k;
  return s;
}

TEST(ButtonTooltip, ShowsTheTextAndTheShortcutCaps) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  auto body = [](Ui& ui) {
    button_ui(ui, KitButton("Export").with_tooltip("Export the video").with_shortcut(ctrl_shift(Key::E)));
  };
  auto texts = rest_on(s, {20, 10}, body);
  EXPECT_EQ(texts, (std::vector<std::string>{"Export the video", "Ctrl", "Shift", "E"}));
  const AccessNode* tip = nullptr;
  for (const AccessNode& n : s.host.access_nodes())
    if (n.role == Role::Tooltip) tip = &n;
  ASSERT_NE(tip, nullptr);
}

TEST(ButtonTooltip, ShortcutOnlyButtonsStillGetOneAndDisabledOnesNone) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  auto bare = [](Ui& ui) { button_ui(ui, KitButton::icon_button("\xee\x84\xb6", "").with_shortcut(ctrl_shift(Key::K))); };
  EXPECT_EQ(rest_on(s, {10, 10}, bare).size(), 4u);  // the empty text, then three caps

  HostScript d;
  install_with(d.host, Theme{}, true);
  auto disabled = [](Ui& ui) {
    Ui c = ui.child(ui.max_rect());
    c.set_enabled(false);
    button_ui(c, KitButton("Export").with_tooltip("Export the video"));
  };
  EXPECT_TRUE(rest_on(d, {20, 10}, disabled).empty());
}

// A page widget's tooltip gives way to a menu opened under the pointer,
// from the frame after the menu first shows (which asks for that frame);
// a row of the menu keeps its own tooltip, and a toast, which shares the
// menu's layer, takes no tooltip away. The page's tooltip is back once the
// menu has gone.
TEST(ButtonTooltip, AnOpenMenuTakesThePagesTooltipAwayButNotItsOwn) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  const Id menu = make_id("test-menu");
  bool menu_open = false;
  auto body = [&](Ui& ui) {
    const Response r = button_ui(ui, KitButton("Callout").with_tooltip("Drag to move it"));
    if (menu_open) {
      s.host.open_popup(menu);
      // Where the pointer was when it opened, as a context menu opens.
      (void)ui.popup(menu, Rect::from_size({20, 10}, {0, 0}), menu::menu_popup_style(160), [&](Ui& m) {
        const Response row = menu::item(menu::MenuItem("Edit words"), m);
        (void)hover_tooltip(m, row, "Type new words");
      });
    }
    (void)r;
    (void)feedback::show_toasts(ui);
  };
  feedback::push_toast(s.host, feedback::Toast(feedback::Tone::Neutral, "Saved").with_duration(std::nullopt));
  EXPECT_EQ(rest_on(s, {20, 10}, body), (std::vector<std::string>{"Drag to move it"})) << "a toast took it away";

  menu_open = true;
  s.frame(body);
  EXPECT_TRUE(s.host.repaint_requested()) << "the frame that takes the tooltip away is never drawn";
  s.frame(body);
  std::vector<std::string> texts;
  for (const Shape& sh : s.host.shapes())
    if (sh.layer == Layer::Tooltip && sh.kind == ShapeKind::Text) texts.push_back(sh.text);
  EXPECT_TRUE(texts.empty()) << texts.front();
  if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
    testing::write_frame_png(s.host, 400, 200, std::string(gallery) + "/tooltip-under-menu.png");

  // The menu's first row, rested on, shows its own.
  const auto popups = s.host.open_popup_rects();
  ASSERT_EQ(popups.size(), 1u);
  const Rect first = popups[0].second;
  EXPECT_EQ(rest_on(s, {first.min.x + 20, first.min.y + 12}, body), (std::vector<std::string>{"Type new words"}));

  menu_open = false;
  s.host.close_popup(menu);
  EXPECT_EQ(rest_on(s, {20, 10}, body), (std::vector<std::string>{"Drag to move it"}));
}

TEST(ButtonTooltip, ShortcutTextInsideWidensTheButton) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  float plain = 0, with = 0;
  s.frame([&](Ui& ui) {
    plain = button_ui(ui, KitButton("Save")).rect.width();
    Shortcut k;
    k.ctrl = true;
    k.key = Key::S;
    with = button_ui(ui, KitButton("Save").with_shortcut(k).with_show_shortcut(true)).rect.width();
    float sw = ui.measure_text("Ctrl+S", FontChoice{FontFamily::Proportional, 12}).x;
    EXPECT_NEAR(with - plain, sw + 10, 0.01);
  });
  bool painted = false;
  for (const Shape& sh : s.host.shapes()) painted = painted || sh.text == "Ctrl+S";
  EXPECT_TRUE(painted);
}

TEST(SectionTooltip, SaysExpandWhenClosedAndCollapseWhenOpen) {
  for (bool open : {false, true}) {
    HostScript s;
    install_with(s.host, Theme{}, true);
    auto body = [&](Ui& ui) {
      SectionHeader h;
      h.title = "Audio";
      h.default_open = open;
      h.body = [](Ui& b) { b.allocate({10, 10}); };
      section_header(h, ui);
    };
    auto texts = rest_on(s, {200, 19}, body);
    EXPECT_EQ(texts, (std::vector<std::string>{open ? "Collapse" : "Expand"}));
  }
}

// A long tooltip on a widget at the window's right edge wraps at the
// tooltip's width and stays inside the window, on a narrow window too.
TEST(ButtonTooltip, ALongTextWrapsAndStaysInsideTheWindow) {
  const std::string long_text =
      "The speech recogniser: whisper (larger models are more accurate and slower); it runs on this computer";
  for (float width : {800.f, 260.f}) {
    HostScript s;
    s.in.screen = {width, 600};
    install_with(s.host, Theme{}, true);
    auto body = [&](Ui& ui) {
      Ui right = ui.child(Rect{{width - 90, 0}, {width, 40}});
      button_ui(right, KitButton("Model").with_tooltip(long_text).with_shortcut(ctrl_shift(Key::M)));
    };
    auto texts = rest_on(s, {width - 40, 10}, body);
    ASSERT_FALSE(texts.empty()) << width;
    const AccessNode* tip = nullptr;
    for (const AccessNode& n : s.host.access_nodes())
      if (n.role == Role::Tooltip) tip = &n;
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->rect.min.x, 0) << width;
    EXPECT_LE(tip->rect.max.x, width) << width;
    EXPECT_GT(tip->rect.height(), 40) << "wrapped onto several lines at " << width;
    // Read out whole, each word apart from the next where a row broke.
    EXPECT_EQ(tip->label.rfind(long_text, 0), 0u) << tip->label;
    float right_edge = 0;
    for (const Shape& sh : s.host.shapes())
      if (sh.layer == Layer::Tooltip && sh.kind == ShapeKind::Text) right_edge = std::max(right_edge, sh.rect.max.x);
    EXPECT_LE(right_edge, width) << "no word painted past the window's edge";
    EXPECT_EQ(texts.back(), "M") << "the caps follow the text";
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY"))
      testing::write_frame_png(s.host, int(width), 600,
                               std::string(gallery) + "/tooltip-long-" + std::to_string(int(width)) + ".png");
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
