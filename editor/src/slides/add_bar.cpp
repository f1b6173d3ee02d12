#include "editor/src/slides/add_bar.h"

#include <algorithm>
#include <array>
#include <string>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/slides/element_names.h"
#include "editor/src/slides/popover_frames.h"
#include "ui-kit/src/widgets/button.h"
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

struct Button {
  std::string_view label;
  std::string_view tip;
  char32_t glyph;
};
// In the add menu's order.
constexpr std::array<Button, kAddableKinds> kButtons = {{
    {"Text", "A text box: type right on the slide (T)", 0xE48A},
    {"Picture", "A picture from your computer (or drop or paste one on the slide)", 0xE2CA},
    {"Shape", "A box, circle or pill", 0xEC5E},
    {"Arrow", "An arrow to point at something", 0xE092},
    {"Icon", "An icon", 0xE46A},
    {"Line", "A straight line", 0xE6D2},
    {"Note", "A note in one of the callout looks", 0xE348},
    {"Logo", "Your project's logo (set it in Slide defaults)", 0xE606},
}};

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
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    ui_kit::KitButton b(std::string(kButtons[i].label));
    b.size = ui_kit::ButtonSize::Small;
    b.kind = ui_kit::ButtonKind::Ghost;
    b.icon = segmented::icon_glyph(kButtons[i].glyph);
    b.tooltip = std::string(kButtons[i].tip);
    if (ui_kit::button_ui(row, std::move(b)).clicked) out.push_back(EditorEffect::add_slide_element(slide_id, i));
  }
  const Vec2 used{row.used().width() + 8, std::max(26.0f, row.used().height()) + 8};
  host.put(size_id(slide_id), BarSize{used.x, used.y});
  if (std::abs(used.x - size.x) > 0.5f || std::abs(used.y - size.y) > 0.5f) host.request_repaint();
  return frame;
}

}  // namespace palvoro::slide_elements
