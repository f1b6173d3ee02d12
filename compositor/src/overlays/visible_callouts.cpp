#include "compositor/src/overlays/visible_callouts.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "project/src/callout_words.h"
#include "project/src/timeline.h"

namespace palvoro::callouts {
namespace {

std::uint64_t code_points(std::string_view s) {
  std::uint64_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool in_slide_at(const Scene& scene, double t) {
  return scene.slide_slice_at(t * 1000).has_value();
}

bool is_mark(CalloutLook look) {
  switch (look) {
    case CalloutLook::Leader:
    case CalloutLook::Circle:
    case CalloutLook::Arrow:
    case CalloutLook::Underline:
    case CalloutLook::Marker:
      return true;
    default:
      return false;
  }
}

CalloutMotion effective_motion(const CardStyle& cards, const Callout& callout) {
  if (callout.motion) return *callout.motion;
  const CalloutMotion m = cards.motion;
  const CalloutLook look = callout.look.value_or(cards.look);
  if (m == CalloutMotion::Cut) return CalloutMotion::Cut;
  if (is_mark(look)) return CalloutMotion::Draw;
  if (m != CalloutMotion::Pop) return m;
  switch (look) {
    case CalloutLook::Spotlight:
    case CalloutLook::Glass:
      return CalloutMotion::Fade;
    case CalloutLook::Tooltip:
    case CalloutLook::Banner:
      return CalloutMotion::Rise;
    default:
      return CalloutMotion::Pop;
  }
}

double motion_length(Feel feel, double motion_speed) {
  double f = 0;
  switch (feel) {
    case Feel::Off: f = 0; break;
    case Feel::Calm: f = 1.0; break;
    case Feel::Lively: f = 0.9; break;
    case Feel::Crisp: f = 0.6; break;
  }
  // A speed that is not a number counts as 1.
  const double speed = motion_speed == motion_speed ? std::clamp(motion_speed, 0.5, 2.0) : 1.0;
  return f / speed;
}

std::vector<VisibleCallout> visible_at(const Scene& scene, double t) {
  std::vector<VisibleCallout> out;
  if (!scene.callouts || scene.callouts->callouts.empty() || in_slide_at(scene, t)) return out;
  const double e = motion_length(scene.style.motion.feel, scene.style.cards.motion_speed);
  for (const PlacedCallout& c : scene.callouts->callouts) {
    if (!(c.start <= t && t < c.end)) continue;
    const double h = e > 0 ? std::min(e, (c.end - c.start) / 2.2) : 0.0;
    const std::uint64_t n = code_points(display_text(c.callout.text)) + code_points(trimmed(c.callout.detail));
    // A callout held on the paused stage stands at rest over its whole span,
    // as a cut callout does.
    const CalloutMotion motion =
        scene.held.holds_callout(c.callout.id) ? CalloutMotion::Cut : effective_motion(scene.style.cards, c.callout);
    const CalloutMotionState m = cards::callout_motion(motion, is_mark(c.look), float(t - c.start), float(c.end - t),
                                                       float(h), n);
    if (std::max(m.shape_opacity, m.card_opacity) > 0 || m.line_opacity > 0) out.push_back({&c, m});
  }
  return out;
}

}  // namespace palvoro::callouts
