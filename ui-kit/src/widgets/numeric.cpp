#include "ui-kit/src/widgets/numeric.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/src/unicode.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"

namespace palvoro::ui_kit::numeric {

namespace {

bool differs(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }

void skip_spaces(std::string_view t, std::size_t& pos) {
  while (pos < t.size() && t[pos] == ' ') ++pos;
}

std::pair<bool, double> parse_term(std::string_view t, std::size_t& pos) {
  auto [ok, v] = parse_atom(t, pos);
  if (!ok) return {false, 0};
  while (true) {
    skip_spaces(t, pos);
    if (pos >= t.size() || (t[pos] != '*' && t[pos] != '/')) return {true, v};
    char op = t[pos++];
    auto [ok2, r] = parse_atom(t, pos);
    if (!ok2) return {false, 0};
    v = op == '*' ? v * r : v / r;
  }
}

double increment(const NumericConfig& c) { return c.step ? *c.step : std::pow(10.0, -double(c.decimals)); }

}  // namespace

double snap_value(const NumericConfig& c, double v) {
  if (!std::isfinite(v)) v = c.min;
  if (c.step && *c.step > 0) v = std::round((v - c.min) / *c.step) * *c.step + c.min;
  if (c.integer) v = std::round(v);
  return std::clamp(v, c.min, c.max);
}

std::string format_value(double value, unsigned decimals) {
  // Cells write the same few values every frame: the last texts are kept,
  // one slot per value and decimals, on the thread that paints.
  struct Written {
    std::uint64_t bits = 0;
    unsigned decimals = ~0u;
    std::uint8_t size = 0;
    char text[23] = {};
  };
  thread_local std::array<Written, 64> written{};
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Written& slot = written[std::size_t(((bits ^ decimals) * 0x9E3779B97F4A7C15ull) >> 58)];
  if (slot.decimals == decimals && slot.bits == bits) return std::string(slot.text, slot.size);
  // Written as printf's "%.*f" writes it (both round the exact binary value),
  // without the formatted-output machinery a cell pays for every frame.
  char buf[400];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, int(std::min(decimals, 17u)));
  std::string s(buf, ec == std::errc() ? end : buf);
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  if (s.size() <= sizeof slot.text) {
    slot.bits = bits;
    slot.decimals = decimals;
    slot.size = std::uint8_t(s.size());
    std::memcpy(slot.text, s.data(), s.size());
  }
  return s;
}

const std::string& ValueText::of(double value, unsigned decimals) {
  // NaN never equals itself, so it is written out each time.
  if (!value_ || !(*value_ == value) || decimals_ != decimals) {
    value_ = value;
    decimals_ = decimals;
    text_ = format_value(value, decimals);
  }
  return text_;
}

std::pair<bool, double> parse_atom(std::string_view t, std::size_t& pos) {
  skip_spaces(t, pos);
  if (pos >= t.size()) return {false, 0};
  char c = t[pos];
  if (c == '(') {
    ++pos;
    auto [ok, v] = parse_expr(t, pos);
    skip_spaces(t, pos);
    if (!ok || pos >= t.size() || t[pos] != ')') return {false, 0};
    ++pos;
    return {true, v};
  }
  if (c == '+' || c == '-') {
    ++pos;
    auto [ok, v] = parse_atom(t, pos);
    return {ok, c == '-' ? -v : v};
  }
  std::size_t start = pos;
  while (pos < t.size() && (std::isdigit(static_cast<unsigned char>(t[pos])) || t[pos] == '.' || t[pos] == 'e' || t[pos] == 'E'))
    ++pos;
  if (pos == start) return {false, 0};
  std::string run(t.substr(start, pos - start));
  char* end = nullptr;
  double v = std::strtod(run.c_str(), &end);
  if (end != run.c_str() + run.size()) return {false, 0};
  return {true, v};
}

std::pair<bool, double> parse_expr(std::string_view t, std::size_t& pos) {
  auto [ok, v] = parse_term(t, pos);
  if (!ok) return {false, 0};
  while (true) {
    skip_spaces(t, pos);
    if (pos >= t.size() || (t[pos] != '+' && t[pos] != '-')) return {true, v};
    char op = t[pos++];
    auto [ok2, r] = parse_term(t, pos);
    if (!ok2) return {false, 0};
    v = op == '+' ? v + r : v - r;
  }
}

std::pair<bool, double> evaluate(std::string_view text) {
  std::string s(unicode::trim(text));
  std::replace(s.begin(), s.end(), ',', '.');
  std::string kept;
  for (char c : s)
    if (std::isdigit(static_cast<unsigned char>(c)) || std::string_view("+-*/().eE ").find(c) != std::string_view::npos)
      kept += c;
  std::size_t pos = 0;
  auto [ok, v] = parse_expr(kept, pos);
  skip_spaces(kept, pos);
  if (!ok || pos != kept.size() || !std::isfinite(v)) return {false, 0};
  return {true, v};
}

namespace {

// Whether a press of this frame, not yet taken, types a number (a digit or
// a sign) before any Tab or Escape (after which it is not the box's).
bool number_typed(const Host& host) {
  for (const KeyPress& k : host.input().keys) {
    if (!host.key_pressed(k.key)) continue;
    if (k.key == Key::Tab || k.key == Key::Escape) return false;
    if (k.ctrl || k.alt || k.command) continue;
    if ((k.key >= Key::Num0 && k.key <= Key::Num9) || k.key == Key::Minus || k.key == Key::Plus ||
        k.key == Key::Period || k.key == Key::Comma)
      return true;
  }
  return false;
}

// The value as the box shows it while no number is typed: its name where
// there is room, the number and its unit.
void draw_value(Ui& ui, Rect R, const std::string& text, const NumericStyle& st, const Palette& pal, FontChoice small,
                float cy) {
  float vw = ui.measure_text(text, st.font).x;
  float sw = 0, gap = 0;
  if (st.suffix) {
    bool alpha = false;
    for (char32_t ch : unicode::code_points(*st.suffix)) alpha = alpha || unicode::is_alphabetic(ch);
    gap = alpha ? 3 : 1;
    sw = ui.measure_text(*st.suffix, FontChoice{FontFamily::Proportional, small.size}).x + gap;
  }
  float x = R.min.x + 8;
  float group = vw + sw;
  // The name goes in the box only where it leaves the number its room:
  // run together they read as one word ("Corner22 px"). The row beside
  // the box names it anyway, and readers hear the name either way.
  if (st.label && x + ui.measure_text(*st.label, font(1, small.size)).x + 6 + group <= R.max.x - 8) {
    Rect lr = paint_text(ui, *st.label, font(1, small.size), pal.text_muted, x, cy, 0);
    x = lr.max.x + 6;
  }
  float start = st.align == 0 ? x : st.align == 1 ? (x + R.max.x - 8) / 2 - group / 2 : R.max.x - 8 - group;
  ui.text({std::round(start), std::round(cy - cap_height(ui, st.font))}, text, st.font, st.value_color);
  if (st.suffix) {
    FontChoice sf{FontFamily::Proportional, small.size};
    ui.text({std::round(start + vw + gap), std::round(cy - cap_height(ui, sf))}, *st.suffix, sf, pal.text_muted);
  }
}

// Snapped into range; a value that differs from the one held replaces it.
void write_value(const NumericConfig& c, double candidate, double& value, Response& r) {
  double v = snap_value(c, candidate);
  if (differs(v, value)) {
    value = v;
    r.changed = true;
  }
}

// The box showing its value: dragged to scrub it, stepped by keys, and
// clicked or typed into to start editing its text.
Response show_value_box(Ui& ui, Rect R, Id id, Id edit_id, double& value, const NumericConfig& c, double speed,
                        const NumericStyle& st, const Palette& pal) {
  Host& host = ui.host();
  // The scrub's and the editor's ids are hashed only when they are needed.
  const auto scrub_id = [id] { return make_id("scrub", id); };
  const auto text_id_of = [id] { return make_id("text", id); };
  float cy = R.center().y;
  FontChoice small{st.font.family, st.font.size - 1};
  auto write = [&](double candidate, Response& r) { write_value(c, candidate, value, r); };
  ValueText own;
  ValueText& shown = st.value_text ? *st.value_text : own;
  // A digit or a sign typed on the focused box starts typing a new number
  // with it: the frame's presses (Return to commit among them) go to the
  // number's field, in the order they came, before the box reads any as
  // its own (an arrow before the digit steps the value the digits then
  // replace, as it would here).
  const bool typed_into = ui.enabled() && host.focused() == id && number_typed(host);
  if (typed_into) host.hold_typing_for(text_id_of());
  Response r = ui.interact(R, id, Sense::ClickAndDrag);
  // A value assistive technology set, kept in range as a typed one is.
  if (auto wanted = host.take_value_request(id); wanted && r.enabled && std::isfinite(*wanted)) write(*wanted, r);
  if (r.drag_started) host.put<double>(scrub_id(), value);
  if (r.dragged) {
    const FrameInput& in = host.input();
    double factor = in.alt_held ? 0.1 : in.shift_held ? 10.0 : 1.0;
    const Id scrub = scrub_id();
    double* stored = host.get<double>(scrub);
    double base = stored ? *stored : value;
    double running = std::clamp(base + double(r.drag_delta.x) * speed * factor, c.min, c.max);
    if (!std::isfinite(running)) running = c.min;
    host.put<double>(scrub, running);
    write(running, r);
  }
  if (r.drag_stopped) host.forget(scrub_id());
  bool start_edit = r.clicked && !r.clicked_by_key;
  // Focused, the box takes the keys that step a value and those that
  // start typing a number, whatever shortcut they have elsewhere.
  host.focus_takes_keys(id, KeyUse::Value | KeyUse::Number);
  if (r.has_focus) {
    auto plain = [&](Key k) { return host.consume_key(k); };
    if (plain(Key::Up) || plain(Key::Right)) write(value + increment(c), r);
    else if (plain(Key::Down) || plain(Key::Left)) write(value - increment(c), r);
    if (plain(Key::PageUp)) write(value + 10 * increment(c), r);
    else if (plain(Key::PageDown)) write(value - 10 * increment(c), r);
    // Home and End only where the range has ends of its own.
    constexpr double kNoEnd = 1e300;
    if (std::fabs(c.min) < kNoEnd && plain(Key::Home)) write(c.min, r);
    else if (std::fabs(c.max) < kNoEnd && plain(Key::End)) write(c.max, r);
    if (r.clicked_by_key) start_edit = true;  // Enter or Space
  }
  if (start_edit || typed_into) {
    // The field takes the keyboard in the next frame with its text
    // selected and reads the held keys in the one after: the first digit
    // replaces the text, and nothing that reads keys before the field is
    // drawn (a window's one-key commands) sees any of them.
    host.put<std::string>(edit_id, format_value(value, c.decimals));
    host.request_focus(text_id_of());
    host.request_repaint();
  }
  if (ui.is_visible(R)) draw_value(ui, R, shown.of(value, c.decimals), st, pal, small, cy);
  AccessNode n;
  n.id = id;
  n.role = Role::Slider;
  n.label = st.access_label ? *st.access_label : st.label.value_or("");
  n.value = shown.of(value, c.decimals);
  if (st.suffix) n.value += *st.suffix;
  n.disabled = !r.enabled;
  n.rect = R;
  ui.access(std::move(n), {}, AccessValue{c.min, c.max, increment(c), value, true});
  return r;
}

// The box's text being edited: Up and Down step the typed number, Return or
// leaving the field takes it, Escape drops it.
Response edit_value_text(Ui& ui, Rect R, Id id, Id edit_id, const std::string& editing, double& value,
                         const NumericConfig& c, const NumericStyle& st, const Palette& pal) {
  Host& host = ui.host();
  float cy = R.center().y;
  FontChoice small{st.font.family, st.font.size - 1};
  auto write = [&](double candidate, Response& r) { write_value(c, candidate, value, r); };
  const Id text_id = make_id("text", id);
  Response r = ui.interact(R, id, Sense::Hover);
  std::string text = editing;
  float left = R.min.x + 8;
  // As when the value is shown: the name only where the typed number keeps its room.
  if (st.label) {
    const float lw = ui.measure_text(*st.label, font(1, small.size)).x + 6;
    if (left + lw + ui.measure_text(text, st.font).x <= R.max.x - 8) left += lw;
  }
  float top = std::round(cy - cap_height(ui, st.font));
  float h = ui.measure_text("0", st.font).y;
  Rect tr{{left, top}, {R.max.x - 8, top + h}};
  bool up = host.consume_key(Key::Up), down = !up && host.consume_key(Key::Down);
  if (up || down) {
    const FrameInput& in = host.input();
    double factor = in.shift_held ? 10.0 : in.alt_held ? 0.1 : 1.0;
    auto [ok, typed] = evaluate(text);
    double base = ok ? typed : value;
    double cand = base + (up ? 1 : -1) * increment(c) * factor;
    double v = snap_value(c, cand);
    text = format_value(v, c.decimals);
    write(v, r);
  }
  bool escape = host.key_pressed(Key::Escape);
  TextEditOptions o = text_edit_options(ui, st.font);
  o.color = pal.text;
  o.select_all_on_focus = true;
  TextEditResponse te = ui.text_edit(tr, text_id, text, o);
  if (te.changed) r.changed = true;
  if (te.submitted || te.lost_focus || te.cancelled) {
    if (!escape && !te.cancelled) {
      auto [ok, v] = evaluate(text);
      if (ok) write(v, r);
    }
    host.forget(edit_id);
    // Return and Escape leave the keyboard on the box; Tab or a press
    // elsewhere took it away.
    if (te.submitted || te.cancelled || escape) {
      if (host.focused() == text_id || host.focused() == 0) host.request_focus(id);
    } else if (host.focused() == text_id) {
      host.clear_focus();
    }
  } else {
    host.put<std::string>(edit_id, text);
  }
  AccessNode n;
  n.id = text_id;
  n.role = Role::TextField;
  n.label = st.access_label ? *st.access_label : st.label.value_or("");
  n.value = text;
  n.rect = R;
  ui.access(std::move(n));
  return r;
}

}  // namespace

Response numeric_field(Ui& ui, Rect R, Id id, double& value, const NumericConfig& c, double speed,
                       const NumericStyle& st, const Palette& pal) {
  const Id edit_id = make_id("edit", id);
  std::string* editing = ui.host().get<std::string>(edit_id);
  if (!editing) return show_value_box(ui, R, id, edit_id, value, c, speed, st, pal);
  return edit_value_text(ui, R, id, edit_id, *editing, value, c, st, pal);
}

}  // namespace palvoro::ui_kit::numeric
