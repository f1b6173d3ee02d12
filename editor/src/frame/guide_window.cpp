/*
 * Builds the keyboard-shortcuts guide and draws it once per editor frame, in a window of its own
 * or as a panel over the editor. The state of an open guide is one `GuideWindow` held by the
 * editor: created on the first frame with the flag set, and destroyed when the flag clears.
 * `guide_sections` fills its list once at that creation, and `content` then draws the same body in
 * either place. `content` never closes anything itself; it raises a bool that
 * `show_shortcuts_guide` acts on after the frame is drawn.
 */
#include "editor/src/frame/guide_window.h"

#include <GLFW/glfw3.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "base/src/log.h"
#include "base/src/unicode.h"
#include "editor/src/cells/blocks.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/words.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::shortcuts_guide {

// Must run with `ui` already cut to the guide's area: the width, the header and the list's bottom
// edge are all taken from `ui.max_rect()`.
void content(GuideView& view, ui_kit::Ui& ui, std::span<const Section> all, bool& close_requested) {
  using namespace ui_kit;
  const auto palette = theme(ui);
  auto& host = ui.host();
  // Escape is consumed before the search field runs, so it is handled here first. With "zoom"
  // typed, the first press empties the query and a second one asks to close.
  if (host.consume_key(Key::Escape)) {
    if (view.query.empty()) {
      close_requested = true;
    } else {
      view.query.clear();
    }
  }
  const float width = ui.max_rect().max.x - ui.max_rect().min.x;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    auto field = search_field(view.query);
    field.hint = "Search shortcuts";
    // 36 points of the row are kept for the close button; the clamp stops a very narrow window
    // from giving the field a negative width.
    field.width = std::max(0.0f, width - 36);
    // `show_shortcuts_guide` requests focus by this same id string, so change both together or the
    // field no longer takes the keys on opening.
    field.id = make_id("shortcuts-guide-search");
    search_field_ui(std::move(field), row);
    if (button_ui(row, KitButton::icon_button(icons::kX, "Close")).clicked) close_requested = true;
  });
  ui.allocate({width, 12});
  // Filtered only after Escape and the field have been handled, so the list is built from the
  // query as they left it.
  const auto sections = filtered(all, view.query);
  if (sections.empty()) {
    ui.allocate({width, 24});
    const ui_kit::Rect r = ui.allocate({width, 18});
    paint_text(ui, empty_message(view.query), FontChoice{FontFamily::Proportional, 13}, palette.text_secondary, r.min.x,
               (r.min.y + r.max.y) / 2, 0);
    return;
  }
  // The list scrolls under the header row.
  const ui_kit::Rect list{{ui.max_rect().min.x, ui.cursor().y}, ui.max_rect().max};
  inspector::scroll_area(ui, list, "shortcuts-guide-list", [&](Ui& rows) {
    for (const auto& section : sections) {
      const ui_kit::Rect title = rows.allocate({width, 14});
      paint_text(rows, section.title, FontChoice{FontFamily::SemiBold, 11}, palette.text, title.min.x,
                 (title.min.y + title.max.y) / 2, 0);
      rows.allocate({width, 4});
      for (const auto& e : section.entries) {
        const ui_kit::Rect row = rows.allocate({width, 26});
        paint_text(rows, e.label, FontChoice{FontFamily::Proportional, 13}, palette.text, row.min.x,
                   (row.min.y + row.max.y) / 2, 0);
        // Pointer gestures carry text and are drawn as a single cap holding the whole phrase;
        // commands carry a chord, which is split into its keys.
        Keycaps caps = e.shortcut_text ? Keycaps{{std::string(words::in_desktop_words(*e.shortcut_text))}, false}
                                       : Keycaps::from_shortcut(e.chord);
        float caps_width = 0;
        // Each cap takes its text width plus 12, and the sum sets the left edge so that the caps
        // end at the row's right edge. Texts 10 and 30 points wide need 22 + 42 = 64.
        for (const auto& k : caps.keys) caps_width += rows.measure_text(k, 12).x + 12;
        keycaps_in_rect(rows, ui_kit::Rect{{row.max.x - caps_width, row.min.y + 3}, {row.max.x, row.max.y - 3}}, caps);
      }
      rows.allocate({width, 12});
    }
  });
  // The rows were allocated from `rows`, so the space of the list itself is taken from `ui` here.
  ui.allocate({width, list.height()});
}

}  // namespace palvoro::shortcuts_guide

namespace palvoro::frame {

struct GuideWindow {
  ui_kit::Host host;
  // Declared after `host`, which it is opened with, so that it is destroyed first, while the host
  // still exists.
  std::unique_ptr<ui_kit::Window> window;
  bool failed = false;  // no second window: the floating panel serves
  shortcuts_guide::GuideView view;
  std::vector<shortcuts_guide::Section> sections;
  bool focused_once = false;  // the search field takes the keys when the guide opens
};

std::vector<shortcuts_guide::Section> guide_sections(bool interactive_demos) {
  std::vector<shortcuts_guide::Section> out;
  for (EditorCommand c : commands::all(interactive_demos)) {
    const CommandInfo info = commands::describe(c);
    // Commands without a shortcut or a title get no row.
    if (!info.shortcut || info.title.empty()) continue;
    shortcuts_guide::Entry e;
    // The trailing ellipsis is three bytes in UTF-8, hence the steps of 3 in the loop: "Export…"
    // is cut to "Export".
    e.label = info.title;
    // "Export…" is listed as what it does, not as the menu entry that asks more.
    while (e.label.size() >= 3 && e.label.ends_with("\u2026")) e.label.resize(e.label.size() - 3);
    e.chord = *info.shortcut;
    for (std::string_view w : info.search_words) e.extra_words.emplace_back(w);
    shortcuts_guide::add_entry(out, std::string(info.group), std::move(e));
  }
  // What the pointer does beyond the keys; the key glyphs are reworded for
  // this desktop where they are drawn.
  static constexpr std::array<std::array<const char*, 3>, 12> kGestures{{
      {"Timeline", "Drag freely (no snapping)", "Ctrl-drag"},
      {"Timeline", "Add to the selection", "⇧-click"},
      {"Timeline", "Select with a rubber band", "⇧-drag"},
      {"Timeline", "Zoom the timeline", "Pinch or Ctrl-scroll"},
      {"Timeline", "Add a block", "Drag on an empty lane"},
      {"Timeline", "Split every lane (blade tool)", "⇧-click"},
      {"Preview", "Draw a mask rectangle", "Drag on the preview"},
      {"Preview", "Add another rectangle to the mask", "Alt-drag on the preview"},
      {"Preview", "Full-screen preview", "Double-click"},
      {"Preview", "Move yourself", "Drag yourself"},
      {"Preview", "Change how you appear", "Hover yourself"},
      {"Preview", "Next camera layout", "Double-click yourself"},
  }};
  for (const auto& [group, title, gesture] : kGestures)
    shortcuts_guide::add_entry(out, group, {title, std::string(gesture), {}, {}});
  return out;
}

void show_shortcuts_guide(Editor& e, ui_kit::Ui& ui) {
  // Clearing the flag anywhere is enough to close the guide: the next call drops the state, and
  // with it the window, the query and the sections.
  if (!e.shortcuts_guide) {
    e.guide_window.reset();
    return;
  }
  if (!e.guide_window) {
    e.guide_window = std::make_shared<GuideWindow>();
    // `interactive_demos` is read only here, so a change to it shows the next time the guide is
    // opened.
    e.guide_window->sections = guide_sections(e.interactive_demos);
  }
  GuideWindow& g = *e.guide_window;
  // `failed` keeps a failed open from being tried again, and logged again, on each frame. It lasts
  // as long as this `GuideWindow`, so reopening the guide makes a new attempt.
  if (!g.window && !g.failed && std::getenv("DISPLAY")) {
    auto opened = ui_kit::Window::open(g.host, "Keyboard shortcuts", {520, 640});
    if (opened) {
      g.window = std::move(*opened);
      // At least 380 by 320, with no upper limit.
      glfwSetWindowSizeLimits(g.window->handle(), 380, 320, GLFW_DONT_CARE, GLFW_DONT_CARE);
      glfwShowWindow(g.window->handle());  // the program makes its windows hidden
      ui_kit::install(g.host);
    } else {
      log::line("editor", "the shortcuts guide opens over the editor: " + opened.error().to_string());
      g.failed = true;
    }
  }
  bool close = false;
  ui_kit::Host& guide_host = g.window ? g.host : ui.host();
  // `exchange` returns the old value, so focus is requested on the first frame only; later the
  // user can move it elsewhere. It comes after the attempt to open, because that decides which
  // host draws the search field.
  if (!std::exchange(g.focused_once, true)) guide_host.request_focus(ui_kit::make_id("shortcuts-guide-search"));
  if (g.window) {
    // Checked before a frame is begun, so that this return leaves no frame half done. The reset
    // destroys `g`, which must not be touched afterwards.
    if (g.window->should_close()) {
      e.shortcuts_guide = false;
      e.guide_window.reset();
      return;
    }
    ui_kit::Ui root = g.host.begin_frame(g.window->poll(0));
    ui_kit::paint_window_background(root);
    // 20 points in at the sides, 16 at the top and bottom.
    const ui_kit::Rect all = root.max_rect();
    ui_kit::Ui body = root.child({{all.min.x + 20, all.min.y + 16}, {all.max.x - 20, all.max.y - 16}});
    shortcuts_guide::content(g.view, body, g.sections, close);
    g.host.end_frame();
    g.window->present(ui_kit::theme(root).window_bg);
    // The guide's window draws again with the editor's next frame.
    ui.host().request_repaint_after(0.1);
  } else {
    // Over the editor, at the right, on the foreground layer.
    const ui_kit::Rect all = ui.max_rect();
    // At least 480 by 520 points of content where the window has room.
    const ui_kit::Rect r{{std::max(all.min.x, all.max.x - 552), all.min.y + 60},
                         {all.max.x - 20, std::min(all.max.y - 20, all.min.y + 700)}};
    ui_kit::Ui panel = ui.child(r);
    panel.set_layer(ui_kit::Layer::Foreground);
    panel.set_clip(r);
    const ui_kit::Palette p = ui_kit::theme(ui);
    panel.rect(r, 12, p.surface, 1, p.border);
    // In an editor 1200 points wide starting at 0, the panel runs from 648 to 1180, and the 16
    // taken off each side leave 500 for the content.
    ui_kit::Ui body = panel.child(r.shrink(16));
    body.set_layer(ui_kit::Layer::Foreground);
    shortcuts_guide::content(g.view, body, g.sections, close);
  }
  // Left until the drawing is over, because `content` works on the view and sections that this
  // reset destroys.
  if (close) {
    e.shortcuts_guide = false;
    e.guide_window.reset();
  }
}

}  // namespace palvoro::frame
