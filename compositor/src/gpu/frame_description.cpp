#include "compositor/src/gpu/frame_description.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/gpu/content_layers.h"
#include "compositor/src/scene/frame_memo.h"

namespace palvoro::compositor {

SlidePlace slide_place_at(const Scene& scene, double t) {
  SlidePlace p;
  if (!std::isfinite(t)) return p;
  p.slice = scene.layout().slide_ref_at(t * 1000);
  if (p.slide() && scene.callouts && !scene.callouts->slides.empty()) {
    p.shown = scene.callouts->slides.find(p.slice->ref.id);
  }
  return p;
}

overlays::CalloutFrameInput overlay_place(const Scene& scene, double t, bool slide) {
  overlays::CalloutFrameInput in;
  in.out_w = float(std::max(scene.style.width, 1u));
  in.out_h = float(std::max(scene.style.height, 1u));
  in.placeholders = scene.placeholders;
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

std::span<const keys::Press> KeyPressList::of(const Scene& scene) {
  const std::pair<const void*, std::size_t> from{scene.key_presses.data(), scene.key_presses.size()};
  if (from != from_) {
    presses_.clear();
    presses_.reserve(scene.key_presses.size());
    for (const PlacedKeyPress& k : scene.key_presses) presses_.push_back(keys::key_press(k.key, k.t));
    from_ = from;
  }
  return presses_;
}

namespace {

std::optional<ShortcutPlate> shortcut_plate(const Scene& scene, double t, KeyPressList* kept) {
  const ShortcutStyle& ss = scene.style.overlays.shortcuts;
  if (!ss.enabled || scene.key_presses.empty()) return std::nullopt;
  KeyPressList own;
  const std::optional<shortcuts::View> view = shortcuts::overlay_at((kept ? *kept : own).of(scene), ss, t);
  if (!view || !(view->opacity > 0)) return std::nullopt;
  const double want = std::round(ss.size * std::max(scene.style.height, 1u));
  ShortcutPlate plate;
  plate.content = view->content;
  plate.theme = ss.theme;
  plate.size = float(std::max(std::isfinite(want) ? std::min(want, 4096.0) : 8.0, 8.0));
  plate.scale = view->scale;
  plate.offset = view->offset;
  plate.opacity = view->opacity;
  return plate;
}

// The callout cards, the click label, the lens and the shortcut plate.
void describe_overlays(FrameDescription& d, const Scene& scene, const DescribeContext& context) {
  const overlays::CalloutFrameInput& in = d.overlay_place;
  if (context.fonts && scene.callouts && !scene.callouts->callouts.empty()) {
    d.callouts = overlays::callout_frame(scene, d.t, *context.fonts, in);
  }
  d.click_label = overlays::click_label::at(scene, d.t, in);
  const magnifier::ShownFrame shown{{in.out_w, in.out_h}, in.shown.center, in.shown.size};
  if (const auto lens = magnifier::lens_at(scene, shown, d.t)) {
    d.lens = magnifier::lens_uniforms(*lens, scene.style.overlays.magnifier, {in.out_w, in.out_h});
  }
  d.shortcut = shortcut_plate(scene, d.t, context.presses);
}

// The masks at t with the glass cards' backdrops (in the held picture the
// window's own masks only).
void describe_masks(FrameDescription& d, const Scene& scene) {
  d.masks = overlays::frame_masks(scene, d.t, d.callouts.extra_masks);
  if (d.masks.empty()) return;
  const ScreenPlacement p = memo::placement_at(scene, d.t);
  d.masks_shown = scene.orientation_at(d.t).quarters % 2 != 0 ? p.screen.size.x : p.screen.size.y;
}

FrameDescription describe(const Scene& scene, double t, const HeldParams& held, bool supersample,
                          const DescribeContext& context) {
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
  if (!d.held_layer()) describe_overlays(d, scene, context);
  describe_masks(d, scene);
  return d;
}

}  // namespace

FrameDescription describe_frame(const Scene& scene, double t, const HeldParams& held, bool supersample,
                                const DescribeContext& context) {
  if (memo::in_frame()) return describe(scene, t, held, supersample, context);
  return memo::with_frame_memo([&] { return describe(scene, t, held, supersample, context); });
}

}  // namespace palvoro::compositor
