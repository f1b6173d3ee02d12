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

}  // namespace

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

void label_access_since(Host& host, std::size_t first, std::string_view label) {
  // The records are the host's own for this frame; a row renames what its
  // control just reported so a screen reader names the control by the row.
  // Rows of an open menu keep their own names, so the choices can still be
  // told apart.
  auto& nodes = const_cast<std::vector<AccessNode>&>(host.access_nodes());
  for (std::size_t i = first; i < nodes.size(); ++i) {
    if (nodes[i].role == Role::MenuItem || nodes[i].role == Role::MenuItemCheckBox) continue;
    if (nodes[i].value.empty()) nodes[i].value = nodes[i].label;
    nodes[i].label = std::string(label);
  }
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
  label_access_since(ui.host(), first, title);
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
  ui.galley(ui.allocate(g.size).min, g);
}

void section_header(Ui& ui, std::string_view title, std::optional<std::string_view> hint) {
  space(ui, 2);
  Palette p = theme(ui);
  Galley g = ui.layout_text(TextLayout::single(std::string(title), FontChoice{FontFamily::SemiBold, 13}, p.text, available_width(ui)));
  ui.galley(ui.allocate(g.size).min, g);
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
  space(ui, 22);
}

}  // namespace palvoro::settings_view
