/*
 * Both menus store an anchor rectangle with the host when they open and then go through the same
 * `show` each frame. They must be called every frame, because the body runs only from there. The
 * popup and anchor ids come from the response's id, so using both menus on one response makes them
 * share a popup and an anchor.
 */
#include "editor/src/common/context_menu.h"

#include "ui-kit/src/widgets/menu.h"

namespace palvoro::pieces {

namespace {

// True while the menu stays open after this frame.
bool show(ui_kit::Ui& ui, ui_kit::Id id, ui_kit::Rect anchor, float width, const std::function<bool(ui_kit::Ui&)>& body) {
  ui_kit::Host& host = ui.host();
  if (!host.popup_open(id)) return false;
  const ui_kit::Id at = ui_kit::make_id("anchor", id);
  const ui_kit::Rect where = host.get_or<ui_kit::Rect>(at, anchor);
  // The body's wish is only noted inside the popup and carried out after the popup call has
  // returned.
  bool close = false;
  (void)ui.popup(id, where, ui_kit::menu::menu_popup_style(width), [&](ui_kit::Ui& m) { close = body(m); });
  if (close) host.close_popup(id);
  return !close;
}

}  // namespace

bool context_menu(ui_kit::Ui& ui, const ui_kit::Response& r, bool secondary_pressed, float width,
                  const std::function<bool(ui_kit::Ui&)>& body) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = ui_kit::make_id("timeline-menu", r.id);
  if (r.hovered && secondary_pressed) {
    const ui_kit::Vec2 p = host.input().pointer;
    // The stored point, one pixel square, keeps the menu where it was opened while the pointer
    // moves on into it.
    host.put(ui_kit::make_id("anchor", id), ui_kit::Rect{p, {p.x + 1, p.y + 1}});
    host.open_popup(id);
  }
  return show(ui, id, r.rect, width, body);
}

void click_menu(ui_kit::Ui& ui, const ui_kit::Response& r, float width, const std::function<bool(ui_kit::Ui&)>& body) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = ui_kit::make_id("timeline-menu", r.id);
  if (r.clicked) {
    host.put(ui_kit::make_id("anchor", id), r.rect);
    // Toggling lets a second click on the same item close its menu.
    host.toggle_popup(id);
  }
  (void)show(ui, id, r.rect, width, body);
}

}  // namespace palvoro::pieces
