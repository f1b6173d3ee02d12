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

// An element of the accessibility tree as the description rules read it;
// its parent and children are asked for once, when first wanted.
class TreeNode final : public elements::Node {
 public:
  explicit TreeNode(std::unique_ptr<a11y::Element> element)
      : element_(std::move(element)), role_(element_->role()), subrole_(element_->subrole()) {}

  std::string_view role() const override { return role_; }
  std::string_view subrole() const override { return subrole_; }
  std::string name() const override { return element_->name(); }
  const Node* parent() const override {
    if (!parent_read_) {
      parent_read_ = true;
      if (auto p = element_->parent()) parent_ = std::make_unique<TreeNode>(std::move(p));
    }
    return parent_.get();
  }
  std::vector<const Node*> children() const override {
    if (!children_read_) {
      children_read_ = true;
      for (auto& c : element_->children())
        if (c) children_.push_back(std::make_unique<TreeNode>(std::move(c)));
    }
    std::vector<const Node*> out;
    out.reserve(children_.size());
    for (const auto& c : children_) out.push_back(c.get());
    return out;
  }

  const a11y::Element& element() const { return *element_; }

 private:
  std::unique_ptr<a11y::Element> element_;
  std::string role_;
  std::string subrole_;
  mutable bool parent_read_ = false;
  mutable std::unique_ptr<TreeNode> parent_;
  mutable bool children_read_ = false;
  mutable std::vector<std::unique_ptr<TreeNode>> children_;
};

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
  const TreeNode pressed(std::move(element));
  const elements::Description d = elements::describe(pressed);
  const a11y::Element& source = static_cast<const TreeNode*>(d.source)->element();
  ClickElement out;
  out.process_ms = press.process_ms;
  out.x = press.x;
  out.y = press.y;
  out.role = d.role;
  out.subrole = d.subrole;
  out.name = d.name;
  out.secure = d.secure;
  if (auto b = source.bounds(); b && b->width > 0 && b->height > 0) {
    const display::Point tl = display::to_logical(b->x, b->y);
    const display::Point br = display::to_logical(b->x + b->width, b->y + b->height);
    out.frame = Rect{tl.x, tl.y, br.x - tl.x, br.y - tl.y};
  }
  out.app = source.application();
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
