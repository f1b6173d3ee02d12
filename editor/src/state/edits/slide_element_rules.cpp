#include "editor/src/state/edits/slide_element_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "editor/src/state/edits/slide_element_edits.h"

namespace palvoro::edits {

namespace {

// Group numbers are kept below the sign bit; the slide model drops larger ones.
constexpr std::uint64_t kLargestGroup = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

bool on_slide(std::span<const SlideElement> elements, std::uint64_t id) {
  return std::any_of(elements.begin(), elements.end(), [&](const SlideElement& e) { return e.id == id; });
}

std::uint64_t largest_group(std::span<const SlideElement> elements) {
  std::uint64_t most = 0;
  for (const auto& e : elements) {
    if (e.group) most = std::max(most, *e.group);
  }
  return most;
}

ElementRect default_rect(const ElementKind& kind) {
  if (std::holds_alternative<ElementPicture>(kind)) return {0.55, 0.3, 0.37, 0.5};
  if (std::holds_alternative<ElementLogo>(kind)) return {0.7, 0.08, 0.22, 0.12};
  if (std::holds_alternative<ElementLine>(kind) || std::holds_alternative<ElementArrow>(kind)) {
    return {0.3, 0.7, 0.4, 0.08};
  }
  return {0.25, 0.7, 0.5, 0.18};  // text, note, icon, shape
}

// Align one axis (0: x with width, 1: y with height) of the chosen elements.
void align(std::vector<SlideElement*>& chosen, int axis, int where) {
  if (chosen.empty()) return;
  const std::size_t pos = axis == 0 ? 0 : 1, size = axis == 0 ? 2 : 3;
  double start = 0, end = 1;
  if (chosen.size() > 1) {
    start = std::numeric_limits<double>::infinity();
    end = -std::numeric_limits<double>::infinity();
    for (const SlideElement* e : chosen) {
      start = std::min(start, e->rect[pos]);
      end = std::max(end, e->rect[pos] + e->rect[size]);
    }
    start = std::min(start, 1.0);
    end = std::max(end, 0.0);
  }
  for (SlideElement* e : chosen) {
    const double s = e->rect[size];
    e->rect[pos] = where == 0 ? start : where == 2 ? end - s : (start + end - s) / 2;
  }
}

Status spread(std::vector<SlideElement*> chosen, int axis) {
  if (chosen.size() < 3) return fail("Choose at least three elements to spread evenly");
  const std::size_t pos = axis == 0 ? 0 : 1, size = axis == 0 ? 2 : 3;
  std::stable_sort(chosen.begin(), chosen.end(),
                   [&](const SlideElement* a, const SlideElement* b) { return a->rect[pos] < b->rect[pos]; });
  const double start = chosen.front()->rect[pos];
  const double end = chosen.back()->rect[pos] + chosen.back()->rect[size];
  double sizes = 0;
  for (const SlideElement* e : chosen) sizes += e->rect[size];
  const double gap = (end - start - sizes) / static_cast<double>(chosen.size() - 1);
  double at = start;
  for (SlideElement* e : chosen) {
    e->rect[pos] = at;
    at += e->rect[size] + gap;
  }
  return {};
}

}  // namespace

bool listed(std::span<const std::uint64_t> ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

SlideElement default_element(ElementKind kind, std::uint64_t id) {
  SlideElement e;
  e.id = id;
  e.rect = default_rect(kind);
  e.home = e.rect;
  e.anchor = {Anchor::Center, Anchor::Center};
  e.look.finish_end = std::holds_alternative<ElementArrow>(kind) ? LineEnd::Arrow : LineEnd::Plain;
  e.kind = std::move(kind);
  return e;
}

double overlap_at(const ElementRect& rect, std::span<const ElementRect> regions) {
  constexpr double kMargin = 0.015;
  double total = 0;
  for (const auto& r : regions) {
    const double w = std::min(rect[0] + rect[2], r[0] + r[2] + kMargin) - std::max(rect[0], r[0] - kMargin);
    const double h = std::min(rect[1] + rect[3], r[1] + r[3] + kMargin) - std::max(rect[1], r[1] - kMargin);
    if (w > 0 && h > 0) total += w * h;
  }
  return total;
}

ElementRect free_spot(const SlideElement& element, std::span<const ElementRect> regions) {
  auto cost_at = [&](double x, double y, ElementRect& placed) {
    SlideElement moved = element;
    moved.rect[0] = x;
    moved.rect[1] = y;
    placed = SlideElement::normalized(std::move(moved)).rect;
    return overlap_at(placed, regions);
  };
  ElementRect best;
  double best_cost = cost_at(element.rect[0], element.rect[1], best);
  const double w = element.rect[2], h = element.rect[3];
  for (int row = 0; row < 9 && best_cost > 0; ++row) {
    for (int col = 0; col < 9; ++col) {
      const double x = 0.08 + 0.125 * col * std::max(0.84 - w, 0.0);
      const double y = 0.08 + 0.125 * row * std::max(0.84 - h, 0.0);
      ElementRect placed;
      const double cost = cost_at(x, y, placed);
      // Sums that differ only by rounding count as a tie, which the earlier
      // place wins.
      if (cost < best_cost - 1e-12) {
        best_cost = cost;
        best = placed;
      }
    }
  }
  return best;
}

Result<std::vector<SlideElement>> duplicates_of(std::span<const SlideElement> elements,
                                                std::span<const std::uint64_t> ids) {
  std::vector<SlideElement> copies;
  for (const auto& e : elements) {
    if (listed(ids, e.id)) copies.push_back(e);
  }
  if (copies.size() + elements.size() > kMaxSlideElements) return fail("Too many elements on this slide");
  std::uint64_t max_id = 0;
  for (const auto& e : elements) max_id = std::max(max_id, e.id);
  std::uint64_t next_group = largest_group(elements);
  std::map<std::uint64_t, std::uint64_t> groups;
  for (auto& copy : copies) {
    if (max_id == std::numeric_limits<std::uint64_t>::max()) return fail("No element IDs available");
    copy.id = ++max_id;
    copy.rect[0] += 0.02;
    copy.rect[1] += 0.02;
    if (copy.group) {
      auto [it, fresh] = groups.try_emplace(*copy.group, 0);
      if (fresh) {
        if (next_group >= kLargestGroup) return fail("No element IDs available");
        it->second = ++next_group;
      }
      copy.group = it->second;
    }
  }
  return copies;
}

Result<std::vector<SlideElement>> arranged(std::vector<SlideElement> elements, std::span<const std::uint64_t> ids,
                                           std::string_view name) {
  if (ids.empty() || !std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return on_slide(elements, id); })) {
    return fail("Choose existing elements");
  }
  std::vector<SlideElement*> chosen;
  for (auto& e : elements) {
    if (listed(ids, e.id) && !e.locked) chosen.push_back(&e);
  }
  static constexpr std::string_view kAlign[] = {"left", "center", "right", "top", "middle", "bottom"};
  if (auto it = std::find(std::begin(kAlign), std::end(kAlign), name); it != std::end(kAlign)) {
    const auto i = static_cast<int>(it - std::begin(kAlign));
    align(chosen, i / 3, i % 3);
  } else if (name == "spread_horizontal" || name == "spread_vertical") {
    if (auto spread_out = spread(chosen, name == "spread_horizontal" ? 0 : 1); !spread_out) {
      return tl::unexpected(spread_out.error());
    }
  } else if (name == "front" || name == "back") {
    std::vector<SlideElement> picked, rest;
    for (auto& e : elements) (listed(ids, e.id) ? picked : rest).push_back(std::move(e));
    auto& first = name == "back" ? picked : rest;
    auto& second = name == "back" ? rest : picked;
    first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    elements = std::move(first);
  } else if (name == "forward") {
    for (std::size_t i = elements.size(); i-- > 1;) {
      if (listed(ids, elements[i - 1].id) && !listed(ids, elements[i].id)) std::swap(elements[i - 1], elements[i]);
    }
  } else if (name == "backward") {
    for (std::size_t i = 1; i < elements.size(); ++i) {
      if (listed(ids, elements[i].id) && !listed(ids, elements[i - 1].id)) std::swap(elements[i - 1], elements[i]);
    }
  } else if (name == "group") {
    const std::uint64_t most = largest_group(elements);
    if (!chosen.empty() && most >= kLargestGroup) return fail("No element IDs available");
    for (SlideElement* e : chosen) e->group = most + 1;
  } else if (name == "ungroup") {
    for (SlideElement* e : chosen) e->group.reset();
  } else {
    return fail("Unknown arrangement: " + std::string(name));
  }
  return elements;
}

Result<std::vector<SlideElement>> reordered(std::vector<SlideElement> elements, std::span<const std::uint64_t> ids,
                                            std::uint64_t destination) {
  const bool sound = !listed(ids, destination) && on_slide(elements, destination) &&
                     std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return on_slide(elements, id); });
  if (!sound) return fail("Choose existing elements and a separate destination");
  std::vector<SlideElement> block, rest;
  for (auto& e : elements) (listed(ids, e.id) ? block : rest).push_back(std::move(e));
  auto at = std::find_if(rest.begin(), rest.end(), [&](const SlideElement& e) { return e.id == destination; });
  rest.insert(at, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  return rest;
}

}  // namespace palvoro::edits
