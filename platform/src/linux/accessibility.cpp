// The accessibility service of the desktop. No bus is read yet: the default
// service finds no element and cannot tell what has the focus.

#include <mutex>

#include "platform/src/accessibility/accessibility.h"

namespace palvoro::platform::accessibility {
namespace {

class NoAccessibility final : public Accessibility {
 public:
  std::unique_ptr<Element> element_at(std::int32_t, std::int32_t) override { return nullptr; }
  std::optional<bool> focused_is_password() override { return std::nullopt; }
};

std::mutex g_mutex;
std::shared_ptr<Accessibility> g_installed;

}  // namespace

std::shared_ptr<Accessibility> desktop() {
  std::lock_guard guard(g_mutex);
  if (g_installed) return g_installed;
  return std::make_shared<NoAccessibility>();
}

void install(std::shared_ptr<Accessibility> service) {
  std::lock_guard guard(g_mutex);
  g_installed = std::move(service);
}

}  // namespace palvoro::platform::accessibility
