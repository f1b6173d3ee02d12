#include "project/src/magnifiers.h"

#include <algorithm>
#include <cmath>

#include "base/src/json/record.h"
#include "project/src/id_list.h"
#include "project/src/timeline.h"

namespace palvoro {

constexpr auto kMagnifierItem =
    json::record<MagnifierItem>("MagnifierItem",                        //
                                json::req("id", &MagnifierItem::id),  //
                                json::req("sourceStartMs", &MagnifierItem::source_start_ms),
                                json::req("sourceEndMs", &MagnifierItem::source_end_ms),
                                json::def("magnification", &MagnifierItem::magnification),
                                json::def("radius", &MagnifierItem::radius),  //
                                json::def("disabled", &MagnifierItem::disabled));
PV_JSON_IMPL(MagnifierItem, kMagnifierItem)

namespace magnifiers {

std::vector<MagnifierItem> normalized(std::vector<MagnifierItem> list) {
  for (auto& m : list) {
    if (m.source_start_ms > m.source_end_ms) std::swap(m.source_start_ms, m.source_end_ms);
    m.source_start_ms = std::isnan(m.source_start_ms) ? 0.0 : std::max(m.source_start_ms, 0.0);
    m.source_end_ms =
        std::isnan(m.source_end_ms) ? m.source_start_ms + 500 : std::max(m.source_end_ms, m.source_start_ms + 500);
    if (!std::isfinite(m.source_start_ms)) m.source_start_ms = 0;
    if (!std::isfinite(m.source_end_ms)) m.source_end_ms = m.source_start_ms + 500;
    // Values that are not numbers take the defaults rather than being stored.
    m.magnification = std::isnan(m.magnification) ? 2.0 : std::min(6.0, std::max(1.25, m.magnification));
    m.radius = std::isnan(m.radius) ? 0.16 : std::min(0.45, std::max(0.05, m.radius));
  }
  std::stable_sort(list.begin(), list.end(), [](const MagnifierItem& a, const MagnifierItem& b) {
    if (timeline::total_less(a.source_start_ms, b.source_start_ms)) return true;
    if (timeline::total_less(b.source_start_ms, a.source_start_ms)) return false;
    return a.id < b.id;
  });
  return list;
}

namespace {
template <class F>
std::vector<MagnifierItem> edit_first(std::span<const MagnifierItem> list, std::uint64_t id, F&& f) {
  return normalized(id_list::edited(list, id, std::forward<F>(f)));
}
}  // namespace

std::vector<MagnifierItem> upsert(std::span<const MagnifierItem> list, const MagnifierItem& item) {
  return normalized(id_list::replaced(list, item));
}

std::vector<MagnifierItem> remove(std::span<const MagnifierItem> list, std::uint64_t id) {
  return id_list::without(list, id);
}

std::vector<MagnifierItem> set_span(std::span<const MagnifierItem> list, std::uint64_t id, double start_ms, double end_ms) {
  return edit_first(list, id, [&](MagnifierItem& m) {
    m.source_start_ms = start_ms;
    m.source_end_ms = end_ms;
  });
}

std::vector<MagnifierItem> set_magnification(std::span<const MagnifierItem> list, std::uint64_t id, double value) {
  return edit_first(list, id, [&](MagnifierItem& m) { m.magnification = value; });
}

std::vector<MagnifierItem> set_radius(std::span<const MagnifierItem> list, std::uint64_t id, double value) {
  return edit_first(list, id, [&](MagnifierItem& m) { m.radius = value; });
}

std::vector<MagnifierItem> toggle_disabled(std::span<const MagnifierItem> list, std::uint64_t id) {
  return edit_first(list, id, [&](MagnifierItem& m) { m.disabled = !m.disabled; });
}

}  // namespace magnifiers
}  // namespace palvoro
