#include "app/src/native/press_watch.h"

#include "app/src/native/displays.h"
#include "app/src/native/host.h"
#include "app/src/native/panel.h"
#include "platform/src/host/desktop.h"
#include "recorder/src/display.h"

namespace palvoro::press_watch {

namespace {

struct Watch {
  std::weak_ptr<Panel> panel;
  std::optional<Rect> extra;
};

std::optional<Watch>& watch() {
  thread_local std::optional<Watch> w;
  return w;
}

bool inside(const Rect& r, double x, double y) {
  return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

void on_press(std::int32_t px, std::int32_t py, std::uint8_t button) {
  std::optional<Rect> frame, extra;
  {
    const auto& w = watch();
    if (!w) return;
    const auto panel = w->panel.lock();
    if (!panel) return;
    frame = panel->frame;
    extra = w->extra;
  }
  const display::Point p = display::to_logical(px, py);
  const double y = panel::main_display_height() - p.y;
  if (auto a = classify(p.x, y, frame, extra, button)) actions::post(std::move(*a));
}

}  // namespace

std::optional<Action> classify(double x, double y, std::optional<Rect> panel_frame, std::optional<Rect> extra,
                               std::uint8_t button) {
  // Left, middle, right and the two side buttons; wheel steps are not presses.
  if (!(button == 1 || button == 2 || button == 3 || button == 8 || button == 9)) return std::nullopt;
  if (!panel_frame) return std::nullopt;
  if (inside(*panel_frame, x, y)) return std::nullopt;
  const bool on_tray = extra && inside(*extra, x, y);
  return actions::PressOutside{on_tray ? actions::PressOutside::on_tray_icon : actions::PressOutside::elsewhere};
}

Status start(std::weak_ptr<Panel> panel, std::optional<Rect> extra) {
  watch() = Watch{std::move(panel), extra};
  host::set_press_listener(on_press);
  return platform::desktop::watch_presses(true);
}

void stop() {
  [[maybe_unused]] auto r = platform::desktop::watch_presses(false);
  watch().reset();
}

}  // namespace palvoro::press_watch
