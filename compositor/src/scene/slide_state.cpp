#include "compositor/src/scene/slide_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace palvoro::scene {
namespace {

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Intro length and longest point reveal, by feel.
double intro_length(Feel f) {
  switch (f) {
    case Feel::Off: return 0.000001;
    case Feel::Calm: return 1.0;
    case Feel::Lively: return 0.9;
    case Feel::Crisp: return 0.6;
  }
  return 1.0;
}
double longest_reveal(Feel f) {
  switch (f) {
    case Feel::Off: return 0.6;
    case Feel::Calm: return 0.45;
    case Feel::Lively: return 0.405;
    case Feel::Crisp: return 0.27;
  }
  return 0.45;
}

}  // namespace

std::optional<SlideState> slide_state_at(const SlideStateInputs& in, double t) {
  auto at = in.layout ? in.layout->slide_ref_at(t * 1000) : timeline::slide_ref_at(in.slices, t * 1000);
  if (!at || at->ref.hold) return std::nullopt;
  const SlideItem* slide = nullptr;
  for (const auto& s : in.slides) {
    if (s.id == at->ref.id) {
      slide = &s;
      break;
    }
  }
  if (!slide) return std::nullopt;
  const double s = at->start / 1000, e = at->end / 1000;
  std::uint64_t points = 0;
  if (slide->template_ == SlideTemplate::Points) {
    for (const auto& p : slide->points) points += blank(p) ? 0 : 1;
  }
  const auto* pin = in.edit ? std::get_if<SlidePinned>(in.edit) : nullptr;
  const bool pinned = pin && pin->slide == slide->id;
  const bool held = !pinned && in.held && in.held->holds_slide(slide->id);
  const bool is_static = in.feel == Feel::Off || in.static_slides || held;
  const double h = intro_length(in.feel);
  const double lead = std::isfinite(in.lead) ? in.lead : 0;
  const double A = s + std::clamp(lead, 0.05, 0.4);
  const double R = std::min(A, s + 0.15 * (e - s));

  SlideState st;
  st.slide = slide;
  st.feel = in.feel;
  st.edit = in.edit;
  st.animated = !is_static;
  if (pinned) {
    st.elapsed = pin->moment;
    st.paced = true;
  } else if (held) {
    // Long settled: whatever counts in over the slide's first moments shows
    // its end.
    st.elapsed = std::numeric_limits<double>::infinity();
    st.paced = !in.static_slides;
  } else {
    st.elapsed = t - s;
    st.paced = !in.static_slides;
  }
  if (!is_static) {
    const double p = (t - A) / h;
    if (p < 2.4) st.intro_progress = p, st.intro_time = t - A;
  }
  st.since_reveal = t - R;
  st.half_span = std::max((e - R) * 0.5, 0.001);

  st.points_shown = points;
  if (points == 0 || !slide->build || is_static) return st;

  double F = A + (blank(slide->title) ? 0.0 : 0.35 * h);
  F = std::max(F, s + 0.25);
  const double last = e - std::min(0.4 * (e - s), std::max((e - s) / 3, 1.0));
  F = std::min(F, last);
  const double n = static_cast<double>(points);
  const double Q = std::min(longest_reveal(in.feel), std::max(last - F, 0.0) / n);
  if (Q < 0.08) return st;  // no room: all at once
  const double G = points == 1 ? 0.0 : std::min((last - F - Q) / (n - 1), 1.4);
  const std::vector<double>* cues = nullptr;
  if (in.cues) {
    if (auto it = in.cues->find(slide->id); it != in.cues->end() && it->second.size() == points) cues = &it->second;
  }
  double previous = -std::numeric_limits<double>::infinity();
  for (std::uint64_t j = 0; j < points; ++j) {
    double start = F + static_cast<double>(j) * G;
    if (cues) {
      start = std::max({(*cues)[j] / 1000 + s, F, previous + Q});
      start = std::min(start, last - static_cast<double>(points - j) * Q);
    }
    previous = start;
    if (t < start + Q) {
      if (t >= start) {
        st.point_animating = true;
        st.point_index = j;
        st.point_progress = ease_progress((t - start) / std::max(Q, 0.000001), in.feel);
      }
      st.points_shown = j;
      return st;
    }
  }
  return st;
}

std::optional<SlideState> slide_state_at(const Scene& scene, double t, const SlideEdit* edit) {
  SlideStateInputs in;
  in.slices = scene.slices();
  in.layout = &scene.layout();
  if (scene.callouts) {
    in.slides = scene.callouts->slides;
    // When each point is heard, where the scene found the words.
    in.cues = &scene.callouts->point_times;
  }
  in.feel = scene.style.motion.feel;
  in.edit = edit;
  in.held = &scene.held;
  const double ms = t * 1000;
  for (const TimelinePart& p : scene.timeline_parts()) {
    if (p.start_ms <= ms && ms < p.end_ms) {
      const double join = p.pop ? p.pop->length_ms : 0.0;
      in.lead = 0.4 * std::max(p.entrance_ms, join) / 1000;
      break;
    }
  }
  return slide_state_at(in, t);
}

}  // namespace palvoro::scene
