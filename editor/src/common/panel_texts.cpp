/*
 * Draws text lines in fixed styles, each measured, allocated, painted and then registered with an
 * accessible name. The tip line and the caption go through text_label. location_label runs the
 * same steps itself because it also shortens the text to its row, centres it in a minimum height
 * and adds a tooltip. location_text only builds the string.
 */
#include "editor/src/common/panel_texts.h"

#include <algorithm>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::panel_texts {

namespace {

constexpr float kTipIconSize = 14;
constexpr float kSmallTextSize = 12;
// Width kept free for the row's controls, which location_label takes off `row_width`.
constexpr float kLocationControls = 84;
constexpr float kLocationTextSize = 13;
constexpr float kLocationHeight = 24;

// A text drawn as a label: its own rectangle and the accessible name.
ui_kit::Response text_label(ui_kit::Ui& ui, std::string_view text, ui_kit::FontChoice font, ui_kit::Color color) {
  const ui_kit::Vec2 size = ui.measure_text(text, font);
  const ui_kit::Rect r = ui.allocate(size);
  ui.text(r.min, text, font, color);
  // The id is made from the text, so a label whose words change does not keep its id.
  const ui_kit::Id id = ui.id(text);
  ui_kit::Response resp = ui.interact(r, id, ui_kit::Sense::Hover);
  ui.access({id, ui_kit::Role::Label, std::string(text), {}, false, false, false, false, r});
  return resp;
}

}  // namespace

void tip_line(ui_kit::Ui& ui, std::string_view text) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  // Centre alignment puts the icon and the smaller text on one middle line.
  ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
    const ui_kit::FontChoice icon = ui_kit::icon_font(kTipIconSize);
    const ui_kit::Rect r = row.allocate(row.measure_text(ui_kit::icons::kInfo, icon));
    row.glyph(r.center(), ui_kit::icons::kInfo, icon, 0, p.accent);
    text_label(row, text, ui_kit::font(0, kSmallTextSize), p.text_secondary);
  }, "tip-line");
}

void tip_line_row(ui_kit::Ui& ui, std::string_view text) {
  (void)ui.allocate({0, 8});
  tip_line(ui, text);
}

void caption_label(ui_kit::Ui& ui, std::string_view text) {
  text_label(ui, text, ui_kit::font(1, kSmallTextSize), ui_kit::theme(ui).text_secondary);
}

std::string location_text(const std::filesystem::path& folder, const std::vector<std::string>& outputs) {
  std::string names;
  // The separator goes before every name except the first. Without outputs the result ends after
  // the slash, as in "Videos / ".
  for (const std::string& o : outputs) names += (names.empty() ? "" : " + ") + o;
  // A path with a trailing separator has no file name: "/home/Videos/" is reduced to
  // "/home/Videos" first, so that the name taken from it is "Videos" and not empty.
  const std::filesystem::path tidy = folder.has_filename() ? folder : folder.parent_path();
  return tidy.filename().string() + " / " + names;
}

void location_label(ui_kit::Ui& ui, const std::filesystem::path& folder, const std::vector<std::string>& outputs,
                    float row_width) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::FontChoice font = ui_kit::font(0, kLocationTextSize);
  // A row 300 wide leaves 216 for the text; a row narrower than the controls leaves 0, not a
  // negative width.
  const float room = std::max(0.0f, row_width - kLocationControls);
  const std::string shown = ui_kit::fit_one_line(ui, location_text(folder, outputs), font, room);
  // Measures the shortened text, not the full one. The rectangle adds 8 to this width but stops at
  // `room`: with 216 of room, a text 100 wide takes 108 and one 212 wide takes 216.
  const ui_kit::Vec2 size = ui.measure_text(shown, font);
  // As high as the row's buttons, the text centred in it.
  const ui_kit::Rect r = ui.allocate({std::min(size.x + 8, room), std::max(size.y, kLocationHeight)});
  ui.text({r.min.x, r.center().y - size.y / 2}, shown, font, p.text);
  // A fixed id, so the label keeps its identity when the folder or the outputs change.
  const ui_kit::Id id = ui.id("location-label");
  const ui_kit::Response resp = ui.interact(r, id, ui_kit::Sense::Hover);
  ui.access({id, ui_kit::Role::Label, shown, {}, false, false, false, false, r});
  // The line shows just the folder's last name and may be shortened, so the tooltip is where the
  // whole path can be read.
  ui_kit::hover_tooltip(ui, resp, folder.string());
}

}  // namespace palvoro::panel_texts
