#include "editor/src/takes/part_card.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "editor/src/cells/blocks.h"
#include "editor/src/cells/icon_names.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::part_card {

namespace {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Rect;
using ui_kit::Ui;

const FontChoice kIcon{FontFamily::Icons, 16};
const FontChoice kTileIcon{FontFamily::Icons, 24};
const FontChoice kLabel{FontFamily::Proportional, 13};

std::string glyph(std::string_view name) { return icons::glyph_named(name).value_or(std::string()); }

}  // namespace

SourceTile tile_for(CaptureSource source) {
  switch (source) {
    case CaptureSource::FullScreen:
      return {"Full screen", "Records a whole screen. With more than one, you pick it next.", glyph("MONITOR")};
    case CaptureSource::Window: return {"Window", "Next, click the window to record.", glyph("APP_WINDOW")};
    case CaptureSource::Area: return {"Area", "Next, drag over the part of the screen to record.", glyph("SELECTION")};
    case CaptureSource::Device:
      return {"Phone or tablet", "Records the phone or tablet the video was made with.", glyph("DEVICE_MOBILE")};
  }
  return {};
}

float tile_width(float width, std::size_t n) {
  if (n == 0) return 0;
  return std::floor((width - float(n - 1) * 8) / float(n));
}

std::optional<std::size_t> source_tiles(Ui& ui, std::string_view id, std::span<const SourceTile> tiles,
                                        std::size_t selected, float tile_height) {
  if (tiles.empty()) return std::nullopt;
  const ui_kit::Palette p = ui_kit::theme(ui);
  const float width = std::max(1.0f, ui.max_rect().width());
  const Rect row = ui.allocate({width, tile_height + 22});
  const float w = tile_width(width, tiles.size());
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const SourceTile& t = tiles[i];
    const Rect tile = Rect::from_size({row.min.x + float(i) * (w + 8), row.min.y}, {w, tile_height});
    const ui_kit::Id tid = ui_kit::make_id(fmt::format("{}", i), ui.id(id));
    const ui_kit::Response r = ui.interact(tile, tid, ui_kit::Sense::Click);
    const float hover = ui.host().animate_bool(ui_kit::make_id("hover", tid), r.hovered, 0.12f);
    const bool chosen = i == selected;
    ui.fill_rect(tile, 8, ui_kit::mix_color(p.sunken, p.surface, 0.6f * hover));
    if (chosen) ui.stroke_rect(tile.expand(3.5f), 9, 2, p.text);
    (void)ui.glyph(tile.center(), t.icon, kTileIcon, 0, chosen ? p.text : p.text_secondary);
    const Color label = chosen ? p.text : ui_kit::mix_color(p.text_muted, p.text, hover);
    const ui_kit::Vec2 size = ui.measure_text(t.label, kLabel);
    ui.text({tile.center().x - size.x / 2, tile.max.y + 12 - size.y / 2 + 4}, t.label, kLabel, label);
    ui.access({tid, ui_kit::Role::RadioButton, t.label, {}, chosen, false, false, false, tile});
    (void)ui_kit::hover_tooltip(ui, r, t.hover);
    if (r.clicked) clicked = i;
  }
  return clicked;
}

void icon_toggle_row(Ui& ui, std::string_view icon, std::string_view title, bool* flag) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const float width = std::max(1.0f, ui.max_rect().width());
  const Rect row = ui.allocate({width, 30});
  const Color colour = !flag || *flag ? p.text : p.text_secondary;
  (void)ui.glyph({row.min.x + 9, row.center().y}, icon, kIcon, 0, colour);
  const ui_kit::Vec2 size = ui.measure_text(title, kLabel);
  ui.text({row.min.x + 26, row.center().y - size.y / 2}, title, kLabel, colour);
  if (!flag) return;
  Ui end = ui.child(Rect{{row.min.x + 26 + size.x + 8, row.min.y}, row.max}, Ui::Flow::RightToLeft,
                    Ui::Align::Center);
  (void)ui_kit::toggle_ui(end, ui_kit::Toggle{std::nullopt, std::string(title), flag, true});
}

void part_card(Ui& ui, float width, PartRequest& r) {
  Ui body = ui.child(Rect::from_size(ui.cursor(), {width, 100000}));
  body.set_spacing({0, 0});
  if (!r.offered.empty()) {
    std::vector<SourceTile> tiles;
    std::size_t selected = r.offered.size();
    for (std::size_t i = 0; i < r.offered.size(); ++i) {
      tiles.push_back(tile_for(r.offered[i]));
      if (r.offered[i] == r.chosen) selected = i;
    }
    if (auto picked = source_tiles(body, "part-source", tiles, selected, 64)) r.chosen = r.offered[*picked];
    (void)body.allocate({width, 2});
    inspector::note_text(body, tile_for(r.chosen).hover);
  } else if (r.device) {
    icon_toggle_row(body, glyph("DEVICE_MOBILE"), fmt::format("From {}", *r.device), nullptr);
  } else if (r.chosen == CaptureSource::FullScreen) {
    icon_toggle_row(body, glyph("MONITOR"), "The whole screen", nullptr);
  } else {
    icon_toggle_row(body, glyph("SELECTION"), "The same part of the screen as before", nullptr);
  }
  (void)body.allocate({width, 6});
  if (r.has_camera) icon_toggle_row(body, glyph(r.camera ? "VIDEO_CAMERA" : "VIDEO_CAMERA_SLASH"), "Camera", &r.camera);
  if (r.has_microphone)
    icon_toggle_row(body, glyph(r.microphone ? "MICROPHONE" : "MICROPHONE_SLASH"), "Microphone", &r.microphone);
  if (r.has_camera && !r.camera) inspector::note_text(body, "Without the camera, the screen fills the frame in this part.");
  (void)ui.allocate({width, body.used().height()});
}

}  // namespace palvoro::part_card
