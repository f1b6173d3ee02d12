#include "editor/src/slides/add_bar.h"

#include <algorithm>
#include <array>
#include <string>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/slides/popover_frames.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::slide_elements {

using ui_kit::Rect;
using ui_kit::Vec2;

namespace {

struct BarSize {
  float width = 0, height = 0;
};

ui_kit::Id size_id(std::uint64_t slide_id) {
  return ui_kit::make_id("size", ui_kit::make_id("slide-add-bar:" + std::to_string(slide_id)));
}

float covered(Rect bar, std::span<const Rect> content) {
  float sum = 0;
  for (const Rect& r : content) {
    const float w = std::min(bar.max.x, r.max.x) - std::max(bar.min.x, r.min.x);
    const float h = std::min(bar.max.y, r.max.y) - std::max(bar.min.y, r.min.y);
    if (w > 0 && h > 0) sum += w * h;
  }
  return sum;
}

// The bar's five kinds come first; the rest sit in its "More to add" menu.
constexpr std::size_t kInBar = 5;
constexpr char32_t kMoreToAddGlyph = 0xE1FE;

// The "Add" heading, the bar's five kinds (Text in the first button kind,
// the others in the third) and the "More to add" button whose menu holds the
// remaining kinds.
void kind_buttons(ui_kit::Ui& row, std::uint64_t slide_id, std::vector<EditorEffect>& out) {
  const ui_kit::Palette p = ui_kit::theme(row);
  const ui_kit::FontChoice f = ui_kit::font(1, 11);
  const Vec2 sz = row.measure_text("Add", f);
  // 6 points before the heading, 4 after it.
  const Rect heading = row.allocate({6 + sz.x + 4, 26});
  row.text({heading.min.x + 6, heading.center().y - sz.y / 2}, "Add", f, p.text_secondary);
  for (std::size_t i = 0; i < kInBar; ++i) {
    ui_kit::KitButton b(std::string(kAddable[i].label));
    b.size = ui_kit::ButtonSize::Small;
    b.kind = i == 0 ? ui_kit::ButtonKind::Primary : ui_kit::ButtonKind::Ghost;
    b.icon = segmented::icon_glyph(kAddable[i].glyph);
    b.tooltip = std::string(kAddable[i].tip);
    if (ui_kit::button_ui(row, std::move(b)).clicked) out.push_back(EditorEffect::add_slide_element(slide_id, i));
  }
  ui_kit::KitButton more = ui_kit::KitButton::icon_button(segmented::icon_glyph(kMoreToAddGlyph), "More to add");
  more.size = ui_kit::ButtonSize::Small;
  const ui_kit::Response r = ui_kit::button_ui(row, std::move(more));
  ui_kit::Host& host = row.host();
  const ui_kit::Id menu = ui_kit::make_id("more-to-add", r.id);
  if (r.clicked) host.toggle_popup(menu);
  if (!host.popup_open(menu)) return;
  std::optional<std::size_t> chosen;
  (void)row.popup(menu, r.rect, menu_popover_style(180), [&](ui_kit::Ui& m) {
    for (std::size_t i = kInBar; i < kAddable.size(); ++i) {
      ui_kit::menu::MenuItem item{std::string(kAddable[i].label)};
      item.icon = segmented::icon_glyph(kAddable[i].glyph);
      const ui_kit::Response picked = ui_kit::menu::item(std::move(item), m);
      ui_kit::hover_tooltip(m, picked, kAddable[i].tip);
      if (picked.clicked) chosen = i;
    }
  });
  if (!chosen) return;
  host.close_popup(menu);
  out.push_back(EditorEffect::add_slide_element(slide_id, *chosen));
}

}  // namespace

Vec2 add_bar_centre(Rect canvas, Rect viewport, Vec2 bar, std::span<const Rect> content) {
  const float x = viewport.center().x;
  const float below_gap = viewport.max.y - canvas.max.y;
  const float below = below_gap >= bar.y + 4 ? canvas.max.y + below_gap / 2 : viewport.max.y - 12 - bar.y / 2;
  const float above_gap = canvas.min.y - viewport.min.y;
  const float above = above_gap >= bar.y + 4 ? viewport.min.y + above_gap / 2 : viewport.min.y + 12 + bar.y / 2;
  const auto at = [&](float y) { return Rect{{x - bar.x / 2, y - bar.y / 2}, {x + bar.x / 2, y + bar.y / 2}}; };
  return covered(at(above), content) < covered(at(below), content) ? Vec2{x, above} : Vec2{x, below};
}

std::optional<Vec2> bar_size(ui_kit::Host& host, std::uint64_t slide_id) {
  const BarSize* size = host.get<BarSize>(size_id(slide_id));
  if (!size) return std::nullopt;
  return Vec2{size->width, size->height};
}

Rect add_bar(ui_kit::Ui& ui, std::uint64_t slide_id, Rect canvas, Rect viewport, std::span<const Rect> content,
             std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  const Vec2 size = bar_size(host, slide_id).value_or(Vec2{440, 34});
  const Vec2 centre = add_bar_centre(canvas, viewport, size, content);
  const Rect frame{{centre.x - size.x / 2, centre.y - size.y / 2}, {centre.x + size.x / 2, centre.y + size.y / 2}};
  const ui_kit::Palette p = ui_kit::theme(ui);
  ui_kit::Ui area = ui.child(frame);
  area.set_layer(ui_kit::Layer::Foreground);
  slide_elements::paint_frame(area, frame, slide_elements::kFloatingBar, p);
  (void)area.interact(frame, ui_kit::make_id("slide-add-bar:" + std::to_string(slide_id)), ui_kit::Sense::Absorb);
  ui_kit::Ui row = area.child({{frame.min.x + 4, frame.min.y + 4}, {frame.min.x + 2000, frame.max.y - 4}},
                              ui_kit::Ui::Flow::LeftToRight);
  row.set_layer(ui_kit::Layer::Foreground);
  row.set_spacing({2, 2});
  kind_buttons(row, slide_id, out);
  const Vec2 used{row.used().width() + 8, std::max(26.0f, row.used().height()) + 8};
  host.put(size_id(slide_id), BarSize{used.x, used.y});
  if (std::abs(used.x - size.x) > 0.5f || std::abs(used.y - size.y) > 0.5f) host.request_repaint();
  return frame;
}

}  // namespace palvoro::slide_elements
