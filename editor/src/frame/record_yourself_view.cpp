#include "editor/src/frame/record_yourself_view.h"

#include "compositor/src/scene/frame_rects.h"
#include "editor/src/stage/stage.h"
#include "editor/src/takes/record_yourself.h"
#include "editor/src/takes/record_yourself_host.h"

namespace palvoro::frame {

void show_record_yourself(Editor& e, ui_kit::Ui& ui) {
  if (!e.record_yourself) return;
  RecordYourself& flow = *e.record_yourself;
  if (!e.project) {
    flow.cancel();
    flow.placement.reset();
    return;
  }
  takes::bind_playback(e, flow);
  flow.present_with = e.prefs.present_with == editor::PresentWith::Camera ? 0 : 1;
  const std::uint8_t chosen = flow.present_with;

  record_yourself::FrameInput in;
  in.playing = e.playing;
  player::Player* shown = e.stage && e.stage->slot ? e.stage->slot->player.get() : nullptr;
  if (shown) {
    in.stage = e.stage->state.last_image_rect;
    in.player = [shown](double instant) -> std::optional<double> {
      const auto t = shown->time_at_instant(instant);
      if (!t.playing) return std::nullopt;
      return t.seconds;
    };
    // Where the camera sits at a time; a hidden camera is shown where the
    // corner bubble would be.
    in.camera_box = [shown, &flow](double ms) -> std::optional<record_yourself::CameraBox> {
      const Scene& scene = shown->scene();
      const double t = ms / 1000;
      CameraLayout layout = scene.camera_layout_at(t);
      if (layout == CameraLayout::Hidden) layout = CameraLayout::Bubble;
      const Vec2 content = scene.content_size_at(t);
      const double cw = flow.live ? flow.live->width : 1920, ch = flow.live ? flow.live->height : 1080;
      const LayoutFrame f = camera::layout_frame(scene.style, layout, false, content.x, content.y, cw, ch);
      return record_yourself::CameraBox{{float(f.camera_center.x), float(f.camera_center.y)},
                                        {float(f.camera_size.x), float(f.camera_size.y)},
                                        float(f.camera_radius), float(scene.style.width)};
    };
  }
  std::vector<EditorEffect> effects;
  record_yourself::show(flow, ui, *e.project, in, effects);
  for (EditorEffect& effect : effects) e.push_effect(std::move(effect));
  if (flow.present_with != chosen) {
    e.prefs.present_with = flow.present_with == 1 ? editor::PresentWith::Voice : editor::PresentWith::Camera;
    e.mark_prefs_changed();
  }
  // The slide steps revealed while presenting live only during a take.
  if (!flow.recording()) e.project->step_presentation.reset();
}

}  // namespace palvoro::frame
