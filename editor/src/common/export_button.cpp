/*
 * Draws one rounded button made of two click areas and reports which of them was clicked.
 * split_button allocates a single rectangle, cuts it in two and takes both parts' interactions
 * before painting, because the fills, the focus ring and the tooltip depend on them. The
 * accessible nodes and the result come last, and the caret's response is returned whether or not
 * anything was clicked.
 */
#include "editor/src/common/export_button.h"

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::export_button {

namespace {

constexpr const char* kCaretGlyph = "\xee\x84\xb6";  // U+E136

ui_kit::Color faded(ui_kit::Color c, bool enabled) { return enabled ? c : c.scaled(0.45f); }

}  // namespace

SplitResult split_button(ui_kit::Ui& ui, std::string_view icon, const std::string& label, std::string_view id,
                         bool enabled) {
  using ui_kit::Color;
  using ui_kit::Rect;
  const ui_kit::FontChoice font{ui_kit::FontFamily::Medium, 13};
  const float w = ui.measure_text(label, font).x;
  // A label 50 wide gives a button of 122 by 28: the main part runs from 0 to 96 and the caret
  // part from 96 to 122.
  const Rect all = ui.allocate({w + 72, 28});
  // The 46 holds the 36 before the text, with the icon centred at 20, and 10 between the text and
  // the caret part. It has to change together with those offsets below.
  const Rect main{all.min, {all.min.x + w + 46, all.max.y}};
  const Rect caret{{main.max.x, all.min.y}, all.max};
  const ui_kit::Id base = ui.id(id);
  // A disabled button still senses hovering, so the caret's tooltip can appear.
  const ui_kit::Sense sense = enabled ? ui_kit::Sense::Click : ui_kit::Sense::Hover;
  // Both parts derive from one base id, so each needs its own sub id to keep its hover and press
  // apart from the other's.
  ui_kit::Response rm = ui.interact(main, ui_kit::sub_id(base, "main"), sense);
  ui_kit::Response rc = ui.interact(caret, ui_kit::sub_id(base, "caret"), sense);
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const ui_kit::Interaction im = ui_kit::interaction_for(ui, rm);
  const ui_kit::Interaction ic = ui_kit::interaction_for(ui, rc);

  if (ui.is_visible(all)) {
    ui.shadow(all, 6, 3, {0, 1}, Color{0, 0, 0, 60});
    const Color main_fill = faded(im.blend(pal.surface, pal.surface_hover, pal.surface_pressed), enabled);
    const Color caret_fill = faded(ic.blend(pal.surface, pal.surface_hover, pal.surface_pressed), enabled);
    // Rounded on the outer corners only: the caret's part covers the main
    // part's right end and is squared where they meet.
    ui.fill_rect(all, 6, main_fill);
    ui.fill_rect(caret, 6, caret_fill);
    // As wide as the corner radius, this strip fills in the two rounded left corners that the
    // previous fill left.
    ui.fill_rect({caret.min, {caret.min.x + 6, caret.max.y}}, 0, caret_fill);
    ui.fill_rect({{all.min.x + 6, all.min.y}, {all.max.x - 6, all.min.y + 1}}, 0, Color{40, 40, 40, 40});
    ui.fill_rect({{caret.min.x, all.min.y + 6}, {caret.min.x + 1, all.max.y - 6}}, 0, Color{0, 0, 0, 70});
    const Color text = enabled ? pal.text : pal.text.scaled(0.5f);
    ui.glyph({all.min.x + 20, all.center().y}, icon, ui_kit::FontChoice{ui_kit::FontFamily::Icons, 16}, 0, text);
    const ui_kit::Vec2 size = ui.measure_text(label, font);
    ui.text({all.min.x + 36, all.center().y - size.y / 2}, label, font, text);
    ui.glyph(caret.center(), kCaretGlyph, ui_kit::FontChoice{ui_kit::FontFamily::Icons, 12}, 0, text.scaled(0.85f));
    // One ring surrounds the whole button, at the stronger focus of the two parts.
    ui_kit::paint_focus_ring(ui, all, 6, std::max(im.focus, ic.focus), pal);
  }
  if (rc.hovered) {
    (void)ui.tooltip(rc, 240, [](ui_kit::Ui& tip) {
      tip.text(tip.cursor(), "More export options", 12, ui_kit::theme(tip).text);
      tip.allocate(tip.measure_text("More export options", 12));
    });
  }
  // Outside the visibility test, so both parts are registered even in a frame that paints nothing.
  for (const auto& [r, rect] : {std::pair{&rm, main}, std::pair{&rc, caret}}) {
    ui_kit::AccessNode n;
    n.id = r->id;
    n.role = ui_kit::Role::Button;
    // Each part named by what it does: the caret is not a second "Export".
    n.label = r == &rc ? std::string("More export options") : std::string(label);
    n.disabled = !enabled;
    n.rect = rect;
    ui.access(std::move(n));
  }
  SplitResult out;
  out.caret = rc;
  // The main part wins should both report a click in one frame.
  if (enabled && rm.clicked) out.clicked = Part::Main;
  else if (enabled && rc.clicked) out.clicked = Part::Caret;
  return out;
}

}  // namespace palvoro::export_button
