/*
 * Drives menu rows and the select button through a scripted host, then judges them by what a frame
 * leaves behind: painted shapes, accessibility nodes and the returned response. Each test installs
 * the theme first and describes its widgets in a body that is run again for every frame. Input set
 * on the script takes effect in the next frame, so opening a list or picking a row needs several
 * frames in order. Shapes and nodes describe the latest frame, which is why lookups follow the
 * frame they examine.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;
using menu::MenuItem;

// Returns the first shape whose text matches exactly, or null if none does, so text that was cut
// short is not found by its full label. The pointer refers to the host's own list; look it up
// again after another frame.
const Shape* text_shape(Host& host, std::string_view text) {
  for (const Shape& s : host.shapes())
    if (s.kind == ShapeKind::Text && s.text == text) return &s;
  return nullptr;
}

TEST(MenuItem, WidthLeftColumnsAndShortcutText) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Rect full_rect;
  s.frame([&](Ui& ui) {
    Ui col = ui.child(Rect::from_size({0, 0}, {100, 400}));
    float lw = col.measure_text("Rename", FontChoice{}).x;
    MenuItem plain("Rename");
    // A plain row is its label plus 16. Icon, check, shortcut and submenu together add 46 + 24 +
    // 20 = 90 more, plus the shortcut text measured at size 12.
    EXPECT_FLOAT_EQ(menu::item_desired_width(col, plain), lw + 16);
    MenuItem full("Rename");
    full.icon = "\xee\x8c\x8c";
    full.check = 1;
    full.submenu = true;
    Shortcut k;
    k.ctrl = k.shift = true;
    k.key = Key::K;
    full.shortcut = k;
    float sw = col.measure_text("Ctrl+Shift+K", FontChoice{FontFamily::Proportional, 12}).x;
    EXPECT_FLOAT_EQ(menu::item_desired_width(col, full), lw + 46 + 16 + sw + 24 + 20);

    // A check of 0 differs from no check at all: the unchecked row still reserves the check
    // column, so its label lines up with the checked one, while the row without a check starts 24
    // further left.
    MenuItem checked("Slow"), unchecked("Fast"), none("Other");
    checked.check = 1;
    unchecked.check = 0;
    Response a = menu::item_ui(col, checked);
    menu::item_ui(col, unchecked);
    menu::item_ui(col, none);
    full_rect = menu::item_ui(col, full).rect;
    EXPECT_EQ(a.rect.height(), 28);
    // A row fills the 100 wide column but grows past it when its content needs more.
    EXPECT_EQ(a.rect.width(), std::max(100.0f, menu::item_desired_width(col, checked)));
    Response empty = menu::item_ui(col, MenuItem(""));
    EXPECT_EQ(empty.rect.height(), 28);
  });
  float slow_x = text_shape(s.host, "Slow")->rect.min.x, fast_x = text_shape(s.host, "Fast")->rect.min.x;
  EXPECT_EQ(slow_x, fast_x);
  EXPECT_EQ(text_shape(s.host, "Other")->rect.min.x, slow_x - 24);
  // The shortcut is right aligned, ending 8 + 20 = 28 before the row's edge: a row ending at 300
  // would put it at 272. The position is rounded to a whole number.
  EXPECT_EQ(text_shape(s.host, "Ctrl+Shift+K")->rect.max.x, std::round(full_rect.max.x - 8 - 20));
  EXPECT_EQ(s.host.find_access("Slow")->role, Role::MenuItemCheckBox);
  EXPECT_TRUE(s.host.find_access("Slow")->checked);
  EXPECT_EQ(s.host.find_access("Other")->role, Role::MenuItem);
}

TEST(MenuItem, WashFollowsHoverFocusDangerAndDisabled) {
  struct Case {
    bool danger, enabled;
    Color wash;  // at full hover
  };
  Palette dark = Palette::default_dark();
  // A wash with zero alpha stands for no wash expected, which selects the else branch below; here
  // that is the disabled row.
  Case cases[] = {{false, true, dark.surface_hover}, {true, true, Color{41, 15, 15, 41}}, {false, false, Color{}}};
  for (const Case& c : cases) {
    HostScript s;
    install_with(s.host, Theme{}, true);
    s.step = 0.5;  // every motion finished between frames
    auto body = [&](Ui& ui) {
      Ui col = ui.child(Rect::from_size({0, 0}, {200, 400}));
      col.set_enabled(c.enabled);
      MenuItem it("Delete");
      it.danger = c.danger;
      menu::item_ui(col, it);
    };
    s.in.pointer = {-100, -100};
    s.frame(body);
    // The wash is painted before the label, so text as the very first shape proves that no wash
    // was drawn.
    EXPECT_EQ(s.host.shapes().front().kind, ShapeKind::Text) << "no wash at rest";
    // Row height is 28, so y 14 is the middle of the only row. The repeated frames let the hover
    // register and its fade reach the end before the colour is compared.
    s.in.pointer = {50, 14};
    s.frame(body);
    s.frame(body);
    s.frame(body);
    const Shape& first = s.host.shapes().front();
    if (c.wash.a) {
      EXPECT_EQ(first.kind, ShapeKind::Rect);
      EXPECT_EQ(first.fill, c.wash);
      EXPECT_EQ(first.rounding, 5);
    } else {
      EXPECT_EQ(first.kind, ShapeKind::Text);
      EXPECT_EQ(first.fill, dark.text_disabled);
    }
  }
}

TEST(Select, PicksAValueAndMarksChangedOnlyForANewOne) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  int speed = 2;
  Response last;
  // The select works on speed itself, so a pick shows up in the variable, and last holds the
  // response of the latest frame. Each builder call takes the select by move and hands it back,
  // hence the reassignment.
  auto body = [&](Ui& ui) {
    Ui col = ui.child(Rect::from_size({10, 10}, {600, 400}));
    auto sel = menu::select(speed);
    sel = menu::select_option(std::move(sel), 1, std::string("Slow"));
    sel = menu::select_option(std::move(sel), 2, std::string("Normal"));
    sel = menu::select_option(std::move(sel), 3, std::string("Fast"));
    last = menu::select_button_labelled(std::move(sel), "Choice", col);
  };
  s.frame(body);
  EXPECT_EQ(last.rect.width(), 240);  // a wide area still gives 240
  EXPECT_NE(text_shape(s.host, "Normal"), nullptr);
  s.click(last.rect.center(), body);
  // One more frame after the click gets the open list drawn, so that its rows can be found.
  s.frame(body);
  const AccessNode* fast = s.host.find_access("Fast");
  ASSERT_NE(fast, nullptr);
  EXPECT_FALSE(fast->checked);
  EXPECT_TRUE(s.host.find_access("Normal") && s.host.access_nodes().size() > 3);
  // Choosing the current one closes the list without a change.
  const AccessNode* normal = nullptr;
  // The role is part of the match so that only a row of the list qualifies, not another node with
  // the same label.
  for (const AccessNode& n : s.host.access_nodes())
    if (n.label == "Normal" && n.role == Role::MenuItemCheckBox) normal = &n;
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(normal->checked);
  // Copy the position now, because the node pointer belongs to the frame just drawn and should not
  // be used after the next one.
  Vec2 at = normal->rect.center();
  s.in.pointer = at;
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  // The response is read right after the release frame, the one in which a pick would be reported
  // as changed.
  EXPECT_FALSE(last.changed);
  EXPECT_EQ(speed, 2);
  s.frame(body);
  EXPECT_EQ(s.host.find_access("Fast"), nullptr);
  // Open again and take Fast.
  s.click(last.rect.center(), body);
  s.frame(body);
  // Rows are looked up afresh because the list was closed and opened again since the last search.
  Vec2 fast_at{};
  for (const AccessNode& n : s.host.access_nodes())
    if (n.label == "Fast") fast_at = n.rect.center();
  s.in.pointer = fast_at;
  s.in.primary_down = true;
  s.frame(body);
  s.in.primary_down = false;
  s.frame(body);
  // This time the value really moves, from 2 to 3, so changed is set.
  EXPECT_TRUE(last.changed);
  EXPECT_EQ(speed, 3);
}

TEST(Select, PlaceholderNarrowWidthAndLongLabels) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  int v = 99;
  Response r;
  s.frame([&](Ui& ui) {
    auto sel = menu::select_width(menu::select(v), 20);
    sel = menu::select_option(std::move(sel), 1, std::string("A very long option label that cannot fit"));
    r = menu::select_button_labelled(std::move(sel), "Choice", ui);
  });
  // The requested width of 20 is raised to the minimum of 64.
  EXPECT_EQ(r.rect.width(), 64);
  // The chevron is drawn from the icon family, not from a text face's own
  // private-use glyph.
  const Shape* chevron = text_shape(s.host, "\xee\x85\x80");
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->font.family, FontFamily::Icons);
  EXPECT_EQ(s.host.access_nodes().back().value, "");  // no option has the value
  // The placeholder (cut short at this width) is muted.
  const Shape* placeholder = nullptr;
  for (const Shape& sh : s.host.shapes())
    if (sh.kind == ShapeKind::Text && sh.font.family == FontFamily::Proportional) placeholder = &sh;
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->fill, Theme{}.dark.text_muted);
  v = 1;
  s.frame([&](Ui& ui) {
    auto sel = menu::select_width(menu::select(v), 160);
    sel = menu::select_option(std::move(sel), 1, std::string("A very long option label that cannot fit"));
    r = menu::select_button_labelled(std::move(sel), "Choice", ui);
  });
  const Shape* cut = nullptr;
  for (const Shape& sh : s.host.shapes())
    if (sh.kind == ShapeKind::Text && sh.text.find("…") != std::string::npos) cut = &sh;
  ASSERT_NE(cut, nullptr);
  // The cut label has to stay clear of the last 28 points of the button, with half a point of
  // tolerance. With a width of 160 it may reach at most 132.5 from the left edge.
  EXPECT_LE(cut->rect.max.x, r.rect.max.x - 28 + 0.5f);
}

// Rows of the open list of a select, as assistive technology sees them.
std::vector<AccessNode> rows(Host& host) {
  // Nodes are copied out, so the result stays usable after later frames.
  std::vector<AccessNode> out;
  for (const AccessNode& n : host.access_nodes())
    if (n.role == Role::MenuItemCheckBox) out.push_back(n);
  return out;
}

TEST(Select, TwinValuesCheckEveryTwinAndTheListIsAsWideAsTheButton) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  struct Case {
    std::vector<std::pair<int, std::string>> options;
    int value;
    std::string shown;  // the button's text
    std::vector<bool> checked;
  };
  // With twin values the button shows the first match, while both rows are checked. A value
  // without an option, or an empty option list, falls back to the placeholder.
  const Case cases[] = {
      {{{1, "One"}, {1, "Uno"}, {2, "Two"}}, 1, "One", {true, true, false}},
      {{{1, "One"}, {2, "Two"}}, 7, "Select…", {false, false}},
      {{}, 1, "Select…", {}},
  };
  for (const Case& c : cases) {
    int v = c.value;
    Response r;
    auto body = [&](Ui& ui) {
      Ui col = ui.child(Rect::from_size({10, 10}, {600, 400}));
      // All cases share one host, so the option count (3, 2 or 0) gives each case its own id and
      // keeps widget state from carrying over.
      col.push_id(std::to_string(c.options.size()));
      auto sel = menu::select_width(menu::select(v), 150);
      for (const auto& [value, label] : c.options) sel = menu::select_option(std::move(sel), value, label);
      r = menu::select_button_labelled(std::move(sel), "Choice", col);
    };
    s.frame(body);
    EXPECT_NE(text_shape(s.host, c.shown), nullptr) << c.shown;
    s.click(r.rect.center(), body);
    s.frame(body);
    std::vector<bool> checked;
    for (const AccessNode& n : rows(s.host)) checked.push_back(n.checked);
    EXPECT_EQ(checked, c.checked);
    // The frame of the list: as wide as the button, even with no rows.
    const Shape* frame = nullptr;
    // The frame is recognised by its popup layer and rounding of 8; the last match wins.
    for (const Shape& sh : s.host.shapes())
      if (sh.layer == Layer::Popup && sh.kind == ShapeKind::Rect && sh.rounding == 8) frame = &sh;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->rect.width(), 150);
    EXPECT_EQ(frame->rect.min.x, r.rect.min.x);
    EXPECT_EQ(frame->rect.min.y, r.rect.max.y + 4);
    // Closing the list also leaves the shared host ready for the next case.
    s.click({590, 390}, body);  // a click elsewhere closes it
    EXPECT_TRUE(rows(s.host).empty());
  }
}

TEST(Select, AWideRowWidensTheListButNotTheButton) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  int v = 1;
  Response r;
  auto body = [&](Ui& ui) {
    auto sel = menu::select_width(menu::select(v), 100);
    sel = menu::select_option(std::move(sel), 1, std::string("A label far too long for a hundred points"));
    r = menu::select_button_labelled(std::move(sel), "Choice", ui);
  };
  s.frame(body);
  s.click(r.rect.center(), body);
  s.frame(body);
  EXPECT_EQ(r.rect.width(), 100);
  ASSERT_EQ(rows(s.host).size(), 1u);
  // The row outgrows the button, whose own width stays at the requested 100.
  EXPECT_GT(rows(s.host)[0].rect.width(), 100);
}

TEST(Select, DisabledLooksHalfFadedAndNeverOpens) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  const Palette pal = Theme{}.dark;
  int v = 1;
  Response r;
  auto body = [&](Ui& ui) {
    Ui off = ui.child(Rect::from_size({10, 10}, {300, 100}));
    off.set_enabled(false);
    auto sel = menu::select_width(menu::select(v), 120);
    sel = menu::select_option(std::move(sel), 1, std::string("Corner"));
    r = menu::select_button_labelled(std::move(sel), "Choice", off);
  };
  s.frame(body);
  // The same click and extra frame that open an enabled select must leave no rows here.
  s.click(r.rect.center(), body);
  s.frame(body);
  EXPECT_TRUE(rows(s.host).empty());
  const Shape* label = text_shape(s.host, "Corner");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->fill, pal.text_disabled);
  const Shape* chevron = text_shape(s.host, "\xee\x85\x80");
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->fill, pal.text_disabled);
  int hairlines = 0;
  for (const Shape& sh : s.host.shapes()) {
    // A rectangle equal to the response's is the button's background. Half of 255 is 127.5, which
    // rounds to 128.
    if (sh.kind == ShapeKind::Rect && sh.rect == r.rect) {
      EXPECT_EQ(sh.fill.a, 128);  // half of an opaque fill
    }
    // The highlight colour may be used as a fill or as a stroke, so both are counted; a disabled
    // button must show neither.
    if (sh.fill == pal.highlight || sh.stroke == pal.highlight) ++hairlines;
  }
  EXPECT_EQ(hairlines, 0);
}

TEST(Select, ALabelledSelectIsNamedByItsRow) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  int v = 2;
  s.frame([&](Ui& ui) {
    auto sel = menu::select_option(menu::select(v), 2, std::string("Side by side"));
    menu::select_button_labelled(std::move(sel), "Camera layout", ui);
  });
  // The row label becomes the accessible name, and the chosen option's text is reported separately
  // as the value.
  const AccessNode* n = s.host.find_access("Camera layout");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::ComboBox);
  EXPECT_EQ(n->value, "Side by side");
}

}  // namespace
}  // namespace palvoro::ui_kit
