#include "compositor/src/scene/spans.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "compositor/src/scene/frame_rects.h"

namespace palvoro {

namespace spans {

std::optional<std::size_t> index_at(std::span<const Span> spans, double t) {
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start <= t && t < spans[i].end) return i;
  }
  return std::nullopt;
}

bool contains(std::span<const Span> spans, double t) { return index_at(spans, t).has_value(); }

std::vector<Span> subtract(double start, double end, std::span<const Span> spans) {
  std::vector<Span> pieces;
  if (end - start > 1e-6) pieces.push_back({start, end});
  for (const Span& cut : spans) {
    if (!(cut.end > cut.start)) continue;
    std::vector<Span> next;
    for (const Span& p : pieces) {
      if (cut.end <= p.start || cut.start >= p.end) {
        next.push_back(p);
        continue;
      }
      if (cut.start - p.start > 1e-6) next.push_back({p.start, cut.start});
      if (p.end - cut.end > 1e-6) next.push_back({cut.end, p.end});
    }
    pieces = std::move(next);
  }
  return pieces;
}

std::vector<Span> shrink(std::span<const Span> spans, double margin) {
  std::vector<Span> out;
  for (const Span& s : spans) {
    Span n{s.start + margin, s.end - margin};
    if (n.end > n.start) out.push_back(n);
  }
  return out;
}

std::vector<Span> merge(std::span<const Span> a, std::span<const Span> b) {
  std::vector<Span> all(a.begin(), a.end());
  all.insert(all.end(), b.begin(), b.end());
  std::stable_sort(all.begin(), all.end(), [](const Span& x, const Span& y) { return x.start < y.start; });
  std::vector<Span> out;
  for (const Span& s : all) {
    if (!out.empty() && s.start <= out.back().end) {
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace spans

namespace audio {

std::vector<Span> silent_spans(std::span<const float> levels, double step, double threshold, double min_length) {
  std::vector<Span> out;
  double peak = 0;
  for (float v : levels) {
    if (!std::isnan(v)) peak = std::max(peak, static_cast<double>(v));
  }
  const double count = static_cast<double>(levels.size());
  if (peak == 0) {
    if (!levels.empty() && count * step >= min_length - 1e-9) out.push_back({0, count * step});
    return out;
  }
  const double limit = peak * std::clamp(std::isnan(threshold) ? 0.0 : threshold, 0.0, 1.0);
  std::size_t i = 0;
  while (i < levels.size()) {
    if (!(levels[i] < limit)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < levels.size() && levels[j] < limit) ++j;
    Span s{static_cast<double>(i) * step, static_cast<double>(j) * step};
    if (s.end - s.start >= min_length - 1e-9) out.push_back(s);
    i = j;
  }
  return out;
}

std::vector<Span> silence_spans(std::span<const float> levels, double step, const SilenceSettings& settings,
                                double min_ms) {
  if (!(step > 0)) return {};
  const double window = std::max(settings.window_ms, step * 1000) / 1000;
  const double per = std::round(std::max(window, 0.001) / step);
  const std::size_t n = per >= 1 && per < 1e9 ? static_cast<std::size_t>(per) : 1;
  std::vector<float> grouped;
  grouped.reserve(levels.size() / n + 1);
  for (std::size_t i = 0; i < levels.size(); i += n) {
    const std::size_t end = std::min(levels.size(), i + n);
    double sum = 0;
    for (std::size_t k = i; k < end; ++k) sum += static_cast<double>(levels[k]) * levels[k];
    grouped.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(end - i))));
  }
  auto silences = silent_spans(grouped, step * static_cast<double>(n), settings.threshold,
                               std::max(min_ms, 100.0) / 1000);
  return spans::shrink(silences, std::max(settings.margin_ms, 0.0) / 1000);
}

}  // namespace audio

namespace times {

double next_at_or_after(std::span<const double> times, double t) {
  auto it = std::upper_bound(times.begin(), times.end(), t - 0.004);
  return it == times.end() ? t : *it;
}

bool contains(std::span<const double> times, double t) {
  auto it = std::lower_bound(times.begin(), times.end(), t - 1e-6);
  return it != times.end() && *it <= t + 1e-6;
}

bool any_in(std::span<const double> times, double lo, double hi) {
  auto it = std::upper_bound(times.begin(), times.end(), lo);
  return it != times.end() && *it <= hi;
}

}  // namespace times

namespace device {

namespace {
struct ScreenSize {
  double s;
  double l;
};
constexpr ScreenSize kPhones[] = {{750, 1334},  {828, 1792},  {1080, 1920}, {1080, 2340}, {1080, 2400},
                                  {1125, 2436}, {1170, 2532}, {1179, 2556}, {1206, 2622}, {1242, 2688},
                                  {1260, 2736}, {1284, 2778}, {1290, 2796}, {1320, 2868}};
constexpr ScreenSize kTablets[] = {{1488, 2266}, {1536, 2048}, {1620, 2160}, {1640, 2360}, {1668, 2224},
                                   {1668, 2388}, {1668, 2420}, {2048, 2732}, {2064, 2752}};
}  // namespace

DeviceClass classify_screen(double width, double height) {
  const double s = std::min(width, height);
  const double l = std::max(width, height);
  auto matches = [&](const ScreenSize& e) { return std::abs(s - e.s) <= 4 && std::abs(l - e.l) <= 4; };
  for (const auto& e : kPhones) {
    if (matches(e)) return DeviceClass::Phone;
  }
  for (const auto& e : kTablets) {
    if (matches(e)) return DeviceClass::Tablet;
  }
  return DeviceClass::None;
}

}  // namespace device

namespace output {

std::pair<std::uint32_t, std::uint32_t> frame_size(AspectRatio aspect, double cropped_width, double cropped_height,
                                                   double padding, double requested) {
  double a = aspect_ratio(aspect, cropped_width > 0 ? cropped_width : 1, cropped_height > 0 ? cropped_height : 1,
                          padding);
  if (!std::isfinite(a)) a = 16.0 / 9.0;
  a = std::clamp(a, 0.2, 5.0);
  double h = std::isnan(requested) ? 2.0 : std::max(requested, 2.0);
  double fw = a >= 1 ? a * h : h;
  double fh = a >= 1 ? h : h / a;
  const double maxw = fw >= fh ? 3840 : 2160;
  const double maxh = fw >= fh ? 2160 : 3840;
  const double scale = std::min({1.0, maxw / fw, maxh / fh});
  fw *= scale;
  fh *= scale;
  auto side = [](double v) {
    double r = std::round(v);
    r = std::floor(r / 2) * 2;
    return static_cast<std::uint32_t>(std::max(r, 2.0));
  };
  return {side(fw), side(fh)};
}

}  // namespace output

namespace device {

DeviceMetrics metrics(std::uint8_t kind, std::uint32_t model, bool wide, double aspect) {
  if (!std::isfinite(aspect)) aspect = 1;
  DeviceMetrics m;
  auto set = [&](double sr, double br, double bz, double side, double top, double bottom) {
    m = {sr, br, bz, side, top, side, bottom};
  };
  // Phones and some tablets are taller than wide: turned, their sides and
  // ends trade places.
  auto turnable = [&](double sr, double br, double bz, double side, double top) {
    if (wide) std::swap(side, top);
    set(sr, br, bz, side, top, top);
  };
  switch (kind) {
    case kPhone:
      switch (model) {
        case 0: turnable(0.135, 0.183, 0.048, 0.06, 0.048); break;   // camera island
        case 1: turnable(0.12, 0.175, 0.055, 0.067, 0.055); break;   // notch
        case 2: turnable(0.085, 0.115, 0.03, 0.04, 0.034); break;    // punch hole
        default: turnable(0.012, 0.2, 0.075, 0.085, 0.27); break;    // home button
      }
      break;
    case kTablet:
      switch (model) {
        case 0: set(0.035, 0.09, 0.055, 0.055, 0.055, 0.055); break;   // slim
        case 1: set(0.05, 0.135, 0.085, 0.085, 0.085, 0.085); break;   // compact
        default: turnable(0.006, 0.075, 0.085, 0.085, 0.16); break;    // home button
      }
      break;
    case kLaptop:
      if (model == 0) set(0.012, 0.04, 0.03, 0.07 * aspect + 0.03, 0.03, 0.095);
      else set(0.016, 0.03, 0.018, 0.07 * aspect + 0.018, 0.018, 0.079);
      break;
    case kDisplay: set(0.006, 0.022, 0.026, 0.026, 0.026, 0.226); break;
    default: break;
  }
  return m;
}

}  // namespace device

namespace launch {
std::string folder_name(std::string_view name) { return std::string(name) + " - Launch pack"; }
}  // namespace launch

std::string size_text(std::uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  if (bytes < 1'000'000) return fmt::format("\u2248 {:.0f} KB", b / 1000);
  if (bytes < 10'000'000) return fmt::format("\u2248 {:.1f} MB", b / 1e6);
  return fmt::format("\u2248 {:.0f} MB", b / 1e6);
}

}  // namespace palvoro
