#include "editor/src/takes/camera_placement.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "project/src/camera_layouts.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::placement_card {

using ui_kit::Rect;
using ui_kit::Ui;

const std::array<Tile, 4>& tiles() {
  static const std::array<Tile, 4> all = [] {
    constexpr CameraLayout order[] = {CameraLayout::Bubble, CameraLayout::SideBySide, CameraLayout::Cutout,
                                      CameraLayout::Fullscreen};
    const auto labels = camera_layouts::choice_labels(camera_layouts::pack(order[0], order[1], order[2], order[3]));
    std::array<Tile, 4> tiles;
    for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = {labels[i].name, labels[i].description, order[i]};
    return tiles;
  }();
  return all;
}

namespace {

void seal(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

// A small picture of the layout: the screen and where you sit on it.
void miniature(Ui& ui, Rect area, CameraLayout layout, ui_kit::Color screen, ui_kit::Color you) {
  const float h = std::min(area.height() - 12, (area.width() - 12) * 9 / 16), w = h * 16 / 9;
  const Rect frame = Rect::from_size({area.center().x - w / 2, area.center().y - h / 2}, {w, h});
  switch (layout) {
    case CameraLayout::SideBySide:
      ui.fill_rect({frame.min, {frame.min.x + w * 0.62f, frame.max.y}}, 2, screen);
      ui.fill_rect({{frame.min.x + w * 0.66f, frame.min.y}, frame.max}, 2, you);
      break;
    case CameraLayout::Fullscreen: ui.fill_rect(frame, 2, you); break;
    case CameraLayout::Cutout:
      ui.fill_rect(frame, 2, screen);
      ui.circle({frame.max.x - w * 0.18f, frame.max.y - h * 0.42f}, h * 0.14f, you);
      ui.fill_rect({{frame.max.x - w * 0.3f, frame.max.y - h * 0.26f}, {frame.max.x - w * 0.06f, frame.max.y}}, 3, you);
      break;
    default:
      ui.fill_rect(frame, 2, screen);
      ui.circle({frame.max.x - h * 0.22f, frame.max.y - h * 0.22f}, h * 0.16f, you);
      break;
  }
}

}  // namespace

void pick_layout(CardState& card, CameraLayout layout) {
  EditorState& s = *card.state;
  if (s.style.camera.default_layout == layout) return;
  camera_edits::choose_camera_layout(s, "Camera layout", layout);
  seal(s);
}

void set_out_of_the_way(CardState& card, bool on) {
  EditorState& s = *card.state;
  camera_edits::choose_camera_corner(s, "Camera corner", on ? camera_edits::take_free_corner(s, card.take) : card.return_corner);
  seal(s);
}

void set_big_at_ends(CardState& card, bool on) {
  EditorState& s = *card.state;
  if (on && card.added.empty()) {
    card.added = camera_edits::make_take_big_at_ends(s, card.take);
  } else if (!on && !card.added.empty()) {
    camera_edits::remove_layout_items(s, card.added);
    card.added.clear();
  }
  seal(s);
}

void show(Ui& ui, CardState& card) {
  if (!card.state) return;
  EditorState& s = *card.state;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const float width = std::max(card.width - 28, 120.0f);
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& body) {
    body.set_spacing({8, body.spacing().y});
    const Rect title = body.allocate({width, 22});
    body.text({title.min.x, title.min.y + 2}, "Where should you be?", ui_kit::font(2, 15), pal.text);
    // The four layouts in one row.
    const float tile_w = std::floor((width - 24) / 4);
    const Rect row = body.allocate({width, 72});
    for (std::size_t i = 0; i < tiles().size(); ++i) {
      const Tile& t = tiles()[i];
      const Rect tile = Rect::from_size({row.min.x + float(i) * (tile_w + 8), row.min.y}, {tile_w, 72});
      const Rect picture{tile.min, {tile.max.x, tile.min.y + 50}};
      const ui_kit::Id id = body.widget_id("placement-card", std::to_string(i));
      const ui_kit::Response r = body.interact(tile, id, ui_kit::Sense::Click);
      const float hover = body.host().animate_bool(body.id("placement-hover-" + std::to_string(i)), r.hovered, 0.12f);
      body.fill_rect(picture, 6, hover > 0 ? pal.surface_hover : pal.surface);
      miniature(body, picture, t.layout, pal.text_muted.scaled(0.6f), pal.accent);
      const bool on = s.style.camera.default_layout == t.layout;
      if (on)
        body.stroke_rect({{picture.min.x - 1.5f, picture.min.y - 1.5f}, {picture.max.x + 1.5f, picture.max.y + 1.5f}}, 7,
                         1.5f, pal.accent);
      const ui_kit::FontChoice font = ui_kit::font(0, 12);
      const ui_kit::Vec2 size = body.measure_text(t.name, font);
      body.text({tile.center().x - size.x / 2, picture.max.y + 4}, t.name, font, on ? pal.text : pal.text_secondary);
      ui_kit::AccessNode node;
      node.id = id;
      node.role = ui_kit::Role::RadioButton;
      node.label = std::string(t.name);
      node.selected = on;
      node.rect = tile;
      body.access(std::move(node));
      (void)ui_kit::hover_tooltip(body, r, t.hover);
      if (r.clicked) pick_layout(card, t.layout);
    }
    auto switch_row = [&](std::string_view label, std::string_view hover, bool value, auto&& changed) {
      inspector::setting_row_with_hint(body, label, hover, [&](Ui& cell) {
        bool v = value;
        ui_kit::Toggle t;
        t.on = &v;
        t.accessibility_label = std::string(label);
        if (!ui_kit::toggle(cell, t).changed) return false;
        changed(v);
        return true;
      });
    };
    const CameraStyle& cam = s.style.camera;
    if (cam.default_layout == CameraLayout::Bubble) {
      const bool away = !cam.position && cam.corner == camera_edits::take_free_corner(s, card.take);
      switch_row("Stay out of the way", "Puts you in the corner your clicks leave free", away,
                 [&](bool on) { set_out_of_the_way(card, on); });
    }
    switch_row("Big at start and end", "Full screen for your hello and goodbye", !card.added.empty(),
               [&](bool on) { set_big_at_ends(card, on); });
    // The footer.
    inspector::note_text(body, "Change it any time in the Camera tab.");
    if (ui_kit::button_ui(body, ui_kit::KitButton("Done")).clicked) card.done = true;
  }, "placement-card");
}

}  // namespace palvoro::placement_card
