#pragma once
// The UI element under each mouse press ("elements.ndjson"): its role, name,
// rectangle and application, and the rules by which the recorder describes
// an element from the accessibility tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json/json.h"
#include "recording-format/src/metadata.h"

namespace palvoro {

struct ClickElement {
  double process_ms = 0;  // the press's processMs, copied exactly
  double x = 0;           // the press's position
  double y = 0;
  std::string role;
  std::string subrole;  // "AXSecureTextField", "AXTabButton" or empty
  std::string name;     // normalised, at most 80 characters; empty for a password field
  std::optional<Rect> frame;  // logical desktop coordinates
  std::string app;
  bool secure = false;  // a password field
  bool operator==(const ClickElement&) const = default;
};
PV_JSON(ClickElement);

// The line of an element: compact JSON, empty texts and a false secure left
// out, non-finite numbers as null, then a line feed. A password field never
// carries its name, whatever the caller filled in.
std::string click_element_line(ClickElement element);

inline constexpr std::string_view kElementsFile = "elements.ndjson";
inline constexpr std::string_view kSecureTextField = "AXSecureTextField";

// Readers join an element to a press when their processMs differ by less
// than this, and pass over secure elements.
inline constexpr double kElementMatchMs = 2.0;

namespace elements {

// Roles a person acts on.
bool is_actionable_role(std::string_view role);

// Runs of white space made one blank, the ends trimmed, at most 80
// characters (Unicode scalar values).
std::string normalize_name(std::string_view name);

// An element of the accessibility tree as the description rules see it.
class Node {
 public:
  virtual ~Node() = default;
  virtual std::string_view role() const = 0;
  virtual std::string_view subrole() const = 0;
  virtual std::string name() const = 0;
  virtual const Node* parent() const = 0;
  virtual std::vector<const Node*> children() const = 0;

  bool is_password() const { return role() == kSecureTextField || subrole() == kSecureTextField; }
};

struct Description {
  std::string role;
  std::string subrole;
  std::string name;
  bool secure = false;
  // The node these are of: the element, or the labelled ancestor that
  // stands for it (its rectangle and application are the click's).
  const Node* source = nullptr;
};

// Role, subrole and name of the element under a press: a password field keeps
// no name; an image, group, unknown or static text takes the role and name of
// an actionable parent or grandparent that has one; an actionable element
// without a name (other than a slider or a text entry) takes the name of the
// first labelled element among its descendants (two levels, at most 40
// looked at, password fields passed over). The name is normalised.
Description describe(const Node& element);

}  // namespace elements
}  // namespace palvoro
