/*
 * Runs tab rails and cards through a scripted host one frame at a time, then compares the returned
 * Response with the shapes, accessibility nodes or draw lists that frame left behind. The widgets
 * are described afresh in each frame, so what lasts between frames is the caller's own variables,
 * such as the selected byte, and what the host remembers. Animations follow the script's clock,
 * which is why tests move it by hand between frames before they look at a fade or a glide.
 */
#include "ui-kit/src/widgets/surfaces.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

// Values start at 10 so that a tab's value can't be mistaken for its index. The rail keeps only
// the pointer, so the caller's byte must outlive the frame, and a click writes the new value
// through it.
TabRail five(std::uint8_t* sel) {
  TabRail r;
  r.selected = sel;
  r.gap = 4;
  for (int i = 0; i < 5; ++i) {
    TabRailItem it;
    it.name = "Tab " + std::to_string(i);
    it.icon = "\xE2\x97\x8F";
    it.value = std::uint8_t(10 + i);
    it.separator_before = i == 3;
    it.enabled = i != 4;
    r.items.push_back(it);
  }
  return r;
}

TEST(TabRail, GeometryWithGapsAndASeparator) {
  Script s;
  std::uint8_t sel = 10;
  Response r = s.frame([&](Ui& ui) { return tab_rail_ui(five(&sel), ui); });
  EXPECT_EQ(r.rect.width(), 36);
  // Five tabs of 36, four gaps of 4 and 9 more for the separator make 205.
  EXPECT_EQ(r.rect.height(), 5 * 36 + 4 * 4 + 9);
  auto lines = s.shapes(ShapeKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  float third_bottom = 2 * 40 + 36;
  // The separator's 9 points are centred in the space between the tabs: 116 is the third tab's
  // bottom, then half the gap and half of 9 give 122.5. The fourth tab starts at 116 + 4 + 9 =
  // 129.
  EXPECT_FLOAT_EQ(lines[0]->rect.min.y, third_bottom + 2 + 4.5f);
  EXPECT_FLOAT_EQ(lines[0]->rect.width(), 24);
  auto tabs = s.nodes(Role::Tab);
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_FLOAT_EQ(tabs[3]->rect.min.y, 3 * 40 + 9);
  EXPECT_TRUE(tabs[0]->selected);
  EXPECT_TRUE(tabs[4]->disabled);
}

TEST(TabRail, CaptionedTabsPlaceIconAndCaptionByHeight) {
  struct Case {
    std::optional<float> item_height;
    float h, icon_above, caption_below;
  };
  // A height of 20 is raised to 36, and none given means 50. Both offsets shrink with half the
  // height lost from 50: at 40 that is 5, so the icon offset is 7 - 0.15 * 5 = 6.25 and the
  // caption offset 16 - 0.8 * 5 = 12.
  for (Case c : {Case{40.0f, 40, 6.25f, 12}, Case{20.0f, 36, 7 - 0.15f * 7, 16 - 0.8f * 7}, Case{{}, 50, 7, 16}}) {
    Script s;
    std::uint8_t sel = 0;
    s.frame([&](Ui& ui) {
      TabRail r;
      r.selected = &sel;
      r.item_height = c.item_height;
      r.items.push_back(TabRailItem{"Audio", std::string("Audio"), "A", {}, true, false, false, 0});
      return tab_rail_ui(r, ui);
    });
    Rect tab = s.nodes(Role::Tab)[0]->rect;
    EXPECT_FLOAT_EQ(tab.height(), c.h);
    const Shape* icon = s.text("A");
    const Shape* caption = s.text("Audio");
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(caption, nullptr);
    float mid = tab.center().y;
    // The icon sits where the same glyph centred on the expected point
    // would; the caption's capitals centre on their line.
    Script probe;
    // The capital height is measured inside the probe's frame, and the frame's result carries the
    // rounded top out. The tolerance of about half a point below leaves room for rounding.
    float caption_top = probe.frame([&](Ui& ui) {
      paint_text_centered(ui, "A", 0, mid - c.icon_above, 18, {255, 255, 255, 255});
      return std::round(mid + c.caption_below - cap_height(ui, font(1, 10)));
    });
    EXPECT_NEAR(icon->rect.min.y, probe.text("A")->rect.min.y, 0.51f);
    EXPECT_NEAR(caption->rect.min.y, caption_top, 0.51f);
  }
}

TEST(TabRail, ClicksSelectEnabledTabsOnlyAndTheHighlightGlides) {
  Script s;
  std::uint8_t sel = 10;
  auto body = [&](Ui& ui) { return tab_rail_ui(five(&sel), ui); };
  // Finds the highlight by its fill and full tab width; -1 means none was drawn, since a real one
  // starts at 0 or lower down the rail.
  auto highlight_y = [&] {
    for (const Shape* r : s.shapes(ShapeKind::Rect))
      if (r->fill == Palette::default_dark().surface_hover && r->rect.width() == 36) return r->rect.min.y;
    return -1.0f;
  };
  Response r = s.click({18, 18}, body);  // the current tab
  EXPECT_FALSE(r.changed);
  r = s.click({18, 4 * 40 + 9 + 18}, body);  // disabled
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(sel, 10);
  r = s.click({18, 40 + 18}, body);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(sel, 11);
  // The selection has already changed, but the highlight still starts from the old tab. It is
  // about halfway, near 20, after 0.075 s and at rest on 40 after another 0.1 s.
  EXPECT_FLOAT_EQ(highlight_y(), 0);
  s.t += 0.075;
  s.frame(body);
  EXPECT_NEAR(highlight_y(), 20, 4);
  s.t += 0.1;
  s.frame(body);
  EXPECT_FLOAT_EQ(highlight_y(), 40);
  // The hovered current tab gets no wash over its highlight.
  int washes = 0;
  // The pointer still rests on the second tab, so a hover wash would be a second rect of the same
  // width at y 40.
  for (const Shape* sh : s.shapes(ShapeKind::Rect))
    if (sh->rect.min.y == 40 && sh->rect.width() == 36) ++washes;
  EXPECT_EQ(washes, 1);

  // A value no tab has: no highlight; a click selects.
  sel = 99;
  s.in.pointer = {200, 300};
  s.frame(body);
  s.t += 0.5;  // the hover wash has faded
  s.frame(body);
  EXPECT_EQ(highlight_y(), -1);
  r = s.click({18, 2 * 40 + 18}, body);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(sel, 12);
}

TEST(Card, SizeLooksAndTheClickRectLagsOneFrame) {
  Script s;
  s.in.screen = {300, 400};
  s.in.pointer = {50, 20};
  bool clickable = true, selected = false;
  // The flags are captured by reference, so changing them below alters the card in the next frame.
  auto body = [&](Ui& ui) {
    return card(Card{{}, 12, clickable, selected}, ui, [](Ui& in) {
      in.allocate({40, 20});
      in.allocate({40, 20});
    });
  };
  Response r = s.frame(body);
  EXPECT_EQ(r.rect, (Rect{{0, 0}, {300, 12 + 20 + 6 + 20 + 12}}));
  EXPECT_FALSE(r.hovered);  // nothing stored yet
  EXPECT_TRUE(s.host.repaint_requested());
  r = s.frame(body);
  EXPECT_TRUE(r.hovered);
  EXPECT_TRUE(s.host.repaint_requested()) << "the hover fades in without the pointer moving";
  s.t += 0.3;
  s.frame(body);
  EXPECT_FALSE(s.host.repaint_requested()) << "faded in, the card asks for no more frames";
  Palette p = Palette::default_dark();
  const Shape* bg = s.shapes(ShapeKind::Rect).front();
  // The outer weight of 1 stands for a finished fade: the surface with 3% white mixed in.
  EXPECT_EQ(bg->fill, mix_color(p.surface, mix_color(p.surface, Color::rgb(0xFFFFFF), 0.03f), 1));
  EXPECT_EQ(bg->stroke, p.border);

  // The pointer hasn't moved off the card, so only the cleared flag can end the hover.
  clickable = false;
  selected = true;
  s.t += 0.3;
  r = s.frame(body);
  EXPECT_FALSE(r.hovered);
  bg = s.shapes(ShapeKind::Rect).front();
  EXPECT_EQ(bg->fill, p.surface);
  EXPECT_EQ(bg->stroke, p.text);
  // A selected card strokes its outline again after its content, so the last rect carries it as
  // well as the first.
  EXPECT_EQ(s.shapes(ShapeKind::Rect).back()->stroke, p.text);  // the outline above the content
  r = s.click({50, 20}, body);
  EXPECT_FALSE(r.clicked);
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

// A card inside a popup: both reserve room behind their content in the same
// layer, one inside the other.
TEST(Card, NestsInsideAPopupFrame) {
  testing::Script s;
  Id popup = make_id("p");
  // The popup has to be open before the frame that draws it.
  s.host.open_popup(popup);
  bool open = s.frame([&](Ui& ui) {
    PopupStyle style;
    style.width = 200;
    style.frame = [](Ui& f, Rect r) { f.fill_rect(r, 8, Color::rgb(0x202020)); };
    return ui.popup(popup, {{10, 10}, {50, 30}}, style, [&](Ui& body) {
      card(Card{Color::rgb(0x404040), 8, false, false}, body, [](Ui& in) { in.allocate({20, 20}); });
    });
  });
  EXPECT_TRUE(open);
  // Drawn order in the popup layer: the popup frame, the card, then nothing above them.
  const auto* dl = s.host.draw_lists()[int(Layer::Popup)];
  // Lists colours in the order their triangles are drawn, joining runs of one colour. Each index
  // is resolved through its command's own index and vertex offsets, as commands may share the
  // buffers.
  std::vector<std::uint32_t> order;
  for (const auto& cmd : dl->CmdBuffer)
    for (unsigned k = 0; k < cmd.ElemCount; ++k) {
      std::uint32_t col = dl->VtxBuffer[int(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + k)])].col;
      if (order.empty() || order.back() != col) order.push_back(col);
    }
  auto first = [&](Color c) {
    return std::find(order.begin(), order.end(), to_draw_color(c)) - order.begin();
  };
  // Within a draw list later triangles cover earlier ones, so the popup's frame must come first or
  // it would hide the card.
  EXPECT_LT(first(Color::rgb(0x202020)), first(Color::rgb(0x404040)));
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

TEST(TabRail, TooltipNamesTheTabAndItsShortcut) {
  testing::Script s;
  std::uint8_t sel = 0;
  Shortcut k;
  k.ctrl = true;
  k.key = Key::Num2;
  auto body = [&](Ui& ui) {
    TabRail r;
    r.selected = &sel;
    r.items.push_back(TabRailItem{"Background", {}, "B", {}, true, false, false, 0});
    r.items.push_back(TabRailItem{"Cursor", {}, "C", k, true, false, false, 1});
    return tab_rail_ui(r, ui);
  };
  // The pointer enters the second tab in one frame and the clock then jumps a second, so the tab
  // has been hovered long enough for its tooltip.
  s.in.pointer = {18, 36 + 18};
  s.frame(body);
  s.t += 1;
  s.frame(body);
  s.frame(body);
  std::vector<std::string> tip;
  for (const Shape& sh : s.host.shapes())
    if (sh.layer == Layer::Tooltip && sh.kind == ShapeKind::Text) tip.push_back(sh.text);
  // The shortcut is drawn as one text per key, after the tab's name.
  EXPECT_EQ(tip, (std::vector<std::string>{"Cursor", "Ctrl", "2"}));
}

}  // namespace
}  // namespace palvoro::ui_kit
