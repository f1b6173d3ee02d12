#include "editor/src/frame/guide_window.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <utility>

#include "base/src/log.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::frame {

struct GuideWindow {
  ui_kit::Host host;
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
    if (!info.shortcut || info.title.empty()) continue;
    shortcuts_guide::Entry e;
    e.label = info.title;
    e.chord = *info.shortcut;
    for (std::string_view w : info.search_words) e.extra_words.emplace_back(w);
    shortcuts_guide::add_entry(out, std::string(info.group), std::move(e));
  }
  shortcuts_guide::add_entry(out, "Pointer", {"Drag freely (no snapping)", "⌘-drag", {}, {}});
  shortcuts_guide::add_entry(out, "Pointer", {"Add to the selection", "⇧-click", {}, {}});
  return out;
}

void show_shortcuts_guide(Editor& e, ui_kit::Ui& ui) {
  if (!e.shortcuts_guide) {
    e.guide_window.reset();
    return;
  }
  if (!e.guide_window) {
    e.guide_window = std::make_shared<GuideWindow>();
    e.guide_window->sections = guide_sections(e.interactive_demos);
  }
  GuideWindow& g = *e.guide_window;
  if (!g.window && !g.failed && std::getenv("DISPLAY")) {
    auto opened = ui_kit::Window::open(g.host, "Keyboard shortcuts", {520, 640});
    if (opened) {
      g.window = std::move(*opened);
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
  if (!std::exchange(g.focused_once, true)) guide_host.request_focus(ui_kit::make_id("shortcuts-guide-search"));
  if (g.window) {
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
    ui_kit::Ui body = panel.child(r.shrink(16));
    body.set_layer(ui_kit::Layer::Foreground);
    shortcuts_guide::content(g.view, body, g.sections, close);
  }
  if (close) {
    e.shortcuts_guide = false;
    e.guide_window.reset();
  }
}

}  // namespace palvoro::frame
