#include "recorder/src/click_elements.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "platform/src/accessibility/accessibility.h"
#include "recorder/src/display.h"

namespace palvoro {
namespace {

namespace a11y = platform::accessibility;

bool one_of(std::string_view v, std::initializer_list<std::string_view> set) {
  for (std::string_view s : set) {
    if (v == s) return true;
  }
  return false;
}

// Roles that send the lookup to a click target above them.
bool is_generic_role(std::string_view role) { return one_of(role, {"AXImage", "AXGroup", "AXUnknown", "AXStaticText"}); }
// Click targets whose label describes the click (not their value).
bool names_target(std::string_view role) {
  return elements::is_actionable_role(role) &&
         !one_of(role, {"AXSlider", "AXTextArea", "AXComboBox", "AXTextField", "AXSearchField"});
}
bool is_label_role(std::string_view role) {
  return one_of(role, {"AXCell", "AXImage", "AXButton", "AXTextField", "AXStaticText"});
}
bool is_secure(const a11y::Element& e) { return e.role() == kSecureTextField || e.subrole() == kSecureTextField; }
bool is_blank(std::string_view s) {
  return s.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// The first label among the element's descendants: depth first in
// document order, three levels, at most 40 looked at, password fields
// neither read nor entered.
std::string descendant_label(const a11y::Element& element) {
  struct Item {
    std::unique_ptr<a11y::Element> node;
    int depth;
  };
  std::vector<Item> stack;
  auto push_children = [&](const a11y::Element& e, int depth) {
    auto children = e.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(Item{std::move(*it), depth});
  };
  push_children(element, 1);
  int visited = 0;
  while (!stack.empty() && visited < 40) {
    Item item = std::move(stack.back());
    stack.pop_back();
    ++visited;
    if (is_secure(*item.node)) continue;
    std::string name = item.node->name();
    if (!is_blank(name) && is_label_role(item.node->role())) return name;
    if (item.depth < 3) push_children(*item.node, item.depth + 1);
  }
  return {};
}

std::int32_t to_pixel(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  return static_cast<std::int32_t>(std::clamp(r, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::optional<ClickElement> describe_press(a11y::Accessibility& service, const ClickRequest& press) {
  const display::Point physical = display::to_physical(press.x, press.y);
  auto element = service.element_at(to_pixel(physical.x), to_pixel(physical.y));
  if (!element) return std::nullopt;
  if (element->process_id() == static_cast<std::uint32_t>(::getpid())) return std::nullopt;
  std::string role = element->role();
  std::string subrole = element->subrole();
  std::string name = is_secure(*element) ? std::string() : element->name();
  // A picture, group or text takes the click target above it, two levels
  // at most.
  if (is_generic_role(role)) {
    std::unique_ptr<a11y::Element> candidate = element->parent();
    if (candidate && !elements::is_actionable_role(candidate->role())) {
      candidate = candidate->parent();
      if (candidate && !elements::is_actionable_role(candidate->role())) candidate.reset();
    }
    if (candidate) {
      role = candidate->role();
      subrole = candidate->subrole();
      std::string own = is_secure(*candidate) ? std::string() : candidate->name();
      if (!is_blank(own)) name = std::move(own);
      element = std::move(candidate);
    }
  }
  const bool secure = is_secure(*element);
  if (secure) {
    name.clear();
  } else if (is_blank(name) && names_target(role)) {
    name = descendant_label(*element);
  }
  ClickElement out;
  out.process_ms = press.process_ms;
  out.x = press.x;
  out.y = press.y;
  out.role = std::move(role);
  out.subrole = std::move(subrole);
  out.name = elements::normalize_name(name);
  out.secure = secure;
  if (auto b = element->bounds(); b && b->width > 0 && b->height > 0) {
    const display::Point tl = display::to_logical(b->x, b->y);
    const display::Point br = display::to_logical(b->x + b->width, b->y + b->height);
    out.frame = Rect{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
  }
  out.app = element->application();
  return out;
}

}  // namespace

Result<std::unique_ptr<ClickElements>> ClickElements::start(const std::filesystem::path& recording_folder) {
  return start(recording_folder, a11y::desktop());
}

Result<std::unique_ptr<ClickElements>> ClickElements::start(const std::filesystem::path& recording_folder,
                                                            std::shared_ptr<a11y::Accessibility> service) {
  const std::filesystem::path path = recording_folder / std::string(kElementsFile);
  auto file = File::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, fsutil::kPrivateFileMode);
  if (!file) return fail(std::move(file).error().context("opening " + path.string()));
  std::unique_ptr<ClickElements> handle(new ClickElements());
  auto [tx, rx] = channel<ClickRequest>();
  handle->sender_ = std::move(tx);
  auto thread = Thread::spawn("click-elements", [file = std::move(*file), rx = std::move(rx),
                                                       service = std::move(service)]() mutable {
    std::string buffer;
    while (auto press = rx.receive()) {
      if (auto element = describe_press(*service, *press)) {
        buffer += click_element_line(std::move(*element));
        if (buffer.size() >= 1024) {
          (void)file.write_all(buffer);
          buffer.clear();
        }
      }
    }
    (void)file.write_all(buffer);
  });
  // A thread that did not start took the file with its job and closed it.
  if (!thread) return fail(std::move(thread.error()));
  handle->thread_ = std::move(*thread);
  return handle;
}

ClickElements::~ClickElements() {
  sender_.reset();
  thread_.join();
}

void ClickElements::request(const ClickRequest& press) { (void)sender_.send(press); }

std::function<bool()> password_focus_probe() {
  auto service = a11y::desktop();
  if (!service->focused_is_password().has_value()) return {};  // cannot tell: every typed key stays hidden
  return [service]() { return service->focused_is_password().value_or(true); };
}

}  // namespace palvoro
