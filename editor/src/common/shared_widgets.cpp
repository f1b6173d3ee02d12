/*
 * Draws pieces that panels share: a picture cut to a round outline, buttons that open a popup
 * menu, and coloured text rows. Whether a menu is open is kept by the host under an id derived
 * from the button, so menu_button has to be called each frame for its popup to be drawn.
 * transcription_settings_button is menu_button with fixed wording, and busy_row is built on
 * coloured_label.
 */
#include "editor/src/common/shared_widgets.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::takes_ui {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

// Up to 255 the corner equals the radius and the outline is a full circle. Above that straight
// edges appear: a radius of 300 keeps corners of 255 and leaves 90 straight on each side.
float round_picture_corner(float r) { return std::min(r, 255.0f); }

void round_picture(Ui& ui, Vec2 centre, float r, std::optional<ui_kit::Id> picture, Color fill, Color glyph) {
  // Written as a negation so that NaN returns too; the divisions by `2 * r` further down rely on a
  // positive radius.
  if (!(r > 0)) return;
  if (!picture) {
    ui.circle(centre, r, fill);
    const ui_kit::Galley g =
        ui.layout_text(ui_kit::TextLayout::single("\uE3A8", {ui_kit::FontFamily::Icons, r * 1.1f}, glyph));
    ui.galley({centre.x - g.size.x / 2, centre.y - g.size.y / 2}, g);
    return;
  }
  // The square's outline with rounded corners, as a fan around the centre.
  const float c = round_picture_corner(r);
  const Rect sq{{centre.x - r, centre.y - r}, {centre.x + r, centre.y + r}};
  std::vector<ui_kit::PictureVertex> v;
  // Maps the square to picture coordinates from 0 to 1, so the centre gets (0.5, 0.5) and the
  // corner at `sq.min` gets (0, 0).
  auto add = [&](Vec2 p) { v.push_back({p, {(p.x - sq.min.x) / (2 * r), (p.y - sq.min.y) / (2 * r)}}); };
  add(centre);
  // The order follows the angle, which starts at 0 and grows by a quarter turn per corner. Any
  // other order would make the outline cross itself.
  const Vec2 corners[4] = {{sq.max.x - c, sq.max.y - c}, {sq.min.x + c, sq.max.y - c}, {sq.min.x + c, sq.min.y + c},
                           {sq.max.x - c, sq.min.y + c}};
  constexpr int kSteps = 12;
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= kSteps; ++i) {
      // Corner 1 runs from a half pi at step 0 to pi at step 12. Both ends of each arc are
      // included, and the straight edges arise between one arc's last point and the next one's
      // first.
      const float a = static_cast<float>(std::numbers::pi / 2 * (k + static_cast<double>(i) / kSteps));
      add({corners[k].x + c * std::cos(a), corners[k].y + c * std::sin(a)});
    }
  std::vector<std::uint32_t> idx;
  const auto n = static_cast<std::uint32_t>(v.size());
  // The centre and 4 times 13 outline points make 53 vertices and 52 triangles. The last triangle
  // is (0, 52, 1), which wraps back to the first outline point and closes the shape.
  for (std::uint32_t i = 1; i < n; ++i) idx.insert(idx.end(), {0, i, i + 1 < n ? i + 1 : 1});
  ui_kit::paint_picture(ui, *picture, v, idx);
}

void menu_button(Ui& ui, ui_kit::KitButton button, std::string_view menu_name, float min_width,
                 const std::function<bool(Ui&)>& menu) {
  const auto r = ui_kit::button_ui(ui, std::move(button));
  ui_kit::Host& host = ui.host();
  // Mixing in the button's id keeps the menus of two buttons apart even under the same
  // `menu_name`.
  const ui_kit::Id id = ui_kit::make_id(menu_name, r.id);
  // Toggling before the test below lets a menu appear in the frame of its click, and a click while
  // it is open ends in the early return.
  if (r.clicked) host.toggle_popup(id);
  if (!host.popup_open(id)) return;
  bool close = false;
  (void)ui.popup(id, r.rect, ui_kit::menu::menu_popup_style(min_width), [&](Ui& m) { close = menu(m); });
  // The answer is held until the popup call has returned, so the menu is not closed while its
  // contents are being drawn.
  if (close) host.close_popup(id);
}

void transcription_settings_button(Ui& ui, const std::function<bool(Ui&)>& menu) {
  menu_button(ui,
              ui_kit::KitButton("Transcription settings")
                  .with_icon("\xee\x89\xb2")  // U+E272
                  .with_kind(ui_kit::ButtonKind::Ghost)
                  .with_size(ui_kit::ButtonSize::Large)
                  .with_tooltip("Transcription: recogniser, language, key terms"),
              "transcription-menu", 260, menu);
}

}  // namespace palvoro::takes_ui

namespace palvoro::ui {

void coloured_label(ui_kit::Ui& ui, std::string_view text, ui_kit::Color colour) {
  const ui_kit::FontChoice font = ui_kit::font(0, 13);
  const std::string words(text);
  const ui_kit::Vec2 size = ui.measure_text(words, font);
  const ui_kit::Rect r = ui.allocate(size);
  ui.text(r.min, words, font, colour);
  ui.access({ui.widget_id("coloured-label", words), ui_kit::Role::Label, words, {}, false, false, false, false, r});
}

void busy_row(ui_kit::Ui& ui, std::string_view label) {
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
    // Changes the horizontal spacing alone and keeps the row's vertical one.
    row.set_spacing({8, row.spacing().y});
    (void)ui_kit::feedback::spinner_ui(row, ui_kit::feedback::BusySpinner{std::nullopt, 14});
    coloured_label(row, label, ui_kit::theme(row).text);
    coloured_label(row, "Esc to stop", ui_kit::theme(row).text_secondary);
  }, "busy-row");
}

}  // namespace palvoro::ui
