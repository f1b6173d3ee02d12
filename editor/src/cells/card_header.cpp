#include "editor/src/cells/card_header.h"

#include <algorithm>

#include "editor/src/cells/segmented_options.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::selection {

using ui_kit::Rect;
using ui_kit::Ui;

ui_kit::Color chip_fill(ui_kit::Color c) {
  const auto f = [](std::uint8_t v) { return std::uint8_t(std::clamp(int(float(v) * 0.22f + 0.5f), 0, 255)); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

std::optional<bool> switch_off_toggle(Ui& ui, char32_t icon, ui_kit::Color colour, std::string_view title,
                                      std::string_view subtitle, std::optional<bool> on) {
  const auto p = ui_kit::theme(ui);
  const Rect row = ui.allocate({ui_kit::available_width(ui), 36});
  const ui_kit::Response r = ui.interact(row, ui.widget_id("panel-header", title), ui_kit::Sense::Hover);
  ui.access({r.id, ui_kit::Role::Label, std::string(title), std::string(subtitle), false, false, false, false, row});
  const Rect chip{{row.min.x, row.min.y + 2}, {row.min.x + 32, row.min.y + 34}};
  ui.fill_rect(chip, 8, chip_fill(colour));
  ui.glyph(chip.center(), segmented::icon_glyph(icon), {ui_kit::FontFamily::Icons, 17}, 0, colour);
  const auto place = [&](float y, std::string_view text, ui_kit::FontChoice f, ui_kit::Color c) {
    const auto s = ui.measure_text(text, f);
    ui.text({row.min.x + 42, row.min.y + y - s.y * 0.5f}, text, f, c);
  };
  place(11, title, ui_kit::font(2, 13), p.text);
  place(27, ui_kit::fit_one_line(ui, subtitle, ui_kit::font(0, 12), std::max(0.0f, row.width() - 80)),
        ui_kit::font(0, 12), p.text_muted);
  if (!on) return std::nullopt;
  Ui end = ui.child({{row.max.x - 24, row.center().y - 12}, {row.max.x, row.center().y + 12}});
  end.push_id(ui.widget_id("panel-switch", title));
  const ui_kit::Response b = ui_kit::button_ui(
      end, ui_kit::KitButton::icon_button(segmented::icon_glyph(*on ? 0xE220 : 0xE224),
                                          *on ? "Switch it off (it stays on the timeline)"
                                              : "Switched off: click to switch it back on")
               .with_selected(!*on));
  if (b.clicked) return !*on;
  return std::nullopt;
}

}  // namespace palvoro::selection
