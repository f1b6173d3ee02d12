#pragma once
// The desktop's accessibility tree as the recorder reads it: the element
// under a point with its role, name, rectangle and application, and whether
// the focused element is a password field.
//
// On Linux the session's accessibility bus, where it answers; otherwise
// there is no element. Every read waits for the other application a bounded
// time only (then it falls back: no element, an empty name, "AXGroup", no
// rectangle, process 0), and `focused_is_password` never waits at all.
// Tests install a tree of their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::accessibility {

struct Bounds {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class Element {
 public:
  virtual ~Element() = default;
  // In the shared role vocabulary ("AXButton", "AXSecureTextField", ...).
  virtual std::string role() const = 0;
  virtual std::string subrole() const = 0;
  virtual std::string name() const = 0;
  virtual std::optional<Bounds> bounds() const = 0;  // physical pixels
  virtual std::uint32_t process_id() const = 0;
  virtual std::string application() const = 0;
  virtual std::unique_ptr<Element> parent() const = 0;
  // In document order; a back end may stop at a bound (the bus: the first
  // 100), as nothing walks further than that.
  virtual std::vector<std::unique_ptr<Element>> children() const = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual std::unique_ptr<Element> element_at(std::int32_t x, std::int32_t y) = 0;
  // Whether the focused element is a password field (false when no
  // accessible element has the focus); nothing when the service cannot tell.
  // Asked for every key, so it answers at once.
  virtual std::optional<bool> focused_is_password() = 0;
};

// The desktop's service; one that finds nothing when no bus answers.
std::shared_ptr<Accessibility> desktop();
// Replaces what `desktop` returns (tests); null restores the default.
void install(std::shared_ptr<Accessibility> service);

}  // namespace palvoro::platform::accessibility
