#include "app/src/native/main_menu.h"
#include "editor/src/session/interactive_demos.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/src/log.h"

namespace palvoro::main_menu {

namespace {

constexpr std::uint8_t kEditorSettings = 19;
constexpr std::uint8_t kEditorUndo = 38;
constexpr std::uint8_t kEditorRedo = 39;
constexpr std::uint8_t kEditorDemoExport = 128;

struct Slot {
  std::vector<MainMenu> menus;
  std::vector<RecentPath> recent;
  MainMenuState state;
  std::optional<Anchor> anchor;
};

std::optional<Slot>& slot() {
  thread_local std::optional<Slot> s;
  return s;
}

WindowHooks& hooks() {
  thread_local WindowHooks h;
  return h;
}

bool is_action(const MenuCommand& c, std::size_t index) {
  const auto* a = std::get_if<Action>(&c);
  return a && a->index() == index;
}

template <class T>
constexpr std::size_t index_of() {
  return Action(T{}).index();
}

bool is_editor(const MenuCommand& c, std::uint8_t code) {
  const auto* e = std::get_if<EditorCmd>(&c);
  return e && e->code() == code;
}

bool never_shown_standard(const MenuCommand& c) {
  const auto* s = std::get_if<Standard>(&c);
  return s && (s->code <= 2 || s->code == 4 || s->code == 5);
}

// The rules both the popup and the shortcut lookup apply.
bool hidden(const MainMenuItem::Item& it, const MainMenuState& st) {
  if (it.shown_when == 1 && !st.rich_edit_focused) return true;
  if (it.shown_when == 2 && st.rich_edit_focused) return true;
  if (is_action(it.command, index_of<actions::CheckForUpdates>()) && !st.update_check_shown) return true;
  if (is_action(it.command, index_of<actions::InstallUpdate>()) && !st.update_version) return true;
  if (is_editor(it.command, kEditorDemoExport) && !interactive_demos_enabled()) return true;
  return false;
}

bool withheld(const MainMenuItem::Item& it, const MainMenuState& st) {
  // While the editor takes commands its own settings command owns the keys
  // of the application's Settings item; otherwise the reverse.
  if (st.editor_shown && !st.editor_busy) return is_action(it.command, index_of<actions::OpenSettings>());
  return is_editor(it.command, kEditorSettings);
}

bool checked(std::uint8_t by, const MainMenuState& st) {
  switch (by) {
    case 0: return st.speaker_notes;
    case 1: return st.highlight_area;
    case 2: return st.control_bar;
    default: return false;
  }
}

std::string label_of(const MainMenuItem::Item& it, const MainMenuState& st) {
  if (is_action(it.command, index_of<actions::InstallUpdate>()) && st.update_version)
    return "Restart to Update (" + *st.update_version + ")";
  if (is_editor(it.command, kEditorUndo))
    return st.undo_label && st.can_undo ? "Undo " + *st.undo_label : std::string("Undo");
  if (is_editor(it.command, kEditorRedo))
    return st.redo_label && st.can_redo ? "Redo " + *st.redo_label : std::string("Redo");
  return it.label;
}

std::string recent_label(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  return name.empty() ? path : name;
}

// Appends a separator unless the list is empty or ends with one.
void add_separator(std::vector<popup_menu::Entry>& out) {
  if (!out.empty() && out.back().kind != popup_menu::Entry::Kind::Separator)
    out.push_back(popup_menu::Entry::separator());
}

void build_items(const std::vector<MainMenuItem>& items, const std::vector<RecentPath>& recent,
                 const MainMenuState& st, std::vector<Pending>& pending, std::vector<popup_menu::Entry>& out) {
  for (const MainMenuItem& mi : items) {
    if (std::holds_alternative<MainMenuItem::Separator>(mi.entry)) {
      add_separator(out);
    } else if (const auto* it = std::get_if<MainMenuItem::Item>(&mi.entry)) {
      if (never_shown_standard(it->command) || hidden(*it, st)) continue;
      std::string shortcut;
      if (it->shortcut && !withheld(*it, st)) shortcut = shortcut_label(*it->shortcut);
      pending.push_back(it->command);
      out.push_back(popup_menu::Entry::item(label_of(*it, st), std::uint32_t(pending.size()),
                                            enabled(it->enabled_by, st), checked(it->checked_by, st), shortcut));
    } else if (const auto* sub = std::get_if<MainMenuItem::Submenu>(&mi.entry)) {
      std::vector<popup_menu::Entry> children;
      build_items(sub->items, recent, st, pending, children);
      out.push_back(popup_menu::Entry::submenu(sub->label, std::move(children)));
    } else {
      std::vector<popup_menu::Entry> children;
      for (const RecentPath& r : recent) {
        pending.push_back(r);
        children.push_back(popup_menu::Entry::item(recent_label(r.path), std::uint32_t(pending.size())));
      }
      if (recent.empty()) children.push_back(popup_menu::Entry::item("No recent projects", 0, false));
      out.push_back(popup_menu::Entry::submenu("Open Recent", std::move(children)));
    }
  }
}

std::int32_t saturate(double v, std::int32_t if_nan) {
  if (std::isnan(v)) return if_nan;
  if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}

const MainMenuItem::Item* find_in(const std::vector<MainMenuItem>& items, const MainMenuState& st,
                                  std::string_view key, bool alt, bool shift) {
  for (const MainMenuItem& mi : items) {
    if (const auto* sub = std::get_if<MainMenuItem::Submenu>(&mi.entry)) {
      if (const auto* f = find_in(sub->items, st, key, alt, shift)) return f;
      continue;
    }
    const auto* it = std::get_if<MainMenuItem::Item>(&mi.entry);
    if (!it || !it->shortcut) continue;
    const MenuShortcut& s = *it->shortcut;
    if (s.key != key || !s.command || s.shift != shift || s.option != alt) continue;
    if (hidden(*it, st) || withheld(*it, st) || !enabled(it->enabled_by, st)) continue;
    return it;
  }
  return nullptr;
}

}  // namespace

void set_window_hooks(WindowHooks h) { hooks() = std::move(h); }

// The editor's switch: the menu offers what the editor's commands take.
bool interactive_demos_enabled() { return palvoro::interactive_demos_enabled(); }

bool enabled(std::uint8_t code, const MainMenuState& st) {
  const bool editor = st.editor_shown && !st.editor_busy;
  switch (code) {
    case 0: return true;
    case 1: return st.idle;
    case 2: return st.recording;
    case 3: return st.main_window_shown;
    case 4: return editor;
    case 5: return editor && st.can_undo;
    case 6: return editor && st.can_redo;
    case 7: return editor && st.can_save;
    case 8: return editor && st.editor_condition;
    case 9: return st.has_project && !st.recording;
    case 10: return st.rich_edit_focused;
    case 11: return st.update_check_shown && st.update_check_enabled && !st.recording;
    case 12: return st.update_version.has_value() && st.idle && !st.editor_busy;
    default: return false;
  }
}

std::vector<popup_menu::Entry> build_popup(const std::vector<MainMenu>& menus, const std::vector<RecentPath>& recent,
                                           const MainMenuState& st, std::vector<Pending>& pending) {
  std::vector<popup_menu::Entry> top;
  for (const MainMenu& m : menus) {
    if (!m.as_submenu) continue;
    std::vector<popup_menu::Entry> children;
    build_items(m.items, recent, st, pending, children);
    top.push_back(popup_menu::Entry::submenu(m.label, std::move(children)));
  }
  for (const MainMenu& m : menus) {
    if (m.as_submenu) continue;
    add_separator(top);
    build_items(m.items, recent, st, pending, top);
  }
  return top;
}

popup_menu::Placement placement(const std::optional<Anchor>& anchor, double s) {
  popup_menu::Placement p;
  if (!anchor) {
    p.x = 8;
    p.y = 8;
    return p;
  }
  p.x = saturate(std::round(anchor->left * s), 0);
  p.y = saturate(std::round(anchor->bottom * s) + 2, 2);
  p.exclude = popup_menu::PixelRect{saturate(std::round(anchor->left * s), 0), saturate(std::round(anchor->top * s), 0),
                                    saturate(std::round(anchor->right * s), 0),
                                    saturate(std::round(anchor->bottom * s), 0)};
  return p;
}

void request(std::vector<MainMenu> menus, std::vector<RecentPath> recent, MainMenuState state,
             std::optional<Anchor> anchor) {
  slot() = Slot{std::move(menus), std::move(recent), std::move(state), anchor};
}

std::optional<std::intptr_t> on_show_request(std::uintptr_t, std::intptr_t) {
  show_pending();
  return 0;
}

void show_pending() {
  std::optional<Slot> req = std::move(slot());
  slot().reset();
  if (!req) return;
  const WindowHooks& h = hooks();
  const auto origin = h.client_origin ? h.client_origin() : std::nullopt;
  if (!origin) return;  // no main window to place against
  auto pending = std::make_shared<std::vector<Pending>>();
  auto entries = build_popup(req->menus, req->recent, req->state, *pending);
  popup_menu::Placement p = placement(req->anchor, h.pixels_per_point);
  p.x = saturate(double(p.x) + origin->first, 0);
  p.y = saturate(double(p.y) + origin->second, 0);
  if (p.exclude) {
    p.exclude->left = saturate(double(p.exclude->left) + origin->first, 0);
    p.exclude->right = saturate(double(p.exclude->right) + origin->first, 0);
    p.exclude->top = saturate(double(p.exclude->top) + origin->second, 0);
    p.exclude->bottom = saturate(double(p.exclude->bottom) + origin->second, 0);
  }
  popup_menu::show(std::move(entries), p, [pending](std::uint32_t id) {
    if (id >= 1 && id <= pending->size()) {
      const Pending& chosen = (*pending)[id - 1];
      if (const auto* r = std::get_if<RecentPath>(&chosen))
        actions::post(actions::OpenRecent{std::filesystem::path(r->path), r->kind});
      else
        run_command(std::get<MenuCommand>(chosen));
    }
    if (hooks().repaint) hooks().repaint();
  });
}

void run_command(const MenuCommand& command) {
  if (const auto* a = std::get_if<Action>(&command)) {
    actions::post(*a);
    return;
  }
  if (const auto* e = std::get_if<EditorCmd>(&command)) {
    actions::post(actions::EditorCommand{e->value});
    return;
  }
  const std::uint8_t code = std::get<Standard>(command).code;
  const WindowHooks& h = hooks();
  if (code == 3) {
    if (h.minimise) h.minimise();
    return;
  }
  if (code == 6) {
    if (h.close) h.close();
    return;
  }
  if (code < 7 || code > 12) return;
  if (h.field_focused && h.field_focused()) {
    if (h.edit_field) h.edit_field(code);
    return;
  }
  static constexpr char kKeys[] = {'z', 'z', 'x', 'c', 'v', 'a'};
  if (h.inject_key) h.inject_key(kKeys[code - 7], code == 8);
}

std::string shortcut_label(const MenuShortcut& s) {
  std::string out;
  const auto part = [&](std::string_view p) {
    if (!out.empty()) out += '+';
    out += p;
  };
  if (s.control) part("Super");
  if (s.command) part("Ctrl");
  if (s.option) part("Alt");
  if (s.shift) part("Shift");
  const std::string& k = s.key;
  if (k == "\xEF\x9C\x80") part("Up");
  else if (k == "\xEF\x9C\x81") part("Down");
  else if (k == "\xEF\x9C\x82") part("Left");
  else if (k == "\xEF\x9C\x83") part("Right");
  else if (k == "\b") part("Backspace");
  else if (k == "\r") part("Enter");
  else if (k == "\x1b") part("Esc");
  else if (k == " ") part("Space");
  else if (k == "\x7f") part("Delete");
  else {
    std::string up = k;
    for (char& c : up)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    part(up);
  }
  return out;
}

std::optional<MenuCommand> find_shortcut(const std::vector<MainMenu>& menus, const MainMenuState& state,
                                         std::string_view key, bool alt, bool shift) {
  for (const MainMenu& m : menus)
    if (const auto* it = find_in(m.items, state, key, alt, shift)) return it->command;
  return std::nullopt;
}

}  // namespace palvoro::main_menu
