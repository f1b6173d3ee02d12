/*
 * Turns pointer drags, typed hex digits, a percentage and swatch clicks into one premultiplied
 * colour. A frame builds a PickerRun that loads hue, saturation, value and opacity from the host,
 * lets the controls alter them in turn, and writes the colour back if one of the four differs from
 * its loaded value. The four are kept between frames because 8-bit channels cannot hold the hue of
 * a grey or the exact place of a drag. Recent colours live in the host under one id with no picker
 * in it, so pickers on the same host share the list.
 */
#include "ui-kit/src/widgets/color_picker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "base/src/hash.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/number_box.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kSwatch = 20;
constexpr std::size_t kMaxSwatches = 20;

// Rounds a 0..1 channel to a byte, so 0.5 gives 128. Finite values outside are clamped, but NaN
// and both infinities become 0.
std::uint8_t unit_byte(float x) {
  float v = std::round(x * 255.0f);
  return std::uint8_t(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 255.0f));
}

// Undoes premultiplication: a byte of 64 at alpha 128 gives 64 * 255 / 128 + 0.5 = 128. Alpha 0
// returns early, which keeps the division away from zero.
Color straight_of(Color c) {
  if (c.a == 0 || c.a == 255) return c;
  auto un = [&](std::uint8_t v) { return std::uint8_t(std::clamp(float(v) * 255.0f / float(c.a) + 0.5f, 0.0f, 255.0f)); };
  return {un(c.r), un(c.g), un(c.b), c.a};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Id recent_id() {
  static const Id id = make_id("ui_kit::recent_colors");
  return id;
}

// The hue strip: 361 texels around the wheel, full saturation and value.
Color hue_texel(int i) {
  // Texel 360 wraps to hue 0, so the strip ends in the red it began with. Texel 90 has h 0.25 and
  // c 1.5, so sector 1 with f 0.5 gives the bytes 127, 255, 0.
  float h = float(i % 360) / 360.0f;
  float c = h * 6;
  int sector = int(std::floor(c)) % 6;
  float f = c - std::floor(c);
  float q = 1 - f, t = f;
  float rgb[6][3] = {{1, t, 0}, {q, 1, 0}, {0, 1, t}, {0, q, 1}, {t, 0, 1}, {1, 0, q}};
  auto b = [](float x) { return std::uint8_t(std::clamp(x * 255.0f, 0.0f, 255.0f)); };
  return {b(rgb[sector][0]), b(rgb[sector][1]), b(rgb[sector][2]), 255};
}

// Drawn back to front: a shadow one point lower, the fill with its white ring, then a faint dark
// edge. A 2.5 stroke inside radius 8.25 covers 5.75 to 8.25, so its middle lies on 7.
void paint_handle(Ui& ui, Vec2 c, Color fill) {
  ui.circle({c.x, c.y + 1}, 8, Color{0, 0, 0, 60});
  // Outlines centred on their circles: our strokes lie inside the edge.
  ui.circle(c, 7 + 1.25f, fill, 2.5f, kWhite);
  ui.circle(c, 8.5f + 0.375f, {}, 0.75f, Color{0, 0, 0, 70});
}

// What is being typed in the hex field, held in the host between frames. Outside editing, hex_row
// refreshes it from the picker's numbers.
struct HexEdit {
  std::string text;
  bool editing = false;
};

}  // namespace

Color hsva_to_color(float h, float s, float v, float a) {
  if (!std::isfinite(h)) h = 0;
  // The fraction of the hue is what counts: 1.25 becomes 0.25 and -0.25 becomes 0.75.
  h = h - std::floor(h);
  float c = h * 6;
  // A tiny negative hue can round up to exactly 1 in the wrap and give 6; the remainder brings it
  // back inside the table. Hue 0.5 at full saturation and value gives sector 3 with f 0, hence 0,
  // 1, 1: cyan.
  int sector = int(std::floor(c)) % 6;
  float f = c - std::floor(c);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  return premultiply(unit_byte(rgb[sector][0]), unit_byte(rgb[sector][1]), unit_byte(rgb[sector][2]), unit_byte(a));
}

std::string hex_text(Color c, bool include_alpha) {
  static const char* kDigits = "0123456789ABCDEF";
  Color s = straight_of(c);
  std::string out;
  auto put = [&](std::uint8_t b) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  };
  put(s.r);
  put(s.g);
  put(s.b);
  if (include_alpha && c.a < 255) put(c.a);
  return out;
}

std::optional<std::pair<Color, bool>> parse_hex_color(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Tested once spaces and # signs are gone; it also keeps the index arithmetic of pair within d.
  // A space between # and the digits is not stripped, so "# abc" counts four characters and is
  // refused.
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
  std::vector<int> d;
  for (char ch : text) {
    int v = hex_digit(ch);
    if (v < 0) return std::nullopt;
    d.push_back(v);
  }
  auto pair = [&](std::size_t i) { return std::uint8_t(d[i] * 16 + d[i + 1]); };
  // A single digit stands for a doubled one: a is 10, and 10 * 17 is 170, the same as aa. The
  // false tells hex_row to leave the opacity alone.
  if (d.size() == 3) return std::pair{Color{std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17), 255}, false};
  if (d.size() == 6) return std::pair{Color{pair(0), pair(2), pair(4), 255}, false};
  return std::pair{premultiply(pair(0), pair(2), pair(4), pair(6)), true};
}

std::optional<std::vector<Color>> recent_colors(Host& host) {
  if (auto* list = host.get<std::vector<Color>>(recent_id())) return *list;
  return std::nullopt;
}

std::vector<Color> recent_colors_or_empty(Host& host) { return recent_colors(host).value_or(std::vector<Color>{}); }

void push_recent_color(Host& host, Color c) {
  std::vector<Color> list = recent_colors_or_empty(host);
  // An equal colour is taken out before the insert, so using it again moves it to the front: A, B,
  // C with C pushed becomes C, A, B.
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
  list.insert(list.begin(), c);
  if (list.size() > kMaxRecentColors) list.resize(kMaxRecentColors);
  host.put(recent_id(), std::move(list));
}

void checker(Ui& ui, Rect rect, float radius) {
  // Written as a negation so that a NaN side returns here too.
  if (!(rect.width() > 0 && rect.height() > 0)) return;
  bool dark = theme(ui).dark;
  Color light = dark ? Color::rgb(0x9A9A9A) : Color::rgb(0xFFFFFF);
  Color darker = dark ? Color::rgb(0x6A6A6A) : Color::rgb(0xD6D6D6);
  // The key is built from the two greys, 0xFFD6 in the light theme and 0x9A6A in the dark one, so
  // the themes do not share a key.
  std::uint64_t key = (std::uint64_t(light.r) << 8) | darker.r;
  const Texture& t = cached_texture(ui.host(), make_id("ui_kit::checker"), key, 2, 2, Filter::Nearest, Wrap::Repeat,
                                    [&](int x, int y) { return (x + y) % 2 == 0 ? light : darker; });
  // One repeat of the two texels spans 8 points: a width of 40 gives 5 repeats.
  paint_texture(ui, rect, std::clamp(std::round(radius), 0.0f, 255.0f), t, {0, 0}, {rect.width() / 8, rect.height() / 8});
}

namespace {

// One frame of the picker, in steps: its own numbers, the pointer on the
// square and strips, their pictures, the hex row, the opacity box, the
// swatches, the handles and what the frame changed.
struct PickerRun {
  ColorPicker& picker;
  Color& color;
  Ui& area;
  Host& host;
  Palette pal;
  float w, x0, y0, x1, H, y1;
  Id pid = 0;
  Vec2 pointer;
  PickerState st;
  PickerState start;
  float c = 0;  // the top of the hex row
  bool visible = false;

  PickerRun(ColorPicker& picker, Color& color, Ui& area, float w)
      : picker(picker), color(color), area(area), host(area.host()), pal(theme(area)), w(w) {
    // Parts are placed by offsets from the cursor, and the space is claimed in finish, when the
    // bottom is known. At width 232 the square is round(143.84) = 144 high.
    const Vec2 origin = area.cursor();
    x0 = origin.x, y0 = origin.y, x1 = x0 + w;
    H = std::round(0.62f * w), y1 = y0 + H;
    pid = area.widget_id("color_picker", "");
    pointer = host.input().pointer;
  }

  // The picker's own numbers survive colours that carry no hue.
  void load_state() {
    PickerState* stored = host.get<PickerState>(pid);
    if (!stored) {
      Hsva hc = to_hsva(color);
      st = {hc.h, hc.s, hc.v, hc.a, color};
    } else {
      st = *stored;
      // A colour other than the last one written was changed from outside. Black says nothing of
      // hue or saturation, and grey nothing of hue, so the stored ones stay: setting white over a
      // blue keeps the blue hue for the next drag.
      if (color != st.last) {
        Hsva hc = to_hsva(color);
        if (!(hc.v <= 0.001f || hc.s <= 0.001f)) st.hue = hc.h;
        if (!(hc.v <= 0.001f)) st.saturation = hc.s;
        st.value = hc.v;
        st.alpha = hc.a;
        st.last = color;
      }
    }
    // Taken after an outside change is absorbed, so that finish does not report it as an edit made
    // here.
    start = st;
  }

  Rect sv_rect() const { return {{x0, y0}, {x1, y1}}; }
  Rect hue_rect() const { return {{x0, y1 + 12}, {x1, y1 + 24}}; }
  Rect alpha_rect() const { return {{x0, y1 + 34}, {x1, y1 + 46}}; }

  // Saturation and value, hue and opacity follow the pointer while held.
  void drag_parts() {
    Response rsv = area.interact(sv_rect(), sub_id(pid, "sv"), Sense::ClickAndDrag);
    if (rsv.held) {
      // The clamps let a held pointer run past the square: beyond the right edge saturation stays
      // 1, and above the top value stays 1.
      st.saturation = std::clamp((pointer.x - x0) / w, 0.0f, 1.0f);
      st.value = 1 - std::clamp((pointer.y - y0) / H, 0.0f, 1.0f);
    }
    // The hit area is 20 points high around a 12-point strip. It ends at y1 + 28, two points above
    // the opacity strip's, so the two do not overlap.
    Response rh = area.interact({{x0, y1 + 8}, {x1, y1 + 28}}, sub_id(pid, "hue"), Sense::ClickAndDrag);
    // The 6-point inset matches the handle's travel in color_picker. Hue stops just under 1,
    // because hsva_to_color folds 1 onto 0.
    if (rh.held) st.hue = std::clamp((pointer.x - x0 - 6) / (w - 12), 0.0f, 0.9999f);
    if (picker.alpha) {
      Response ra = area.interact({{x0, y1 + 30}, {x1, y1 + 50}}, sub_id(pid, "alpha"), Sense::ClickAndDrag);
      if (ra.held) st.alpha = std::clamp((pointer.x - x0 - 6) / (w - 12), 0.0f, 1.0f);
    }
    visible = area.is_visible({{x0, y0}, {x1, y1 + 60}});
  }

  // The square, the hue strip and the opacity strip as cached pictures.
  void paint_parts() {
    if (!visible) return;
    Rect sv = sv_rect(), hue_r = hue_rect(), alpha_r = alpha_rect();
    // The key moves in steps of 1/4096 of the wheel, so changing saturation or value alone leaves
    // it as it was. Hue 0.5 gives 2048.
    double hk = std::floor(4096.0 * double(st.hue));
    auto key = hk <= 0 ? std::uint64_t(0)
                       : hk >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(hk);
    std::vector<Color> square;
    const Texture& sq = cached_texture(host, sub_id(pid, "sv_tex"), key, 48, 48, Filter::Linear, Wrap::Clamp,
                                       [&](int x, int y) {
                                         // The whole square is computed when the first texel is
                                         // asked for; later texels are read from it row by row.
                                         if (square.empty()) square = hsv_square(st.hue);
                                         return square[std::size_t(y * 48 + x)];
                                       });
    // Half a texel is cut from each side so that sampling runs from the first texel's centre to
    // the last one's.
    constexpr float e = 0.5f / 48;
    paint_texture(area, sv, 6, sq, {e, e}, {1 - e, 1 - e});
    area.stroke_rect(sv, 6, 1, pal.hairline);

    const Texture& hue = cached_texture(host, make_id("ui_kit::hue_strip"), 1, 361, 1, Filter::Linear, Wrap::Clamp,
                                        [](int x, int) { return hue_texel(x); });
    paint_texture(area, hue_r, 255, hue, {0.5f / 361, 0}, {1 - 0.5f / 361, 1});
    area.stroke_rect(hue_r, 255, 1, pal.hairline);

    if (picker.alpha) {
      // Taken at full opacity, so its bytes are straight and can be premultiplied afresh for each
      // texel below, from alpha 0 at texel 0 to 255 at texel 63.
      Color cur = hsva_to_color(st.hue, st.saturation, st.value, 1);
      hash::SipHasher13 hh;
      hh.write_u8(cur.r);
      hh.write_u8(cur.g);
      hh.write_u8(cur.b);
      checker(area, alpha_r, 255);
      const Texture& at = cached_texture(host, sub_id(pid, "alpha_tex"), hh.finish(), 64, 1, Filter::Linear,
                                         Wrap::Clamp, [&](int i, int) {
                                           return premultiply(cur.r, cur.g, cur.b, unit_byte(float(i) / 63.0f));
                                         });
      paint_texture(area, alpha_r, 255, at, {0.5f / 64, 0}, {1 - 0.5f / 64, 1});
      area.stroke_rect(alpha_r, 255, 1, pal.hairline);
    }
  }

  // The hexadecimal row: typed digits are taken when editing ends, unless
  // by Escape.
  void hex_row() {
    // Sets c, which opacity_box and swatch_grid read, so this step has to run before both.
    c = y1 + (picker.alpha ? 58.0f : 38.0f);
    Rect field{{x0, c}, {picker.alpha ? x1 - 72 : x1, c + 28}};
    const Id hex_id = sub_id(pid, "hex");
    HexEdit& hex = host.get_or<HexEdit>(hex_id, HexEdit{});
    FontChoice mono = mono_font(12, false);
    float mid = field.center().y;
    float hash_w = area.measure_text("#", mono).x;
    float left = x0 + 10 + hash_w + 3;
    float top = std::round(mid - cap_height(area, mono));
    Rect text_rect{{left, top}, {field.max.x - 8, top + area.measure_text("0", mono).y}};
    // While nobody types, the digits follow the picker, including a drag made earlier in this
    // frame.
    if (!hex.editing) hex.text = hex_text(hsva_to_color(st.hue, st.saturation, st.value, st.alpha), false);
    bool field_hovered = field.intersect(area.clip()).contains(pointer) && area.enabled();
    Interaction fin = interaction(area, hex_id, area.enabled(), field_hovered, false, hex.editing);
    if (area.is_visible(field)) {
      float fh = std::clamp(fin.hover, 0.0f, 1.0f), ff = std::clamp(fin.focus, 0.0f, 1.0f);
      Color fill = mix_color(pal.sunken, mix_color(pal.sunken, kWhite, 0.03f), fh);
      Color border = mix_color(mix_color(pal.hairline, pal.border, fh), pal.accent_hover, ff);
      area.rect(field, 6, fill, 1, border);
      area.text(text_pos(area, hash_w, mono, x0 + 10, mid, 0), "#", mono, pal.text_muted);
    }
    TextEditOptions opts;
    opts.font = mono;
    opts.color = pal.text;
    opts.label = "Hex colour";
    // Room for a # and eight digits.
    opts.max_bytes = 9;
    opts.selection = selection_fill(pal);
    std::string text = hex.text;
    TextEditResponse te = area.text_edit(text_rect, sub_id(hex_id, "te"), text, opts);
    HexEdit& h2 = *host.get<HexEdit>(hex_id);
    if (te.submitted || te.lost_focus) {
      if (!te.cancelled) {
        // Text that does not parse changes nothing, and the reset below brings the current
        // colour's digits back.
        if (auto parsed = parse_hex_color(text)) {
          Hsva p = to_hsva(parsed->first);
          st.saturation = p.s;
          st.value = p.v;
          // A typed grey or black keeps the hue, as in load_state. Opacity is taken from eight
          // digits, and then only if the picker offers opacity.
          if (!(p.s <= 0.001f || p.v <= 0.001f)) st.hue = p.h;
          if (parsed->second && picker.alpha) st.alpha = p.a;
        }
      }
      h2 = HexEdit{};
    } else if (te.editing) {
      h2 = HexEdit{text, true};
    } else {
      h2.editing = false;
    }
  }

  // Opacity in percent.
  void opacity_box() {
    if (!picker.alpha) return;
    Ui box = area.child({{x1 - 64, c}, {x1, c + 28}});
    box.push_id(pid);
    // The box shows a rounded figure, but st.alpha is replaced only on a change: 0.504 shows as 50
    // and stays 0.504 until edited.
    float pct = std::round(st.alpha * 100);
    Response rb = percent_box(box, "Opacity", pct, 64);
    if (rb.changed) st.alpha = pct / 100;
  }

  // Swatches: the caller's, then the recent colours; returns the bottom of
  // the picker.
  float swatch_grid() {
    std::vector<Color> swatches = picker.swatches;
    for (Color rc : recent_colors_or_empty(host)) swatches.push_back(rc);
    // The caller's swatches come first and the cut is at the end, so 15 of them leave room for 5
    // recent colours.
    if (swatches.size() > kMaxSwatches) swatches.resize(kMaxSwatches);
    // Eight swatches take 160 points and the seven gaps share the rest: at width 232 a gap is 72 /
    // 7, about 10.3.
    const float T = c + 28 + 12, g = (w - 160) / 7;
    for (std::size_t i = 0; i < swatches.size(); ++i) {
      Rect r = Rect::from_size({x0 + float(i % 8) * (kSwatch + g), T + float(i / 8) * (kSwatch + g)}, {kSwatch, kSwatch});
      Response rs = area.interact(r, sub_id(pid, "swatch", i), Sense::Click);
      Color sc = swatches[i];
      if (area.is_visible(r)) {
        if (sc.a < 255) checker(area, r, 4);
        area.fill_rect(r, 4, sc);
        area.stroke_rect(r, 4, 1, rs.hovered ? pal.text_secondary : Color{36, 36, 36, 36});
      }
      AccessNode n;
      n.id = rs.id;
      n.role = Role::Button;
      n.label = hex_text(sc, true);
      n.disabled = !rs.enabled;
      n.rect = r;
      area.access(std::move(n));
      if (rs.clicked) {
        Hsva p = to_hsva(sc);
        // A swatch replaces all four numbers, hue included even for a grey. Keeping last is
        // harmless, as finish sets it once the numbers differ.
        st = {p.h, p.s, p.v, p.a, st.last};
      }
    }
    // Rounds up: 17 swatches need (17 + 7) / 8 = 3 rows. With none, the picker ends at the hex
    // row.
    std::size_t rows = (swatches.size() + 7) / 8;
    return rows ? T + kSwatch * float(rows) + g * float(rows - 1) : c + 28;
  }

  // Writes a changed colour back and describes the picker.
  Response finish(float bottom) {
    Response out;
    Rect all = area.allocate({w, bottom - y0});
    // The numbers are compared, not the colour, so moving the hue of a grey counts as a change
    // although its bytes stay the same.
    if (st.hue != start.hue || st.saturation != start.saturation || st.value != start.value || st.alpha != start.alpha) {
      color = hsva_to_color(st.hue, st.saturation, st.value, st.alpha);
      // Remembering the rounded colour lets the next load_state recognise it and keep the finer
      // numbers.
      st.last = color;
      out.changed = true;
    }
    // Stored even without an edit, so that an outside change taken in by load_state is kept.
    host.put(pid, st);
    out.id = pid;
    out.rect = all;
    out.enabled = area.enabled();
    AccessNode n;
    n.id = pid;
    n.role = Role::Group;
    n.label = "Colour picker";
    n.rect = all;
    area.access(std::move(n));
    return out;
  }
};

}  // namespace

Response color_picker(ColorPicker picker, Ui& ui) {
  Color dummy;
  Color& color = picker.color ? *picker.color : dummy;
  // The floor of 24 keeps w - 12, the divisor for both strips, at 12 or more.
  const float w = std::isfinite(picker.width) ? std::max(picker.width, 24.0f) : 232;
  Response out;
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& area) {
    PickerRun run(picker, color, area, w);
    run.load_state();
    run.drag_parts();
    // Handles sit where the pointer put them before the swatches and the
    // hex row had their say.
    Vec2 sv_handle{run.x0 + run.st.saturation * w, run.y0 + (1 - run.st.value) * run.H};
    Vec2 hue_handle{run.x0 + 6 + run.st.hue * (w - 12), run.hue_rect().center().y};
    Vec2 alpha_handle{run.x0 + 6 + run.st.alpha * (w - 12), run.alpha_rect().center().y};
    run.paint_parts();
    run.hex_row();
    run.opacity_box();
    float bottom = run.swatch_grid();
    // Painted after the square and strips so that the handles lie on top. Their places date from
    // before the hex row and swatches, but their fills use the final numbers.
    if (run.visible) {
      const PickerState& st = run.st;
      paint_handle(area, sv_handle, hsva_to_color(st.hue, st.saturation, st.value, 1));
      paint_handle(area, hue_handle, hsva_to_color(st.hue, 1, 1, 1));
      if (picker.alpha) paint_handle(area, alpha_handle, hsva_to_color(st.hue, st.saturation, st.value, st.alpha));
    }
    out = run.finish(bottom);
  });
  return out;
}

}  // namespace palvoro::ui_kit
