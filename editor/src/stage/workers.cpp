/*
 * Holds a one-shot labelling job run on its own thread, an environment switch and the drawing of a
 * countdown ring. The job takes ownership of its inputs, asks the labeller once for the whole
 * batch and answers with a single message over the channel. The ring keeps no state between
 * frames: its arc is worked out from the host's clock on each draw.
 */
#include "editor/src/stage/workers.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "ui-kit/src/widgets/theme.h"

namespace palvoro {

namespace callout_labels {

Labeller no_model() {
  return [](const std::vector<std::string>&) -> std::optional<std::vector<std::string>> { return std::nullopt; };
}

// Matches by position and drops the surplus of the longer list: 3 ids with 2 labels give 2 pairs.
Labels pair_labels(const std::vector<std::uint64_t>& ids, const std::vector<std::string>& labels) {
  Labels out;
  const std::size_t n = std::min(ids.size(), labels.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(ids[i], labels[i]);
  return out;
}

void worker(Sender<Labels> sender, std::vector<std::string> requests, std::vector<std::uint64_t> ids,
            const Labeller& labeller) {
  // An empty labeller counts as no model, since calling an empty std::function throws.
  std::optional<std::vector<std::string>> labels = labeller ? labeller(requests) : std::nullopt;
  (void)sender.send(labels ? pair_labels(ids, *labels) : Labels{});  // a closed channel drops them
}

Result<Thread> start(Sender<Labels> sender, std::vector<std::string> requests, std::vector<std::uint64_t> ids,
                     Labeller labeller) {
  // `mutable` lets the body move its captures on into the worker, so the closure is good for one
  // run.
  return Thread::spawn("callout-labels", [sender = std::move(sender), requests = std::move(requests),
                                          ids = std::move(ids), labeller = std::move(labeller)]() mutable {
    worker(std::move(sender), std::move(requests), std::move(ids), labeller);
  });
}

}  // namespace callout_labels

namespace editor_start {

bool frame_stats_switch() {
  const char* v = std::getenv("PALVORO_FRAME_STATS");
  // Compares the text, not a number: "00" and "false" both count as on.
  return v && std::string_view(v) != "0";
}

}  // namespace editor_start

namespace stage {

std::vector<ui_kit::Vec2> arc_points(ui_kit::Vec2 c, float radius, double sweep) {
  std::vector<ui_kit::Vec2> arc;
  arc.reserve(65);
  for (int i = 0; i <= 64; ++i) {
    // Screen y grows downwards, so -pi/2 is the top and growing angles run clockwise. A sweep of
    // pi/2 ends at the right-hand side.
    const double a = i * sweep / 64 - std::numbers::pi / 2;
    arc.push_back({float(c.x + radius * std::cos(a)), float(c.y + radius * std::sin(a))});
  }
  return arc;
}

void countdown_badge(ui_kit::Ui& ui, int number) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::Rect r = ui.allocate({120, 120});
  const ui_kit::Vec2 c = r.center();
  if (ui.is_visible(r)) ui.circle(c, 56, ui_kit::Color{0, 0, 0, 0}, 4, p.hairline);
  const double t = ui.host().input().time;
  // At 12.25 s the fraction is 0.25 and the sweep 1.5 pi, so the arc runs from the top round to
  // the left side. A time that is not finite gives a full ring.
  const double frac = std::isfinite(t) ? t - std::floor(t) : 0;
  const double sweep = (1 - frac) * 2 * std::numbers::pi;
  ui.polyline(arc_points(c, 56, sweep), 4, p.accent);
  const std::string text = fmt::format("{}", number);
  const ui_kit::FontChoice font{ui_kit::FontFamily::SemiBold, 56};
  const ui_kit::Vec2 ts = ui.measure_text(text, font);
  ui.text({c.x - ts.x / 2, c.y - ts.y / 2}, text, font, p.text);
  ui.host().request_repaint_after(0);
}

}  // namespace stage
}  // namespace palvoro
