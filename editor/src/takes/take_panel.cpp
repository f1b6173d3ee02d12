#include "editor/src/takes/take_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "editor/src/recording/countdown_badge.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::take_recorder {

namespace {

using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Ui;

constexpr float kWidth = 380;
constexpr float kBadge = 120;  // the countdown badge's square

void space(Ui& ui, float h) { (void)ui.allocate({kWidth, h}); }

// One line of text centred in the panel, named for assistive technology.
void centred(Ui& ui, const std::string& text, FontChoice font, ui_kit::Color color) {
  ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(text, font, color, kWidth));
  const ui_kit::Rect r = ui.allocate({kWidth, g.size.y});
  ui.galley({r.min.x + (kWidth - g.size.x) / 2, r.min.y}, g);
  ui_kit::AccessNode n;
  n.role = ui_kit::Role::Label;
  n.label = text;
  n.rect = r;
  ui.access(std::move(n));
}

void spinner_row(Ui& ui) {
  const ui_kit::Rect r = ui.allocate({kWidth, 28});
  Ui row = ui.child(r, Ui::Flow::LeftToRight, Ui::Align::Center);
  (void)row.allocate({(kWidth - 28) / 2, 28});
  (void)ui_kit::feedback::spinner_ui(row, {std::nullopt, 28});
}

// The countdown badge, centred across the panel.
void countdown_dial(Ui& ui, int seconds) {
  const ui_kit::Rect r = ui.allocate({kWidth, kBadge});
  const float x = (r.min.x + r.max.x - kBadge) / 2;
  Ui badge = ui.child({{x, r.min.y}, {x + kBadge, r.max.y}});
  stage::countdown_badge(badge, seconds);
}

bool pressed(Ui& ui, ui_kit::KitButton b) { return ui_kit::button_ui(ui, std::move(b)).clicked; }

}  // namespace

int countdown_seconds(Clock::time_point deadline, Clock::time_point now) {
  const double left = std::chrono::duration<double>(deadline - now).count();
  // The seconds still to come, so that the dial reads 3, 2, 1 and never 4
  // or 0.
  return std::clamp(static_cast<int>(std::ceil(left)), 1, 3);
}

float controls_height(const TakeRecorder& take) {
  const float line = 18, button = ui_kit::button_metrics(ui_kit::ButtonSize::Large).height;
  switch (take.stage()) {
    case TakeStage::Preparing:
    case TakeStage::Finishing: return 28 + 8 + 20;
    case TakeStage::Countdown: return kBadge + 8 + line + 4 + line + 12 + button;
    case TakeStage::Starting:
    case TakeStage::Recording: return 22 + 8 + line + 12 + button;
  }
  return 0;
}

void control_buttons(Ui& ui, TakeRecorder& take) {
  const float h = ui_kit::button_metrics(ui_kit::ButtonSize::Large).height;
  const ui_kit::Rect r = ui.allocate({kWidth, h});
  Ui row = ui.child(r, Ui::Flow::LeftToRight, Ui::Align::Center);
  row.set_spacing({8, 0});
  using ui_kit::ButtonKind;
  using ui_kit::ButtonSize;
  if (pressed(row, ui_kit::KitButton("Stop").with_icon("\uE46C").with_kind(ButtonKind::Danger).with_size(ButtonSize::Large)))
    send_stop(take);
  if (pressed(row, ui_kit::KitButton("Retake").with_kind(ButtonKind::Secondary).with_size(ButtonSize::Large)))
    send_retake(take);
  if (pressed(row, ui_kit::KitButton("Next take").with_kind(ButtonKind::Secondary).with_size(ButtonSize::Large)))
    send_next(take);
}

void controls(TakeRecorder& take, ui_kit::Color hint_color, Ui& ui) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const FontChoice plain{FontFamily::Proportional, 13};
  switch (take.stage()) {
    case TakeStage::Preparing:
      spinner_row(ui);
      space(ui, 8);
      centred(ui, "Preparing the recorder…", {FontFamily::SemiBold, 15}, p.text);
      break;
    case TakeStage::Countdown: {
      countdown_dial(ui, countdown_seconds(take.deadline(), take.now()));
      space(ui, 8);
      centred(ui, "The editor hides when recording starts.", plain, p.text);
      space(ui, 4);
      centred(ui, std::string(ui_kit::words::in_desktop_words("Ctrl+Alt+Shift+S stop · Ctrl+Alt+Shift+R retake · Ctrl+Alt+Shift+N next take · Ctrl+Alt+Shift+P pause")),
              plain, hint_color);
      space(ui, 12);
      const ui_kit::Rect r = ui.allocate({kWidth, ui_kit::button_metrics(ui_kit::ButtonSize::Large).height});
      Ui row = ui.child(r, Ui::Flow::TopDown, Ui::Align::Center);
      if (pressed(row, ui_kit::KitButton("Cancel").with_size(ui_kit::ButtonSize::Large))) send_stop(take);
      break;
    }
    case TakeStage::Starting:
    case TakeStage::Recording: {
      const ui_kit::Rect r = ui.allocate({kWidth, 22});
      Ui row = ui.child(r, Ui::Flow::TopDown, Ui::Align::Center);
      ui_kit::Badge b;
      b.text = take.paused() ? "Paused" : "Recording";
      b.dot = true;
      b.tone = take.paused() ? ui_kit::Tone::Warning : ui_kit::Tone::Danger;
      (void)ui_kit::badge(row, b);
      space(ui, 8);
      centred(ui, fmt::format("Part {} of this recording", std::max<std::uint32_t>(take.parts(), 1)), plain, p.text);
      space(ui, 12);
      control_buttons(ui, take);
      break;
    }
    case TakeStage::Finishing:
      spinner_row(ui);
      space(ui, 8);
      centred(ui, "Finishing the take…", plain, p.text);
      break;
  }
}

}  // namespace palvoro::take_recorder
