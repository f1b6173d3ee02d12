/*
 * Connects the record-yourself flow to the editor: its playback, preferences, preview and effects.
 * The flow is created on first use and kept on the editor, where closed is a state of the flow and
 * not a missing object. Each frame `show_record_yourself` opens the flow if an import has just
 * finished, copies the editor's state in, draws it, then carries effects and a changed presenting
 * choice back out.
 */
#include "editor/src/frame/record_yourself_host.h"

#include <utility>

#include "compositor/src/scene/frame_rects.h"
#include "editor/src/stage/stage.h"
#include "editor/src/takes/record_scope.h"
#include "editor/src/takes/record_yourself.h"

namespace palvoro::frame {

namespace {

// Pauses and plays the edit the way the play command does.
void bind_playback(Editor& e, RecordYourself& flow) {
  flow.playing = e.playing;
  // Captures the editor by reference, which holds as long as the flow stays owned by that editor.
  flow.set_playing = [&e](bool on) {
    e.playing = on;
    e.shuttle_speed = 0;
    // Both shuttle values are cleared, since a shuttle speed left over would override normal
    // playing.
    e.shuttle_accumulator = 0;
  };
}

void push_all(Editor& e, std::vector<EditorEffect>& effects) {
  for (EditorEffect& effect : effects) e.push_effect(std::move(effect));
}

}  // namespace

// Creates the flow if needed; the two queries below only look, so asking whether it is open never
// creates one.
RecordYourself& record_yourself_of(Editor& e) {
  if (!e.record_yourself) e.record_yourself = std::make_shared<RecordYourself>();
  return *e.record_yourself;
}

bool record_yourself_open(const Editor& e) { return e.record_yourself && !e.record_yourself->is_closed(); }

bool recording_yourself(const Editor& e) { return e.record_yourself && e.record_yourself->recording(); }

void start_record_yourself(Editor& e) {
  // Not started while a voiceover is being recorded.
  if (!e.project || e.voiceover_recording) return;
  RecordYourself& flow = record_yourself_of(e);
  bind_playback(e, flow);
  flow.present_with = e.prefs.present_with == editor::PresentWith::Camera ? 0 : 1;
  std::vector<EditorEffect> effects;
  flow.open(*e.project, effects);
  push_all(e, effects);
}

bool open_record_yourself_over(Editor& e, double start_ms, double end_ms, std::optional<std::string> name,
                               std::uint8_t present_with) {
  if (!e.project) return false;
  RecordYourself& flow = record_yourself_of(e);
  // A flow still in setup is cancelled and replaced; one that can't be cancelled stays as it is
  // and the caller gets false.
  if (!flow.is_closed() && !flow.cancel_if_setup()) return false;
  bind_playback(e, flow);
  flow.present_with = e.prefs.present_with == editor::PresentWith::Camera ? 0 : 1;
  std::vector<EditorEffect> effects;
  flow.open_with_request(*e.project, start_ms, end_ms, std::move(name), present_with, effects);
  push_all(e, effects);
  return true;
}

void open_record_yourself_after_import(Editor& e) {
  // The flag is cleared whatever the other tests say, so each import opens the flow at most once,
  // even if no project is open at that moment.
  if (!std::exchange(e.just_imported, false) || !e.project || record_yourself_open(e)) return;
  EditorState& s = *e.project;
  // The stretch that plays first: the part at the start (or the whole video).
  const double playhead = std::exchange(s.playhead_ms, 0.0);
  // `ThisPart` goes by the playhead, which is why it is set to 0 for this call and put back right
  // after.
  const auto [start, end] = record_scope::record_range(s, record_scope::scope::ThisPart{});
  s.playhead_ms = playhead;
  // An empty range opens nothing.
  if (end > start) open_record_yourself_over(e, start, end, std::nullopt, 2);
}

void show_record_yourself(Editor& e, ui_kit::Ui& ui) {
  open_record_yourself_after_import(e);
  if (!e.record_yourself) return;
  RecordYourself& flow = *e.record_yourself;
  // With the project gone there is nothing to record over, so the flow and its placement are
  // dropped before anything below reads the project.
  if (!e.project) {
    flow.cancel();
    flow.placement.reset();
    return;
  }
  // Repeated each frame so that the flow sees play and pause made elsewhere in the editor.
  bind_playback(e, flow);
  flow.present_with = e.prefs.present_with == editor::PresentWith::Camera ? 0 : 1;
  // Kept to tell, after drawing, whether the user switched between camera (0) and voice (1).
  const std::uint8_t chosen = flow.present_with;

  record_yourself::FrameInput in;
  in.playing = e.playing;
  // A plain pointer, used only by callbacks in `in`, which is local to this frame. Without a
  // preview the stage and both callbacks stay unset.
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
      // The flow counts in milliseconds and the scene in seconds: 1500 becomes 1.5.
      const double t = ms / 1000;
      CameraLayout layout = scene.camera_layout_at(t);
      if (layout == CameraLayout::Hidden) layout = CameraLayout::Bubble;
      const Vec2 content = scene.content_size_at(t);
      // Until a live camera gives its size, 1920 by 1080 is assumed for the box's shape.
      const double cw = flow.live ? flow.live->width : 1920, ch = flow.live ? flow.live->height : 1080;
      const LayoutFrame f = camera::layout_frame(scene.style, layout, false, content.x, content.y, cw, ch);
      return record_yourself::CameraBox{{float(f.camera_center.x), float(f.camera_center.y)},
                                        {float(f.camera_size.x), float(f.camera_size.y)},
                                        float(f.camera_radius), float(scene.style.width)};
    };
  }
  std::vector<EditorEffect> effects;
  record_yourself::show(flow, ui, *e.project, in, effects);
  push_all(e, effects);
  // Preferences are marked changed only when the choice differs, not on every frame.
  if (flow.present_with != chosen) {
    e.prefs.present_with = flow.present_with == 1 ? editor::PresentWith::Voice : editor::PresentWith::Camera;
    e.mark_prefs_changed();
  }
  // The slide steps revealed while presenting live only during a take.
  if (!flow.recording()) e.project->step_presentation.reset();
}

}  // namespace palvoro::frame
