// Item entries of the read tools and the slide defaults summary.

#include "editor/src/agent/entries_read.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/agent/replies.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/state/editor_state.h"
#include "project/src/callouts.h"
#include "project/src/camera_layouts.h"
#include "project/src/camera_takes.h"
#include "project/src/magnifiers.h"
#include "project/src/timeline.h"
#include "project/src/voiceover.h"

namespace palvoro::agents {

namespace {

constexpr std::array<std::string_view, 17> kCalloutLooks = {
    "pill",   "pill",   "spotlight", "ring",   "tooltip", "tag",    "bubble",    "glass", "sticky",
    "leader", "banner", "frame",     "beacon", "circle",  "arrow",  "underline", "marker"};

std::string_view line_end_word(LineEnd end) {
  switch (end) {
    case LineEnd::Dot: return "dot";
    case LineEnd::Arrow: return "arrow";
    default: return "none";
  }
}

}  // namespace

std::string snake_case(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

json::Value stored_percent(float v) {
  const float p = v * 100.0f;
  if (!std::isfinite(p)) return nullptr;
  return static_cast<double>(std::round(p));
}

std::string_view callout_look_word(std::size_t position) {
  return position < kCalloutLooks.size() ? kCalloutLooks[position] : kCalloutLooks[0];
}

json::Value lens_entry(const MagnifierItem& lens, const timeline::Layout& layout) {
  json::Value e = json::Value::object({{"id", lens.id},
                                       {"disabled", lens.disabled},
                                       {"magnification", lens.magnification},
                                       {"radius", lens.radius}});
  return merge_playback(std::move(e), source_span(layout, lens.source_start_ms, lens.source_end_ms));
}

json::Value camera_layout_entry(const LayoutItem& item, const timeline::Layout& layout) {
  json::Value e = json::Value::object({{"id", item.id}, {"layout", agent_enum_value(item.layout)}});
  if (item.disabled) e["disabled"] = true;
  return merge_playback(std::move(e), source_span(layout, item.source_start_ms, item.source_end_ms));
}

json::Value camera_take_entry(const Project& project, const CameraTake& take, std::span<const Slice> slices) {
  json::Value shows = json::Value::array();
  for (std::size_t i = 0; i < project.camera_takes.size(); ++i) {
    if (project.camera_takes[i].id != take.id) continue;
    for (const TimeRange& r : camera_takes::output_segments(project.camera_takes, slices, i)) {
      shows.push_back(json::Value::array({output_seconds(r.start), output_seconds(r.end)}));
    }
    break;
  }
  return json::Value::object({{"id", take.id}, {"shows", std::move(shows)}, {"voice", take.voice}});
}

json::Value voiceover_entry(const Project& project, const VoiceoverTake& take, std::span<const Slice> slices) {
  std::optional<TimeRange> span;
  for (const VoiceoverTake& v : project.voiceovers) {
    if (v.id == take.id) {
      span = v.output_span(slices);
      break;
    }
  }
  json::Value e = json::Value::object({{"id", take.id}, {"mute", take.muted}, {"volume", take.volume}});
  return merge_playback(std::move(e), span);
}

json::Value audio_track_entry(const TrackSetting& track) {
  return json::Value::object({{"mute", track.muted},
                              {"preset", agent_enum_value(track.preset)},
                              {"track", agent_enum_value(track.kind)},
                              {"volume", track.volume}});
}

bool clicks_in_time_order(std::span<const NormalizedClick> clicks) {
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    if (!std::isfinite(clicks[i].t) || (i > 0 && clicks[i].t < clicks[i - 1].t)) return false;
  }
  return true;
}

std::optional<std::size_t> click_within_ms(std::span<const NormalizedClick> clicks, double ms, bool in_order) {
  if (!in_order) {
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      if (std::abs(clicks[i].t * 1000 - ms) < 1) return i;
    }
    return std::nullopt;
  }
  // In time order the first click within 1 ms is the first one past ms - 1.
  const auto it = std::partition_point(clicks.begin(), clicks.end(),
                                       [&](const NormalizedClick& c) { return !(c.t * 1000 - ms > -1); });
  if (it != clicks.end() && std::abs(it->t * 1000 - ms) < 1) return static_cast<std::size_t>(it - clicks.begin());
  return std::nullopt;
}

json::Value callout_entry(const Callout& c, std::span<const NormalizedClick> clicks,
                          const std::map<std::uint64_t, std::uint32_t>& numbers, const timeline::Layout& layout,
                          bool clicks_in_order) {
  json::Value e = json::Value::object({{"id", c.id}, {"text", c.text}});
  if (!c.detail.empty()) e["detail"] = c.detail;
  if (c.click_ms) {
    if (auto i = click_within_ms(clicks, *c.click_ms, clicks_in_order)) e["click"] = *i;
  } else {
    e["note"] = true;
  }
  if (c.pinned) e["pinned"] = json::Value::array({three_decimals((*c.pinned)[0]), three_decimals((*c.pinned)[1])});
  if (c.look) e["look"] = callout_look_word(static_cast<std::size_t>(*c.look));
  if (auto it = numbers.find(c.id); it != numbers.end()) e["step"] = it->second;
  if (std::abs(c.size - 1.0) > 1e-6 || !std::isfinite(c.size)) {
    static constexpr std::array<std::pair<double, std::string_view>, 3> kSizes = {
        {{0.8, "S"}, {1.3, "L"}, {1.7, "XL"}}};
    json::Value size = three_decimals(c.size);
    for (const auto& [scale, word] : kSizes) {
      if (std::abs(c.size - scale) <= 1e-6) size = word;
    }
    e["size"] = std::move(size);
  }
  if (c.color.kind != CalloutColorKind::Auto) e["color"] = callouts::color_key(c.color);
  if (c.line) e["line"] = agent_enum_value(*c.line);
  if (c.line_end) e["line_end"] = line_end_word(*c.line_end);
  if (c.motion) e["motion"] = agent_enum_value(*c.motion);
  if (c.hold) e["hold"] = true;
  if (c.placement != Placement::Auto) e["side"] = agent_enum_value(c.placement);
  if (!c.click_ms && c.target) e["points_at"] = json::Value::array({three_decimals((*c.target)[0]), three_decimals((*c.target)[1])});
  if (c.slide) e["on_slide"] = *c.slide;
  if (c.disabled) e["hidden"] = true;
  if (c.drafted) e["suggested"] = true;
  return merge_playback(std::move(e), Callout::output_span(c, layout));
}

json::Value slide_defaults_summary(const EditorState& s) {
  const SlideBranding& branding = s.style.slide_branding;
  json::Value on_every = json::Value::array();
  for (const SlideElement& e : branding.on_every_slide) on_every.push_back(json::to_value(e));
  std::size_t generated = 0, linked_theme = 0, linked_logo = 0, custom_or_off = 0;
  for (const SlideItem& slide : s.project.slides) {
    const bool page = slide.template_ == SlideTemplate::Page;
    if (!page) {
      ++generated;
      if (!slide.theme) ++linked_theme;
    }
    switch (slide.logo.mode) {
      case SlideLogoMode::Project: ++linked_logo; break;
      case SlideLogoMode::Inherit:
        if (!page || branding.include_pages) ++linked_logo;
        break;
      case SlideLogoMode::Off:
      case SlideLogoMode::Custom: ++custom_or_off; break;
    }
  }
  return json::Value::object(
      {{"theme", s.style.slide_theme ? json::to_value(*s.style.slide_theme) : json::Value(nullptr)},
       {"effective_theme", json::to_value(style_tone::card_theme(s.style))},
       {"logo", branding.logo ? json::to_value(Logo::resolved_in(*branding.logo, s.folder)) : json::Value(nullptr)},
       {"include_pages", branding.include_pages},
       {"on_every_slide", std::move(on_every)},
       {"generated_slides", generated},
       {"linked_theme_slides", linked_theme},
       {"linked_logo_slides", linked_logo},
       {"custom_or_off_logos", custom_or_off}});
}

}  // namespace palvoro::agents
