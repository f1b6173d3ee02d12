#include "app/src/shortcuts/capture_field.h"

#include <algorithm>

#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::shortcuts {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Host;
using ui_kit::Id;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Ui;

namespace {

Id entry_id() { return ui_kit::make_id("shortcut-field-recording"); }

}  // namespace

std::uint64_t frame_number(Host& host) { return host.frame_count(); }

std::optional<CaptureEntry> recording_field(Host& host) {
  if (CaptureEntry* e = host.get<CaptureEntry>(entry_id())) return *e;
  return std::nullopt;
}

void start_recording_field(Host& host, std::uint64_t field, std::uint64_t frame) {
  host.put(entry_id(), CaptureEntry{field, frame});
}

void keep_recording_field(Host& host, bool capturing, std::uint64_t field, std::uint64_t frame) {
  if (capturing) start_recording_field(host, field, frame);
  else stop_recording_field(host);
}

void stop_recording_field(Host& host) { host.forget(entry_id()); }

bool some_field_captures(Host& host, std::uint64_t frame) {
  auto e = recording_field(host);
  return e && e->frame + 1 >= frame;
}

bool field_captures(Host& host, std::uint64_t field, std::uint64_t frame) {
  auto e = recording_field(host);
  return e && e->field == field && e->frame + 1 >= frame;
}

std::optional<Key> key_from_kit(ui_kit::Key key) {
  using K = ui_kit::Key;
  int k = int(key);
  if (k >= int(K::A) && k <= int(K::Z)) return Key(int(Key::A) + (k - int(K::A)));
  if (k >= int(K::Num0) && k <= int(K::Num9)) return Key(int(Key::D0) + (k - int(K::Num0)));
  if (k >= int(K::F1) && k <= int(K::F20)) return Key(int(Key::F1) + (k - int(K::F1)));
  switch (key) {
    case K::Space: return Key::Space;
    case K::Enter: return Key::Enter;
    case K::Tab: return Key::Tab;
    case K::Backspace: return Key::Backspace;
    case K::Delete: return Key::Delete;
    case K::Escape: return Key::Escape;
    case K::Left: return Key::Left;
    case K::Right: return Key::Right;
    case K::Up: return Key::Up;
    case K::Down: return Key::Down;
    case K::Home: return Key::Home;
    case K::End: return Key::End;
    case K::PageUp: return Key::PageUp;
    case K::PageDown: return Key::PageDown;
    case K::Minus: return Key::Minus;
    case K::Equals: return Key::Equal;
    case K::OpenBracket: return Key::LeftBracket;
    case K::CloseBracket: return Key::RightBracket;
    case K::Semicolon: return Key::Semicolon;
    case K::Quote: return Key::Apostrophe;
    case K::Comma: return Key::Comma;
    case K::Period: return Key::Period;
    case K::Slash: return Key::Slash;
    case K::Backslash: return Key::Backslash;
    case K::Backtick: return Key::Grave;
    default: return std::nullopt;  // Insert, F21 and up, clipboard keys
  }
}

Id field_id(std::string_view kind, std::string_view host, std::uint32_t number) {
  return ui_kit::make_id(std::to_string(number), ui_kit::make_id(host, ui_kit::make_id(kind)));
}

float small_key_cap(Ui& ui, std::string_view text, float x, float cy, bool right_aligned) {
  ui_kit::Palette p = ui_kit::theme(ui);
  FontChoice font{FontFamily::Medium, 11};
  float w = std::max(ui.measure_text(text, font).x + 10, 20.0f);
  float left = right_aligned ? x - w : x;
  Rect cap = Rect::from_size({left, cy - 10}, {w, 20});
  ui.rect(cap, 4, p.surface, 1, p.border);
  ui_kit::paint_text(ui, text, font, p.text, cap.center().x, cy, 1);
  return right_aligned ? left : left + w;
}

Response shortcut_field(Ui& ui, const ShortcutField& f) {
  Host& host = ui.host();
  ui_kit::Palette p = ui_kit::theme(ui);
  std::uint64_t frame = frame_number(host);
  Rect R = ui.allocate({f.width, 28});
  Id id = f.id;
  Response r = ui.interact(R, id, ui_kit::Sense::Click);
  std::optional<Shortcut> none;
  std::optional<Shortcut>& value = f.value ? *f.value : none;

  if (r.clicked && r.enabled) {
    start_recording_field(host, id, frame);
    host.request_focus(id);
  }
  bool capturing = r.enabled && field_captures(host, id, frame);
  bool refused = false;
  if (capturing) {
    // Every press of the frame, in order; the field takes them all so no
    // other control or window shortcut reacts to them.
    ui_kit::KeyPress press{};
    while (capturing && host.consume_key_if([&](const ui_kit::KeyPress& k) {
      press = k;
      return true;
    })) {
      bool ctrl = press.ctrl || press.command;
      bool plain = !ctrl && !press.alt && !press.shift;
      if (press.key == ui_kit::Key::Escape && plain) {
        capturing = false;
        break;
      }
      if (press.key == ui_kit::Key::Backspace && plain && f.optional) {
        if (value) {
          value.reset();
          r.changed = true;
        }
        capturing = false;
        break;
      }
      std::optional<Key> key = key_from_kit(press.key);
      if (!key) continue;
      std::optional<Shortcut> candidate = from_key_press(*key, Modifiers{ctrl, press.alt, press.shift});
      if (!candidate) continue;
      if (auto problem = shortcut_problem(*candidate)) {
        if (f.error) *f.error = *problem;
        refused = true;
        continue;
      }
      if (!value || !(*value == *candidate)) {
        value = *candidate;
        r.changed = true;
      }
      capturing = false;
    }
    // A press anywhere off the field ends the capture.
    if (capturing && !r.hovered && !r.clicked && host.input().primary_down && !r.held) capturing = false;
    while (host.consume_key_if([](const ui_kit::KeyPress&) { return true; })) {
    }
    (void)host.take_text();
  }
  bool was = field_captures(host, id, frame) || (r.clicked && r.enabled);
  if (was) keep_recording_field(host, capturing, id, frame);
  if (f.error && !refused && !capturing && was) f.error->reset();

  float hv = ui_kit::animate_bool_eased(ui, ui_kit::make_id("hover", id), r.hovered, 0.12f);
  float rv = ui_kit::animate_bool_eased(ui, ui_kit::make_id("rec", id), capturing, 0.15f);
  if (ui.is_visible(R)) {
    Color fill = ui_kit::mix_color(p.sunken, p.surface, 0.6f * hv);
    ui.rect(R, 6, fill, 1, ui_kit::mix_color(p.border, p.accent, rv));
    if (rv > 0) ui_kit::paint_focus_ring(ui, R, 6, rv, p);
    float cy = R.center().y;
    FontChoice body{FontFamily::Proportional, 13};
    if (capturing) {
      ui_kit::paint_text(ui, "Type a shortcut…", body, p.text_muted, R.min.x + 10, cy, 0);
      small_key_cap(ui, "esc", R.max.x - 8, cy, true);
    } else {
      if (!value) {
        ui_kit::paint_text(ui, "Not set", body, p.text_muted, R.min.x + 10, cy, 0);
      } else {
        float x = R.min.x + 8;
        for (const std::string& part : shortcut_label(*value)) x = small_key_cap(ui, part, x, cy, false) + 3;
      }
      if (hv > 0)
        ui_kit::paint_text(ui, "Record", FontChoice{FontFamily::Medium, 11}, p.text_muted.scaled(hv), R.max.x - 10, cy, 2);
    }
  }
  ui.tooltip(r, 320, [&](Ui& tip) {
    std::string text = f.optional ? "Click, then press the new shortcut. ⌫ clears it." : "Click, then press the new shortcut.";
    tip.text(tip.cursor(), text, 12, p.text);
    tip.allocate(tip.measure_text(text, 12));
  });
  ui_kit::AccessNode n;
  n.id = id;
  n.role = ui_kit::Role::TextField;
  n.label = f.access_label;
  n.value = capturing ? "Type a shortcut…" : value ? shortcut_text(*value) : "Not set";
  n.focused = capturing;
  n.disabled = !r.enabled;
  n.rect = R;
  ui.access(std::move(n));
  return r;
}

}  // namespace palvoro::shortcuts
