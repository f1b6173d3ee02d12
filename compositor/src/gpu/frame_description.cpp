#include "compositor/src/gpu/frame_description.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/scene/frame_memo.h"

namespace palvoro::compositor {

SlidePlace slide_place_at(const Scene& scene, double t) {
  SlidePlace p;
  if (!std::isfinite(t)) return p;
  p.slice = scene.layout().slide_ref_at(t * 1000);
  if (p.slide() && scene.callouts && !scene.callouts->slides.empty()) {
    p.shown = ::palvoro::slides::find(scene.callouts->slides, p.slice->ref.id);
  }
  return p;
}

overlays::CalloutFrameInput overlay_place(const Scene& scene, double t, bool slide) {
  overlays::CalloutFrameInput in;
  in.out_w = float(std::max(scene.style.width, 1u));
  in.out_h = float(std::max(scene.style.height, 1u));
  const ScreenPlacement p = memo::placement_at(scene, t);
  in.shown.center = p.view_centre;
  in.shown.size = p.view_size;
  in.shown.pivot = p.view_centre;
  if (!slide) {
    const DeviceRotation rot = scene.orientation_at(t);
    in.shown.angle = rot.angle;
    in.shown.quarter_turns = rot.quarters;
  }
  in.shown.crop = slide ? Rect01{0, 0, 1, 1} : scene.crop_at(t).clamped();
  in.visibility = float(std::clamp(std::isfinite(p.opacity) ? p.opacity : 1.0, 0.0, 1.0));
  const double zoom = p.view_size.x / std::max(p.screen.size.x, 1e-9);
  in.zoom = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
  return in;
}

namespace {

FrameDescription describe(const Scene& scene, double t, const HeldParams& held, bool supersample) {
  const Style& st = scene.style;
  FrameDescription d;
  d.t = std::isfinite(t) ? t : 0;
  d.width = std::max(st.width, 1u);
  d.height = std::max(st.height, 1u);
  d.scale = supersample ? 2 : 1;
  d.held = held;
  d.slide = slide_place_at(scene, d.t);
  d.pointer_settings = scene.pointer_settings_at(d.t);
  if (!d.slide.slide()) d.pointer = scene.pointer_at(d.t);
  for (const ZoomSegment& z : scene.zoom_track) {
    if (std::isfinite(z.level)) d.largest_zoom = std::max(d.largest_zoom, z.level);
  }
  if (scene.camera) d.camera_time = scene.camera_time_at(d.t);
  d.overlay_place = overlay_place(scene, d.t, d.slide.slide());

  // The caption frame, followed on the recording's time (none on slides
  // and holds, where it follows the output time alone).
  const CaptionStyle& cs = st.captions;
  if (!d.held_layer() && cs.enabled && !scene.captions.empty()) {
    const double ms = d.t * 1000;
    std::optional<double> source;
    if (!d.slide.slice) {
      source = scene.layout().source_ms_near(ms);
      if (!source) {
        const auto sl = scene.slices();
        source = sl.empty() ? 0.0 : sl.back().source_end_ms;
      }
    }
    std::optional<CaptionFrame> frame = captions::frame_at(scene.captions, source, ms, cs);
    if (frame && frame->block < scene.captions.size() && frame->opacity > 0) d.caption = std::move(frame);
  }
  return d;
}

}  // namespace

FrameDescription describe_frame(const Scene& scene, double t, const HeldParams& held, bool supersample) {
  if (memo::in_frame()) return describe(scene, t, held, supersample);
  return memo::with_frame_memo([&] { return describe(scene, t, held, supersample); });
}

}  // namespace palvoro::compositor
