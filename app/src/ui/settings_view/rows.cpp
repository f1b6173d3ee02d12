#include "app/src/ui/settings_view/rows.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::settings_view {

using ui_kit::AccessNode;
using ui_kit::available_width;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Galley;
using ui_kit::Host;
using ui_kit::Id;
using ui_kit::PainterSlot;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Role;
using ui_kit::TextLayout;
using ui_kit::theme;
using ui_kit::Toggle;
using ui_kit::toggle_ui;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr FontChoice kTitleFont{FontFamily::Medium, 13};
constexpr FontChoice kHintFont{FontFamily::Proportional, 12};

// The page's inner scroll areas as drawn in one frame.
struct InnerScrolls {
  double time = -1;
  std::vector<Rect> rects;
};
const Id kInnerScrolls = ui_kit::make_id("settings-inner-scrolls");

// A list's own scroll offset.
struct RowScroll {
  float offset = 0;
};

}  // namespace

void note_text(Ui& ui, std::string_view text) {
  ui_kit::wrapped_text(ui, std::string(text), FontChoice{FontFamily::Proportional, 12}, theme(ui).text_muted);
}

void block(RowList& rows, const std::function<void(Ui&)>& content) {
  // A block counts as a row for the divider before it.
  row_divider(rows, 0);
  Ui& ui = *rows.ui;
  const float W = available_width(ui);
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& outer) {
    Rect top = outer.allocate({W, 12});
    Ui inner = outer.child({{top.min.x + 16, top.max.y}, {top.max.x - 16, top.max.y + 100000}});
    inner.set_spacing({8, 6});
    content(inner);
    outer.allocate({W, inner.used().height() + 12});
  });
}

void attached_block(RowList& rows, const std::function<void(Ui&)>& content) {
  Ui& ui = *rows.ui;
  const float W = available_width(ui);
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& outer) {
    // Pulled up into the row above: the row's own bottom space is the gap.
    const float top = outer.max_rect().min.y - 6;
    Ui inner = outer.child({{outer.max_rect().min.x + 16, top}, {outer.max_rect().min.x + W - 16, top + 100000}});
    inner.set_spacing({8, 6});
    content(inner);
    outer.allocate({W, std::max(0.0f, inner.used().height() - 6 + 12)});
  });
}

void scroll_rows(Ui& ui, Id id, float height, float row_height, std::size_t count,
                 const std::function<void(Ui&, std::size_t, std::size_t)>& rows) {
  Host& host = ui.host();
  const float W = available_width(ui);
  const Rect area = ui.allocate({W, height});
  InnerScrolls& inner = host.get_or<InnerScrolls>(kInnerScrolls, {});
  if (inner.time != host.time()) {
    inner.time = host.time();
    inner.rects.clear();
  }
  inner.rects.push_back(area);

  RowScroll& sc = host.get_or<RowScroll>(id, {});
  const float content = float(count) * row_height;
  const ui_kit::FrameInput& in = host.input();
  if (area.contains(in.pointer) && ui.clip().contains(in.pointer) && !host.any_popup_open() && !host.modal_open())
    sc.offset -= in.scroll.y;
  sc.offset = std::clamp(sc.offset, 0.0f, std::max(0.0f, content - height));
  if (!std::isfinite(sc.offset)) sc.offset = 0;
  if (count == 0 || !(row_height > 0)) return;

  const std::size_t first = std::min(count, std::size_t(std::max(0.0f, std::floor(sc.offset / row_height))));
  const std::size_t shown = std::size_t(std::ceil(height / row_height)) + 1;
  const std::size_t end = std::min(count, first + shown);
  Ui list = ui.child(area);
  list.set_clip(area.intersect(ui.clip()));
  list.push_id(id);
  list.push_id(std::to_string(first));
  const float top = area.min.y + float(first) * row_height - sc.offset;
  Ui body = list.child({{area.min.x, top}, {area.max.x, top + float(end - first) * row_height}});
  body.set_spacing({body.spacing().x, 0});
  rows(body, first, end);
}

bool inner_scroll_at(Host& host, ui_kit::Vec2 pointer) {
  const InnerScrolls* inner = host.get<InnerScrolls>(kInnerScrolls);
  if (!inner || inner->time < host.time() - double(host.dt()) - 1e-6) return false;
  for (const Rect& r : inner->rects)
    if (r.contains(pointer)) return true;
  return false;
}

void space(Ui& ui, float points) {
  // Like the item gap, space comes on top of the spacing before the next
  // item, never twice.
  if (!(points > 0)) return;
  Vec2 sp = ui.spacing();
  ui.set_spacing({sp.x, 0});
  ui.allocate({0, points});
  ui.set_spacing(sp);
}

RowList begin_rows(Ui& ui, float fraction) {
  ui.set_spacing({ui.spacing().x, 0});
  RowList rows;
  rows.ui = &ui;
  rows.fraction = fraction;
  return rows;
}

void row_divider(RowList& rows, float indent) {
  if (rows.dividers == 0) {
    rows.dividers = 1;
    return;
  }
  Ui& ui = *rows.ui;
  Rect strip = ui.allocate({available_width(ui), 1});
  float y = strip.center().y;
  ui.line({strip.min.x + 16 + indent, y}, {strip.max.x, y}, 1, theme(ui).hairline);
  ++rows.dividers;
}

std::optional<Rect> label_access_since(Host& host, std::size_t first, std::string_view label, bool* labels) {
  // The records are the host's own for this frame; a row renames what its
  // control just reported so a screen reader names the control by the row.
  // Rows of an open menu keep their own names, so the choices can still be
  // told apart, and so do several choices of the row (three radio buttons
  // all named "Cursor" could not be): the row names their group instead.
  // A button keeps the name of what it does ("Clear list", "Test
  // connection"): the row's title labels it, as it labels a group.
  auto& nodes = const_cast<std::vector<AccessNode>&>(host.access_nodes());
  auto choice = [](Role r) { return r == Role::RadioButton || r == Role::Tab; };
  const auto choices = std::count_if(nodes.begin() + std::ptrdiff_t(std::min(first, nodes.size())), nodes.end(),
                                     [&](const AccessNode& n) { return choice(n.role); });
  std::optional<Rect> group;
  // A control that publishes a group of its own round its choices (a
  // segmented control) has it named by the row; a second one round it
  // would publish the row twice, one inside the other.
  bool own_group = false;
  for (std::size_t i = first; i < nodes.size(); ++i) {
    if (nodes[i].role == Role::MenuItem || nodes[i].role == Role::MenuItemCheckBox) continue;
    if (nodes[i].role == Role::Group) own_group = true;
    if (choices >= 2 && choice(nodes[i].role)) {
      const Rect& r = nodes[i].rect;
      group = group ? Rect{{std::min(group->min.x, r.min.x), std::min(group->min.y, r.min.y)},
                           {std::max(group->max.x, r.max.x), std::max(group->max.y, r.max.y)}}
                    : r;
      continue;
    }
    if (nodes[i].role == Role::Button && !nodes[i].label.empty() && nodes[i].label != label) {
      *labels = true;
      continue;
    }
    if (nodes[i].value.empty()) nodes[i].value = nodes[i].label;
    nodes[i].label = std::string(label);
  }
  if (group) *labels = true;
  if (own_group) return std::nullopt;
  return group;
}

void control_row(RowList& rows, std::string_view title, std::optional<std::string_view> hint, float indent,
                 const std::function<void(Ui&)>& control) {
  row_divider(rows, indent);
  Ui& ui = *rows.ui;
  Palette p = theme(ui);
  float W = available_width(ui);
  float L = std::floor(std::max(0.0f, W - 32) * rows.fraction);
  float wrap = std::max(1.0f, L - indent);
  Color title_c = ui.enabled() ? p.text : p.text_disabled;
  Color hint_c = ui.enabled() ? p.text_muted : p.text_disabled;
  Galley tg = ui.layout_text(TextLayout::single(std::string(title), kTitleFont, title_c, wrap));
  std::optional<Galley> hg;
  if (hint) hg = ui.layout_text(TextLayout::single(std::string(*hint), kHintFont, hint_c, wrap));
  float T = tg.size.y + (hg ? 2 + hg->size.y : 0);
  float H = std::max(T, 28.0f) + 22;
  Rect R = ui.allocate({W, H});
  float top = std::round(R.center().y - T / 2);
  float x = R.min.x + 16 + indent;
  ui.galley({x, top}, tg);
  if (hg) ui.galley({x, top + tg.size.y + 2}, *hg);
  Rect area{{R.min.x + L + 28, R.min.y}, {R.max.x - 16, R.max.y}};
  Ui cell = ui.child(area, Ui::Flow::RightToLeft, Ui::Align::Center);
  cell.set_spacing({8, 8});
  std::size_t first = ui.host().access_nodes().size();
  control(cell);
  bool labels = false;
  const auto group = label_access_since(ui.host(), first, title, &labels);
  if (group) {
    AccessNode g;
    g.role = Role::Group;
    g.label = std::string(title);
    g.rect = {{group->min.x - 1, group->min.y - 1}, {group->max.x + 1, group->max.y + 1}};
    ui.access(std::move(g));
  }
  if (labels) {
    // The row's title is the label of its buttons and its group of choices.
    AccessNode t;
    t.id = ui_kit::make_id(title, ui_kit::make_id("row title", ui.id_seed()));
    t.role = Role::Label;
    t.label = std::string(title);
    t.disabled = !ui.enabled();
    t.rect = {{x, top}, {x + tg.size.x, top + tg.size.y}};
    const Id id = t.id;
    ui.access(std::move(t));
    ui.access_labelled_by(first, id);
  }
  // The row's second line describes the controls the row names, as a
  // reader says it with them; with none, it is read where it shows.
  bool described = false;
  if (hint) {
    auto& nodes = const_cast<std::vector<AccessNode>&>(ui.host().access_nodes());
    auto& extras = const_cast<std::vector<ui_kit::AccessExtra>&>(ui.host().access_extras());
    for (std::size_t i = first; i < nodes.size() && i < extras.size(); ++i)
      if (nodes[i].label == title && nodes[i].role != Role::Label && extras[i].description.empty()) {
        extras[i].description = std::string(*hint);
        described = true;
      }
  }
  if (hg && !described) {
    AccessNode h;
    h.role = Role::Label;
    h.label = std::string(*hint);
    h.disabled = !ui.enabled();
    h.rect = Rect::from_size({x, top + tg.size.y + 2}, hg->size);
    ui.access(std::move(h));
  }
}

bool toggle_row(RowList& rows, std::string_view title, std::optional<std::string_view> hint, bool& value) {
  bool changed = false;
  control_row(rows, title, hint, 0, [&](Ui& cell) { changed = toggle_ui(cell, Toggle{std::nullopt, std::string(title), &value, false}).changed; });
  return changed;
}

bool indented_toggle_row(RowList& rows, std::string_view title, std::optional<std::string_view> hint, bool& value) {
  bool changed = false;
  control_row(rows, title, hint, kIndent,
              [&](Ui& cell) { changed = toggle_ui(cell, Toggle{std::nullopt, std::string(title), &value, false}).changed; });
  return changed;
}

void hint_text(Ui& ui, std::string_view text) {
  Galley g = ui.layout_text(TextLayout::single(std::string(text), kHintFont, theme(ui).text_muted, available_width(ui)));
  const Rect r = ui.allocate(g.size);
  ui.galley(r.min, g);
  ui.access(AccessNode{0, Role::Label, std::string(text), {}, false, false, false, false, r});
}

void section_header(Ui& ui, std::string_view title, std::optional<std::string_view> hint) {
  space(ui, 2);
  Palette p = theme(ui);
  Galley g = ui.layout_text(TextLayout::single(std::string(title), FontChoice{FontFamily::SemiBold, 13}, p.text, available_width(ui)));
  const Rect r = ui.allocate(g.size);
  ui.galley(r.min, g);
  ui.access(AccessNode{0, Role::Heading, std::string(title), {}, false, false, false, false, r});
  if (hint) {
    // The hint sits 4 points closer to the title than the item spacing.
    Vec2 sp = ui.spacing();
    ui.set_spacing({sp.x, std::max(0.0f, sp.y - 4)});
    hint_text(ui, *hint);
    ui.set_spacing(sp);
  }
}

void section(Ui& ui, std::string_view title, std::optional<std::string_view> hint, const std::function<void(Ui&)>& body) {
  space(ui, 4);
  section_header(ui, title, hint);
  space(ui, 8);
  Palette p = theme(ui);
  float W = available_width(ui);
  PainterSlot slot(ui);
  Rect card{};
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& inner) {
    inner.allocate({W, 0});
    body(inner);
    card = inner.used();
    card.max.x = card.min.x + W;
  });
  slot.paint_behind(ui, [&](Ui& f) { f.rect(card, 10, p.panel_bg, 1, p.border); });
  // The card is a group named by its heading: a reader says it as the
  // focus comes into one of its rows.
  ui.access(AccessNode{0, Role::Group, std::string(title), {}, false, false, false, false, card});
  space(ui, 22);
}

}  // namespace palvoro::settings_view
