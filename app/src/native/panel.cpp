#include "app/src/native/panel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "app/src/native/painter.h"
#include "base/src/log.h"
#include "platform/src/panels/panel_windows.h"

namespace palvoro {

Panel::~Panel() {
  // The canvas goes with its last holder; the handler with the panel.
  handler.reset();
}

namespace panel {
namespace {

std::atomic<bool> g_film_own_windows{false};

struct Registry {
  std::vector<std::weak_ptr<Panel>> entries;
  FocusSource focus{[] { return platform::panels::focused_window(); },
                    [](std::uint32_t w) { platform::panels::focus_window(w); }};
  bool hooked = false;
};

Registry& registry() {
  thread_local Registry r;
  return r;
}

// Puts the panel where its frame says (pixels of its display).
void place(const std::shared_ptr<Panel>& p) {
  const PanelPlacement at = display_for_rect(p->frame);
  p->canvas->move_to(at.x, at.y, at.width, at.height, at.scale);
}

// Raises every visible panel whose level is above `level`, in creation
// order; all of them when level is none (after another window restacked).
void raise_above(std::optional<std::int32_t> level) {
  for (const auto& other : snapshot()) {
    auto* w = other->canvas->window();
    if (!w || !w->visible()) continue;
    if (!level || other->level > *level) w->raise();
  }
}

// After another client restacks the desktop, panels go back on top, lower
// levels first so that the higher ones end above them.
void restore_levels() {
  auto list = snapshot();
  std::stable_sort(list.begin(), list.end(),
                   [](const std::shared_ptr<Panel>& a, const std::shared_ptr<Panel>& b) { return a->level < b->level; });
  for (const auto& p : list) {
    auto* w = p->canvas->window();
    if (w && w->visible()) w->raise();
  }
}

void hook_connection() {
  Registry& r = registry();
  if (r.hooked) return;
  r.hooked = true;
  platform::panels::set_restack_handler(restore_levels);
  platform::panels::set_displays_changed_handler(refresh_all);
}

bool owned_by_panel(std::uint32_t window) {
  if (window == 0) return false;
  for (const auto& p : snapshot()) {
    if (p->window == window) return true;
  }
  return false;
}

}  // namespace

bool film_own_windows() { return g_film_own_windows.load(); }
void set_film_own_windows(bool on) { g_film_own_windows.store(on); }

void set_focus_source(FocusSource source) { registry().focus = std::move(source); }

std::vector<std::shared_ptr<Panel>> snapshot() {
  std::vector<std::shared_ptr<Panel>> out;
  for (const auto& w : registry().entries) {
    if (auto p = w.lock()) out.push_back(std::move(p));
  }
  return out;
}

std::size_t registry_size() { return registry().entries.size(); }

namespace {
std::function<void()>& paint_listener() {
  static std::function<void()> listener;
  return listener;
}
}  // namespace

void set_paint_listener(std::function<void()> listener) { paint_listener() = std::move(listener); }
void tell_painted() {
  if (paint_listener()) paint_listener()();
}

namespace {
std::function<void(std::string)>& announcer() {
  static std::function<void(std::string)> said;
  return said;
}
}  // namespace

void set_announcer(std::function<void(std::string)> said) { announcer() = std::move(said); }
void announce(std::string words) {
  if (announcer() && !words.empty()) announcer()(std::move(words));
}

std::shared_ptr<Panel> create(const Rect& frame, std::int32_t level, bool focusable, std::shared_ptr<Canvas> canvas,
                              const CreateOptions& options) {
  auto p = std::make_shared<Panel>();
  p->canvas = std::move(canvas);
  p->frame = frame;
  p->level = level;
  p->focusable = focusable;
  p->covers_display = options.covers_display;
  p->name = options.name;

  platform::panels::WindowOptions wo;
  wo.name = options.name;
  wo.focusable = focusable;
  wo.excluded_from_capture = !film_own_windows();
  wo.covers_display = options.covers_display;
  wo.shaped = options.shaped;
  wo.managed = options.managed;
  if (Status made = p->canvas->create_window(p, wo); !made) {
    // Without its window the panel shows nothing, but the program (and a
    // recording it runs) goes on.
    log::line("panels", fmt::format("creating a panel window: {}", made.error().to_string()));
  } else {
    p->window = p->canvas->window()->id();
    hook_connection();
    if (options.click_through) p->canvas->window()->set_click_through(true);
  }
  p->canvas->activate_on_click = focusable;
  place(p);

  auto& entries = registry().entries;
  std::erase_if(entries, [](const std::weak_ptr<Panel>& w) { return w.expired(); });
  entries.push_back(p);
  return p;
}

namespace {
// Gives the panel the keyboard that `fg` has.
void take_focus_from(const std::shared_ptr<Panel>& p, std::uint32_t fg) {
  auto* w = p ? p->canvas->window() : nullptr;
  if (!w || !p->focusable) return;
  if (fg == p->window) return;
  if (!owned_by_panel(fg) && fg != 0) p->focus_return = fg;
  w->activate();
  registry().focus.focus(p->window);
}
}  // namespace

void take_focus(const std::shared_ptr<Panel>& p) {
  if (p) take_focus_from(p, registry().focus.focused());
}

void show(const std::shared_ptr<Panel>& p, bool activate) {
  if (!p) return;
  if (p->canvas->dirty()) p->canvas->repaint();
  auto* w = p->canvas->window();
  if (w) {
    // Who has the keyboard is read before the window is mapped: a window
    // manager may give a window it maps the keyboard at once, and read
    // after, the panel would seem to have had it all along (never asked to
    // the front, nothing to give the keyboard back to).
    const std::uint32_t fg = activate && p->focusable ? registry().focus.focused() : 0;
    w->show();
    // The shown pixels: the window was hidden while they were made.
    p->canvas->present();
    if (activate) take_focus_from(p, fg);
  }
  call_handler(p);
  raise_above(p->level);
}

void hide(const std::shared_ptr<Panel>& p) {
  if (!p) return;
  const std::uint32_t fg = registry().focus.focused();
  const auto back = p->focus_return;
  p->focus_return.reset();
  // The focus goes back before the window goes: a window manager that sees
  // the focused window vanish would otherwise pick a window of its own,
  // possibly after ours is given back.
  if (p->window != 0 && fg == p->window && back) registry().focus.focus(*back);
  p->canvas->hide_tooltip();
  if (auto* w = p->canvas->window()) w->hide();
  call_handler(p);
}

bool is_visible(const std::shared_ptr<Panel>& p) {
  auto* w = p ? p->canvas->window() : nullptr;
  return w && w->visible();
}

bool is_foreground(const std::shared_ptr<Panel>& p) {
  return p && p->window != 0 && registry().focus.focused() == p->window;
}

void set_click_through(const std::shared_ptr<Panel>& p, bool on) {
  if (auto* w = p ? p->canvas->window() : nullptr) w->set_click_through(on);
}

void set_shadow(const std::shared_ptr<Panel>& p, bool on) {
  if (p) p->canvas->set_shadow(on);
}

void move_to(const std::shared_ptr<Panel>& p, double x, double y) {
  p->frame.x = x;
  p->frame.y = y;
  p->slide.reset();
  place(p);
  call_handler(p);
}

void set_frame(const std::shared_ptr<Panel>& p, const Rect& frame) {
  p->frame = frame;
  p->slide.reset();
  place(p);
  call_handler(p);
}

void animate_to(const std::shared_ptr<Panel>& p, const Rect& frame, bool animate) {
  if (animate && is_visible(p) && animations_on()) {
    p->slide = Panel::Slide{p->frame, frame, std::chrono::steady_clock::now()};
    p->canvas->start_slide_timer();
    return;
  }
  set_frame(p, frame);
}

bool animations_on() { return platform::panels::animations_enabled().value_or(true); }

bool step_slide(const std::shared_ptr<Panel>& p) {
  if (!p || !p->slide) return false;
  const Panel::Slide s = *p->slide;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
  const double t = std::min(elapsed / 0.2, 1.0);
  const double e = 1.0 - std::pow(1.0 - t, 3.0);
  auto lerp = [e](double a, double b) { return a + (b - a) * e; };
  p->frame = {lerp(s.from.x, s.to.x), lerp(s.from.y, s.to.y), lerp(s.from.width, s.to.width),
              lerp(s.from.height, s.to.height)};
  place(p);
  call_handler(p);
  if (t >= 1) p->slide.reset();
  return t < 1;
}

void set_handler(const std::shared_ptr<Panel>& p, std::function<void()> handler) {
  p->handler = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
}

void call_handler(const std::shared_ptr<Panel>& p) {
  if (!p || !p->handler) return;
  // A reference of our own: the callback may replace or clear the handler.
  auto h = p->handler;
  (*h)();
}

void refresh_all() {
  drop_display_cache();
  for (const auto& p : snapshot()) {
    place(p);
    call_handler(p);
  }
}

}  // namespace panel

namespace control_bar {

std::optional<std::string> pointer_size_notice(std::optional<std::uint32_t> base_size) {
  if (!base_size || *base_size == 0 || *base_size == 32) return std::nullopt;
  const double factor = *base_size / 32.0;
  if (!(factor > 1.05)) return std::nullopt;
  return fmt::format(
      "Your pointer is enlarged ({:.1f}×, the desktop's pointer size). The recording keeps the cursor's shape at "
      "that size, so it will look large in the video. Set the desktop's pointer size back to its default before "
      "recording, or turn this warning off in Settings › Recording.",
      factor);
}

std::optional<std::uint32_t> pointer_base_size() {
  // X sizes pointers in pixels with 24 as the usual size; the notice counts
  // in units where 32 is normal.
  const char* env = std::getenv("XCURSOR_SIZE");
  if (!env || !*env) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(env, &end, 10);
  if (end == env || *end != '\0' || v <= 0 || v > 4096) return std::nullopt;
  return static_cast<std::uint32_t>(std::lround(v * 32.0 / 24.0));
}

}  // namespace control_bar
}  // namespace palvoro
