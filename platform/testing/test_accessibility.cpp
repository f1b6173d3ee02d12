/*
 * Finds the element under a point in a tree the test supplies and hands it out as a handle that
 * can walk up and down. A handle carries the chain of tree nodes from the root to itself, since
 * the nodes have no link to their parent. The chain is raw pointers, kept valid by the shared root
 * that the handle also holds.
 */
#include "platform/testing/test_accessibility.h"

namespace palvoro::platform::testing {
namespace {

// An element with the path from the root that leads to it.
class Node final : public accessibility::Element {
 public:
  Node(std::shared_ptr<TestElement> root, std::vector<const TestElement*> path)
      : root_(std::move(root)), path_(std::move(path)) {}
  std::string role() const override { return path_.back()->role; }
  std::string subrole() const override { return path_.back()->subrole; }
  std::string name() const override { return path_.back()->name; }
  std::optional<accessibility::Bounds> bounds() const override { return path_.back()->bounds; }
  std::uint32_t process_id() const override { return path_.back()->process_id; }
  std::string application() const override { return path_.back()->application; }
  std::unique_ptr<accessibility::Element> parent() const override {
    // A path of one entry is the root, which has no parent.
    if (path_.size() < 2) return nullptr;
    return std::make_unique<Node>(root_, std::vector<const TestElement*>(path_.begin(), path_.end() - 1));
  }
  std::vector<std::unique_ptr<accessibility::Element>> children() const override {
    std::vector<std::unique_ptr<accessibility::Element>> out;
    for (const TestElement& c : path_.back()->children) {
      auto p = path_;
      p.push_back(&c);
      out.push_back(std::make_unique<Node>(root_, std::move(p)));
    }
    return out;
  }

 private:
  std::shared_ptr<TestElement> root_;
  std::vector<const TestElement*> path_;
};

// Right and bottom edges are outside: x 10 with width 5 holds 10 to 14, so touching neighbours
// don't both claim a point.
bool holds(const accessibility::Bounds& b, std::int32_t x, std::int32_t y) {
  return x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height;
}

}  // namespace

std::unique_ptr<accessibility::Element> TestAccessibility::element_at(std::int32_t x, std::int32_t y) {
  if (!holds(root_->bounds, x, y)) return nullptr;
  std::vector<const TestElement*> path{root_.get()};
  for (bool deeper = true; deeper;) {
    deeper = false;
    // The first child that holds the point wins, also where siblings overlap, and the search
    // doesn't come back to try the others.
    for (const TestElement& c : path.back()->children) {
      if (holds(c.bounds, x, y)) {
        path.push_back(&c);
        deeper = true;
        break;
      }
    }
  }
  return std::make_unique<Node>(root_, std::move(path));
}

}  // namespace palvoro::platform::testing
