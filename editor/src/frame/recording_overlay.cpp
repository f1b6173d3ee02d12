#include "editor/src/frame/recording_overlay.h"

#include "editor/src/session/editor.h"
#include "editor/src/takes/take_panel.h"
#include "editor/src/takes/take_recorder.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::recording_overlay {

namespace {

constexpr ui_kit::Color kDim{6, 6, 6, 158};
constexpr ui_kit::Color kPanelFill = ui_kit::Color::rgb(0x242427);
constexpr ui_kit::Color kPanelBorder{31, 31, 31, 31};
constexpr ui_kit::Color kPanelShadow{0, 0, 0, 115};
constexpr float kContentWidth = 380;
constexpr float kMargin = 12;

}  // namespace

void dim(ui_kit::Ui& ui, ui_kit::Rect screen) {
  ui_kit::Ui layer = ui.child(screen);
  layer.set_layer(ui_kit::Layer::Middle);
  layer.fill_rect(screen, 0, kDim);
  (void)layer.interact(screen, ui_kit::make_id("recording-dim"), ui_kit::Sense::Click);
}

void panel(ui_kit::Ui& ui, take_recorder::TakeRecorder& take) {
  const ui_kit::Rect all = ui.max_rect();
  const ui_kit::Vec2 c = all.center();
  const float w = kContentWidth + 2 * kMargin;
  const float h = take_recorder::controls_height(take) + 2 * kMargin;
  const ui_kit::Rect r{{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
  ui_kit::Ui frame = ui.child(r);
  frame.set_layer(ui_kit::Layer::Foreground);
  frame.set_dark(true);  // the controls read the dark palette, whatever the theme
  frame.push_id("recording-panel");
  frame.shadow(r, 24, 28, {0, 10}, kPanelShadow);
  frame.rect(r, 24, kPanelFill, 1, kPanelBorder);
  (void)frame.interact(r, ui_kit::make_id("recording-panel"), ui_kit::Sense::Click);
  ui_kit::Ui body = frame.child(r.shrink(kMargin));
  body.set_layer(ui_kit::Layer::Foreground);
  body.set_dark(true);
  body.set_spacing({0, 0});
  take_recorder::controls(take, ui_kit::theme(body).text_muted, body);
}

void draw(Editor& e, ui_kit::Ui& ui) {
  if (!e.take_recorder) return;
  dim(ui, ui.max_rect());
  panel(ui, *e.take_recorder);
}

}  // namespace palvoro::recording_overlay
