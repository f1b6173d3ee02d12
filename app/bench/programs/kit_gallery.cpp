// The start-up and idle benchmarks' anchor: a small program on the same kit
// and window as Palvoro, drawing a page of kit widgets with the same loop
// (a frame only for input or a repaint request), and nothing else.

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"

using namespace palvoro::ui_kit;

int main() {
  if (!palvoro::ui_kit::Window::start_window_system()) return 1;
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "kit-gallery");
  Host host;
  install(host);
  auto window = Window::open(host, "Kit gallery", {1280, 820});
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().to_string().c_str());
    return 1;
  }
  GLFWwindow* handle = (*window)->handle();
  bool first = true;
  while (!glfwWindowShouldClose(handle)) {
    FrameInput input = (*window)->poll(first ? 0 : 10.0);
    Ui root = host.begin_frame(input);
    paint_window_background(root);
    Ui c = root.child(root.max_rect().shrink(36));
    c.set_spacing({8, 10});
    auto line = [&](const char* text, FontChoice font, Color color) {
      const Vec2 size = c.measure_text(text, font);
      c.text(c.cursor(), text, font, color);
      c.allocate(size);
    };
    line("Kit gallery", FontChoice{FontFamily::SemiBold, 22}, theme(c).text);
    for (int i = 0; i < 8; ++i)
      line("A line of secondary text, as the screens' texts are.", FontChoice{FontFamily::Proportional, 13},
           theme(c).text_secondary);
    c.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      (void)button_ui(row, KitButton("Open\u2026"));
      (void)button_ui(row, KitButton("Settings").with_kind(ButtonKind::Ghost));
      (void)button_ui(row, KitButton("Record").with_kind(ButtonKind::Primary));
    });
    host.end_frame();
    (*window)->present(Color{18, 18, 18, 255});
    first = false;
  }
  glfwTerminate();
  return 0;
}
