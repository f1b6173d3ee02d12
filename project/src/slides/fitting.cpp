#include "project/src/slides/fitting.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "project/src/camera_takes.h"
#include "project/src/narration.h"
#include "project/src/slides/slide.h"
#include "project/src/voiceover.h"

namespace palvoro {

namespace slides {

namespace {
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}
}  // namespace

double reading_words(std::string_view text) {
  double total = 0;
  for (auto word : unicode::split_white_space(text)) {
    std::size_t wide = 0, other = 0;
    std::size_t pos = 0;
    while (pos < word.size()) {
      if (is_wide(unicode::next_code_point(word, pos))) {
        ++wide;
      } else {
        ++other;
      }
    }
    total += 0.4 * static_cast<double>(wide);
    if (other >= 1 && other <= 15) {
      total += 1;
    } else if (other >= 16) {
      total += static_cast<double>((other + 9) / 10);
    }
  }
  return total;
}

namespace {

std::optional<double> fitted_in(const SlideItem& slide, const timeline::Layout& layout,
                                std::span<const VoiceoverTake> voiceovers, std::span<const CameraTake> camera_takes,
                                std::span<const NarrationClip> narration) {
  if (slide.fixed_length) return std::nullopt;
  if (auto i = layout.find_slide(slide.id, false)) {
    const double start = layout.start_of(*i);
    const double shrunk_start = start + 1, shrunk_end = start + layout.slices()[*i].slide->len_ms - 1;
    for (const auto& t : camera_takes) {
      for (const auto& p : t.pieces) {
        if (p.slide == slide.id) return std::nullopt;
      }
    }
    for (const auto& v : voiceovers) {
      if (v.muted) continue;
      auto span = v.output_span(layout.slices());
      if (span && span->start < shrunk_end && span->end > shrunk_start) return std::nullopt;
    }
  }
  double need = 0;
  for (const auto& c : narration) {
    if (c.slide != slide.id || unicode::trim(c.text).empty()) continue;
    double anchor = std::isnan(c.anchor_source_ms) ? 0.0 : std::max(c.anchor_source_ms, 0.0);
    double clip_need = anchor + c.duration_ms() + 600;
    if (!std::isnan(clip_need)) need = std::max(need, clip_need);
  }
  double length = std::max(SlideItem::reading_ms(slide), need);
  if (!std::isfinite(length)) return 3000.0;
  return std::clamp(length, 1000.0, 3600000.0);
}

}  // namespace

FitResult fit_lengths(std::span<const SlideItem> slides, std::span<const Slice> slices,
                      std::span<const VoiceoverTake> voiceovers, std::span<const CameraTake> camera_takes,
                      std::span<const NarrationClip> narration) {
  FitResult out;
  out.slices.assign(slices.begin(), slices.end());
  timeline::Layout layout(slices);
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (!slices[i].is_slide()) continue;
    const std::uint64_t id = slices[i].slide->id;
    auto slide = std::find_if(slides.begin(), slides.end(), [&](const SlideItem& s) { return s.id == id; });
    if (slide == slides.end()) continue;
    auto fitted = fitted_in(*slide, layout, voiceovers, camera_takes, narration);
    if (!fitted || std::abs(*fitted - slices[i].slide->len_ms) <= 40) continue;
    for (auto& s : out.slices) {
      if (!s.slide || s.slide->id != id) continue;
      if (!std::isfinite(*fitted)) {
        s.slide->len_ms = 3000;
      } else if (s.slide->hold) {
        s.slide->len_ms = std::clamp(*fitted, 250.0, 60000.0);
      } else {
        s.slide->len_ms = std::clamp(*fitted, 1000.0, 3600000.0);
      }
    }
    ++out.refitted;
  }
  return out;
}

}  // namespace slides

std::optional<double> SlideItem::fitted_ms(const SlideItem& slide, std::span<const Slice> slices,
                                           std::span<const VoiceoverTake> voiceovers,
                                           std::span<const CameraTake> camera_takes,
                                           std::span<const NarrationClip> narration) {
  return slides::fitted_in(slide, timeline::Layout(slices), voiceovers, camera_takes, narration);
}

}  // namespace palvoro
