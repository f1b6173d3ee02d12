#pragma once
// Slide entries of the timeline read: what a slide is, where it plays and
// why it lasts as long as it does, what it shows, and which of its settings
// were set by hand. Every key mirrors a field the slide edits take.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {
namespace timeline {
class Layout;
}
struct EditorState;
struct SlideElement;
struct SlideItem;
}  // namespace palvoro

namespace palvoro::agents {

// What every slide entry of one read shares, worked out once.
struct SlideContext {
  const EditorState& state;
  const timeline::Layout& layout;
  std::map<std::uint64_t, std::uint32_t> steps;              // slide id to its step number
  std::map<std::uint64_t, std::vector<double>> point_times;  // slide id to ms from its start
};

SlideContext slide_context(const EditorState& state, const timeline::Layout& layout);

// None when the slide does not play on the timeline.
std::optional<json::Value> describe_slide(const SlideContext& context, const SlideItem& slide);

// An element as stored, laid out for the look's picture size, with "place":
// the third of the slide its centre lies in ("top left" ... "bottom right").
json::Value element_entry(const SlideElement& element, double width, double height);

}  // namespace palvoro::agents
