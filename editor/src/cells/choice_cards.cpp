#include "editor/src/cells/choice_cards.h"

#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::takes_ui {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

Color mix(Color a, Color b, float t) {
  auto ch = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (static_cast<float>(y) - x) * std::clamp(t, 0.0f, 1.0f)));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace

float choice_card_width(float width, std::size_t n) {
  if (n == 0) return 0;
  return std::max(0.0f, std::floor((width - static_cast<float>(n - 1) * 8) / static_cast<float>(n)));
}

std::optional<std::size_t> choice_cards(Ui& ui, std::string_view id_source, std::span<const ChoiceOption> options,
                                        std::optional<std::size_t> selected, float tile_height, float picture_inset,
                                        const ChoicePainter& paint) {
  const std::size_t n = options.size();
  if (n == 0) return std::nullopt;
  const Rect row = ui.allocate({ui.max_rect().width(), tile_height + 22});
  const float card_w = choice_card_width(row.width(), n);
  const ui_kit::Palette p = ui_kit::theme(ui);
  const bool dark = ui.dark();
  const Color tile_fill = dark ? Color{0x15, 0x15, 0x17, 255} : Color{0xEF, 0xEC, 0xE7, 255};
  const Color tile_hover = dark ? Color{0x24, 0x24, 0x27, 255} : Color{0xFF, 0xFF, 0xFF, 255};
  std::optional<std::size_t> clicked;
  const ui_kit::Id base = ui.id(id_source);
  for (std::size_t i = 0; i < n; ++i) {
    const float left = row.min.x + static_cast<float>(i) * (card_w + 8);
    const Rect card{{left, row.min.y}, {left + card_w, row.max.y}};
    const Rect tile{card.min, {card.max.x, card.min.y + tile_height}};
    const ui_kit::Id id = ui_kit::make_id(std::to_string(i), base);
    ui_kit::Response r = ui.interact(card, id, ui_kit::Sense::Click);
    const float hover = ui.host().animate_bool(id, r.hovered, 0.12f);
    const bool is_selected = selected && *selected == i;
    ui.rect(tile, 8, mix(tile_fill, tile_hover, 0.6f * hover), 1, p.hairline);
    if (paint) paint(ui, tile.shrink(picture_inset), i);
    if (is_selected) ui.stroke_rect(tile.expand(1.5f), 9, 2, p.text);
    const ui_kit::FontChoice font{is_selected ? ui_kit::FontFamily::SemiBold : ui_kit::FontFamily::Medium, 12};
    const Color name_color = is_selected ? p.text : mix(p.text_muted, p.text, hover);
    ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(options[i].name, font, name_color));
    ui.galley({left + (card_w - g.size.x) / 2, tile.max.y + 12 - g.size.y / 2}, g);
    ui_kit::AccessNode a;
    a.id = id;
    a.role = ui_kit::Role::RadioButton;
    a.label = options[i].name;
    a.checked = is_selected;
    a.selected = is_selected;
    a.rect = card;
    ui.access(std::move(a));
    if (!options[i].description.empty())
      (void)ui.tooltip(r, 280, [&](Ui& tip) {
        ui_kit::Galley d = tip.layout_text(ui_kit::TextLayout::single(options[i].description, {ui_kit::FontFamily::Proportional, 12}, p.text, 280));
        tip.galley(tip.allocate(d.size).min, d);
      });
    if (r.clicked) clicked = i;
  }
  return clicked;
}

}  // namespace palvoro::takes_ui
