#include "compositor/src/overlays/shortcuts.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"

namespace palvoro::shortcuts {

namespace {

struct Item {
  double time = 0;
  Content content;
};

struct Group {
  std::vector<Item> items;
  std::string typed;
  double start = 0, end = 0, last = 0;
  bool replaced = false;
  bool typing = false;
};

double smooth(double x) { return (3 - 2 * x) * x * x; }

}  // namespace

std::string display_text(const std::string& text) {
  const std::u32string cps = unicode::code_points(text);
  if (cps.size() <= 22) return text;
  std::string out = "\u2026";
  for (std::size_t i = cps.size() - 21; i < cps.size(); ++i) unicode::append_utf8(out, cps[i]);
  return out;
}

std::string type_key(std::string text, const keys::Press& p) {
  switch (keys::class_of(p.key_code)) {
    case keys::KeyClass::Return:
    case keys::KeyClass::Tab:
    case keys::KeyClass::Navigation: return text + p.name;
    case keys::KeyClass::Delete: {
      if (p.key_code == 51 && !text.empty()) {
        const auto g = unicode::graphemes(text);
        if (!g.empty()) text.resize(std::size_t(g.back().data() - text.data()));
      }
      return text;
    }
    case keys::KeyClass::Escape: return text;
    default: return text + (p.characters ? *p.characters : p.name);
  }
}

std::vector<std::pair<std::string, std::uint32_t>> distinct_shortcuts(std::span<const keys::Press> presses) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const keys::Press& p : presses) {
    if (!keys::is_shortcut(p)) continue;
    const std::string label = keys::compact_label(p);
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == label; });
    if (it != out.end()) ++it->second;
    else out.emplace_back(label, 1);
  }
  return out;
}

std::optional<View> overlay_at(std::span<const keys::Press> presses, const ShortcutStyle& style, double t) {
  if (!style.enabled) return std::nullopt;
  const double hold = style.hold_ms / 1000, fade_in = style.fade_in_ms / 1000, fade_out = style.fade_out_ms / 1000,
               group = style.group_ms / 1000;
  const double W = std::max(std::max(hold, 1.5) + fade_out, std::max(group, 1.5));
  auto first = std::lower_bound(presses.begin(), presses.end(), t - 60,
                                [](const keys::Press& p, double v) { return p.time < v; });
  if (first == presses.end()) return std::nullopt;
  std::size_t from = std::size_t(first - presses.begin());
  for (int steps = 0; from > 0 && steps < 20000; ++steps) {
    if (presses[from].time - presses[from - 1].time > W) break;
    --from;
  }
  std::vector<Group> groups;
  auto start_group = [&](double P, Content c, bool typing, std::string typed) {
    Group g;
    if (!groups.empty() && P < groups.back().end + fade_out) {
      groups.back().end = std::min(groups.back().end, P);
      g.replaced = true;
    }
    g.items.push_back({P, std::move(c)});
    g.start = g.last = P;
    g.end = P + (typing ? std::max(hold, 1.5) : hold);
    g.typing = typing;
    g.typed = std::move(typed);
    groups.push_back(std::move(g));
  };
  for (std::size_t i = from; i < presses.size() && presses[i].time <= t; ++i) {
    const keys::Press& p = presses[i];
    const double P = p.time;
    if (keys::is_shortcut(p)) {
      const std::string label = keys::compact_label(p);
      if (std::find(style.hidden.begin(), style.hidden.end(), label) != style.hidden.end()) continue;
      Content c;
      c.labels = keys::keycap_labels(p);
      if (!groups.empty() && !groups.back().typing && groups.back().items.back().content.labels == c.labels &&
          P - groups.back().last <= group) {
        Group& g = groups.back();
        c.count = g.items.back().content.count + 1;
        if (P < g.end + fade_out) {
          g.items.push_back({P, c});
          g.last = P;
          g.end = P + hold;
          continue;
        }
      }
      start_group(P, std::move(c), false, {});
    } else if (style.show_single_keys) {
      if (!groups.empty() && groups.back().typing && P - groups.back().last <= 1.5 &&
          P < groups.back().end + fade_out) {
        Group& g = groups.back();
        g.typed = type_key(g.typed, p);
        Content c;
        c.typing = true;
        c.text = display_text(g.typed);
        g.items.push_back({P, std::move(c)});
        g.last = P;
        g.end = P + std::max(hold, 1.5);
      } else {
        std::string typed = type_key({}, p);
        if (typed.empty()) continue;
        Content c;
        c.typing = true;
        c.text = display_text(typed);
        start_group(P, std::move(c), true, std::move(typed));
      }
    }
  }
  if (groups.empty()) return std::nullopt;
  const Group& g = groups.back();
  if (!(t >= g.start && t < g.end + std::max(fade_out, 0.001))) return std::nullopt;
  const Item* cur = nullptr;
  for (const Item& it : g.items) {
    if (it.time <= t) cur = &it;
  }
  if (!cur) return std::nullopt;
  View v;
  v.content = cur->content;
  const double s = t - g.start;
  if (g.replaced) {
    const double u = 1 - std::clamp(s / 0.12, 0.0, 1.0);
    v.opacity = 1;
    v.offset = 0;
    v.scale = 0.92 + 0.08 * (1 - u * u * u);
  } else {
    const double u = 1 - std::clamp(s / std::max(fade_in, 0.001), 0.0, 1.0);
    v.opacity = 1 - u * u * u;
    v.offset = 10 * (1 - v.opacity);
    v.scale = 0.96 + 0.04 * v.opacity;
  }
  if (cur->time > g.start) {
    const double w = 1 - std::clamp((t - cur->time) / 0.1, 0.0, 1.0);
    v.scale *= 0.97 + 0.03 * (1 - w * w * w);
  }
  if (t > g.end) {
    const double f = smooth(std::clamp((t - g.end) / std::max(fade_out, 0.001), 0.0, 1.0));
    v.opacity *= 1 - f;
    v.offset += 6 * f;
  }
  return v;
}

}  // namespace palvoro::shortcuts
