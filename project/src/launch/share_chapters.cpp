#include "project/src/launch/share_chapters.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/markers.h"
#include "project/src/timeline.h"

namespace palvoro {

constexpr auto kShareChapter =
    json::record<ShareChapter>("ShareChapter", json::req("title", &ShareChapter::title), json::req("t", &ShareChapter::t));
PV_JSON_IMPL(ShareChapter, kShareChapter)

namespace markers {

std::vector<ShareChapter> share_chapters(std::span<const Marker> list, std::span<const Slice> slices) {
  timeline::Layout layout(slices);
  std::vector<std::pair<double, const Marker*>> placed;
  for (const auto& m : list) {
    if (m.origin == MarkerOrigin::Removed) continue;
    if (auto t = layout.try_source_to_output_ms(m.source_ms)) placed.emplace_back(*t, &m);
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return timeline::total_less(a.first, b.first); });
  std::vector<ShareChapter> out;
  for (const auto& [ms, m] : placed) {
    double s = std::max(ms / 1000, 0.0);
    if (!out.empty() && s - out.back().t < 1) continue;
    std::string title;
    for (auto word : unicode::split_white_space(m->label)) {
      if (!title.empty()) title += ' ';
      title += word;
    }
    if (title.empty()) {
      title = "Chapter " + std::to_string(out.size() + 1);
    } else if (unicode::count_scalars(title) > 120) {
      std::size_t pos = 0;
      for (int i = 0; i < 120; ++i) unicode::next_code_point(title, pos);
      title.resize(pos);
    }
    out.push_back({std::move(title), std::round(s * 1000) / 1000});
  }
  if (!out.empty() && out.front().t >= 1) out.insert(out.begin(), ShareChapter{"Intro", 0});
  if (out.size() > 100) out.resize(100);
  return out;
}

}  // namespace markers
}  // namespace palvoro
