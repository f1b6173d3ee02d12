#include "compositor/src/overlays/click_label.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/src/hash.h"
#include "base/src/log.h"
#include "compositor/src/scene/pointer_colors.h"
#include "recording-format/src/folder.h"

namespace palvoro::overlays::click_label {
namespace {

double smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

float lin(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
LinearColor linear(const Color& c, float alpha) { return {lin(c.r), lin(c.g), lin(c.b), alpha}; }

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n\f\v") - a + 1);
}

// The first n characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& s, std::size_t n, std::size_t& count) {
  count = 0;
  std::size_t cut = s.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == n) cut = std::min(cut, i);
    ++count;
  }
  return s.substr(0, cut);
}

// The age of the click label's own lifetime, one second.
constexpr double kShown = 1.0;

}  // namespace

std::optional<ClickLabelView> at(const Scene& scene, double t, const CalloutFrameInput& in) {
  const CursorSettings settings = scene.pointer_settings_at(t);
  if (!settings.click_effect || settings.click_style != ClickStyle::Label) return std::nullopt;
  if (palvoro::callouts::in_slide_at(scene, t)) return std::nullopt;
  const auto& presses = scene.pointer.presses;
  const auto it = std::upper_bound(presses.begin(), presses.end(), t,
                                   [](double v, const TimedPoint& p) { return v < p.t; });
  if (it == presses.begin()) return std::nullopt;
  const TimedPoint& press = *(it - 1);
  const double age = t - press.t;
  if (!(age >= 0 && age < kShown)) return std::nullopt;
  ClickLabelView v;
  v.age = age;
  const bool right = std::binary_search(scene.pointer.secondary_presses.begin(),
                                        scene.pointer.secondary_presses.end(), press.t);
  const bool twice = std::binary_search(scene.pointer.multi_presses.begin(), scene.pointer.multi_presses.end(),
                                        press.t);
  v.kind = right ? "RIGHT-CLICK" : twice ? "DOUBLE-CLICK" : "CLICK";
  if (const auto target = scene.pointer.click_target_at(press.t)) {
    const std::string name = trimmed(scene.pointer.click_targets[*target].label);
    std::size_t count = 0;
    const std::string head = first_chars(name, 27, count);
    v.element = count > 28 ? head + "\xE2\x80\xA6" : name;
  }
  const double unit = std::min(in.out_w, in.out_h) / 1080.0;
  const double zoom = std::isfinite(in.zoom) && in.zoom > 0 ? in.zoom : 1.0;
  const double s = settings.size * 0.03125 * unit * zoom;
  const double q = std::exp2(std::round(4 * std::log2(std::max(std::isfinite(s) ? s : 1.0, 0.05))) / 4);
  v.scale = float(s);
  v.drawn = float(q);
  // The click point inside the content rectangle the main pass draws.
  const Vec2 p = shown_point(scene, in, scene.frame_point_at(t, press.x, press.y));
  v.click = {float(p.x), float(p.y)};
  const CursorColors colours = cursor::theme_colors(settings);
  v.colours = {linear(colours.fill, colours.fill.a * 0.94f), linear(colours.click, colours.click.a),
               linear(colours.rim, colours.rim.a)};
  return v;
}

std::uint64_t key(const ClickLabelView& v) {
  std::string s = "chip";
  s += '\xFF', s += v.kind, s += '\xFF', s += v.element, s += '\xFF';
  auto put_u = [&](std::uint64_t x) { s.append(reinterpret_cast<const char*>(&x), 8); };
  auto put_f = [&](float f) { s.append(reinterpret_cast<const char*>(&f), 4); };
  put_f(v.drawn);
  put_u(3);
  for (const LinearColor& c : {v.colours.pill, v.colours.kind, v.colours.element}) {
    put_u(4);
    put_f(c.r), put_f(c.g), put_f(c.b), put_f(c.a);
  }
  return hash::siphash13(s);
}

SpriteUniforms sprite(const ClickLabelView& v, float w, float h, const float info[4], const CalloutFrameInput& in) {
  const double a = smoothstep(std::min(v.age / 0.08, 1.0));
  const double e = smoothstep((v.age - 0.82) / 0.18);
  const float s = v.scale, r = v.scale / v.drawn;
  const float ax = v.click.x - 2.5f * s, ay = v.click.y - 14.8f * s + float(1 - a) * 3 * s;
  const float k = r * float(0.9 + 0.1 * a);
  SpriteUniforms u{};
  u.rect[0] = ax - k * info[0];
  u.rect[1] = ay - k * (info[1] + info[3]);
  u.rect[2] = k * w;
  u.rect[3] = k * h;
  u.output_size[0] = in.out_w;
  u.output_size[1] = in.out_h;
  u.opacity = std::clamp(float((1 - e) * a) * in.visibility, 0.0f, 1.0f);
  return u;
}

}  // namespace palvoro::overlays::click_label
