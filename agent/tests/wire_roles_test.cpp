// Control roles: the role word of a control, actionable roles, and which
// agent queries fit a control.

#include <gtest/gtest.h>

#include "agent/src/wire/roles.h"

namespace palvoro::roles {
namespace {

TEST(Roles, RoleWords) {
  struct Case {
    const char* role;
    const char* subrole;
    const char* word;
  };
  const Case cases[] = {
      {"AXTextField", "AXSecureTextField", "password field"},
      {"AXTextField", "", "text field"},
      {"AXTextArea", "", "text field"},
      {"AXTextField", "AXSearchField", "search field"},
      {"AXButton", "AXCloseButton", "close button"},
      {"AXButton", "AXSwitch", "switch"},
      {"AXCheckBox", "AXSwitch", "switch"},
      {"AXSwitch", "AXCloseButton", "switch"},
      {"AXRadioButton", "AXTabButton", "tab"},
      {"AXPopUpButton", "", "pop-up button"},
      {"AXMenuBarItem", "", "menu"},
      {"AXOutlineRow", "", "row"},
      {"AXOutline", "", "table"},
      {"AXWebArea", "", "web page"},
      {"AXDisclosureTriangle", "", "disclosure"},
      {"AXWindow", "", "other"},
      {"AXIncrementor", "", "other"},
      {"", "", "other"},
      {"axbutton", "", "other"},  // names are compared exactly
  };
  for (const auto& c : cases) EXPECT_EQ(role_word(c.role, c.subrole), c.word) << c.role << "/" << c.subrole;
}

TEST(Roles, Actionable) {
  EXPECT_TRUE(is_actionable("AXIncrementor"));
  EXPECT_TRUE(is_actionable("AXDisclosureTriangle"));
  EXPECT_TRUE(is_actionable("AXTextArea"));
  EXPECT_FALSE(is_actionable("AXStaticText"));
  EXPECT_FALSE(is_actionable("AXRow"));
  EXPECT_FALSE(is_actionable("AXImage"));
  EXPECT_FALSE(is_actionable("axbutton"));
}

TEST(Roles, QueriesThatFit) {
  struct Control {
    const char* role;
    const char* subrole;
  };
  const Control text{"AXTextField", ""}, search{"AXTextField", "AXSearchField"},
      password{"AXTextField", "AXSecureTextField"}, popup{"AXPopUpButton", ""}, item{"AXMenuItem", ""},
      bar_item{"AXMenuBarItem", ""}, button{"AXButton", ""}, window{"AXWindow", ""};
  struct Case {
    const char* query;
    Control control;
    bool fits;
  };
  const Case cases[] = {
      {"text field", text, true},       {"Text-Field", text, true},      {"text_field", text, true},
      {"TEXT FIELD", text, true},       {" text field ", text, true},    {"field", text, true},
      {"field", search, true},          {"field", password, true},       {"password field", password, true},
      {"password field", text, false},  {"pop-up button", popup, true},  {"pop up button", popup, true},
      {"pop_up_button", popup, true},   {"menu item", item, true},       {"menu item", bar_item, true},
      {"menu", bar_item, true},         {"menu", item, false},           {"axbutton", button, true},
      {"AXSecureTextField", password, true}, {"", window, true},         {"  ", button, true},
      {"other", window, true},          {"buttons", button, false},      {"butt", button, false},
      {"b", button, false},             {"text", text, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(role_matches(c.query, c.control.role, c.control.subrole), c.fits)
        << "'" << c.query << "' on " << c.control.role << "/" << c.control.subrole;
  }
}

}  // namespace
}  // namespace palvoro::roles
