#include "app/src/native/canvas.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/src/native/painter.h"
#include "app/src/native/panel.h"
#include "app/src/native/tooltip.h"
#include "base/src/log.h"
#include "recording-format/src/input_events.h"

namespace palvoro {

bool Canvas::invoke(std::uint32_t zone) {
  if (std::none_of(zones_.begin(), zones_.end(), [&](const HitZone& z) { return z.id == zone; })) return false;
  ViewResponse response;
  if (!with_view([&](PanelView& v) { v.on_command(zone, response); })) return false;
  handle(response);
  request_repaint();
  return true;
}

// --- view defaults ---------------------------------------------------------------

void PanelView::on_command(std::uint32_t, ViewResponse&) {}
bool PanelView::on_key(const KeyEvent&, ViewResponse&) { return false; }
bool PanelView::on_press(double, double, std::uint32_t, ViewResponse&) { return false; }
void PanelView::on_drag(double, double, ViewResponse&) {}
void PanelView::on_release(double, double, ViewResponse&) {}
void PanelView::on_hover(std::optional<std::pair<double, double>>, ViewResponse&) {}
bool PanelView::on_wheel(double, double, std::int32_t, ViewResponse&) { return false; }
bool PanelView::can_drag_window() const { return false; }
void PanelView::on_window_dragged(ViewResponse&) {}
CursorKind PanelView::cursor() const { return CursorKind::Arrow; }

void ViewResponse::set_menu(const Rect& anchor, std::vector<MenuItem> items) {
  menu = Menu{anchor, std::move(items)};
}

void ViewResponse::run_effects() {
  std::vector<std::function<void()>> taken;
  taken.swap(effects);
  for (auto& effect : taken) {
    if (effect) effect();
  }
}

// --- the canvas ------------------------------------------------------------------

namespace {

std::function<void(MenuRequest)>& menu_presenter() {
  thread_local std::function<void(MenuRequest)> presenter;
  return presenter;
}

}  // namespace

Canvas::Canvas(const Rect& frame, std::shared_ptr<PanelView> view)
    : view_(std::move(view)), width_(frame.width), height_(frame.height) {}

Canvas::~Canvas() { hide_tooltip(); }  // the window goes with its unique_ptr

Status Canvas::create_window(std::weak_ptr<Panel> owner, const platform::panels::WindowOptions& options) {
  PV_TRY_ASSIGN(auto window, platform::panels::Window::create(options, this));
  attach_window(std::move(window), std::move(owner));
  return ok();
}

void Canvas::attach_window(std::unique_ptr<platform::panels::Window> window, std::weak_ptr<Panel> owner) {
  window_ = std::move(window);
  owner_ = std::move(owner);
}

void Canvas::request_repaint() {
  dirty_ = true;
  if (window_ && !repaint_posted_) {
    repaint_posted_ = true;
    if (!window_->post_repaint()) repaint_posted_ = false;
  }
}

void Canvas::clear_hover() {
  if (hover_) {
    hover_.reset();
    request_repaint();
  }
}

void Canvas::notify_pointer_left() {
  ViewResponse response;
  if (with_view([&](PanelView& v) { v.on_hover(std::nullopt, response); })) handle(response);
}

void Canvas::start_slide_timer() {
  if (window_) window_->start_timer(2, 16);
}

std::int32_t Canvas::margin() const {
  // Without a compositing manager nothing blends a shadow: panels keep to
  // their body.
  if (!shadow_ || (window_ && !platform::panels::compositing())) return 0;
  const double m = std::ceil(canvas::kShadowPoints * scale_);
  if (std::isnan(m)) return 0;
  if (m >= 2147483647.0) return 2147483647;
  if (m <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(m);
}

std::pair<double, double> Canvas::to_points(std::int32_t x, std::int32_t y) const {
  const double m = margin();
  return {(x - m) / scale_, (y - m) / scale_};
}

std::optional<std::uint32_t> Canvas::zone_at(double x, double y) const {
  for (auto it = zones_.rbegin(); it != zones_.rend(); ++it) {
    const Rect& r = it->rect;
    if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) return it->id;
  }
  return std::nullopt;
}

bool Canvas::with_view(const std::function<void(PanelView&)>& call) {
  if (view_busy_ || !view_) return false;
  // Holds the canvas for the call: the view may drop the last other
  // reference (closing its own window) through an effect only, but a
  // strong reference here keeps the call safe either way.
  auto keep = view_;
  view_busy_ = true;
  call(*keep);
  view_busy_ = false;
  return true;
}

void Canvas::handle(ViewResponse& response) {
  request_repaint();
  if (response.focus) focus_zone_ = *response.focus;
  if (response.menu) {
    pressed_.reset();
    ViewResponse::Menu menu = std::move(*response.menu);
    response.menu.reset();
    show_menu(menu.anchor, std::move(menu.items));
    request_repaint();
  }
  response.run_effects();
}

void Canvas::show_menu(const Rect& anchor, std::vector<MenuItem> items) {
  if (!window_) return;
  // The popup takes the pointer: ours must be free.
  window_->release_pointer();
  auto& presenter = menu_presenter();
  if (!presenter) {
    log::line("panels", "no popup window to show a panel menu");
    return;
  }
  MenuRequest request;
  request.window = window_->id();
  auto px = [&](double v) { return static_cast<std::int32_t>(std::lround(v * scale_)); };
  request.x = position_.first + px(anchor.x);
  request.y = position_.second + px(anchor.y + anchor.height + 4);
  request.anchor_left = position_.first + px(anchor.x);
  request.anchor_top = position_.second + px(anchor.y);
  request.anchor_right = position_.first + px(anchor.x + anchor.width);
  request.anchor_bottom = position_.second + px(anchor.y + anchor.height);
  request.items = std::move(items);
  presenter(std::move(request));
}

// --- input -------------------------------------------------------------------------

void Canvas::left_down(std::int32_t x, std::int32_t y, std::uint32_t clicks) {
  auto keep = shared_from_this();
  quiet_tooltip();
  // A focusable panel takes the keyboard on a click (the prompter's notes);
  // the ring of the keyboard's zone goes with the pointer's use.
  if (activate_on_click) panel::take_focus(owner_.lock());
  if (focus_zone_) {
    focus_zone_.reset();
    request_repaint();
  }
  press(x, y, clicks);
}

void Canvas::press(std::int32_t wx, std::int32_t wy, std::uint32_t clicks) {
  // Named, not bound: the view callbacks below capture them.
  const auto point = to_points(wx, wy);
  const double x = point.first, y = point.second;
  if (auto z = zone_at(x, y)) {
    pressed_ = *z;
    hover_ = *z;
    if (window_) window_->hold_pointer();
    request_repaint();
    return;
  }
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;  // the shadow margin
  ViewResponse response;
  bool took = false;
  if (!with_view([&](PanelView& v) { took = v.on_press(x, y, clicks, response); })) return;
  handle(response);
  if (took) {
    captured_ = true;
    if (window_) window_->hold_pointer();
    return;
  }
  bool drag = false;
  with_view([&](PanelView& v) { drag = v.can_drag_window(); });
  auto owner = owner_.lock();
  if (drag && owner) {
    const auto [cx, cy] = panel::cursor_pos();
    window_drag_ = std::pair{cx - owner->frame.x, cy - owner->frame.y};
    if (window_) window_->hold_pointer();
  }
}

void Canvas::pointer_moved(std::int32_t wx, std::int32_t wy) {
  auto keep = shared_from_this();
  // Named, not bound: the view callbacks below capture them.
  const auto point = to_points(wx, wy);
  const double x = point.first, y = point.second;
  if (pressed_) {
    const auto z = zone_at(x, y);
    hover_ = (z && *z == *pressed_) ? z : std::nullopt;
    request_repaint();
    return;
  }
  if (captured_) {
    ViewResponse response;
    if (with_view([&](PanelView& v) { v.on_drag(x, y, response); })) handle(response);
    return;
  }
  if (window_drag_) {
    if (auto owner = owner_.lock()) {
      const auto [cx, cy] = panel::cursor_pos();
      panel::move_to(owner, cx - window_drag_->first, cy - window_drag_->second);
    }
    return;
  }
  const auto z = zone_at(x, y);
  if (z != hover_) {
    hover_ = z;
    request_repaint();
  }
  track_tooltip(x, y);
  ViewResponse response;
  if (with_view([&](PanelView& v) { v.on_hover(std::pair{x, y}, response); })) handle(response);
  update_cursor();
}

void Canvas::left_up(std::int32_t wx, std::int32_t wy) {
  auto keep = shared_from_this();
  const auto was_pressed = pressed_;
  const bool was_captured = captured_;
  const bool was_dragging = window_drag_.has_value();
  pressed_.reset();
  captured_ = false;
  window_drag_.reset();
  if (window_) window_->release_pointer();
  // Named, not bound: the view callbacks below capture them.
  const auto point = to_points(wx, wy);
  const double x = point.first, y = point.second;
  ViewResponse response;
  if (was_pressed) {
    hover_ = zone_at(x, y);
    request_repaint();
    if (hover_ == was_pressed) {
      if (with_view([&](PanelView& v) { v.on_command(*was_pressed, response); })) handle(response);
    }
  } else if (was_captured) {
    if (with_view([&](PanelView& v) { v.on_release(x, y, response); })) handle(response);
  } else if (was_dragging) {
    if (with_view([&](PanelView& v) { v.on_window_dragged(response); })) handle(response);
  }
}

void Canvas::capture_lost() {
  auto keep = shared_from_this();
  if (pressed_) {
    pressed_.reset();
    hover_.reset();
    request_repaint();
  }
  if (captured_) {
    captured_ = false;
    ViewResponse response;
    if (with_view([&](PanelView& v) { v.on_release(-1.0, -1.0, response); })) handle(response);
  }
  if (window_drag_) {
    window_drag_.reset();
    ViewResponse response;
    if (with_view([&](PanelView& v) { v.on_window_dragged(response); })) handle(response);
  }
}

void Canvas::wheel(std::int32_t wx, std::int32_t wy, std::int32_t steps) {
  auto keep = shared_from_this();
  // While a button is held the wheel belongs to nothing.
  if (pressed_ || captured_ || window_drag_ || steps == 0) return;
  // Named, not bound: the view callbacks below capture them.
  const auto point = to_points(wx, wy);
  const double x = point.first, y = point.second;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  ViewResponse response;
  bool took = false;
  if (with_view([&](PanelView& v) { took = v.on_wheel(x, y, steps, response); }) && took) handle(response);
}

// --- tooltips ----------------------------------------------------------------------

void Canvas::track_tooltip(double x, double y) {
  std::optional<std::size_t> at;
  for (std::size_t i = tooltips_.size(); i-- > 0;) {
    const Rect& r = tooltips_[i].first;
    if (r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height) {
      at = i;
      break;
    }
  }
  if (at == tip_at_) return;
  // Straight from one tip to the next: the next follows sooner.
  const bool was_shown = tip_shown_;
  hide_tooltip();
  tip_at_ = at;
  tip_quiet_ = false;
  if (at && window_) window_->start_timer(3, was_shown ? tooltip::kReshowDelayMs : tooltip::kInitialDelayMs);
}

void Canvas::show_tooltip() {
  if (window_) window_->stop_timer(3);
  if (!tip_at_ || tip_quiet_ || *tip_at_ >= tooltips_.size() || !window_ || !window_->visible()) return;
  // At the pointer; where it cannot be read, under the zone's middle.
  std::int32_t x, y;
  if (const auto p = platform::panels::pointer()) {
    std::tie(x, y) = *p;
  } else {
    const Rect& r = tooltips_[*tip_at_].first;
    x = position_.first + std::int32_t(std::lround((r.x + r.width / 2) * scale_));
    y = position_.second + std::int32_t(std::lround((r.y + r.height / 2) * scale_));
  }
  tooltip::show(tooltips_[*tip_at_].second, x, y, scale_);
  tip_shown_ = true;
  window_->start_timer(4, tooltip::kShowMs);
}

void Canvas::hide_tooltip() {
  if (window_) {
    window_->stop_timer(3);
    window_->stop_timer(4);
  }
  if (tip_shown_) tooltip::hide();
  tip_shown_ = false;
}

void Canvas::quiet_tooltip() {
  hide_tooltip();
  tip_quiet_ = tip_at_.has_value();
}

void Canvas::pointer_left() {
  auto keep = shared_from_this();
  hide_tooltip();
  tip_at_.reset();
  if (pressed_ || captured_ || window_drag_) return;
  clear_hover();
  notify_pointer_left();
}

void Canvas::key_down(const Key& key) {
  auto keep = shared_from_this();
  quiet_tooltip();
  KeyEvent event;
  event.text = key.text;
  if (auto code = events::key_code_from_vk(key.vk, key.extended)) {
    event.key = static_cast<std::uint16_t>(*code);
  }
  event.shift = key.shift;
  event.ctrl = key.ctrl;
  event.alt = key.alt;
  event.win = key.win;
  // The keyboard walks the zones: Tab and Shift+Tab move it, Space and
  // Return press the zone it is on; the arrows move it when the view has
  // no use for them.
  constexpr std::uint16_t kTab = 0x09, kReturn = 0x0D, kSpace = 0x20, kLeft = 0x25, kDown = 0x28;
  const bool plain = !key.ctrl && !key.alt && !key.win;
  if (plain && key.vk == kTab) {
    step_focus(key.shift);
    return;
  }
  if (plain && focus_zone_ && (key.vk == kReturn || key.vk == kSpace)) {
    if (!invoke(*focus_zone_)) focus_zone_.reset();
    return;
  }
  ViewResponse response;
  bool handled = false;
  // Unhandled keys go nowhere: there is no default handling that could close
  // a panel (Alt+F4 included).
  if (with_view([&](PanelView& v) { handled = v.on_key(event, response); })) handle(response);
  if (!handled && plain && focus_zone_ && key.vk >= kLeft && key.vk <= kDown) {
    const bool back = key.vk == kLeft || key.vk == kLeft + 1;
    if (!step_choice(back)) step_focus(back);
  }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Canvas::reading_order() const {
  std::vector<const HitZone*> zones;
  for (const HitZone& z : zones_)
    if (std::none_of(zones.begin(), zones.end(), [&](const HitZone* o) { return o->id == z.id; })) zones.push_back(&z);
  // Rows: zones sorted by their tops, a zone whose middle lies within the
  // row so far joins it; each row is read left to right.
  std::stable_sort(zones.begin(), zones.end(), [](const HitZone* a, const HitZone* b) { return a->rect.y < b->rect.y; });
  std::vector<const HitZone*> ordered;
  for (std::size_t i = 0; i < zones.size();) {
    double top = zones[i]->rect.y, bottom = zones[i]->rect.y + zones[i]->rect.height;
    std::size_t end = i + 1;
    while (end < zones.size()) {
      const double middle = zones[end]->rect.y + zones[end]->rect.height / 2;
      if (middle < top || middle >= bottom) break;
      bottom = std::max(bottom, zones[end]->rect.y + zones[end]->rect.height);
      ++end;
    }
    std::stable_sort(zones.begin() + std::ptrdiff_t(i), zones.begin() + std::ptrdiff_t(end),
                     [](const HitZone* a, const HitZone* b) { return a->rect.x < b->rect.x; });
    ordered.insert(ordered.end(), zones.begin() + std::ptrdiff_t(i), zones.begin() + std::ptrdiff_t(end));
    i = end;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  std::uint32_t runs = 0;
  bool in_run = false;
  for (const HitZone* z : ordered) {
    const auto a = access_.find(z->id);
    const bool choice = a != access_.end() && a->second.kind == ZoneAccess::Kind::Choice;
    if (choice && !in_run) ++runs;
    in_run = choice;
    out.push_back({z->id, choice ? runs : 0});
  }
  return out;
}

void Canvas::step_focus(bool backwards) {
  const auto order = reading_order();
  if (order.empty()) return;
  // One stop a run of choices: the chosen one, else the one the focus is
  // on, else the first.
  std::vector<std::uint32_t> stops;
  std::uint32_t last_run = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [id, run] = order[i];
    if (run == 0) {
      stops.push_back(id);
      continue;
    }
    if (run == last_run) continue;
    last_run = run;
    std::optional<std::uint32_t> focused, chosen;
    for (std::size_t j = i; j < order.size() && order[j].second == run; ++j) {
      if (focus_zone_ == order[j].first) focused = order[j].first;
      const auto a = access_.find(order[j].first);
      if (!chosen && a != access_.end() && a->second.on) chosen = order[j].first;
    }
    stops.push_back(focused ? *focused : chosen ? *chosen : id);
  }
  auto at = focus_zone_ ? std::find(stops.begin(), stops.end(), *focus_zone_) : stops.end();
  const auto n = std::ptrdiff_t(stops.size());
  std::ptrdiff_t i = at == stops.end() ? (backwards ? n - 1 : 0) : ((at - stops.begin()) + (backwards ? n - 1 : 1)) % n;
  focus_zone_ = stops[std::size_t(i)];
  request_repaint();
}

bool Canvas::step_choice(bool backwards) {
  if (!focus_zone_) return false;
  const auto order = reading_order();
  const auto at = std::find_if(order.begin(), order.end(), [&](const auto& z) { return z.first == *focus_zone_; });
  if (at == order.end() || at->second == 0) return false;
  std::vector<std::uint32_t> run;
  for (const auto& z : order)
    if (z.second == at->second) run.push_back(z.first);
  const auto me = std::find(run.begin(), run.end(), *focus_zone_);
  const auto n = std::ptrdiff_t(run.size());
  const std::uint32_t next = run[std::size_t(((me - run.begin()) + (backwards ? n - 1 : 1)) % n)];
  focus_zone_ = next;
  if (!invoke(next)) focus_zone_.reset();
  request_repaint();
  return true;
}

void Canvas::timer(std::uint32_t id) {
  auto keep = shared_from_this();
  if (id == 1) {
    tick();
  } else if (id == 3) {
    show_tooltip();
  } else if (id == 4) {
    quiet_tooltip();
  } else if (id == 2) {
    auto owner = owner_.lock();
    if (!owner || !panel::step_slide(owner)) {
      if (window_) window_->stop_timer(2);
    }
  }
}

void Canvas::repaint_requested() {
  auto keep = shared_from_this();
  repaint_posted_ = false;
  if (dirty_ && window_ && window_->visible()) repaint();
}

void Canvas::compositing_changed() {
  // The shadow's margin comes or goes with the compositing manager.
  auto keep = shared_from_this();
  dirty_ = true;
  if (!window_) return;
  window_->move(position_.first - margin(), position_.second - margin());
  if (window_->visible()) repaint();
}

void Canvas::close_requested() {
  // The desktop's close (Alt+F4, a window switcher's or task list's Close)
  // is the panel's Escape.
  Key escape;
  escape.vk = 0x1B;
  key_down(escape);
}

void Canvas::window_replaced(std::uint32_t old_id, std::uint32_t new_id) {
  // The panel (a control bar another program destroyed mid-take) is known
  // by its new window from now on, and shows what it showed.
  auto keep = shared_from_this();
  if (auto p = owner_.lock(); p && p->window == old_id) p->window = new_id;
  shown_cursor_.reset();
  dirty_ = true;
  if (window_ && window_->visible()) repaint();
  update_cursor();
}

CursorKind Canvas::current_cursor() const {
  if (view_busy_ || !view_) return CursorKind::Arrow;
  return view_->cursor();
}

void Canvas::update_cursor() {
  if (!window_) return;
  const CursorKind kind = current_cursor();
  if (shown_cursor_ == kind) return;
  shown_cursor_ = kind;
  const auto value = static_cast<std::uint8_t>(kind);
  window_->set_cursor(value <= static_cast<std::uint8_t>(CursorKind::SizeAll)
                          ? static_cast<platform::panels::Cursor>(value)
                          : platform::panels::Cursor::Arrow);
}

// --- zones and animations --------------------------------------------------------

namespace canvas {

double clock_now() {
  static const auto zero = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count();
}

namespace {
double eased(const Animation& a, double now) {
  if (a.duration <= 0) return a.to;
  const double t = std::clamp((now - a.start) / a.duration, 0.0, 1.0);
  const double e = 1.0 - std::pow(1.0 - t, 3.0);
  return a.from + e * (a.to - a.from);
}
}  // namespace

double animate(Frame& frame, std::uint64_t key, double target, double duration) {
  const double now = frame.time;
  if (!frame.animations_on) duration = 0;
  auto [it, inserted] = frame.animations.try_emplace(key, Animation{target, target, now, 0});
  Animation& a = it->second;
  if (std::abs(a.to - target) > 1e-9) {
    const double v = eased(a, now);
    a = Animation{v, target, now, duration};
  }
  if (now - a.start < a.duration) frame.wants_another_frame = true;
  return eased(a, now);
}

void describe(Frame& frame, std::uint32_t id, ZoneAccess access) { frame.access[id] = std::move(access); }

ZoneState hit_zone(Frame& frame, std::uint32_t id, const Rect& rect, std::optional<std::string> tooltip) {
  frame.zones.push_back(HitZone{std::move(tooltip), rect, id});
  ZoneState s;
  s.hovered = frame.hovered && *frame.hovered == id;
  s.pressed = s.hovered && frame.pressed && *frame.pressed == id;
  s.hover = animate(frame, std::uint64_t(id) + 0xFFFF00000000ull, s.hovered ? 1.0 : 0.0, 0.12);
  return s;
}

void set_menu_presenter(std::function<void(MenuRequest)> presenter) { menu_presenter() = std::move(presenter); }

}  // namespace canvas
}  // namespace palvoro
