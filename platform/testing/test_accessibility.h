#pragma once
// An accessibility tree of the test's own making: elements with roles,
// names and rectangles, the one under a point found by its rectangle, and a
// switch saying whether a password field has the focus.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/accessibility/accessibility.h"

namespace palvoro::platform::testing {

struct TestElement {
  std::string role;
  std::string subrole;
  std::string name;
  accessibility::Bounds bounds;
  std::uint32_t process_id = 1;
  std::string application = "Test App";
  std::vector<TestElement> children;
};

class TestAccessibility final : public accessibility::Accessibility {
 public:
  explicit TestAccessibility(TestElement root) : root_(std::make_shared<TestElement>(std::move(root))) {}

  // The deepest element whose rectangle holds the point.
  std::unique_ptr<accessibility::Element> element_at(std::int32_t x, std::int32_t y) override;
  std::optional<bool> focused_is_password() override { return password_focused.load(); }

  std::atomic<bool> password_focused{false};

 private:
  std::shared_ptr<TestElement> root_;
};

}  // namespace palvoro::platform::testing
