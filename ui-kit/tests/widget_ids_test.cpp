// Widget memory follows the widget, not its place on the screen: what the
// layout above moves must not close an open menu or end an edit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/number_box.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

struct Page {
  float above = 40;  // the height of what lies above the widgets
  int choice = 0;
  float amount = 5;
  Color colour = Color::rgb(0x336699);

  void draw(Ui& root) {
    Ui ui = root.child(root.max_rect().shrink(10));
    ui.allocate({10, above});
    menu::select_button_labelled(menu::select_option(menu::select_option(menu::select(choice), 0, "One"), 1, "Two"), "Choice", ui);
    number_box(ui, NumberBox(amount, std::pair{0.0f, 100.0f}));
    color_picker(ColorPicker{{}, &colour, 232, false}, ui);
  }
};

const AccessNode* field(const testing::Script& s, std::string_view label) {
  for (const AccessNode* n : s.nodes(Role::TextField))
    if (n->label == label) return n;
  return nullptr;
}

TEST(WidgetIds, OpenMenuAndEditsSurviveTheLayoutMoving) {
  testing::Script s;
  s.host.set_fonts(build_fonts(true).definitions);
  Page page;
  auto body = [&](Ui& ui) { page.draw(ui); };
  s.frame(body);
  Rect trigger = s.nodes(Role::ComboBox).at(0)->rect;
  s.click(trigger.center(), body);
  ASSERT_EQ(s.nodes(Role::MenuItemCheckBox).size(), 2u) << "the select menu opens";

  // One point, then a whole row: the menu stays open below its moved trigger.
  for (float by : {1.0f, 30.0f}) {
    page.above += by;
    s.frame(body);
    ASSERT_EQ(s.nodes(Role::MenuItemCheckBox).size(), 2u) << "moved by " << by;
    EXPECT_GT(s.nodes(Role::MenuItemCheckBox)[0]->rect.min.y, s.nodes(Role::ComboBox).at(0)->rect.max.y);
  }
  // Choosing from the moved menu writes the value.
  s.click(s.nodes(Role::MenuItemCheckBox)[1]->rect.center(), body);
  EXPECT_EQ(page.choice, 1);
  s.frame(body);
  EXPECT_TRUE(s.nodes(Role::MenuItemCheckBox).empty()) << "a choice closes the menu";

  // The number box's text editor: typed text survives a move and is taken
  // by Enter after it.
  s.click(s.nodes(Role::Slider).at(0)->rect.center(), body);
  s.in.text = "42";
  s.frame(body);
  page.above += 1;
  s.frame(body);
  const AccessNode* number = nullptr;
  for (const AccessNode* n : s.nodes(Role::TextField))
    if (n->value == "42") number = n;
  ASSERT_NE(number, nullptr) << "the edit goes on after the move";
  s.press(Key::Enter);
  s.frame(body);
  EXPECT_EQ(page.amount, 42.0f);

  // The colour picker's hex field likewise.
  s.click(field(s, "Hex colour")->rect.center(), body);
  s.press(Key::A);
  s.in.keys.back().ctrl = true;
  s.frame(body);
  s.in.text = "FF0000";
  s.frame(body);
  page.above -= 7;
  s.frame(body);
  ASSERT_NE(field(s, "Hex colour"), nullptr);
  EXPECT_EQ(field(s, "Hex colour")->value, "FF0000");
  s.press(Key::Enter);
  s.frame(body);
  EXPECT_EQ(page.colour, Color::rgb(0xFF0000));
}

TEST(WidgetIds, TwinsInOneAreaKeepMemoriesOfTheirOwn) {
  testing::Script s;
  s.host.set_fonts(build_fonts(true).definitions);
  int a = 0, b = 0;
  bool on[2] = {false, false};
  auto body = [&](Ui& ui) {
    // Two selects and two switches with nothing to tell them apart but order.
    menu::select_button_labelled(menu::select_option(menu::select_option(menu::select(a), 0, "One"), 1, "Two"), "Choice", ui);
    menu::select_button_labelled(menu::select_option(menu::select_option(menu::select(b), 0, "One"), 1, "Two"), "Choice", ui);
    for (bool& v : on) toggle(ui, Toggle{{}, std::string("Switch"), &v, false});
  };
  s.frame(body);
  auto selects = s.nodes(Role::ComboBox);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_NE(selects[0]->id, selects[1]->id);
  Rect second = selects[1]->rect;
  s.click(second.center(), body);
  auto rows = s.nodes(Role::MenuItemCheckBox);
  ASSERT_EQ(rows.size(), 2u) << "only the second select's menu opens";
  EXPECT_GT(rows[0]->rect.min.y, second.max.y);
  s.click(rows[1]->rect.center(), body);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);

  auto toggles = s.nodes(Role::Toggle);
  ASSERT_EQ(toggles.size(), 2u);
  s.click(toggles[1]->rect.center(), body);
  EXPECT_FALSE(on[0]);
  EXPECT_TRUE(on[1]);
}

// Numbered sub-ids are the ids of their texts, key + "#" + number, so
// memory kept under either form is found by the other.
TEST(WidgetIds, NumberedSubIdsAreTheIdsOfTheirTexts) {
  for (const Id parent : {Id(0), make_id("segmented"), Id(0xFFFFFFFF)})
    for (const std::string_view key : {"segment", "hover", "", "item#"})
      for (const std::size_t index : {std::size_t(0), std::size_t(7), std::size_t(12345678901)})
        EXPECT_EQ(sub_id(parent, key, index), make_id(std::string(key) + "#" + std::to_string(index), parent))
            << key << index;
}

// A segmented control is named by its options' names, each ended by a line
// break, whether the name is hashed whole or in pieces: labels, tooltips of
// icon options, empty names and names whose "#" the toolkit's "###" rule
// reads all keep the id of the joined text, as do the twins after the first.
TEST(WidgetIds, ASegmentedControlIsKnownByItsJoinedOptionNames) {
  using segmented::OptionLook;
  struct Case {
    const char* name;
    std::vector<OptionLook> options;
    std::string joined;
  } cases[] = {
      {"labels", {{"Full", {}, {}}, {"Half", {}, {}}, {"Quarter", {}, {}}}, "Full\nHalf\nQuarter\n"},
      {"tooltips", {{{}, "Top left", "x"}, {{}, "Top right", "y"}}, "Top left\nTop right\n"},
      {"empty", {{"", {}, {}}, {{}, {}, "z"}, {"B", {}, {}}}, "\n\nB\n"},
      {"hash marks", {{"A##", {}, {}}, {"#B", {}, {}}, {"C###D", {}, {}}}, "A##\n#B\nC###D\n"},
  };
  for (const Case& c : cases) {
    testing::Script s, t;
    std::vector<Id> drawn, named;
    s.frame([&](Ui& ui) {
      ui.push_id("row");
      for (int twin = 0; twin < 2; ++twin) drawn.push_back(segmented::draw(ui, c.options, 0, false, false).first.id);
    });
    t.frame([&](Ui& ui) {
      ui.push_id("row");
      for (int twin = 0; twin < 2; ++twin) named.push_back(ui.widget_id("segmented", c.joined));
    });
    EXPECT_EQ(drawn, named) << c.name;
    EXPECT_NE(drawn[0], drawn[1]) << c.name;
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
