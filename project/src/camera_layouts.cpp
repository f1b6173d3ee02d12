/*
 * Answers which camera layout holds at a moment of the recording and edits the spans that decide
 * it. Span lists come in by const reference and go out as changed copies, so no state survives
 * between calls. Stretches without an enabled span show the caller's base layout, which is why
 * choosing the base removes or shortens spans in most paths. Both camera_layout_at and the sweep
 * in changes let the later list item win where enabled spans overlap.
 */
#include "project/src/camera_layouts.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kCameraLayout =
    json::enumeration<CameraLayout>("CameraLayout", {"hidden", "bubble", "sideBySide", "fullscreen", "cutout"});
PV_JSON_IMPL(CameraLayout, kCameraLayout)

constexpr auto kLayoutItem = json::record<LayoutItem>(
    "LayoutItem",                                         //
    json::req("id", &LayoutItem::id),                     //
    json::req("sourceStartMs", &LayoutItem::source_start_ms),
    json::req("sourceEndMs", &LayoutItem::source_end_ms),  //
    json::req("layout", &LayoutItem::layout),              //
    json::def("disabled", &LayoutItem::disabled).skip_if([](const bool& d) { return !d; }));
PV_JSON_IMPL(LayoutItem, kLayoutItem)

std::optional<CameraLayout> camera_layout_at(const std::vector<LayoutItem>& items, double t) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->disabled && it->source_start_ms <= t && t < it->source_end_ms) return it->layout;
  }
  return std::nullopt;
}

namespace camera_layouts {

ChoiceLabel choice_label(CameraLayout layout) {
  switch (layout) {
    case CameraLayout::Hidden: break;
    case CameraLayout::Bubble: return {"Corner", "You in a shape over the screen"};
    case CameraLayout::SideBySide: return {"Side by side", "You next to the screen"};
    case CameraLayout::Fullscreen: return {"Full screen", "Only you, filling the frame"};
    case CameraLayout::Cutout: return {"Cutout", "You without your background, over the screen"};
  }
  return {"Hidden", "Only the screen"};
}

std::array<ChoiceLabel, 4> choice_labels(std::uint32_t packed) {
  std::array<ChoiceLabel, 4> out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = (packed >> (8 * i)) & 0xFF;
    // The bound is tested before the cast and relies on Cutout being the last enumerator.
    // 0x04030201 gives Corner, Side by side, Full screen, Cutout; a byte of 9 gives Hidden.
    out[i] = choice_label(byte <= static_cast<std::uint32_t>(CameraLayout::Cutout) ? static_cast<CameraLayout>(byte)
                                                                                   : CameraLayout::Hidden);
  }
  return out;
}

namespace {

constexpr double kEdgeMatch = 50;
constexpr double kShortest = 100;
constexpr double kSameMoment = 0.5;

bool too_short(const LayoutItem& item) { return item.source_end_ms - item.source_start_ms < kShortest; }

}  // namespace

SetLayoutOutcome set_layout_at(const std::vector<LayoutItem>& items, double t, CameraLayout layout, CameraLayout base,
                               double end_ms, std::uint64_t new_id) {
  SetLayoutOutcome out;
  out.items = items;
  CameraLayout in_force = camera_layout_at(items, t).value_or(base);
  // A span starting within 50 ms of t is relabelled where it stands, which avoids a sliver beside
  // a new span. It keeps its id and edges: a choice at 4030 changes a span from its own start at
  // 4000.
  for (std::size_t i = items.size(); i-- > 0;) {
    const auto& item = items[i];
    if (item.disabled || std::abs(item.source_start_ms - t) > kEdgeMatch) continue;
    if (item.layout == layout) return out;
    out.items[i].layout = layout;
    out.kind = SetLayoutOutcome::Kind::Changed;
    out.id = item.id;
    return out;
  }
  // Tested after the search above, so choosing the layout already in force at t still relabels a
  // span that starts just after t.
  if (layout == in_force) return out;

  // Cuts go into a copy, so the return for a too short remainder below still hands back the
  // untouched list.
  std::vector<LayoutItem> next = items;
  double end = end_ms;
  bool cut = false;
  // The new span ends at the nearest of end_ms, the next enabled start more than 50 ms after t,
  // and the old end of a span cut here. Cutting [0, 10000) at 4000 leaves [0, 4000) and gives the
  // new span [4000, 10000).
  for (auto& item : next) {
    if (item.disabled) continue;
    if (item.source_start_ms > t + kEdgeMatch) end = std::min(end, item.source_start_ms);
    if (item.source_start_ms < t && t < item.source_end_ms) {
      end = std::min(end, item.source_end_ms);
      item.source_end_ms = t;
      cut = true;
    }
  }
  std::erase_if(next, too_short);
  // The base needs no span of its own: once the covering spans end at t, the uncovered time shows
  // it.
  if (layout == base && cut) {
    out.kind = SetLayoutOutcome::Kind::Cut;
    out.items = std::move(next);
    return out;
  }
  // The negated comparison also refuses a NaN length. A remainder of 80 ms adds nothing and drops
  // the cuts.
  if (!(end - t >= kShortest)) return out;
  next.push_back({new_id, t, end, layout, false});
  out.kind = SetLayoutOutcome::Kind::Added;
  out.items = std::move(next);
  out.id = new_id;
  return out;
}

std::pair<std::vector<LayoutItem>, std::optional<std::uint64_t>> set_layout_between(
    const std::vector<LayoutItem>& items, double a, double b, CameraLayout layout, CameraLayout base,
    std::uint64_t new_id) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  auto overlaps = [&](const LayoutItem& s) { return s.source_start_ms < hi && s.source_end_ms > lo; };
  for (std::size_t x = 0; x < items.size(); ++x) {
    const auto& found = items[x];
    if (found.disabled || std::abs(found.source_start_ms - lo) > kEdgeMatch ||
        std::abs(found.source_end_ms - hi) > kEdgeMatch)
      continue;
    std::vector<LayoutItem> out;
    std::optional<std::uint64_t> id;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i == x) {
        if (layout == base) continue;
        LayoutItem changed = items[i];
        changed.layout = layout;
        // The edges snap to the range: [3980, 5020) matched by 4000 to 5000 becomes [4000, 5000)
        // under its old id.
        changed.source_start_ms = lo;
        changed.source_end_ms = hi;
        id = changed.id;
        out.push_back(changed);
      } else if (!overlaps(items[i])) {
        out.push_back(items[i]);
      }
    }
    return {std::move(out), id};
  }

  std::vector<LayoutItem> out;
  // new_id stays reserved for the added span, so the caller must leave the ids after it unused as
  // well.
  std::uint64_t split_id = new_id + 1;
  for (const auto& s : items) {
    if (s.source_end_ms <= lo || s.source_start_ms >= hi) {
      out.push_back(s);
    } else if (s.source_start_ms < lo) {
      // With span 7 over [0, 10000), range 3000 to 5000 and new_id 20, the head keeps id 7 up to
      // 3000, the tail becomes 21 from 5000, and 20 fills the middle. A span wholly inside the
      // range meets no push and vanishes.
      LayoutItem head = s;
      head.source_end_ms = lo;
      out.push_back(head);
      if (s.source_end_ms > hi) {
        LayoutItem tail = s;
        tail.id = split_id++;
        tail.source_start_ms = hi;
        out.push_back(tail);
      }
    } else if (s.source_end_ms > hi) {
      LayoutItem tail = s;
      tail.source_start_ms = hi;
      out.push_back(tail);
    }
  }
  std::erase_if(out, too_short);
  if (layout != base && hi - lo >= kShortest) {
    out.push_back({new_id, lo, hi, layout, false});
    return {std::move(out), new_id};
  }
  return {std::move(out), std::nullopt};
}

std::vector<LayoutItem> remove(const std::vector<LayoutItem>& items, std::uint64_t id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const LayoutItem& s) { return s.id == id; });
  if (it == items.end()) return items;
  const LayoutItem removed = *it;
  std::vector<LayoutItem> out;
  for (const auto& s : items)
    if (s.id != id) out.push_back(s);
  // At most one span grows: the last enabled one in the list ending within 50 ms of the removed
  // start. Removing [4000, 9000) after [0, 4000) leaves [0, 9000).
  for (std::size_t i = out.size(); i-- > 0;) {
    auto& s = out[i];
    if (s.disabled || std::abs(s.source_end_ms - removed.source_start_ms) > kEdgeMatch) continue;
    s.source_end_ms = std::max(s.source_end_ms, removed.source_end_ms);
    break;
  }
  return out;
}

std::vector<LayoutChange> changes(const std::vector<LayoutItem>& items, CameraLayout base, double limit_ms) {
  std::vector<double> moments;
  auto add = [&](double t) {
    if (t < limit_ms - kSameMoment) moments.push_back(t);
  };
  add(0);
  for (const auto& s : items) {
    if (s.disabled) continue;
    add(s.source_start_ms);
    add(s.source_end_ms);
  }
  std::sort(moments.begin(), moments.end());
  std::vector<double> kept;
  for (double t : moments)
    if (kept.empty() || t - kept.back() >= kSameMoment) kept.push_back(t);

  // The moments rise: spans join a heap by list place as they start, and
  // one that has ended leaves it when it comes to the top, so the top is
  // the last span in the list covering the moment.
  std::vector<std::size_t> by_start;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].disabled && items[i].source_start_ms < items[i].source_end_ms) by_start.push_back(i);
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](std::size_t a, std::size_t b) { return items[a].source_start_ms < items[b].source_start_ms; });
  // The largest index is on top, which is the later list item.
  std::priority_queue<std::size_t> covering;
  std::size_t next = 0;
  std::vector<LayoutChange> out;
  for (double t : kept) {
    while (next < by_start.size() && items[by_start[next]].source_start_ms <= t) covering.push(by_start[next++]);
    while (!covering.empty() && !(t < items[covering.top()].source_end_ms)) covering.pop();
    LayoutChange c{std::nullopt, t, base};
    if (!covering.empty()) {
      c.span = items[covering.top()].id;
      c.layout = items[covering.top()].layout;
    }
    // Equal neighbours fold into the first moment. With bubble over [0, 10000), fullscreen later
    // in the list over [2000, 4000) and limit 10000, the result is bubble at 0, fullscreen at
    // 2000, bubble at 4000.
    if (out.empty() || out.back().layout != c.layout) out.push_back(c);
  }
  return out;
}

}  // namespace camera_layouts
}  // namespace palvoro
