#include "ui-kit/src/widgets/segmented.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/salted_id.h"

namespace palvoro::ui_kit::segmented {

namespace {

// What a frame keeps of each option between laying the control out and
// painting it.
struct Segment {
  float label_w;    // the label's width, 0 without one
  float content_w;  // icon, gap and label
  float x;          // the segment's left edge and width in the control
  float w;
  Id id;
  bool hovered;
  bool enabled;
};

std::string_view option_name(const OptionLook& o) {
  if (o.label) return *o.label;
  return o.tooltip ? *o.tooltip : std::string_view();
}

// What measuring the options found: whether any has a label, the widest
// one's content, and the control's id from their names.
struct Measured {
  bool any_label = false;
  float widest = 0;
  Id named = 0;
};

// Measuring, and the control's name: each option's name and a line
// break, hashed as one run (hashing runs on from one piece to the next).
// A "#" in a name could start the toolkit's "###" rule across two pieces,
// so such names are joined into one text and hashed whole instead.
Measured measure_options(Ui& ui, std::span<const OptionLook> options, const FontChoice& font, std::span<Segment> seg) {
  Measured m;
  bool has_hash = false;
  m.named = make_id("segmented", ui.id_seed());
  char joined[64];
  for (std::size_t k = 0; k < options.size(); ++k) {
    const OptionLook& o = options[k];
    Segment& g = seg[k];
    g.label_w = 0;
    if (o.label) {
      m.any_label = true;
      g.label_w = ui.measure_text(*o.label, font).x;
    }
    const bool icon = !o.icon.empty();
    g.content_w = icon && o.label ? 16 + 6 + g.label_w : icon ? 16 : g.label_w;
    m.widest = std::max(m.widest, g.content_w);
    const std::string_view name = option_name(o);
    has_hash = has_hash || name.find('#') != std::string_view::npos;
    if (name.size() < sizeof joined) {
      std::memcpy(joined, name.data(), name.size());
      joined[name.size()] = '\n';
      m.named = make_id({joined, name.size() + 1}, m.named);
    } else {
      m.named = make_id("\n", make_id(name, m.named));
    }
  }
  if (has_hash) {
    std::string whole;
    for (const OptionLook& o : options) (whole += option_name(o)) += '\n';
    m.named = make_id(whole, make_id("segmented", ui.id_seed()));
  }
  return m;
}

// Segments share the width equally when every option fits its share;
// in a narrower control each keeps its own content and the room left is
// shared out, so that a long option does not run into its neighbours.
void lay_out_segments(std::span<Segment> seg, Rect R, const Measured& m, float n) {
  const float inner = R.width() - 4;
  float content = 0;
  for (const Segment& g : seg) content += g.content_w;
  const bool equal = !m.any_label || inner / n >= m.widest + 12;
  const float spare = (inner - content) / n;
  float x = 0;
  for (Segment& g : seg) {
    g.x = x;
    g.w = equal ? inner / n : g.content_w + spare;
    x += g.w;
  }
}

Rect segment_rect(Rect R, const Segment& g) {
  const float x = R.min.x + 2 + g.x;
  return Rect{{x, R.min.y + 2}, {x + g.w, R.max.y - 2}};
}

// What a frame's drawing needs of the control once its input is read.
struct DrawnControl {
  Rect R;
  float H;
  FontChoice font;
  Id id;
  std::optional<std::size_t> selected, chosen, focused_segment;
  Interaction in;
};

void paint_control(Ui& ui, const Palette& pal, std::span<const OptionLook> options, std::span<const Segment> seg,
                   const DrawnControl& c) {
  const Rect R = c.R;
  const float H = c.H;
  const bool enabled = c.in.enabled;
  const std::size_t count = options.size();
  auto dim = [&](Color col) { return enabled ? col : col.scaled(0.6f); };
  paint_rounded_rect(ui, R, 6, dim(pal.sunken), &pal.hairline);
  const float cy = R.min.y + H / 2;
  if (c.selected) {
    const float target = R.min.x + 2 + seg[*c.selected].x;
    const float w = seg[*c.selected].w;
    const Id thumb_id = salted_id(c.id, 0x7468756d);  // "thum"
    // The person's own pick shows on the thumb in the frame of the click
    // or key; a value changed from elsewhere (undo, an agent) slides.
    if (c.chosen) ui.host().forget(thumb_id);
    float x = animate_value(ui, thumb_id, target, 0.15f);
    Rect thumb{{x, R.min.y + 2}, {x + w, R.min.y + 2 + (H - 4)}};
    if (enabled) paint_shadow(ui, thumb, 4, 1, 3, Color{0, 0, 0, 80});
    paint_rounded_rect(ui, thumb, 4, dim(pal.dark ? pal.surface_pressed : pal.surface), &pal.hairline);
    paint_hairline(ui, thumb.shrink(0.5f), 4, pal.highlight);
  }
  // Every label is set in the one font: its cap height is looked up once.
  const float label_top = cy - cap_height(ui, c.font);
  for (std::size_t k = 0; k < count; ++k) {
    const OptionLook& o = options[k];
    Rect s = segment_rect(R, seg[k]);
    float t = animate_bool_eased(ui, salted_id(seg[k].id, kHoverSalt), seg[k].hovered && enabled, 0.12f);
    bool is_sel = c.selected && *c.selected == k;
    if (!is_sel && t > 0) {
      auto v = std::uint8_t(std::clamp(t * 10, 0.0f, 255.0f));
      ui.fill_rect(s, 4, Color{v, v, v, v});
    }
    Color col = !enabled ? pal.text_disabled
                : is_sel ? pal.text
                         : mix_color(pal.text_secondary, pal.text, std::max(t, 0.5f * c.in.hover));
    float x = s.center().x - seg[k].content_w / 2;
    if (!o.icon.empty()) {
      paint_text_centered(ui, o.icon, x + 8, cy, 16, col, is_sel);
      x += 22;
    }
    if (o.label && !o.label->empty()) ui.text({std::round(x), std::round(label_top)}, *o.label, c.font, col);
  }
  // The ring follows the segment that has the keyboard; it stays where
  // it was while it fades out.
  const Id ring_at = salted_id(c.id, 0x72696e67);  // "ring"
  if (c.focused_segment) ui.host().put<std::size_t>(ring_at, *c.focused_segment);
  if (const std::size_t* k = ui.host().get<std::size_t>(ring_at); k && *k < count)
    paint_focus_ring(ui, segment_rect(R, seg[*k]), 4, c.in.focus, pal);
}

// The control as a group of radio buttons, for assistive technology.
void tell_readers(Ui& ui, std::span<const OptionLook> options, std::span<const Segment> seg, const DrawnControl& c,
                  std::string_view name) {
  AccessNode group;
  group.id = c.id;
  group.role = Role::Group;
  group.label = std::string(name);
  group.disabled = !c.in.enabled;
  group.rect = c.R;
  ui.access(std::move(group));
  for (std::size_t k = 0; k < options.size(); ++k) {
    AccessNode a;
    a.id = seg[k].id;
    a.role = Role::RadioButton;
    a.label = option_name(options[k]);
    a.selected = a.checked = c.selected && *c.selected == k;
    a.disabled = !seg[k].enabled;
    a.rect = segment_rect(c.R, seg[k]);
    ui.access(std::move(a));
  }
}

}  // namespace

std::pair<Response, std::optional<std::size_t>> draw(Ui& ui, std::span<const OptionLook> options,
                                                     std::optional<std::size_t> selected, bool fill, bool compact,
                                                     std::string_view name) {
  Palette pal = theme(ui);
  const float H = height(compact);
  const FontChoice font = ui_kit::font(1, label_size(compact));
  const std::size_t count = options.size();
  const float n = float(std::max<std::size_t>(count, 1));

  // A control has a few options: their figures live on the stack unless
  // there are many.
  constexpr std::size_t kInline = 8;
  Segment seg_inline[kInline];
  std::vector<Segment> seg_many(count > kInline ? count : 0);
  const std::span<Segment> seg(count > kInline ? seg_many.data() : seg_inline, count);

  const Measured m = measure_options(ui, options, font, seg);
  float w0 = m.any_label ? m.widest + 24 : H + 4;
  float avail = available_width(ui);
  float width = fill ? avail : std::min(4 + n * w0, avail);

  Rect R = ui.allocate({width, H});
  // The segments are a set of radios: one Tab stop, on the chosen one; the
  // arrows move the focus to the next segment and choose it, and the one
  // with the focus is what a reader says. The control itself only tells
  // the pointer that it is over it.
  Ui control = ui;
  const Id control_id = ui.widget_id_hashed(m.named);
  control.set_focus_group(control_id);
  Response r = ui.interact(R, control_id, Sense::Hover);
  std::optional<std::size_t> asked;

  lay_out_segments(seg, R, m, n);
  bool any_hovered = r.hovered;
  // Each segment's id is the "segment" key's and its number's: the key is
  // hashed once for all of them.
  const Id segment_base = sub_id(r.id, "segment");
  std::optional<std::size_t> focused_segment;
  for (std::size_t k = 0; k < count; ++k) {
    const Response sr = control.interact(segment_rect(R, seg[k]), numbered_id(segment_base, k), Sense::Click);
    seg[k].id = sr.id;
    seg[k].hovered = sr.hovered;
    seg[k].enabled = sr.enabled;
    if (sr.clicked) asked = k;
    if (sr.has_focus) focused_segment = k;
    if (options[k].tooltip) hover_tooltip(ui, sr, *options[k].tooltip);
    any_hovered = any_hovered || sr.hovered;
  }
  r.has_focus = focused_segment.has_value();
  r.clicked = asked.has_value();
  std::optional<std::size_t> chosen;
  if (asked && asked != selected) {
    chosen = asked;
    selected = asked;
    r.changed = true;
  }
  // Hovering anywhere over the control counts, segments included.
  const DrawnControl shown{R, H, font, r.id, selected, chosen, focused_segment,
                    interaction(ui, r.id, r.enabled, any_hovered, r.held, r.has_focus)};
  if (ui.is_visible(R)) paint_control(ui, pal, options, seg, shown);
  tell_readers(ui, options, seg, shown, name);
  return {r, chosen};
}

}  // namespace palvoro::ui_kit::segmented
