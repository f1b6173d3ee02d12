/*
 * Draws the caption phrases as boxes along the lane, or a transcribe button when there are none to
 * show. Phrases come from the lane model, while the playhead and the caption style come from the
 * editor state. A click moves the playhead directly; a double press and the transcribe button
 * queue commands in the lane's action list instead.
 */
#include "editor/src/timeline/captions_lane.h"

#include <algorithm>
#include <cmath>

#include "editor/src/session/catalogue.h"
#include "editor/src/timeline/lanes.h"
#include "transcribe/src/lib/engine.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::timeline::captions_lane {
namespace {

constexpr std::uint32_t kLaneColour = 0xC99A4A;

void transcribe_button(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  // Placed 4 px after time zero rather than at the lane's edge, so the button scrolls with the
  // timeline.
  const Rect r = Rect::from_size({ctx.x_at(0) + 4, body.center().y - 11}, {170, 22});
  ui_kit::Ui b = ui.child(r);
  auto button = ui_kit::KitButton("Transcribe for captions")
                    .with_icon(glyph(0xE1A8))
                    .with_size(ui_kit::ButtonSize::Small)
                    .with_full_width(true);
  if (!ui_kit::button_ui(b, std::move(button)).clicked) return;
  // The command's payload says whether the speech model must be fetched first.
  std::error_code ec;
  const auto model = transcribe::models_dir() / transcribe::Engine::default_engine().model_file_name();
  // A file check that fails counts as missing too, so the payload is then 1.
  const bool missing = !std::filesystem::is_regular_file(model, ec);
  ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::Transcribe, missing ? 1 : 0)));
}

}  // namespace

void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  EditorState& s = ctx.state;
  (void)lane_background(ui, ctx, body, "captions");
  if (!has_captions_to_show(s)) {
    if (!ctx.model.previewing) transcribe_button(ui, ctx, body);
    return;
  }
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const bool on = s.style.captions.enabled;
  const Color lane = Color::rgb(kLaneColour);
  // The range starts 14 px left of the view, so a phrase ending just outside it is still drawn.
  const double from = ctx.t_at(ctx.view.left - 14), to = ctx.t_at(body.max.x);
  const FontChoice font{FontFamily::Proportional, 11};
  const auto& phrases = ctx.model.captions;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    const CaptionPhrase& p = phrases[i];
    if (p.end_ms < from || p.start_ms > to) continue;
    const float x0 = ctx.x_at(p.start_ms), x1 = ctx.x_at(p.end_ms);
    // Half a pixel comes off both sides, leaving a 1 px gap between phrases that touch. The 2 px
    // minimum applies before that, so the thinnest box is 1 px wide.
    const Rect r{{x0 + 0.5f, body.min.y + 3}, {std::max(x1, x0 + 2) - 0.5f, body.max.y - 3}};
    const Response resp = ui.interact(r, ui.id("captions:phrase:" + std::to_string(i)), Sense::Click);
    // The end is exclusive, so two touching phrases are never both active: at 2000 ms, 1000 to
    // 2000 is over and 2000 to 3000 has begun.
    const bool active = s.playhead_ms >= p.start_ms && s.playhead_ms < p.end_ms;
    // The strengths are out of 255 and become percentages: 115 gives about 45 and 61 about 24.
    // With captions off, the box takes the plain surface colour.
    const Color fill = on ? at_percent(lane, (active || resp.hovered ? 115 : 61) * 100.0 / 255) : pal.surface;
    ui.fill_rect(r, 5, fill);
    if (on && active) ui.stroke_rect(r, 5, 1, lane);
    if (r.width() > 18) {
      ui_kit::Ui inner = ui.child(r);
      inner.set_clip(ui.clip().intersect(r));
      const std::string text = ui_kit::fit_one_line(ui, p.text, font, r.width() - 10);
      ui_kit::paint_text(inner, text, font, on ? pal.text : pal.text_muted, r.min.x + 5, r.center().y, 0);
    }
    if (resp.clicked) s.set_playhead_clamped(ctx.clamp_time(p.start_ms));
    if (!double_pressed(ui, resp)) continue;
    // A phrase from narration selects its clip before the tab command is queued; other phrases
    // open a different tab and leave the selection alone.
    if (p.narration_id) {
      // A narration line's words are rewritten in the Narrator tab.
      s.select_item(SelectionKind::NarrationClip, *p.narration_id);
      ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, 3)));
    } else {
      ctx.actions.push_back(EditorEffect::run(EditorCommand::of(CommandTag::InspectorTab, 1)));
    }
  }
}

}  // namespace palvoro::timeline::captions_lane
