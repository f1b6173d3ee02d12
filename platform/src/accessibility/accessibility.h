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

// One control as a list of an application's controls gives it.
struct ElementInfo {
  std::string role;
  std::string subrole;
  std::string name;
  Bounds bounds;         // physical pixels
  bool in_menu = false;  // it lies in an open menu
  std::string description;      // its help text
  std::string id;               // the id its application gave it
  std::string value;            // a text entry's text; never a password's
  bool enabled = true;
  bool focused = false;
  std::optional<bool> checked;  // for boxes, radio buttons and tabs
};

// The element with the keyboard focus: a password field or another, or
// unknown (no service, or it did not answer); its rectangle and process
// when they could be read.
struct FocusProbe {
  enum class Kind : std::uint8_t { Plain, Password, Unknown };
  Kind kind = Kind::Unknown;
  std::optional<Bounds> bounds;
  std::uint32_t process_id = 0;
};

// An application on the bus: its name, its process, and whether one of its
// windows is active (has the keyboard).
struct Application {
  std::string name;
  std::uint32_t process_id = 0;
  bool active = false;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  virtual std::unique_ptr<Element> element_at(std::int32_t x, std::int32_t y) = 0;
  // Whether the focused element is a password field (false when no
  // accessible element has the focus); nothing when the service cannot tell.
  // Asked for every key, so it answers at once.
  virtual std::optional<bool> focused_is_password() = 0;
  // The focused element with its rectangle; a service that cannot give the
  // rectangle answers from `focused_is_password` alone.
  virtual FocusProbe probe_focus() {
    FocusProbe p;
    if (auto password = focused_is_password()) p.kind = *password ? FocusProbe::Kind::Password : FocusProbe::Kind::Plain;
    return p;
  }
  // The focused element of the active window of process `pid`, read from
  // that window (for an application whose focus moved before anyone
  // listened, or never moved while its window came in front); unknown when
  // the application, an active window of it or a focused element in that
  // window can't be found.
  virtual FocusProbe focus_in(std::uint32_t pid) {
    (void)pid;
    return {};
  }
  // The controls of the process `pid` that overlap `region` (edges that only
  // touch do not count) or lie in an open menu, in document order, at most
  // `max` of them; nothing when the service cannot tell.
  virtual std::optional<std::vector<ElementInfo>> elements_of(std::uint32_t pid, Bounds region, std::size_t max) {
    (void)pid;
    (void)region;
    (void)max;
    return std::nullopt;
  }
  // The applications the bus knows (native windows' programs too, where the
  // desktop tells no other program of them); nothing when the service
  // cannot tell.
  virtual std::optional<std::vector<Application>> applications() { return std::nullopt; }
  // The rectangle (physical pixels) of the web page a browser of process
  // `pid` shows over `region`: the first one found in its windows, or none
  // (no browser page, or the service cannot tell).
  virtual std::optional<Bounds> web_page(std::uint32_t pid, Bounds region) {
    (void)pid;
    (void)region;
    return std::nullopt;
  }
};

// The desktop's service; one that finds nothing when no bus answers.
std::shared_ptr<Accessibility> desktop();
// Replaces what `desktop` returns (tests); null restores the default.
void install(std::shared_ptr<Accessibility> service);

}  // namespace palvoro::platform::accessibility
