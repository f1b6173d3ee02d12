#include "ui-kit/src/widgets/reveal.h"

#include <algorithm>

#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::ui_kit::reveal {

Id memory_id() {
  static const Id id = make_id("ui_kit_reveal");
  return id;
}

Id scroll_request_id() {
  static const Id id = make_id("ui_kit_reveal_scroll");
  return id;
}

namespace {

Id part_id() {
  static const Id id = make_id("ui_kit_reveal_part");
  return id;
}

// Whether an item drawn now with that key is the one asked for.
bool matches(Host& host, const RevealState& s, std::string_view key) {
  if (!s.key || *s.key != key) return false;
  if (!s.within) return true;
  const std::string* part = host.get<std::string>(part_id());
  if (s.within->empty()) return !part;
  return part && *part == *s.within;
}

}  // namespace

void request(Host& host, std::string_view key) {
  host.put(memory_id(), RevealState{std::nullopt, std::make_shared<const std::string>(key), host.time(), nullptr});
  host.request_repaint();
}

void request_within(Host& host, std::string_view key, std::string_view part) {
  host.put(memory_id(), RevealState{std::nullopt, std::make_shared<const std::string>(key), host.time(),
                                    std::make_shared<const std::string>(part)});
  host.request_repaint();
}

void begin_part(Host& host, std::string_view name) { host.put(part_id(), std::string(name)); }

void end_part(Host& host) { host.forget(part_id()); }

std::optional<RevealState> load(Host& host) {
  if (RevealState* s = host.get<RevealState>(memory_id())) return *s;
  return std::nullopt;
}

std::optional<RevealState> state(Host& host) {
  std::optional<RevealState> s = load(host);
  if (!s || s->started_at) return s;
  if (host.time() - s->requested_at > kPickUpWithin) return std::nullopt;
  return s;
}

void store_started(Host& host, RevealState s, double started_at) {
  s.started_at = started_at;
  host.put(memory_id(), std::move(s));
}

void clear(Host& host) { host.forget(memory_id()); }

bool is_target(Host& host, std::string_view key) {
  std::optional<RevealState> s = state(host);
  return s && matches(host, *s, key);
}

float progress(Ui& ui, Rect item, std::string_view key) {
  Host& host = ui.host();
  std::optional<RevealState> s = state(host);
  if (!s || !matches(host, *s, key)) return 0;
  double now = host.time();
  double t0 = s->started_at.value_or(now);
  if (!s->started_at) {
    host.put(scroll_request_id(), ScrollRequest{item.expand(24)});
    store_started(host, *s, t0);
  }
  double t = (now - t0) / kDuration;
  if (t >= 1) {
    clear(host);
    return 0;
  }
  host.request_repaint();
  float u = std::clamp(float((t - 0.35) / 0.65), 0.0f, 1.0f);
  return (1 - u) * (1 - u);
}

namespace {

void paint_wash(Ui& ui, Rect item, float p) {
  if (!(p > 0) || !(ui.opacity() > 0)) return;
  ui.fill_rect(item, 6, theme(ui).accent.scaled(0.2f * p));
}

}  // namespace

void paint_reveal(Ui& ui, Rect item, std::string_view key) { paint_wash(ui, item, progress(ui, item, key)); }

void paint_reveal(Ui& ui, PainterSlot& slot, Rect item, std::string_view key) {
  float p = progress(ui, item, key);
  slot.paint_behind(ui, [&](Ui& u) { paint_wash(u, item, p); });
}

}  // namespace palvoro::ui_kit::reveal
