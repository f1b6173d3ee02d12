#include "agent/src/wire/roles.h"

#include <string>

#include "base/src/unicode.h"

namespace palvoro::roles {
namespace {

struct Word {
  std::string_view name;
  std::string_view word;
};

// Subroles that decide before the role does, in order.
constexpr Word kFirstSubroles[] = {
    {"AXSwitch", "switch"},
    {"AXSearchField", "search field"},
    {"AXTabButton", "tab"},
    {"AXSecureTextField", "password field"},
};

constexpr Word kRoles[] = {
    {"AXButton", "button"},
    {"AXMenuButton", "menu button"},
    {"AXPopUpButton", "pop-up button"},
    {"AXRadioButton", "radio button"},
    {"AXCheckBox", "checkbox"},
    {"AXComboBox", "combo box"},
    {"AXSlider", "slider"},
    {"AXTab", "tab"},
    {"AXLink", "link"},
    {"AXMenuItem", "menu item"},
    {"AXMenuBarItem", "menu"},
    {"AXTextField", "text field"},
    {"AXTextArea", "text field"},
    {"AXStaticText", "text"},
    {"AXHeading", "heading"},
    {"AXImage", "image"},
    {"AXRow", "row"},
    {"AXOutlineRow", "row"},
    {"AXCell", "cell"},
    {"AXList", "list"},
    {"AXTable", "table"},
    {"AXOutline", "table"},
    {"AXGroup", "group"},
    {"AXToolbar", "toolbar"},
    {"AXWebArea", "web page"},
    {"AXDisclosureTriangle", "disclosure"},
};

constexpr std::string_view kActionable[] = {
    "AXButton",     "AXLink",        "AXMenuItem",    "AXMenuBarItem", "AXMenuButton", "AXPopUpButton",
    "AXCheckBox",   "AXRadioButton", "AXTab",         "AXTextField",   "AXTextArea",   "AXComboBox",
    "AXSlider",     "AXSwitch",      "AXDisclosureTriangle", "AXIncrementor",
};

// ASCII letters lower-cased, "-" and "_" read as spaces.
std::string plain(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '-' || c == '_') c = ' ';
  }
  return out;
}

}  // namespace

std::string_view role_word(std::string_view role, std::string_view subrole) {
  for (const auto& s : kFirstSubroles) {
    if (subrole == s.name) return s.word;
  }
  if (role == "AXSwitch") return "switch";
  if (subrole == "AXCloseButton") return "close button";
  for (const auto& r : kRoles) {
    if (role == r.name) return r.word;
  }
  return "other";
}

bool is_actionable(std::string_view role) {
  for (const auto a : kActionable) {
    if (role == a) return true;
  }
  return false;
}

bool role_matches(std::string_view query, std::string_view role, std::string_view subrole) {
  const std::string_view q = unicode::trim(query);
  if (q.empty()) return true;
  if (unicode::equal_ignoring_ascii_case(q, role) || unicode::equal_ignoring_ascii_case(q, subrole)) return true;
  const std::string want = plain(q);
  const std::string word = plain(role_word(role, subrole));
  if (want == word) return true;
  if (want == "menu item" && word == "menu") return true;
  constexpr std::string_view kField = "field";
  return want == kField && word.size() >= kField.size() && word.compare(word.size() - kField.size(), kField.size(), kField) == 0;
}

}  // namespace palvoro::roles
