#include "compositor/src/scene/callout_placement.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "compositor/src/scene/scene.h"
#include "project/src/slides/voice.h"

namespace palvoro {
namespace {

// A held callout may run this far into the next one.
constexpr double kHoldOverlapS = 0.24;
// A later callout this close to a held one's start does not end it.
constexpr double kSameMomentS = 0.05;

// Where the content under a held callout ends: its slide's end, or the end
// of the output range of the recording that shows its click.
double content_end(const PlacedCallout& pc, const timeline::Layout& layout) {
  const Callout& c = pc.callout;
  if (c.slide) {
    if (auto span = layout.slide_span(*c.slide)) return span->end / 1000;
    return pc.start;
  }
  double recording_end = 0;
  for (const Slice& s : layout.slices()) {
    if (s.is_source()) recording_end = std::max(recording_end, s.source_end_ms);
  }
  const double from = c.click_ms.value_or(c.source_start_ms);
  if (!std::isfinite(from)) return pc.start;
  for (const TimeRange& r : layout.output_ranges(from, recording_end)) {
    if (r.start / 1000 <= pc.start + 0.001 && pc.start - 0.001 <= r.end / 1000) return r.end / 1000;
  }
  return pc.start;
}

}  // namespace

namespace callouts {

MaskRect spot_rect_of(const Callout& callout) {
  const Rect4 r = Callout::spot_rect(callout);
  return MaskRect::normalized(MaskRect{r[0], r[1], r[2], r[3]});
}

}  // namespace callouts

void ShownSlides::replace(std::vector<SlideItem> items) {
  items_ = std::move(items);
  by_id_.clear();
  by_id_.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) by_id_.emplace_back(items_[i].id, i);
  std::sort(by_id_.begin(), by_id_.end());
}

const SlideItem* ShownSlides::find(std::uint64_t id) const {
  auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::pair<std::uint64_t, std::size_t>{id, 0});
  return it != by_id_.end() && it->first == id ? &items_[it->second] : nullptr;
}


PlacedCallouts Scene::place_callouts(std::span<const SlideItem> slide_list, std::span<const Callout> list,
                                     std::span<const Slice> slices, CalloutLook default_look,
                                     const std::optional<std::filesystem::path>& project_folder) {
  PlacedCallouts out;
  const auto numbers = callouts::numbering(list, default_look, slices);
  const auto count = static_cast<std::uint32_t>(numbers.size());
  for (const Callout& c : list) {
    if (c.disabled) continue;
    auto span = Callout::output_span(c, slices);
    if (!span || !(span->end > span->start)) continue;
    PlacedCallout pc;
    pc.callout = c;
    pc.start = span->start / 1000;
    pc.end = span->end / 1000;
    for (const auto& [id, n] : numbers) {
      if (id == c.id) pc.number = n;
    }
    pc.numbered_count = count;
    pc.look = c.look.value_or(default_look);
    out.callouts.push_back(std::move(pc));
  }
  std::stable_sort(out.callouts.begin(), out.callouts.end(),
                   [](const PlacedCallout& a, const PlacedCallout& b) { return timeline::total_less(a.start, b.start); });

  // Held callouts stay until their clip or slide ends, overlapping the next
  // callout a little, and are never shortened.
  const timeline::Layout layout(slices);
  for (PlacedCallout& pc : out.callouts) {
    if (!pc.callout.hold) continue;
    std::optional<double> next;
    for (const PlacedCallout& other : out.callouts) {
      if (other.start > pc.start + kSameMomentS && (!next || other.start < *next)) next = other.start;
    }
    if (!next || !(*next > pc.end)) continue;
    pc.end = std::max(pc.end, std::min(*next + kHoldOverlapS, content_end(pc, layout)));
  }
  out.slides.assign(slide_list.begin(), slide_list.end());
  out.project_folder = project_folder;
  return out;
}

PlacedCallouts Scene::callout_layer(const Project& project, const Style& style,
                                    const std::optional<std::filesystem::path>& project_folder) {
  PlacedCallouts out =
      place_callouts(project.slides, project.callouts, project.slices, style.cards.look, project_folder);
  // Without a folder the takes' words cannot be found: narration alone times
  // the slides.
  slide_voice::TakeWords words;
  if (project_folder) words = slide_voice::load_take_words(*project_folder, project.camera_takes, project.voiceovers);
  out.point_times = slide_voice::point_times(project.slides, project.slices, project.narration, project.voiceovers,
                                             project.camera_takes, words);
  out.element_cues = slide_voice::cue_times(project, style.slide_branding.on_every_slide, words);
  return out;
}

void Scene::set_callouts(PlacedCallouts placed) {
  std::erase_if(masks, [](const PlacedMask& m) { return m.id >= kCalloutMaskIdBase; });
  // The spotlight look darkens the frame around what was clicked.
  std::uint64_t next_id = kCalloutMaskIdBase;
  const double dim = std::isnan(style.cards.dim) ? 0.0 : std::clamp(style.cards.dim, 0.0, 1.0);
  for (const PlacedCallout& pc : placed.callouts) {
    if (pc.look != CalloutLook::Spotlight) continue;
    PlacedMask m;
    m.id = next_id++;
    m.start = pc.start;
    m.end = pc.end;
    m.rect = callouts::spot_rect_of(pc.callout);
    m.highlight_opacity = dim;
    m.kind = MaskKind::Highlight;
    m.callout = pc.callout.id;
    masks.push_back(m);
  }
  std::stable_sort(masks.begin(), masks.end(),
                   [](const PlacedMask& a, const PlacedMask& b) { return timeline::total_less(a.start, b.start); });
  callouts = std::move(placed);
}

}  // namespace palvoro
