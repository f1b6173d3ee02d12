#include "ui-kit/src/widgets/setting_row.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::ui_kit {

namespace {

constexpr float kLabelPad = 4;
constexpr float kIndent = 12;
constexpr float kCap = 0.62f;
constexpr float kGap = 8;
constexpr float kMinCell = 40;

// The label column's width for a label `T` wide.
float label_column(const SettingRow& row, float T, float W) {
  float indent = row.indented ? kIndent : 0;
  float inner = std::min(T + kLabelPad + indent, kCap * W);
  if (std::isnan(inner)) inner = T + kLabelPad + indent;
  float min_w = std::isfinite(row.min_label_width) ? row.min_label_width : 88;
  return std::max(inner, min_w);
}

}  // namespace

Response setting_row_body(const SettingRow& row, Ui& ui, const std::function<void(Ui&)>& control) {
  Palette pal = theme(ui);
  const FontChoice f = font(0, 13);
  const float W = available_width(ui);
  const float indent = row.indented ? kIndent : 0;
  // The label is measured once: for its column, whether it fits and where it goes.
  const float label_w = ui.measure_text(row.label, f).x;
  const float L = label_column(row, label_w, W);
  const float cell_w = std::max(W - L - kGap, kMinCell);

  // The wash lies behind the whole row, so its place is taken first; only
  // the row a reveal names needs one.
  std::optional<PainterSlot> slot;
  if (reveal::is_target(ui.host(), row.label)) slot.emplace(ui);
  Response label_resp;
  Rect run = ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& r) {
    r.set_spacing({kGap, r.spacing().y});
    Rect cell = r.allocate({L, kSettingRowHeight});
    // The host keeps a tooltip only over a pointer target, so a label with a
    // hint is one (it takes presses and does nothing with them).
    label_resp = r.interact(cell, r.widget_id("setting_label", row.label), row.hint ? Sense::Absorb : Sense::Hover);
    Color col = r.enabled() ? pal.text_secondary : pal.text_disabled;
    // A label that fits on its one line is shown whole, as it stands.
    const float room = L - kLabelPad - indent;
    std::string cut;
    std::string_view shown = row.label;
    if (row.label.find('\n') != std::string::npos || !(label_w <= room)) shown = cut = fit_one_line(r, row.label, f, room);
    if (!shown.empty() && r.is_visible(cell)) {
      float tw = shown.data() == row.label.data() ? label_w : r.measure_text(shown, f).x;
      r.text(text_pos(r, tw, f, cell.min.x + indent, cell.center().y, 0), shown, f, col);
    }
    AccessNode n;
    n.id = label_resp.id;
    n.role = Role::Label;
    n.label = row.label;
    n.disabled = !r.enabled();
    n.rect = cell;
    r.access(std::move(n));
    if (row.hint) hover_tooltip(r, label_resp, *row.hint);

    Rect ctl = r.allocate({cell_w, kSettingRowHeight});
    Ui cell_ui = r.child(ctl, Ui::Flow::LeftToRight, Ui::Align::Center);
    cell_ui.push_id(row.label);  // the row's control is known by the row's label
    const std::size_t first = r.host().access_nodes().size();
    if (control) control(cell_ui);
    // A group of choices in the cell is named by the row's label.
    cell_ui.access_labelled_by(first, label_resp.id);
  });
  Rect wash{{run.min.x - 6, run.min.y - 2}, {run.max.x + 6, run.max.y + 2}};
  if (slot) reveal::paint_reveal(ui, *slot, wash, row.label);

  Response out;
  // The id of "setting_row/" + the label; the label's hash runs on from the
  // prefix's, without building the text (the toolkit's "###" rule restarts
  // a hash at its seed, so such a label is hashed whole).
  static constexpr std::string_view kRowPrefix = "setting_row/";
  out.id = row.label.find("###") == std::string::npos ? make_id(row.label, make_id(kRowPrefix, ui.id_seed()))
                                                       : make_id(std::string(kRowPrefix) + row.label, ui.id_seed());
  out.rect = run;
  out.hovered = label_resp.hovered || run.intersect(ui.clip()).contains(ui.host().input().pointer);
  out.enabled = ui.enabled();
  return out;
}

}  // namespace palvoro::ui_kit
