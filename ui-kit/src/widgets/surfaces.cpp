/*
 * Draws two frame-by-frame widgets: a column of tabs of which one is current, and a panel sized by
 * the content a callback draws. The rail works out its tab rectangles, reserves their space, takes
 * clicks and only then paints, so a click shows in the same frame. The card cannot know its size
 * until its content has run, so it takes input against the rectangle stored under its id and
 * stores the new one afterwards. The selected value belongs to the caller; the card only reads its
 * own selected flag.
 */
#include "ui-kit/src/widgets/surfaces.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kRailWidth = 36;
constexpr float kCaptionedHeight = 50;
constexpr float kSeparatorSpace = 9;
constexpr float kUnbounded = 1e7f;

}  // namespace

Response tab_rail_ui(TabRail rail, Ui& ui) {
  Palette pal = theme(ui);
  std::uint8_t none = 0;
  // Without a bound value the rail works on a local zero, so the reference is valid and an item
  // whose value is 0 shows as current.
  std::uint8_t& selected = rail.selected ? *rail.selected : none;
  const std::size_t n = rail.items.size();
  bool captioned = std::any_of(rail.items.begin(), rail.items.end(), [](const TabRailItem& t) { return t.caption.has_value(); });
  float Wd = captioned ? std::max(kRailWidth, available_width(ui)) : kRailWidth;
  float h = kRailWidth;
  // A given height below 36 is raised to 36; an absent or non-finite one gives 50.
  if (captioned) h = rail.item_height && std::isfinite(*rail.item_height) ? std::max(*rail.item_height, 36.0f) : kCaptionedHeight;
  // Half the height missing from 50, used to draw icon and caption closer together. At 36 it is 7:
  // the icon sits 5.95 above the centre instead of 7, the caption 10.4 below instead of 16.
  float extra = captioned ? std::max(kCaptionedHeight - h, 0.0f) / 2 : 0;
  float gap = std::isfinite(rail.gap) ? std::max(rail.gap, 0.0f) : 0;

  float total = 0;
  if (n > 0) {
    total = float(n) * h + float(n - 1) * gap;
    // Starts at 1 because a separator before the first item is ignored, here and in the placement
    // loop; the two must agree or the tabs outgrow the allocated space. Three tabs of 36 with gap
    // 4 and one separator take 108 + 8 + 9 = 125.
    for (std::size_t i = 1; i < n; ++i)
      if (rail.items[i].separator_before) total += kSeparatorSpace;
  }
  Rect R = ui.allocate({Wd, total});
  std::string name;
  for (const TabRailItem& it : rail.items) name += it.name + "\n";
  Response resp = ui.interact(R, ui.widget_id("tab_rail", name), Sense::Hover);

  std::vector<Rect> tabs;
  std::vector<float> separators;
  float top = R.min.y;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      float next = top + h + gap;
      if (rail.items[i].separator_before) {
        // The line lies midway between the two tabs. With a tab from 0 to 36 and gap 4, next is
        // 40, the line is at 42.5 and the following tab starts at 49.
        separators.push_back(next - gap / 2 + kSeparatorSpace / 2);
        next += kSeparatorSpace;
      }
      top = next;
    }
    tabs.push_back({{R.min.x, top}, {R.min.x + Wd, top + h}});
  }

  // The first item holding the selected value, or nothing when no item has it; with duplicate
  // values the first one is highlighted.
  auto current = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < n; ++i)
      if (rail.items[i].value == selected) return i;
    return std::nullopt;
  };
  std::optional<std::size_t> cur = current();
  std::vector<Response> tr(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TabRailItem& it = rail.items[i];
    tr[i] = ui.interact(tabs[i], sub_id(resp.id, "tab", i), it.enabled ? Sense::Click : Sense::Hover);
    if (!it.enabled) tr[i].enabled = false;
    // Clicking the tab that is already current writes nothing and does not report a change.
    if (tr[i].clicked && it.enabled && (!cur || *cur != i)) {
      selected = it.value;
      resp.changed = true;
      cur = i;
    }
  }
  cur = current();

  if (ui.is_visible(R)) {
    float cxr = R.center().x;
    for (float y : separators) ui.line({cxr - 12, y}, {cxr + 12, y}, 1, pal.border);
    if (cur) {
      float y = animate_value(ui, sub_id(resp.id, "indicator"), tabs[*cur].min.y, 0.15f);
      ui.fill_rect({{R.min.x, y}, {R.min.x + Wd, y + h}}, 8, pal.surface_hover);
      float my = y + h / 2;
      ui.fill_rect({{R.min.x - 6 - 1.5f, my - 8}, {R.min.x - 6 + 1.5f, my + 8}}, 255, pal.text);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const TabRailItem& it = rail.items[i];
      bool enabled = it.enabled && tr[i].enabled;
      Interaction in = interaction(ui, tr[i].id, enabled, enabled && tr[i].hovered, tr[i].held, tr[i].has_focus);
      bool is_cur = cur && *cur == i;
      if (enabled && !is_cur && in.hover > 0) ui.fill_rect(tabs[i], 8, mix_color({}, pal.surface_hover, in.hover));
      Color col = is_cur ? pal.text : enabled ? mix_color(pal.text_muted, pal.text, in.hover) : pal.text_disabled;
      Vec2 c = tabs[i].center();
      float icon_y = captioned ? c.y - 7 + 0.15f * extra : c.y;
      if (it.caption) {
        FontChoice f = font(1, 10);
        float w = ui.measure_text(*it.caption, f).x;
        ui.text(text_pos(ui, w, f, c.x, c.y + 16 - 0.8f * extra, 1), *it.caption, f, col);
      }
      if (!it.icon.empty()) paint_text_centered(ui, it.icon, c.x, icon_y, 18, col, is_cur);
      if (it.dot) {
        Vec2 d{c.x + 11, icon_y - 9};
        // The larger circle in the panel colour goes first and leaves a ring one unit wide between
        // the dot and the icon under it.
        ui.circle(d, 3.5f, pal.panel_bg);
        ui.circle(d, 2.5f, pal.text_secondary);
      }
      paint_focus_ring(ui, tabs[i], 8, in.focus, pal);
    }
  }

  // The tabs are drawn in a named group, which a reader hears as the tab
  // list's name as the focus comes into it.
  if (!rail.name.empty()) ui.access({sub_id(resp.id, "list"), Role::Group, rail.name, {}, false, false, false, false, R});
  // Outside the visibility test, so the tabs are described to assistive technology even when the
  // rail is not painted.
  for (std::size_t i = 0; i < n; ++i) {
    const TabRailItem& it = rail.items[i];
    AccessNode a;
    a.id = tr[i].id;
    a.role = Role::Tab;
    a.label = it.name;
    a.selected = cur && *cur == i;
    a.disabled = !(it.enabled && tr[i].enabled);
    a.rect = tabs[i];
    ui.access(std::move(a));
    hover_tooltip(ui, tr[i], it.name, it.shortcut);
  }
  return resp;
}

Response card(const Card& c, Ui& ui, const std::function<void(Ui&)>& content) {
  Palette pal = theme(ui);
  Host& host = ui.host();
  Id id = ui.widget_id("card", "");
  Rect* stored = host.get<Rect>(id);
  Rect prev = stored ? *stored : Rect{};
  Response resp = ui.interact(prev, id, c.clickable ? Sense::Click : Sense::Hover);
  Interaction in;
  if (c.clickable) {
    in = interaction_for(ui, resp);
  } else {
    // A card that is not clickable still needs an interaction for its id, but must not report
    // hover or clicks to the caller.
    in.enabled = ui.enabled();
    resp.hovered = false;
    resp.clicked = false;
  }
  // Whole units between -128 and 127: 12.7 becomes 12, and a non-finite padding counts as 0.
  float pad = std::isfinite(c.padding) ? std::trunc(std::clamp(c.padding, -128.0f, 127.0f)) : 0;
  float h = std::clamp(in.hover, 0.0f, 1.0f);
  Color base = c.fill.value_or(pal.surface);
  Color fill = mix_color(base, mix_color(base, kWhite, 0.03f), h);
  Color outline = c.selected ? pal.text : mix_color(pal.hairline, pal.border, h);

  Rect frame;
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& outer) {
    Vec2 at = outer.cursor();
    float W = available_width(outer);
    // Taken before the content draws, so the background, whose size is known only afterwards, can
    // still be painted beneath it.
    PainterSlot slot(outer);
    // The right edge never falls left of the left one: with W 20 and padding 12 both are at 12.
    // The height is practically open, and used() later tells how much was taken.
    Ui inner = outer.child({{at.x + pad, at.y + pad}, {at.x + std::max(W - pad, pad), at.y + kUnbounded}});
    inner.set_spacing({inner.spacing().x, 6});
    if (content) content(inner);
    Rect used = inner.used();
    float width = std::max(W, used.max.x - at.x + pad);
    float height = std::max(0.0f, used.max.y - at.y + pad);
    frame = outer.allocate({width, height});
    slot.paint_behind(outer, [&](Ui& u) { u.rect(frame, 8, fill, 1, outline); });
  });
  // Input ran against the old rectangle, so a new or changed frame asks for another pass in which
  // hover and clicks match what is drawn.
  if (!stored || *stored != frame) {
    host.put(id, frame);
    host.request_repaint();
  }
  if (c.selected) ui.stroke_rect(frame, 8, 1, pal.text);
  paint_focus_ring(ui, frame, 8, in.focus, pal);
  resp.rect = frame;
  return resp;
}

}  // namespace palvoro::ui_kit
