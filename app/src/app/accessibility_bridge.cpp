#include "app/src/app/accessibility_bridge.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/src/native/canvas.h"
#include "app/src/native/panel.h"
#include "app/src/native/popup_menu.h"
#include "platform/src/accessibility/publisher.h"

namespace palvoro::app::access_bridge {

namespace {

namespace A = platform::accessibility;

// A menu row's shortcut column ("Ctrl+Shift+K", "Alt+Left") as the keys of
// its action, written as the desktop's toolkits write an accelerator.
std::string key_binding_of(std::string_view shown) {
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"Ctrl", "<Control>"}, {"Alt", "<Alt>"},        {"Shift", "<Shift>"},      {"Super", "<Super>"},
      {"Up", "Up"},          {"Down", "Down"},        {"Left", "Left"},          {"Right", "Right"},
      {"Backspace", "BackSpace"}, {"Enter", "Return"}, {"Esc", "Escape"},        {"Space", "space"},
      {"Delete", "Delete"},  {",", "comma"},          {".", "period"},           {"/", "slash"},
      {"=", "equal"},        {"-", "minus"},          {"[", "bracketleft"},      {"]", "bracketright"},
      {";", "semicolon"},    {"\\", "backslash"},     {"'", "apostrophe"},       {"`", "grave"},
  };
  std::string out;
  std::size_t at = 0;
  while (at <= shown.size()) {
    std::size_t end = shown.find('+', at + 1);  // a key of "+" itself stays
    if (end == std::string_view::npos) end = shown.size();
    const std::string_view part = shown.substr(at, end - at);
    const auto named = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return n.first == part; });
    if (named != std::end(kNames)) out += named->second;
    else if (part == "+") out += "plus";
    else if (part.size() == 1 && part[0] >= 'A' && part[0] <= 'Z') out += char(part[0] - 'A' + 'a');
    else out += part;
    at = end + 1;
  }
  return ";;" + out;
}
using ui_kit::Key;
using ui_kit::KeyPress;

// The main window's key in object ids; a capture window's is its X window
// (never 1).
constexpr std::uint32_t kMainWindow = 1;

// Typing for a text field, given once the field edits.
struct Typing {
  ui_kit::Id field = 0;
  std::vector<KeyPress> keys;  // before the words
  std::string text;
  int frames_left = 30;        // given up when the field never takes the keyboard
};

struct State {
  std::unique_ptr<A::Publisher> publisher;
  std::mutex mutex;
  std::deque<A::Request> requests;  // filled on the bus thread
  std::function<void()> wake;
  std::shared_ptr<const ui_kit::AccessRecords> main;  // the main window's last frame
  bool have_main = false;
  bool dirty = false;
  std::unordered_set<ui_kit::Id> statuses;  // the toasts shown in the last frame
  // The capture windows shown when they were last handed over, each with
  // whether it had the keyboard: one shown, hidden or given the keyboard
  // without painting is told all the same.
  std::vector<std::pair<std::uint32_t, bool>> panels_shown;
  ui_kit::AccessSnapshots snapshots;
  std::deque<Typing> typing;
};

State& state() {
  static State s;
  return s;
}

KeyPress press(Key k, bool shift = false, bool ctrl = false) {
  KeyPress p{k};
  p.shift = shift;
  p.ctrl = ctrl;
  p.text_at = 0;  // before the frame's words
  return p;
}

// Keys that put the caret at `at` (characters), selecting on to `to`.
std::vector<KeyPress> caret_keys(std::int32_t at, std::int32_t to) {
  constexpr std::int32_t kMost = 10000;
  std::vector<KeyPress> keys{press(Key::Home)};
  for (std::int32_t i = 0; i < std::clamp(at, 0, kMost); ++i) keys.push_back(press(Key::Right));
  for (std::int32_t i = std::max(at, 0); i < std::min(to, kMost); ++i) keys.push_back(press(Key::Right, true));
  return keys;
}

// The main window's record of a widget in its last frame.
const ui_kit::AccessNode* main_node(ui_kit::Id widget) {
  auto& s = state();
  if (!s.have_main || !s.main || widget == 0) return nullptr;
  for (const auto& n : s.main->nodes)
    if (n.id == widget) return &n;
  return nullptr;
}

// An open menu level's key in object ids: its window, else one of its own.
std::uint32_t menu_key(const popup_menu::ShownLevel& level, std::size_t depth) {
  return level.window != 0 ? level.window : 0xFFFFFF00u + std::uint32_t(depth);
}
// In a menu level's objects: the menu itself, then its rows (1, 2, ...).
constexpr ui_kit::Id kMenuBody = 0xFFFFFFF0u;

// A press on a row of the open menu; false when the object is not one.
bool carry_out_on_menu(const A::Request& rq) {
  const auto levels = popup_menu::shown_levels();
  for (std::size_t d = 0; d < levels.size(); ++d) {
    if (menu_key(levels[d], d) != ui_kit::access_window_key(rq.object)) continue;
    const ui_kit::Id row = ui_kit::access_widget(rq.object);
    if (rq.kind == A::Request::Kind::Action && row >= 1 && row <= levels[d].entries.size())
      (void)popup_menu::choose(d, row - 1);
    return true;
  }
  return false;
}

// Each open menu level as a window holding a menu of its rows: items,
// checked items and submenus, the row the keys are on focused.
std::vector<A::Window> menu_windows() {
  std::vector<A::Window> out;
  const auto levels = popup_menu::shown_levels();
  for (std::size_t d = 0; d < levels.size(); ++d) {
    const popup_menu::ShownLevel& l = levels[d];
    const std::uint32_t key = menu_key(l, d);
    const A::Bounds whole{l.rect.left, l.rect.top, l.rect.right - l.rect.left, l.rect.bottom - l.rect.top};
    A::Window w;
    w.title = "Palvoro menu";
    w.active = d + 1 == levels.size();
    A::Object frame;
    frame.id = ui_kit::access_object_id(key, 0);
    frame.role = A::ObjectRole::Frame;
    frame.name = w.title;
    frame.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible | (w.active ? A::kActive : 0u);
    frame.extents = whole;
    w.objects.push_back(std::move(frame));
    A::Object menu;
    menu.id = ui_kit::access_object_id(key, kMenuBody);
    menu.parent = 0;
    menu.role = A::ObjectRole::Menu;
    // A submenu is named by the row that opened it.
    if (d > 0 && levels[d - 1].selected && *levels[d - 1].selected < levels[d - 1].entries.size())
      menu.name = levels[d - 1].entries[*levels[d - 1].selected].label;
    menu.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible;
    menu.extents = whole;
    w.objects.push_back(std::move(menu));
    for (std::size_t i = 0; i < l.entries.size() && i < l.row_tops.size(); ++i) {
      const popup_menu::Entry& e = l.entries[i];
      if (e.kind == popup_menu::Entry::Kind::Separator) continue;
      A::Object o;
      o.id = ui_kit::access_object_id(key, ui_kit::Id(i + 1));
      o.parent = 1;
      o.name = e.label;
      if (!e.shortcut.empty()) o.key_binding = key_binding_of(e.shortcut);
      const bool live = e.kind == popup_menu::Entry::Kind::Submenu ? !e.children.empty() : e.enabled;
      o.states = A::kVisible | A::kShowing | (live ? A::kEnabled | A::kSensitive | A::kFocusable | A::kSelectable : 0u);
      if (l.selected == i) o.states |= A::kSelected | A::kFocused;
      if (e.kind == popup_menu::Entry::Kind::Submenu) {
        o.role = A::ObjectRole::Menu;
        o.states |= A::kExpandable;
        if (l.selected == i && d + 1 < levels.size()) o.states |= A::kExpanded;
      } else if (e.checked) {
        o.role = A::ObjectRole::CheckMenuItem;
        o.states |= A::kCheckable | A::kChecked;
      } else {
        o.role = A::ObjectRole::MenuItem;
      }
      if (live) o.actions = {e.kind == popup_menu::Entry::Kind::Submenu ? "open" : "click"};
      o.extents = {l.rect.left, l.rect.top + std::int32_t(std::lround(l.row_tops[i] * l.scale)),
                   whole.width, std::int32_t(std::lround(l.row_heights[i] * l.scale))};
      w.objects.push_back(std::move(o));
    }
    out.push_back(std::move(w));
  }
  return out;
}

void carry_out_on_panel(const A::Request& rq) {
  const std::uint32_t window = ui_kit::access_window_key(rq.object);
  for (const auto& p : panel::snapshot()) {
    if (p->window != window || !p->canvas) continue;
    if (rq.kind == A::Request::Kind::Action) (void)p->canvas->invoke(ui_kit::access_widget(rq.object));
    else if (rq.kind == A::Request::Kind::Focus) panel::take_focus(p);
    return;
  }
}

void carry_out(ui_kit::Host& host, A::Request rq) {
  auto& s = state();
  if (ui_kit::access_window_key(rq.object) != kMainWindow) {
    if (!carry_out_on_menu(rq)) carry_out_on_panel(rq);
    return;
  }
  const ui_kit::Id widget = ui_kit::access_widget(rq.object);
  const ui_kit::AccessNode* node = main_node(widget);
  if (!node) return;
  using K = A::Request::Kind;
  Typing t;
  t.field = widget;
  switch (rq.kind) {
    case K::Action:
      if (node->role == ui_kit::Role::TextField) host.request_focus(widget);
      else host.activate(widget);
      return;
    case K::Focus: host.request_focus(widget); return;
    case K::SetValue: host.request_value(widget, rq.number); return;
    case K::SetText:
      t.keys.push_back(press(Key::A, false, true));
      if (rq.text.empty()) t.keys.push_back(press(Key::Delete));
      t.text = std::move(rq.text);
      break;
    case K::InsertText:
      t.keys = caret_keys(rq.start, rq.start);
      t.text = std::move(rq.text);
      break;
    case K::DeleteText:
      if (rq.end <= rq.start) return;
      t.keys = caret_keys(rq.start, rq.end);
      t.keys.push_back(press(Key::Delete));
      break;
    case K::SetCaret: t.keys = caret_keys(rq.start, rq.start); break;
    case K::SetSelection: t.keys = caret_keys(std::min(rq.start, rq.end), std::max(rq.start, rq.end)); break;
  }
  if (host.text_field() != widget) host.request_focus(widget);
  s.typing.push_back(std::move(t));
  if (s.wake) s.wake();
}

A::Window panel_window(const Panel& p) {
  A::Window w;
  w.title = p.name;
  w.active = false;
  const Canvas& c = *p.canvas;
  const double scale = c.scale() > 0 ? c.scale() : 1.0;
  // Named, not bound: the lambda below captures them.
  const std::int32_t px = c.position().first, py = c.position().second;
  auto bounds = [&](const Rect& r) {
    return A::Bounds{std::int32_t(std::lround(px + r.x * scale)), std::int32_t(std::lround(py + r.y * scale)),
                     std::int32_t(std::lround(r.width * scale)), std::int32_t(std::lround(r.height * scale))};
  };
  A::Object frame;
  frame.id = ui_kit::access_object_id(p.window, 0);
  frame.role = A::ObjectRole::Frame;
  frame.name = p.name;
  frame.states = A::kEnabled | A::kSensitive | A::kShowing | A::kVisible;
  frame.extents = bounds({0, 0, c.width(), c.height()});
  w.objects.push_back(std::move(frame));
  std::unordered_set<std::uint32_t> seen;
  const auto& described = c.zone_access();
  // Groups come first, so that the choices in them can lie under them: a
  // reader names the group as the focus comes into it.
  std::unordered_map<std::uint32_t, std::int32_t> groups;
  for (const auto& [id, a] : described) {
    if (a.kind != ZoneAccess::Kind::Group || a.name.empty()) continue;
    A::Object o;
    o.id = ui_kit::access_object_id(p.window, id);
    o.parent = 0;
    o.role = A::ObjectRole::Panel;
    o.name = a.name;
    o.selection_container = true;
    o.extents = bounds(a.rect);
    o.states = A::kVisible | A::kShowing | A::kEnabled | A::kSensitive;
    groups.emplace(id, std::int32_t(w.objects.size()));
    w.objects.push_back(std::move(o));
  }
  // The zones a click reaches, then the controls drawn unavailable and the
  // words drawn (they take no clicks, so they have no zone, but a person
  // should hear of them).
  std::vector<HitZone> controls = c.zones();
  // Words a view describes where it draws them (an instruction line) are
  // read as well.
  for (const auto& [id, a] : described)
    if ((!a.enabled || a.kind == ZoneAccess::Kind::Label) && a.rect.width > 0 && a.rect.height > 0)
      controls.push_back(HitZone{std::nullopt, a.rect, id});
  // In reading order: rows top to bottom, each left to right.
  std::stable_sort(controls.begin(), controls.end(), [](const HitZone& a, const HitZone& b) {
    if (a.rect.y + a.rect.height <= b.rect.y) return true;
    if (b.rect.y + b.rect.height <= a.rect.y) return false;
    return a.rect.x < b.rect.x;
  });
  for (const HitZone& z : controls) {
    if (!seen.insert(z.id).second) continue;
    const auto it = described.find(z.id);
    const ZoneAccess a = it != described.end() ? it->second : ZoneAccess{};
    // A tooltip's first part names the control ("Close  esc": its key follows).
    std::string tip = z.tooltip.value_or("");
    std::string name = a.name.empty() ? tip.substr(0, tip.find("  ")) : a.name;
    if (name.empty()) continue;
    A::Object o;
    o.id = ui_kit::access_object_id(p.window, z.id);
    const auto group = a.group != 0 ? groups.find(a.group) : groups.end();
    o.parent = group != groups.end() ? group->second : 0;
    o.name = std::move(name);
    o.description = ui_kit::description_beside(o.name, tip);
    o.extents = bounds(z.rect);
    o.states = A::kVisible | A::kShowing | (a.kind == ZoneAccess::Kind::Label ? 0u : A::kFocusable) |
               (a.enabled ? A::kEnabled | A::kSensitive : 0u) | (c.focused_zone() == z.id ? A::kFocused : 0u);
    switch (a.kind) {
      case ZoneAccess::Kind::Toggle:
        o.role = A::ObjectRole::ToggleButton;
        o.states |= A::kCheckable | (a.on ? A::kChecked | A::kPressed : 0u);
        o.actions = {"toggle"};
        break;
      case ZoneAccess::Kind::Choice:
        o.role = A::ObjectRole::RadioButton;
        o.states |= A::kCheckable | A::kSelectable | (a.on ? A::kChecked | A::kSelected : 0u);
        o.actions = {"press"};
        break;
      case ZoneAccess::Kind::Row:
        o.role = A::ObjectRole::ListItem;
        o.states |= A::kSelectable | (a.on ? A::kSelected : 0u);
        o.actions = {"press"};
        break;
      case ZoneAccess::Kind::Label:
        o.role = A::ObjectRole::Label;
        o.states &= ~A::kFocusable;
        break;
      case ZoneAccess::Kind::Group:
      case ZoneAccess::Kind::Button:
        o.role = A::ObjectRole::PushButton;
        o.actions = {"press"};
        break;
    }
    w.objects.push_back(std::move(o));
  }
  // The choices of one group are members of it together.
  for (auto& [id, at] : groups) {
    std::vector<std::uint64_t> members;
    for (const A::Object& o : w.objects)
      if (o.parent == at && o.role == A::ObjectRole::RadioButton) members.push_back(o.id);
    for (A::Object& o : w.objects)
      if (o.parent == at && o.role == A::ObjectRole::RadioButton) o.member_of = members;
  }
  return w;
}

}  // namespace

void start(std::function<void()> wake, std::string version) {
  auto& s = state();
  s.wake = wake;
  A::PublisherOptions o;
  o.version = std::move(version);
  o.wake = wake;
  o.on_request = [wake](A::Request rq) {
    {
      std::lock_guard lock(state().mutex);
      state().requests.push_back(std::move(rq));
    }
    if (wake) wake();
  };
  s.publisher = A::join_accessibility_bus(std::move(o));
  if (!s.publisher) return;
  // Every window's keys reach assistive technology before the window acts
  // on them (the publisher answers at once while none listens).
  A::set_key_listener([publisher = s.publisher.get()](const A::KeyEvent& key) { return publisher->key_taken(key); });
  panel::set_paint_listener([] {
    state().dirty = true;
  });
  panel::set_announcer([](std::string words) { announce(std::move(words)); });
  popup_menu::set_change_listener([] {
    state().dirty = true;
    if (state().wake) state().wake();
  });
}

void stop() {
  auto& s = state();
  A::set_key_listener({});
  panel::set_paint_listener({});
  panel::set_announcer({});
  popup_menu::set_change_listener({});
  s.publisher.reset();
}

bool listening() {
  auto& s = state();
  return s.publisher && s.publisher->listening();
}

void before_frame(ui_kit::Host& host, ui_kit::FrameInput& input) {
  auto& s = state();
  if (!s.publisher) return;
  std::deque<A::Request> requests;
  {
    std::lock_guard lock(s.mutex);
    requests.swap(s.requests);
  }
  for (auto& rq : requests) carry_out(host, std::move(rq));
  // Typing waits until its field edits (focus given in one frame, the
  // editor takes the keyboard in the next).
  while (!s.typing.empty()) {
    Typing& t = s.typing.front();
    if (host.text_field() != t.field) {
      if (--t.frames_left <= 0) s.typing.pop_front();
      else if (s.wake) s.wake();
      break;
    }
    // The words come after what the person typed this frame, as one edit.
    const std::size_t at = input.text.size();
    for (KeyPress k : t.keys) {
      k.text_at = at;
      input.keys.push_back(k);
    }
    input.text += t.text;
    s.typing.pop_front();
    break;  // one edit a frame
  }
}

void after_frame(const ui_kit::Host& host, const MainWindow& window) {
  auto& s = state();
  if (!s.publisher || !s.publisher->listening()) return;
  if (s.have_main != window.visible) s.dirty = true;
  s.have_main = window.visible;
  if (window.visible)
    if (auto changed = s.snapshots.update(host, window.title, kMainWindow, window.placement, window.active)) {
      s.main = std::move(changed);
      s.dirty = true;
    }
  // A toast that appeared is said. A status that belongs to its screen (a
  // project's "Saved") is read where it shows, and not said as the screen
  // comes: a project only opened was not saved.
  std::unordered_set<ui_kit::Id> statuses;
  const auto& extras = host.access_extras();
  const auto& nodes = host.access_nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = nodes[i];
    if (n.role != ui_kit::Role::Status || n.id == 0 || (i < extras.size() && extras[i].standing)) continue;
    statuses.insert(n.id);
    if (!s.statuses.count(n.id)) announce(n.value.empty() ? n.label : n.label + ". " + n.value);
  }
  s.statuses = std::move(statuses);
  flush();
}

void flush() {
  auto& s = state();
  if (!s.publisher || !s.publisher->listening()) return;
  std::vector<std::pair<std::uint32_t, bool>> shown;
  for (const auto& p : panel::snapshot())
    if (p->canvas && p->window != 0 && panel::is_visible(p)) shown.emplace_back(p->window, panel::is_foreground(p));
  if (shown != s.panels_shown) s.dirty = true;
  if (!s.dirty) return;
  s.dirty = false;
  s.panels_shown = std::move(shown);
  // The capture windows' few zones are read here; the main window's tree is
  // put together from its records on the bus thread.
  std::vector<A::Window> panels;
  for (const auto& p : panel::snapshot()) {
    if (!p->canvas || p->window == 0 || !panel::is_visible(p)) continue;
    panels.push_back(panel_window(*p));
    panels.back().active = panel::is_foreground(p);
  }
  for (auto& w : menu_windows()) {
    if (w.active)
      for (auto& p : panels) p.active = false;
    panels.push_back(std::move(w));
  }
  s.publisher->publish_later([main = s.have_main ? s.main : nullptr, panels = std::move(panels)]() mutable {
    auto tree = std::make_shared<A::Tree>();
    if (main) tree->windows.push_back(main->tree());
    for (auto& w : panels) tree->windows.push_back(std::move(w));
    return std::shared_ptr<const A::Tree>(std::move(tree));
  });
}

void announce(std::string text) {
  auto& s = state();
  if (s.publisher) s.publisher->announce(std::move(text));
}

}  // namespace palvoro::app::access_bridge
