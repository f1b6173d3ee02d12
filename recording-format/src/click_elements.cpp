/*
 * Serialises click elements and works out how to describe the element under a press from its
 * neighbours in the accessibility tree. describe takes the element's own role and name, then looks
 * up to an actionable ancestor or down to a labelled descendant, and normalises whatever name it
 * ends with. Password fields are held back twice: describe never asks them for a name, and
 * click_element_line clears the name again before writing.
 */
#include "recording-format/src/click_elements.h"

#include "base/src/json/record.h"
#include "base/src/unicode.h"

namespace palvoro {

constexpr auto kClickElement = json::record<ClickElement>(
    "ClickElement",                                  //
    json::def("processMs", &ClickElement::process_ms),  //
    json::def("x", &ClickElement::x),                //
    json::def("y", &ClickElement::y),                //
    json::def("role", &ClickElement::role),          //
    json::def("subrole", &ClickElement::subrole).skip_if_empty(),
    json::def("name", &ClickElement::name).skip_if_empty(),
    json::def("frame", &ClickElement::frame).skip_if_none(),
    json::def("app", &ClickElement::app).skip_if_empty(),
    json::def("secure", &ClickElement::secure).skip_if(json::is_false));
PV_JSON_IMPL(ClickElement, kClickElement)

std::string click_element_line(ClickElement element) {
  // The flag must be settled before the name is cleared, so that a role or subrole alone is enough
  // to drop the name. The element is a by-value copy, so the caller's stays as it was.
  if (element.role == kSecureTextField || element.subrole == kSecureTextField) element.secure = true;
  if (element.secure) element.name.clear();
  constexpr json::WriteOpts kLine{false, false};
  std::string line = json::dump_compact(json::to_ordered(element, kLine));
  line += '\n';
  return line;
}

namespace elements {

namespace {

bool one_of(std::string_view role, std::initializer_list<std::string_view> roles) {
  for (auto r : roles) {
    if (r == role) return true;
  }
  return false;
}

bool is_blank(std::string_view text) { return unicode::trim(text).empty(); }

// Roles whose own name rarely says what was clicked.
bool wants_labelled_ancestor(std::string_view role) {
  return one_of(role, {"AXImage", "AXGroup", "AXUnknown", "AXStaticText"});
}

// Actionable roles that may take their name from a descendant.
bool searches_descendants(std::string_view role) {
  return is_actionable_role(role) &&
         !one_of(role, {"AXSlider", "AXTextArea", "AXComboBox", "AXTextField", "AXSearchField"});
}

bool is_label_role(std::string_view role) {
  return one_of(role, {"AXCell", "AXImage", "AXButton", "AXTextField", "AXStaticText"});
}

// Counts every node taken from the stack, including password fields and nodes without a usable
// name.
constexpr int kMaxDescendantsLooked = 40;
// Children of the element have depth 1 and nodes of depth 2 are still expanded, so nodes down to
// depth 3 are looked at.
constexpr int kDeepestExpanded = 2;

std::string descendant_label(const Node& element) {
  struct Item {
    const Node* node;
    int depth;
  };
  std::vector<Item> stack;
  auto push_children = [&](const Node& n, int depth) {
    auto kids = n.children();
    // Pushed in reverse so that the first child is popped first: the search runs depth first in
    // the tree's own order. Null children are left out.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      if (*it) stack.push_back({*it, depth});
    }
  };
  push_children(element, 1);
  for (int taken = 0; taken < kMaxDescendantsLooked && !stack.empty(); ++taken) {
    const Item item = stack.back();
    stack.pop_back();
    // Skips the field's children as well, since they are only pushed further down.
    if (item.node->is_password()) continue;
    if (is_label_role(item.node->role())) {
      std::string name = item.node->name();
      if (!is_blank(name)) return name;
    }
    // Reached also by a label role whose name is blank, so its children may still supply one.
    if (item.depth <= kDeepestExpanded) push_children(*item.node, item.depth + 1);
  }
  return {};
}

}  // namespace

bool is_actionable_role(std::string_view role) {
  return one_of(role, {"AXTab", "AXRow", "AXLink", "AXCell", "AXButton", "AXSlider", "AXSwitch", "AXMenuItem",
                       "AXCheckBox", "AXTextArea", "AXComboBox", "AXDockItem", "AXTextField", "AXMenuButton",
                       "AXMenuBarItem", "AXPopUpButton", "AXRadioButton", "AXSearchField",
                       "AXDisclosureTriangle"});
}

std::string normalize_name(std::string_view name) {
  std::string out;
  for (auto piece : unicode::split_white_space(name)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  constexpr std::size_t kMaxChars = 80;
  std::size_t pos = 0;
  // Steps by code point and cuts at the position reached, so a character of several bytes is never
  // split. A shorter text ends the loop early and stays whole.
  for (std::size_t n = 0; n < kMaxChars && pos < out.size(); ++n) unicode::next_code_point(out, pos);
  out.resize(pos);
  return out;
}

Description describe(const Node& element) {
  Description d;
  // A borrowed pointer into the caller's tree, valid only as long as that node lives.
  d.source = &element;
  d.role = std::string(element.role());
  d.subrole = std::string(element.subrole());
  if (element.is_password()) {
    d.secure = true;
    return d;
  }
  d.name = element.name();
  if (wants_labelled_ancestor(d.role)) {
    const Node* ancestor = nullptr;
    // The nearest actionable one is the only candidate: if the parent is actionable but has a
    // blank name, the grandparent is not tried.
    if (const Node* parent = element.parent()) {
      if (is_actionable_role(parent->role())) {
        ancestor = parent;
      } else if (const Node* grand = parent->parent(); grand && is_actionable_role(grand->role())) {
        ancestor = grand;
      }
    }
    // A named ancestor replaces even a name the element has: static text "Save" inside an AXButton
    // called "Save file" becomes that button. Source, role, subrole and name change together so
    // that they describe one node.
    if (ancestor && !ancestor->is_password()) {
      std::string name = ancestor->name();
      if (!is_blank(name)) {
        d.source = ancestor;
        d.role = std::string(ancestor->role());
        d.subrole = std::string(ancestor->subrole());
        d.name = std::move(name);
      }
    }
  }
  // An ancestor taken above has a name that is not blank, so this search runs only when the
  // element still stands for itself.
  if (is_blank(d.name) && searches_descendants(d.role)) d.name = descendant_label(element);
  d.name = normalize_name(d.name);
  return d;
}

}  // namespace elements
}  // namespace palvoro
