#include "compositor/src/gpu/frame_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>

#include "compositor/src/gpu/background.h"
#include "compositor/src/gpu/frame_description.h"
#include "compositor/src/gpu/palettes.h"
#include "compositor/src/scene/pointer_colors.h"
#include "compositor/src/scene/spans.h"

namespace palvoro::compositor {
namespace {

using P2 = ::palvoro::Vec2;  // double precision, the scene's
using Vec2d = ::palvoro::Vec2;

constexpr double kPi = std::numbers::pi;

float f32(double v) { return std::isfinite(v) ? static_cast<float>(v) : 0.0f; }
Vec2 v2(double x, double y) { return {f32(x), f32(y)}; }
Vec2 v2(P2 p) { return v2(p.x, p.y); }
double mix(double a, double b, double f) { return a + (b - a) * f; }
P2 mix(P2 a, P2 b, double f) { return {mix(a.x, b.x, f), mix(a.y, b.y, f)}; }
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// A screen rectangle (centre, half size) with its angle.
struct ScreenRect {
  P2 centre;
  P2 half;
  double angle = 0;
};

// The largest distance a corner travels between two rectangles.
double corner_motion(const ScreenRect& a, const ScreenRect& b) {
  double most = 0;
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      const double dx = (a.centre.x + sx * a.half.x) - (b.centre.x + sx * b.half.x);
      const double dy = (a.centre.y + sy * a.half.y) - (b.centre.y + sy * b.half.y);
      most = std::max(most, std::hypot(dx, dy));
    }
  }
  return most;
}

// The recorded content inside a screen rectangle: shrunk by the inset band
// (scaled with the zoom) and moved toward the band's origin.
struct Content {
  P2 origin;
  P2 size;
};
Content content_of(const ScreenRect& r, double inset_px, double zoom, const Visuals& v) {
  const double band = inset_px * zoom;
  const P2 half{std::max(r.half.x - band, 2.0), std::max(r.half.y - band, 2.0)};
  const P2 c{r.centre.x + v.inset_origin.x * band, r.centre.y + v.inset_origin.y * band};
  return {{c.x - half.x, c.y - half.y}, {2 * half.x, 2 * half.y}};
}

P2 rotate_about(P2 p, P2 c, double angle) {
  if (angle == 0) return p;
  const double dx = p.x - c.x, dy = p.y - c.y;
  return {c.x + dx * std::cos(angle) - dy * std::sin(angle), c.y + dx * std::sin(angle) + dy * std::cos(angle)};
}

// A point 0..1 of the visible recording in output pixels.
P2 content_point(const Content& c, P2 p, const ScreenRect& r) {
  return rotate_about({c.origin.x + p.x * c.size.x, c.origin.y + p.y * c.size.y}, r.centre, r.angle);
}

std::uint32_t click_style_code(ClickStyle s) { return static_cast<std::uint32_t>(s); }

// The device drawn round the screen: kind 0 none, 1 phone, 2 tablet,
// 3 laptop, 4 display, with the model's index.
struct DeviceChoice {
  std::uint32_t kind = 0;
  std::uint32_t model = 0;
};

DeviceChoice device_choice(const Scene& scene, double t) {
  const DeviceStyle& d = scene.style.device;
  switch (d.frame) {
    case DeviceFrame::None: return {};
    case DeviceFrame::Phone: return {1, std::uint32_t(d.phone)};
    case DeviceFrame::Tablet: return {2, std::uint32_t(d.tablet)};
    case DeviceFrame::Laptop: return {3, std::uint32_t(d.laptop)};
    case DeviceFrame::Display: return {4, 0};
    case DeviceFrame::Auto: {
      const View v = scene.view_at(t);
      switch (device::classify_screen(v.picture_size.x, v.picture_size.y)) {
        case DeviceClass::Phone: return {1, std::uint32_t(d.phone)};
        case DeviceClass::Tablet: return {2, std::uint32_t(d.tablet)};
        case DeviceClass::None: return {};
      }
    }
  }
  return {};
}

// The content as shown is wider than tall: the view's cropped picture, its
// sides swapped while the device is turned a quarter.
bool landscape(const Scene& scene, double t) {
  const Vec2d size = scene.content_size_at(t);
  return size.x > size.y;
}

// The device's margins beyond the screen (left, top, right, bottom) and its
// shape (screen radius, body radius, bezel), in units of the screen's
// shorter side.
void device_rows(DeviceChoice c, bool wide, double a, Vec4& margins, Vec4& shape) {
  const device::DeviceMetrics m =
      c.kind >= 1 && c.kind <= 4 ? device::metrics(std::uint8_t(c.kind - 1), c.model, wide, a) : device::DeviceMetrics{};
  margins = {f32(m.left), f32(m.top), f32(m.right), f32(m.bottom)};
  shape = {f32(m.screen_radius), f32(m.body_radius), f32(m.bezel), 0};
}

FrameBlocks blocks_of(const FrameDescription& d, const Scene& scene, const FrameInputs& in);

}  // namespace

Vec4 linear_color(const Color& c) { return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b), c.a}; }

namespace {

// `slide_now`: a slide shows at t.
double shutter_with(const Scene& scene, double t, double t_prev, bool slide_now) {
  const Style& st = scene.style;
  if (!st.motion_blur.enabled) return 0;
  const double fps = std::max<double>(st.fps, 1);
  double s = fps * std::max(st.motion_blur.amount, 0.0) / 60.0;
  if (!std::isfinite(s) || s <= 0 || !(t_prev < t)) return 0;
  if (!(scene.crop_at(t) == scene.crop_at(t_prev))) return 0;
  if (scene.orientation_at(t).quarters != scene.orientation_at(t_prev).quarters) return 0;
  if (slide_now != scene.slide_slice_at(t_prev * 1000).has_value()) return 0;
  // A cut between the two frames: the picture jumps.
  const timeline::Layout& l = scene.layout();
  const auto ia = l.slice_index_at(t_prev * 1000), ib = l.slice_index_at(t * 1000);
  if (ia && ib && *ia < *ib && scene::cut_in(l, *ia, *ib)) return 0;
  return s;
}

}  // namespace

Visuals visuals_for_frame(const Scene& scene, double t, const std::optional<CameraMotion>& camera) {
  return visuals_for_frame(scene, t, camera, scene.slide_slice_at(t * 1000).has_value());
}

Visuals visuals_for_frame(const Scene& scene, double t, const std::optional<CameraMotion>& camera, bool slide) {
  const Style& st = scene.style;
  Visuals v;
  const double ox = std::isfinite(st.inset.origin[0]) ? std::clamp<double>(st.inset.origin[0], -1, 1) : 0;
  const double oy = std::isfinite(st.inset.origin[1]) ? std::clamp<double>(st.inset.origin[1], -1, 1) : 0;
  v.inset_origin = v2(ox, oy);
  const double ref = std::min<double>(st.width, st.height) / 1080.0;
  v.inset_reach = f32((std::max(std::abs(ox), std::abs(oy)) + 1) * ref * std::max<double>(st.inset.size, 0));
  v.ripple_amp = f32(std::min(std::max(st.cursor.ripple_amplitude, 0.0), 3.0));
  v.ripple_size = f32(std::min(std::max(st.cursor.ripple_size, 0.25), 3.0));
  v.quality = f32(clamp01(st.processing.improve_quality));
  static constexpr float kFinish[7][3] = {{0.055f, 0.06f, 0.068f}, {0.62f, 0.64f, 0.67f}, {0.022f, 0.03f, 0.062f},
                                          {0.06f, 0.16f, 0.34f},   {0.16f, 0.22f, 0.165f}, {0.5f, 0.4f, 0.28f},
                                          {0.62f, 0.38f, 0.38f}};
  const auto fi = std::min<std::size_t>(static_cast<std::size_t>(st.device.finish), 6);
  v.device_color = {kFinish[fi][0], kFinish[fi][1], kFinish[fi][2], 1};
  const DeviceChoice dc = device_choice(scene, t);
  if (dc.kind != 0 && !slide) {
    const bool wide = landscape(scene, t);
    auto all = [](float e) { return Vec4{e, e, e, e}; };
    auto sides = [&](float portrait_side, float portrait_end) {
      return wide ? Vec4{portrait_end, portrait_side, portrait_end, portrait_side}
                  : Vec4{portrait_side, portrait_end, portrait_side, portrait_end};
    };
    switch (dc.kind) {
      case 1: {
        static constexpr float kPhone[4][2] = {{0.048f, 0.048f}, {0.055f, 0.055f}, {0.03f, 0.034f}, {0.075f, 0.27f}};
        const auto m = std::min<std::uint32_t>(dc.model, 3);
        v.device_body = sides(kPhone[m][0], kPhone[m][1]);
        v.device_variant = m;
        break;
      }
      case 2: {
        static constexpr float kTablet[3][2] = {{0.055f, 0.055f}, {0.085f, 0.085f}, {0.085f, 0.16f}};
        const auto m = std::min<std::uint32_t>(dc.model, 2);
        v.device_body = sides(kTablet[m][0], kTablet[m][1]);
        v.device_variant = m;
        break;
      }
      case 3:
        v.device_body = dc.model == 0 ? Vec4{0.03f, 0.03f, 0.03f, 0.05f} : Vec4{0.018f, 0.018f, 0.018f, 0.034f};
        v.device_variant = dc.model & 1;
        break;
      default: v.device_body = all(0.026f); break;
    }
  }
  if (camera && st.camera.refine_edge && std::min(camera->face_box.x, camera->face_box.y) > 0.01) {
    v.face = {f32(camera->face_centre.x), f32(camera->face_centre.y), f32(camera->face_box.x), f32(camera->face_box.y)};
    v.face_weight = f32(camera->face_presence);
  }
  return v;
}

std::pair<float, float> place_caption(const CaptionStyle& style, float w, float h, float bw, float bh,
                                      const std::optional<CameraRect>& camera) {
  float x = 0.5f, y = style.position == CaptionPosition::Bottom ? 1.0f : 0.0f;
  if (style.position01) {
    x = (*style.position01)[0];
    y = (*style.position01)[1];
  }
  x = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.5f;
  y = std::isfinite(y) ? std::clamp(y, 0.0f, 1.0f) : 1.0f;
  const float margin = std::isfinite(style.margin) ? std::clamp(style.margin, 0.0f, 0.45f) : 0.0f;
  const float m = margin * h;
  const float left = std::round((w - 2 * m - bw) * x + m);
  float top = std::round((h - 2 * m - bh) * y + m);
  if (style.avoid_camera && camera && camera->width * camera->height <= 0.5f * w * h &&
      camera->left + camera->width > left && left + bw > camera->left && top + bh > camera->top &&
      camera->top + camera->height > top) {
    const float g = std::round(0.02f * h);
    const float above = camera->top - g - bh;
    const float below = camera->top + camera->height + g;
    const bool up_first = top + bh / 2 > h / 2;
    const float first = up_first ? above : below, second = up_first ? below : above;
    auto usable = [&](float c) { return m <= c && c <= h - m - bh; };
    if (usable(first)) top = std::round(first);
    else if (usable(second)) top = std::round(second);
  }
  return {left, top};
}

void scale_frame(FrameBlocks& f, float k) {
  if (!(k > 0) || k == 1) return;
  Uniforms& u = f.u;
  CursorFx& fx = f.fx;
  auto s2 = [k](Vec2& v) { v.x *= k, v.y *= k; };
  auto s4 = [k](Vec4& v) { v.x *= k, v.y *= k, v.z *= k, v.w *= k; };
  auto s2of4 = [k](Vec4& v) { v.x *= k, v.y *= k; };
  const float dlod = std::log2(k);
  s2(u.output_size);
  u.ref_px *= k;
  s4(u.screen_now);
  s4(u.screen_prev);
  u.radius *= k;
  u.inset_size *= k;
  u.shadow_blur *= k;
  s2(u.shadow_offset);
  s2(u.light_pos);
  u.bg_blur *= k;
  s2(u.bg_offset);
  s2(u.cursor_pos);
  s2(u.cursor_pos_prev);
  s2(u.cursor_size);
  s2(u.cursor_hotspot);
  u.cursor_lod = std::max(u.cursor_lod - dlod, 0.0f);
  u.cursor_shadow_offset *= k;
  u.cursor_shadow_blur *= k;
  for (int i = 0; i < 3; ++i) {
    s2of4(u.clicks[i]);
    u.clicks[i].w *= k;
    s4(u.click_rects[i]);
    u.click_info[i].w *= k;
  }
  s4(u.caption_rect);
  u.cam_radius *= k;
  s2(u.cam_center);
  s2(u.cam_half);
  s2(u.held_center);
  s2(u.held_offset);
  s2(u.held_offset_prev);
  f.v.inset_reach *= k;
  s4(fx.prev_rect);
  fx.prev_lod = std::max(fx.prev_lod - dlod, 0.0f);
  fx.trail_width *= k;
  fx.spot_radius *= k;
  fx.spot_feather *= k;
  fx.glass_frost *= k;
  s4(fx.trail_box);
  for (Vec4& p : fx.trail) s2of4(p);
  s2of4(fx.spot);
  if (fx.effect == 4 || fx.effect == 5) fx.spot.z *= k;  // the loupe's radius, the laser's glow
  fx.sketch.x *= k;
  fx.sketch.y /= k;
}

FrameBlocks frame_blocks_at(const Scene& scene, double t, const FrameInputs& in) {
  return frame_blocks_at(describe_frame(scene, t), scene, in);
}

FrameBlocks frame_blocks_at(const FrameDescription& d, const Scene& scene, const FrameInputs& in) {
  FrameBlocks out = memo::in_frame() ? blocks_of(d, scene, in)
                                     : memo::with_frame_memo([&] { return blocks_of(d, scene, in); });
  if (!d.held_layer()) {
    out.u.caption_rect = in.caption_rect;
    out.u.caption_opacity = in.caption_opacity;
  }
  // The held picture of a join: under (mode 0) or mixed with (mode 1) the
  // incoming clip, its mode in the uniforms counted from 1 (0: none).
  if (d.held.mode == 0 || d.held.mode == 1) {
    apply_held(out.u, d.held);
  } else if (d.held_layer()) {
    out.u.layer_mode = 1;
  }
  scale_frame(out, float(d.scale));
  return out;
}

namespace {

// What the passes of a frame's blocks share: the frame's time and scale,
// and where the screen stands at both ends of the shutter.
struct Frame {
  const FrameDescription& d;
  const Scene& scene;
  const FrameInputs& in;
  const Style& st;
  double t = 0, tp = 0, W = 1, H = 1, ref = 1, shutter = 0;
  bool slide = false;
  ScreenPlacement now, prev;
  DeviceRotation rot_now, rot_prev;
  double zoom_now = 1, zoom_prev_raw = 1, zoom_prev = 1;
  ScreenRect r_now, r_far;
};

// The frame's time, scale and shutter, and the screen now and at the far
// end of the shutter.
Frame frame_of(const FrameDescription& d, const Scene& scene, const FrameInputs& in) {
  const Style& st = scene.style;
  const double t = d.t;
  const double W = std::max<double>(st.width, 1), H = std::max<double>(st.height, 1);
  const double ref = std::min(W, H) / 1080.0;
  const double fps = std::max<double>(st.fps, 1);
  const double tp = std::max(t - 1 / fps, 0.0);
  const bool slide = d.slide.slide();
  const double shutter = shutter_with(scene, t, tp, slide);
  const ScreenPlacement now = memo::placement_at(scene, t);
  // The frame before matters only while the shutter is open.
  const ScreenPlacement prev = shutter > 0 ? memo::placement_at(scene, tp) : now;
  const DeviceRotation rot_now = scene.orientation_at(t), rot_prev = shutter > 0 ? scene.orientation_at(tp) : rot_now;
  const double zoom_now = now.view_size.x / std::max(now.screen.size.x, 1e-9);
  const double zoom_prev_raw = prev.view_size.x / std::max(prev.screen.size.x, 1e-9);
  const double zoom_prev = mix(zoom_now, zoom_prev_raw, shutter);
  ScreenRect r_now{now.view_centre, {now.view_size.x / 2, now.view_size.y / 2}, rot_now.angle};
  ScreenRect r_far{mix(now.view_centre, prev.view_centre, shutter),
                   {mix(now.view_size.x, prev.view_size.x, shutter) / 2, mix(now.view_size.y, prev.view_size.y, shutter) / 2},
                   mix(rot_now.angle, rot_prev.angle, shutter)};
  return Frame{d, scene, in, st, t, tp, W, H, ref, shutter, slide, now, prev, rot_now, rot_prev,
               zoom_now, zoom_prev_raw, zoom_prev, r_now, r_far};
}

// The screen's rectangles at both ends of the shutter, its crop, zoom,
// turn, corners, filter and motion-blur samples.
void screen_pass(const Frame& f, Uniforms& u) {
  const Style& st = f.st;
  const FrameInputs& in = f.in;
  const bool slide = f.slide;
  const double ref = f.ref, zoom_now = f.zoom_now, zoom_prev = f.zoom_prev;
  const ScreenRect &r_now = f.r_now, &r_far = f.r_far;
  const DeviceRotation& rot_now = f.rot_now;
  u.output_size = v2(f.W, f.H);
  u.ref_px = f32(ref);
  u.time = f32(f.t);
  u.screen_now = {f32(r_now.centre.x), f32(r_now.centre.y), f32(r_now.half.x), f32(r_now.half.y)};
  u.screen_prev = {f32(r_far.centre.x), f32(r_far.centre.y), f32(r_far.half.x), f32(r_far.half.y)};
  const Rect01 crop = slide ? Rect01{} : f.scene.crop_at(f.t).clamped();
  u.crop = {f32(crop.x), f32(crop.y), f32(crop.width), f32(crop.height)};
  u.zoom_now = f32(zoom_now);
  u.zoom_prev = f32(zoom_prev);
  u.screen_angle = f32(r_now.angle);
  u.screen_angle_prev = f32(r_far.angle);
  const double arc = std::abs(r_now.angle - r_far.angle) * std::hypot(r_now.half.x, r_now.half.y);
  u.screen_samples = corner_motion(r_now, r_far) + arc > 0.5 ? std::max(in.samples, 1u) : 1;
  u.downscale = st.output.downscale == Downscale::High ? 1 : 0;
  const double smoothing = clamp01(st.corner_smoothing);
  u.radius = st.padding > 0 ? f32(std::max<double>(st.corner_radius, 0) * ref * (1 + 0.8 * smoothing)) : 0.0f;
  u.corner_exponent = f32(2 + 3 * smoothing);
  u.screen_texels = v2(in.screen_width, in.screen_height);
  u.screen_levels = slide ? 1.0f : f32(std::max(in.screen_levels, 1.0));
  u.content_turn = slide ? 0.0f : f32(((rot_now.quarters % 4) + 4) % 4);
  u.screen_opacity = f32(clamp01(f.now.opacity));

}

// The device round the screen; none while a slide shows.
void device_pass(const Frame& f, Uniforms& u) {
  const Scene& scene = f.scene;
  const Style& st = f.st;
  const double t = f.t;
  const bool slide = f.slide;
  const DeviceRotation& rot_now = f.rot_now;
  const DeviceChoice dc = slide ? DeviceChoice{} : device_choice(scene, t);
  if (dc.kind != 0) {
    const bool wide = landscape(scene, t);
    const Vec2d shown = scene.content_size_at(t);
    device_rows(dc, wide, shown.x / std::max(shown.y, 1.0), u.device_margins, u.device_shape);
    u.device_kind = dc.kind;
    u.device_finish = (st.device.finish == DeviceFinish::Light || st.device.finish == DeviceFinish::Sand ||
                       st.device.finish == DeviceFinish::Blush)
                          ? 1
                          : 0;
    const View view = scene.view_at(t);
    const Rect01 vc = view.crop.clamped();
    const bool recorded_wide = view.picture_size.x * vc.width > view.picture_size.y * vc.height;
    const int base = dc.kind == 1 && recorded_wide ? 1 : 0;
    u.device_turn = f32((base + ((rot_now.quarters % 4) + 4) % 4) % 4);
  }

}

// Behind the screen: the inset band, the shadow and the background.
void backdrop_pass(const Frame& f, Uniforms& u) {
  const Style& st = f.st;
  const FrameInputs& in = f.in;
  const double ref = f.ref, W = f.W, H = f.H, zoom_now = f.zoom_now;
  const ScreenPlacement& now = f.now;
  Vec4 inset = linear_color(st.inset.color);
  inset.w = f32(clamp01(st.inset.alpha));
  u.inset_color = inset;
  u.inset_size = f32(std::max<double>(st.inset.size, 0) * ref);

  u.shadow_intensity = f32(clamp01(st.shadow.intensity));
  u.shadow_blur = f32(std::max<double>(st.shadow.blur, 0) * ref * 1.6);
  u.shadow_directional = st.shadow.directional ? 1.0f : 0.0f;
  const double a = st.shadow.angle_deg * kPi / 180;
  u.shadow_offset = v2(st.shadow.distance * ref * std::cos(a), st.shadow.distance * ref * std::sin(a));
  const double hd = std::hypot(W, H) / 2;
  u.light_pos = v2(W / 2 - 1.5 * hd * std::cos(a), H / 2 - 1.5 * hd * std::sin(a));

  const double parallax = clamp01(st.zoom.background_parallax);
  u.bg_scale = f32(1 + parallax * (zoom_now - 1));
  const double base_blur = clamp01(st.background_blur) * W * 0.05;
  const double zoom_blur =
      base_blur == 0 ? clamp01((zoom_now - 1) * 4) * ref * std::max(st.zoom.background_zoom_blur, 0.0) * zoom_now : 0;
  u.bg_blur = f32(base_blur + zoom_blur);
  u.bg_offset = v2(parallax * (now.view_centre.x - zoom_now * now.screen.centre.x),
                   parallax * (now.view_centre.y - zoom_now * now.screen.centre.y));
  u.bg_size = v2(in.background_width, in.background_height);
  u.bg_levels = f32(std::max(in.background_levels, 1.0));
  u.bg_grain = background_grain(st.background, false);

}

// The camera layer, when a camera frame is there to show.
void camera_pass(const Frame& f, const std::optional<CameraMotion>& cam, Uniforms& u) {
  const Style& st = f.st;
  const FrameInputs& in = f.in;
  if (cam && in.camera_width > 0 && in.camera_height > 0 && cam->weight > 0) {
    const CameraStyle& cs = st.camera;
    u.cam_opacity = f32(clamp01(cam->weight));
    u.cam_shadow = f32(clamp01(cs.shadow));
    u.cam_radius = f32(std::max(cam->corner_radius, 0.0));
    u.cam_center = v2(cam->camera_centre);
    u.cam_half = v2(cam->camera_size.x / 2, cam->camera_size.y / 2);
    // The part of the camera picture shown: the style's crop, narrowed to
    // the layer's shape around the framing point.
    const Rect01 crop = cs.crop.clamped();
    const double pic_aspect = in.camera_width * crop.width / std::max(in.camera_height * crop.height, 1e-9);
    const double layer_aspect = cam->camera_size.x / std::max(cam->camera_size.y, 1e-9);
    double w = crop.width, h = crop.height;
    if (pic_aspect > layer_aspect) w *= layer_aspect / pic_aspect;
    else h *= pic_aspect / std::max(layer_aspect, 1e-9);
    const double zoom = std::max(cs.zoom, 1.0);
    const bool framed = cs.face_tracking;
    w /= framed ? zoom : 1;
    h /= framed ? zoom : 1;
    const double fx_c = crop.x + cam->framing_centre.x * crop.width;
    const double fy_c = crop.y + cam->framing_centre.y * crop.height;
    const double ox = std::clamp(fx_c - w / 2, crop.x, crop.x + crop.width - w);
    const double oy = std::clamp(fy_c - h / 2, crop.y, crop.y + crop.height - h);
    u.crop_origin = v2(ox, oy);
    u.crop_size = v2(w, h);
    u.cam_mirror = cs.mirror ? 1.0f : 0.0f;
    u.cam_aspect = f32(in.camera_width / std::max(in.camera_height, 1.0));
    u.cam_cutout = f32(clamp01(cam->second_weight));
    u.cam_edge = f32(clamp01(cs.edge_falloff));
    u.cam_has_matte = in.camera_matte ? 1.0f : 0.0f;
    u.cam_grain = f32(clamp01(cs.adjust.grain));
    u.cam_look = {f32(clamp01(cs.adjust.vignette)), 0, 0, 0};
    u.cam_texel = v2(1 / std::max(in.camera_width, 1.0), 1 / std::max(in.camera_height, 1.0));
    if (const auto* blur = std::get_if<CameraBackground::Blur>(&cs.background.choice)) {
      u.cam_bg_mode = 1;
      u.cam_blur = f32(std::max<double>(blur->amount, 0) * 0.05);
    } else if (const auto* solid = std::get_if<CameraBackground::Solid>(&cs.background.choice)) {
      u.cam_bg_mode = 2;
      u.cam_bg_color = linear_color(solid->color);
    } else if (std::holds_alternative<CameraBackground::Image>(cs.background.choice)) {
      u.cam_bg_mode = 3;
    }
  }

}

// The clicks running at t, on the screen at their places; each small
// element clicked on is outlined.
void clicks_pass(const Frame& f, const Content& c_now, Uniforms& u) {
  const Scene& scene = f.scene;
  const double t = f.t, ref = f.ref, zoom_now = f.zoom_now;
  const ScreenRect& r_now = f.r_now;
  const CursorSettings& settings = f.d.pointer_settings;
  const PointerState* ps = &*f.d.pointer;
  u.click_style = click_style_code(settings.click_style);
  if (settings.click_effect) {
    const double unit = zoom_now * ref * std::max(settings.size, 0.0) / 48;
    std::uint32_t n = 0;
    for (const ClickEffect& e : ps->clicks) {
      if (n == 3) break;
      const P2 p = content_point(c_now, e.position, r_now);
      u.clicks[n] = {f32(p.x), f32(p.y), f32(clamp01(e.progress)), f32(unit)};
      u.click_info[n] = {e.secondary ? 1.0f : 0.0f, 0, settings.theme == CursorTheme::Pixel ? 1.0f : 0.0f, 0};
      // The element the click landed on, outlined when it is small against
      // the screen (a whole window is no target to outline).
      if (e.target && *e.target < scene.pointer.click_targets.size()) {
        const ClickTarget& ct = scene.pointer.click_targets[*e.target];
        if (ct.has_rect && ct.width > 0 && ct.height > 0) {
          const P2 a = content_point(c_now, scene.frame_point_at(t, ct.x, ct.y), r_now);
          const P2 b = content_point(c_now, scene.frame_point_at(t, ct.x + ct.width, ct.y + ct.height), r_now);
          const P2 half{std::abs(b.x - a.x) / 2, std::abs(b.y - a.y) / 2};
          if (half.x <= 0.25 * c_now.size.x && half.y <= 0.25 * c_now.size.y && std::isfinite(half.x + half.y)) {
            u.click_rects[n] = {f32((a.x + b.x) / 2), f32((a.y + b.y) / 2), f32(half.x), f32(half.y)};
            u.click_info[n].y = 1;
            u.click_info[n].w = f32(std::min({half.x, half.y, 9 * unit}));
          }
        }
      }
      ++n;
    }
    u.click_count = n;
  }
}

// The pointer's colours and animation: its mask, the shape it changes
// from, the click flash, the contrast guard and the theme's effect.
void pointer_look_pass(const Frame& f, const Content& c_now, P2 hot_now, double scale, CursorFx& fx) {
  const Scene& scene = f.scene;
  const FrameInputs& in = f.in;
  const double t = f.t, ref = f.ref, zoom_now = f.zoom_now;
  const ScreenRect& r_now = f.r_now;
  const CursorSettings& settings = f.d.pointer_settings;
  const CursorColors colors = cursor::theme_colors(settings);
  const PointerState* ps = &*f.d.pointer;
  const PointerSprite& sp = *in.sprite;
  fx.fill = linear_color(colors.fill);
  fx.rim = linear_color(colors.rim);
  fx.accent = linear_color(colors.accent);
  fx.click = linear_color(colors.click);
  fx.fill.w = fx.rim.w = fx.accent.w = fx.click.w = 1;
  fx.mask = sp.mask ? 1 : 0;
  const double strength = cursor::effective_intensity(settings.animation);
  const bool morphing = in.previous_sprite && ps->morph < 1;
  fx.morph = morphing ? f32(clamp01(ps->morph)) : 1.0f;
  if (morphing) {
    const PointerSprite& pv = *in.previous_sprite;
    fx.prev_rect = {f32(pv.size.x * scale), f32(pv.size.y * scale), f32(pv.hotspot.x * scale),
                    f32(pv.hotspot.y * scale)};
    fx.prev_mask = pv.mask ? 1 : 0;
    const double tpp = scale > 0 ? pv.scale / scale : 1;
    fx.prev_lod = f32(std::max(std::log2(std::max(tpp, 1.0)) - 0.5, 0.0));
  }
  fx.morph_scale = f32(1 - 0.12 * strength * (1 - fx.morph));
  if (settings.animation.flash && ps->clicked && ps->since_click < 0.5) {
    fx.flash = f32(strength * 0.45 * std::exp(-ps->since_click / 0.09));
  }
  fx.guard = settings.contrast_guard ? 1.0f : 0.0f;
  if (settings.theme == CursorTheme::Glass && sp.mask) {
    fx.effect = 1;
    fx.glass_frost = f32(std::clamp(settings.animation.glass_frost, 0.0, 2.0) * 2.2 * scale);
    fx.glass_lens = 0.9f;
  } else if (settings.theme == CursorTheme::Spotlight) {
    fx.effect = 3;
    const double speed = std::clamp(ps->speed / 1.5, 0.0, 1.0);
    const double radius = std::clamp(settings.animation.spotlight_radius, 20.0, 600.0) * scale *
                          (1 + 0.1 * fx.flash + 0.25 * strength * speed);
    fx.spot_radius = f32(radius);
    fx.spot_feather = f32(0.55 * radius);
    fx.spot_dim = f32(std::min(std::max(settings.animation.spotlight_dim, 0.0), 0.95) * clamp01(ps->opacity));
    P2 lag = hot_now;
    if (strength > 0) {
      if (auto lp = scene.pointer_at(std::max(t - 0.07 * strength, 0.0))) lag = content_point(c_now, lp->position, r_now);
    }
    fx.spot = {f32(lag.x), f32(lag.y), 0, 0};
  } else if (settings.theme == CursorTheme::Loupe) {
    fx.effect = 4;
    fx.spot = {f32(hot_now.x), f32(hot_now.y),
               f32(settings.size * std::clamp(settings.animation.loupe_size, 0.8, 4.0) * ref * zoom_now *
                   clamp01(ps->opacity)),
               f32(std::clamp(settings.animation.loupe_zoom, 1.25, 4.0))};
  } else if ((settings.theme == CursorTheme::Comet || settings.theme == CursorTheme::Laser) && strength > 0) {
    const bool comet = settings.theme == CursorTheme::Comet;
    const double span_ms = strength * (comet ? 1.0 : 0.8) * std::clamp(settings.animation.trail_ms, 40.0, 600.0);
    P2 pts[16];
    double length = 0;
    for (int k = 0; k < 16; ++k) {
      const double at = std::max(t - span_ms / 1000 * k / 15.0, 0.0);
      const auto s = scene.pointer_at(at);
      pts[k] = s ? content_point(c_now, s->position, r_now) : hot_now;
      if (k > 0) length += std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y);
    }
    const double c0 = comet ? 30 : 8, d0 = comet ? 60 : 24;
    const double g = std::clamp((length - c0 * ref) / (d0 * ref), 0.0, 1.0) * clamp01(ps->opacity);
    if (g > 0) {
      fx.trail_count = 16;
      fx.trail_width = f32(std::clamp(settings.animation.trail_width, 0.2, 3.0) * (comet ? 5.5 : 2.6) * scale);
      double x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
      for (int k = 0; k < 16; ++k) {
        const double w = comet ? g * (1 - k / 15.0) : g * std::pow(1 - k / 15.0, 0.625);
        fx.trail[k] = {f32(pts[k].x), f32(pts[k].y), f32(w), 0};
        x0 = std::min(x0, pts[k].x), y0 = std::min(y0, pts[k].y);
        x1 = std::max(x1, pts[k].x), y1 = std::max(y1, pts[k].y);
      }
      const double tw = fx.trail_width;
      fx.trail_box = {f32(x0 - tw), f32(y0 - tw), f32(x1 + tw), f32(y1 + tw)};
      fx.effect = 2;
    }
    if (!comet && sp.mask) {
      fx.effect = 5;
      fx.spot = {f32(hot_now.x), f32(hot_now.y), f32(6.5 * scale), 0};
    }
  } else if (settings.theme == CursorTheme::Sketch && sp.mask) {
    fx.effect = 6;
    const double seed = strength > 0 ? std::fmod(std::floor(8 * t), 64.0) : 0;
    fx.sketch = {f32(strength * scale * 0.35), f32(0.55 / std::max(scale, 0.001)), f32(seed), 0};
  }
}

// The pointer: where its hotspot is at both ends of the shutter, its size,
// samples and shadow; then its clicks and its look.
void pointer_pass(const Frame& f, const Visuals& vis, Uniforms& u, CursorFx& fx) {
  const FrameDescription& d = f.d;
  const Scene& scene = f.scene;
  const FrameInputs& in = f.in;
  const double tp = f.tp, ref = f.ref, shutter = f.shutter, zoom_now = f.zoom_now;
  const double zoom_prev_raw = f.zoom_prev_raw;
  const ScreenPlacement& prev = f.prev;
  const ScreenRect& r_now = f.r_now;
  const DeviceRotation& rot_prev = f.rot_prev;
  const CursorSettings& settings = d.pointer_settings;
  const std::optional<PointerState>& ps = d.pointer;
  if (ps && in.sprite && settings.visible) {
    const PointerSprite& sp = *in.sprite;
    const double inset_px = u.inset_size;
    const Content c_now = content_of(r_now, inset_px, zoom_now, vis);
    const P2 hot_now = content_point(c_now, ps->position, r_now);
    P2 hot_far = hot_now;
    double rot_far = ps->rotation;
    if (shutter > 0) {
      const std::optional<PointerState> pp = scene.pointer_at(tp);
      if (pp) {
        const ScreenRect r_prev{prev.view_centre, {prev.view_size.x / 2, prev.view_size.y / 2}, rot_prev.angle};
        const Content c_prev = content_of(r_prev, inset_px, zoom_prev_raw, vis);
        hot_far = mix(hot_now, content_point(c_prev, pp->position, r_prev), shutter);
        rot_far = mix(ps->rotation, pp->rotation, shutter);
      }
    }
    const double scale = zoom_now * ref * std::max(settings.size, 0.0) / 32 * std::max(ps->scale, 0.0);
    u.cursor_pos = v2(hot_now);
    u.cursor_pos_prev = v2(hot_far);
    u.cursor_size = v2(sp.size.x * scale, sp.size.y * scale);
    u.cursor_hotspot = v2(sp.hotspot.x * scale, sp.hotspot.y * scale);
    const double d = std::max({-ps->position.x, ps->position.x - 1, -ps->position.y, ps->position.y - 1, 0.0});
    u.cursor_opacity = f32(clamp01(ps->opacity) * std::clamp(1 - d / 0.01, 0.0, 1.0));
    u.cursor_rotation = f32(ps->rotation * kPi / 180);
    u.cursor_rotation_prev = f32(rot_far * kPi / 180);
    const double moved = std::hypot(hot_now.x - hot_far.x, hot_now.y - hot_far.y);
    // One sample per 0.75 px travelled, at most the screen's own count: a
    // fast pointer's samples then lie apart along its streak, which keeps
    // all of its light, and each costs a sprite tap and its shadow's taps.
    u.cursor_samples = moved <= 0.5 ? 1
                                    : std::clamp(static_cast<std::uint32_t>(std::ceil(moved / 0.75)), 1u,
                                                 std::clamp(in.samples, 1u, 64u));
    const double texels_per_px = scale > 0 ? sp.scale / scale : 1;
    u.cursor_lod = f32(std::log2(std::max(texels_per_px, 1.0)));
    const bool no_shadow_look = settings.theme == CursorTheme::Print || settings.theme == CursorTheme::Laser;
    if (settings.shadow && settings.shadow_opacity > 0 && !no_shadow_look) {
      u.cursor_shadow_opacity = f32(clamp01(settings.shadow_opacity));
      u.cursor_shadow_offset = f32(settings.shadow_offset_pt * scale);
      u.cursor_shadow_blur = f32(settings.shadow_blur_pt * scale);
      u.cursor_shadow_lod = f32(std::log2(std::max(texels_per_px * settings.shadow_blur_pt * scale * 0.5, 1.0)));
    }

    clicks_pass(f, c_now, u);
    pointer_look_pass(f, c_now, hot_now, scale, fx);
  }
}

FrameBlocks blocks_of(const FrameDescription& d, const Scene& scene, const FrameInputs& in) {
  FrameBlocks out;
  const Frame f = frame_of(d, scene, in);
  screen_pass(f, out.u);
  device_pass(f, out.u);
  backdrop_pass(f, out.u);
  const std::optional<CameraMotion> cam = memo::motion_at(scene, f.t);
  out.v = visuals_for_frame(scene, f.t, cam, f.slide);
  camera_pass(f, cam, out.u);
  pointer_pass(f, out.v, out.u, out.fx);
  // Only the camera's grain moves with the time: without it, frames that
  // show the same are the same blocks (and the same frame key).
  if (!(out.u.cam_grain > 0 && out.u.cam_opacity > 0)) out.u.time = 0;
  return out;
}

}  // namespace

namespace {

// The blocks without where the screen, the background's parallax and the
// pointer lie.
Uniforms placeless(Uniforms u) {
  u.screen_now.x = u.screen_now.y = u.screen_prev.x = u.screen_prev.y = 0;
  u.bg_offset = {};
  u.cursor_pos = u.cursor_pos_prev = {};
  u.cursor_rotation = u.cursor_rotation_prev = 0;
  u.cursor_samples = 0;
  return u;
}

// ... and without what follows the zoom's level: the screen's size, the
// background's scale and blur, the pointer's size.
Uniforms sizeless(Uniforms u) {
  u = placeless(u);
  u.screen_now.z = u.screen_now.w = u.screen_prev.z = u.screen_prev.w = 0;
  u.zoom_now = u.zoom_prev = 0;
  u.bg_scale = u.bg_blur = 0;
  u.cursor_size = u.cursor_hotspot = {};
  u.cursor_lod = u.cursor_shadow_offset = u.cursor_shadow_blur = u.cursor_shadow_lod = 0;
  return u;
}

// Whether two frames differ only in what `strip` leaves out (and a plain
// pointer).
bool apart_only(const FrameBlocks& shown, const FrameBlocks& f, Uniforms (*strip)(Uniforms)) {
  if (f.slide || shown.slide || f.reduced_width > 0 || shown.reduced_width > 0) return false;
  if (f.fx.effect != 0 || f.fx.trail_count != 0) return false;
  const Uniforms a = strip(f.u), b = strip(shown.u);
  return std::memcmp(&a, &b, sizeof a) == 0 && std::memcmp(&f.v, &shown.v, sizeof f.v) == 0 &&
         std::memcmp(&f.fx, &shown.fx, sizeof f.fx) == 0;
}

// Whether two frames differ only by where the screen, the background's
// parallax and a plain pointer lie, the screen of the same size.
bool placed_apart_only(const FrameBlocks& shown, const FrameBlocks& f) { return apart_only(shown, f, placeless); }

// The screen put with its centre at `now` and `prev` at the shutter's ends:
// it keeps its size, so its picture moves as a whole and the pointer over
// it moves by as much.
void place_screen(Uniforms& u, Vec2 now, Vec2 prev) {
  u.cursor_pos.x += now.x - u.screen_now.x;
  u.cursor_pos.y += now.y - u.screen_now.y;
  u.cursor_pos_prev.x += prev.x - u.screen_prev.x;
  u.cursor_pos_prev.y += prev.y - u.screen_prev.y;
  u.screen_now.x = now.x;
  u.screen_now.y = now.y;
  u.screen_prev.x = prev.x;
  u.screen_prev.y = prev.y;
}

// One axis of a placement: the point s (-1 at one side of the screen, 1 at
// the other; the background's own pixels) shows at centre + s half.
struct AxisPlace {
  double centre = 0, half = 0;
};

// How far, at most, a point moves from placement `a` to `b` among those
// either shows within [0, extent] (and s within [lo, hi]).
double moved_within(AxisPlace a, AxisPlace b, double extent, double lo, double hi) {
  double from = hi, to = lo;
  for (const AxisPlace& p : {a, b}) {
    if (!(p.half > 0)) return std::numeric_limits<double>::infinity();
    from = std::min(from, std::max(lo, -p.centre / p.half));
    to = std::max(to, std::min(hi, (extent - p.centre) / p.half));
  }
  if (!(from <= to)) from = lo, to = hi;
  auto at = [&](double s) { return std::abs((b.centre - a.centre) + s * (b.half - a.half)); };
  return std::max(at(from), at(to));
}

// The recorded content of a screen rectangle along one axis: shrunk by the
// inset band (scaled with the zoom) and moved toward the band's origin.
AxisPlace content_axis(float centre, float half, const Uniforms& u, float origin, float zoom) {
  const double band = double(u.inset_size) * zoom;
  return {centre + origin * band, std::max(half - band, 2.0)};
}

}  // namespace

namespace {

// How far, at most, a point of the screen, its shadow and corners or the
// background that shows moves from the blocks `was` to `now` at either end
// of the shutter (a screen that changes size upright), and how far the
// background's blur changed.
double largest_move(const Uniforms& was, const Uniforms& now, const Visuals& v) {
  const double w = now.output_size.x, h = now.output_size.y;
  // The screen's shadow and corners reach past its sides.
  const double beyond = double(now.shadow_blur) + std::hypot(now.shadow_offset.x, now.shadow_offset.y) + now.radius;
  const double inf = std::numeric_limits<double>::infinity();
  double most = 0;
  for (const auto& [a, b, za, zb] : {std::tuple{was.screen_now, now.screen_now, was.zoom_now, now.zoom_now},
                                     std::tuple{was.screen_prev, now.screen_prev, was.zoom_prev, now.zoom_prev}}) {
    const double out_x = 1 + beyond / std::max(double(b.z), 1.0), out_y = 1 + beyond / std::max(double(b.w), 1.0);
    most = std::max({most, moved_within({a.x, a.z}, {b.x, b.z}, w, -out_x, out_x),
                     moved_within({a.y, a.w}, {b.y, b.w}, h, -out_y, out_y),
                     moved_within(content_axis(a.x, a.z, was, v.inset_origin.x, za),
                                  content_axis(b.x, b.z, now, v.inset_origin.x, zb), w, -1, 1),
                     moved_within(content_axis(a.y, a.w, was, v.inset_origin.y, za),
                                  content_axis(b.y, b.w, now, v.inset_origin.y, zb), h, -1, 1)});
  }
  // The background: the output's pixel p shows its point (p - offset) / scale.
  return std::max({most, moved_within({was.bg_offset.x, was.bg_scale}, {now.bg_offset.x, now.bg_scale}, w, -inf, inf),
                   moved_within({was.bg_offset.y, was.bg_scale}, {now.bg_offset.y, now.bg_scale}, h, -inf, inf),
                   std::abs(double(now.bg_blur) - was.bg_blur)});
}

// The blocks `u` with the screen at both ends of the shutter at the size,
// and the zoom, of `sized`'s near end, and with its background's scale and
// blur and its pointer's size; the screen keeps its place and the pointer
// the point of the recording it shows.
void take_size(Uniforms& u, const Uniforms& sized, const Visuals& v) {
  const Uniforms from = u;
  auto sized_at = [&](const Vec4& place) { return Vec4{place.x, place.y, sized.screen_now.z, sized.screen_now.w}; };
  const Vec4 now_rect = sized_at(from.screen_now), prev_rect = sized_at(from.screen_prev);
  const float zoom = sized.zoom_now;
  auto keep_point = [&](Vec2& p, const Vec4& was_at, const Vec4& to, float zoom_from) {
    const AxisPlace fx = content_axis(was_at.x, was_at.z, from, v.inset_origin.x, zoom_from);
    const AxisPlace fy = content_axis(was_at.y, was_at.w, from, v.inset_origin.y, zoom_from);
    const AxisPlace tx = content_axis(to.x, to.z, sized, v.inset_origin.x, zoom);
    const AxisPlace ty = content_axis(to.y, to.w, sized, v.inset_origin.y, zoom);
    p.x = float(tx.centre + (p.x - fx.centre) / fx.half * tx.half);
    p.y = float(ty.centre + (p.y - fy.centre) / fy.half * ty.half);
  };
  keep_point(u.cursor_pos, from.screen_now, now_rect, from.zoom_now);
  keep_point(u.cursor_pos_prev, from.screen_prev, prev_rect, from.zoom_prev);
  u.screen_now = now_rect;
  u.screen_prev = prev_rect;
  u.zoom_now = u.zoom_prev = zoom;
  u.bg_scale = sized.bg_scale;
  u.bg_blur = sized.bg_blur;
  u.cursor_size = sized.cursor_size;
  u.cursor_hotspot = sized.cursor_hotspot;
  u.cursor_lod = sized.cursor_lod;
  u.cursor_shadow_offset = sized.cursor_shadow_offset;
  u.cursor_shadow_blur = sized.cursor_shadow_blur;
  u.cursor_shadow_lod = sized.cursor_shadow_lod;
}

}  // namespace

bool hold_small_pan(const FrameBlocks& shown, FrameBlocks& f, float reach) {
  const Uniforms& was = shown.u;
  const Uniforms& now = f.u;
  if (!apart_only(shown, f, sizeless)) return false;
  const bool same_size = placed_apart_only(shown, f);
  // A screen that changes its size is followed on its axes; a turned one
  // only while it keeps its size (every point then moves alike).
  if (!same_size && (now.screen_angle != 0 || now.screen_angle_prev != 0)) return false;
  if (!(largest_move(was, now, f.v) < reach)) return false;
  if (same_size) {
    place_screen(f.u, {was.screen_now.x, was.screen_now.y}, {was.screen_prev.x, was.screen_prev.y});
    f.u.bg_offset = was.bg_offset;
    return true;
  }
  // The pointer stays on the point of the recording it shows, at the size
  // of the screen held.
  Uniforms& u = f.u;
  auto keep_point = [&](Vec2& p, const Vec4& from, const Vec4& to, float zoom_from, float zoom_to) {
    const AxisPlace fx = content_axis(from.x, from.z, now, f.v.inset_origin.x, zoom_from);
    const AxisPlace fy = content_axis(from.y, from.w, now, f.v.inset_origin.y, zoom_from);
    const AxisPlace tx = content_axis(to.x, to.z, was, f.v.inset_origin.x, zoom_to);
    const AxisPlace ty = content_axis(to.y, to.w, was, f.v.inset_origin.y, zoom_to);
    p.x = float(tx.centre + (p.x - fx.centre) / fx.half * tx.half);
    p.y = float(ty.centre + (p.y - fy.centre) / fy.half * ty.half);
  };
  keep_point(u.cursor_pos, now.screen_now, was.screen_now, now.zoom_now, was.zoom_now);
  keep_point(u.cursor_pos_prev, now.screen_prev, was.screen_prev, now.zoom_prev, was.zoom_prev);
  u.screen_now = was.screen_now;
  u.screen_prev = was.screen_prev;
  u.zoom_now = was.zoom_now;
  u.zoom_prev = was.zoom_prev;
  u.bg_offset = was.bg_offset;
  u.bg_scale = was.bg_scale;
  u.bg_blur = was.bg_blur;
  u.cursor_size = was.cursor_size;
  u.cursor_hotspot = was.cursor_hotspot;
  u.cursor_lod = was.cursor_lod;
  u.cursor_shadow_offset = was.cursor_shadow_offset;
  u.cursor_shadow_blur = was.cursor_shadow_blur;
  u.cursor_shadow_lod = was.cursor_shadow_lod;
  return true;
}

bool hold_creeping_size(const FrameBlocks& shown, FrameBlocks& f, float reach) {
  const Uniforms& was = shown.u;
  if (!apart_only(shown, f, sizeless) || placed_apart_only(shown, f)) return false;
  if (f.u.screen_angle != 0 || f.u.screen_angle_prev != 0) return false;
  // The size shown at the shutter's near end, for both ends: the screen
  // then keeps its size over the shutter and from the frame shown, a pan.
  Uniforms held = f.u;
  take_size(held, was, f.v);
  if (!(largest_move(held, f.u, f.v) < reach)) return false;
  f.u = held;
  return true;
}

void put_on_pan_grid(FrameBlocks& f) {
  // 2^-10: every multiple of it below 2^13 is a float, and so is the same
  // plus or minus a whole number of pixels.
  constexpr float kGrid = 1024.0f, kWithin = 8192.0f;
  auto on_grid = [&](float v) { return std::abs(v) < kWithin ? std::round(v * kGrid) / kGrid : v; };
  place_screen(f.u, {on_grid(f.u.screen_now.x), on_grid(f.u.screen_now.y)},
               {on_grid(f.u.screen_prev.x), on_grid(f.u.screen_prev.y)});
}

namespace {

// The background behind a pan moved by whole pixels keeps the place shown
// while its own (its parallax moves it slower than the screen) lies within
// a quarter of a pixel of it, as a held pan's does: a frame whose screen
// moved by no whole pixel then differs from the one shown by its pointer
// alone, and is drawn only about it.
void hold_background(const Uniforms& was, Uniforms& u) {
  constexpr float kReach = 0.25f;
  if (std::abs(u.bg_offset.x - was.bg_offset.x) < kReach && std::abs(u.bg_offset.y - was.bg_offset.y) < kReach)
    u.bg_offset = was.bg_offset;
}

}  // namespace

bool snap_pan(const FrameBlocks& shown, FrameBlocks& f) {
  const Uniforms& was = shown.u;
  const Uniforms& now = f.u;
  if (now.screen_samples != 1 || !placed_apart_only(shown, f)) return false;
  const float dx = std::round(now.screen_now.x - was.screen_now.x), dy = std::round(now.screen_now.y - was.screen_now.y);
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const Vec2 to{was.screen_now.x + dx, was.screen_now.y + dy}, to_prev{was.screen_prev.x + dx, was.screen_prev.y + dy};
  // Moved by exactly that many pixels (a float sum may round). The screen
  // then lies within half a pixel of where it is; the far end of a shutter
  // that travels less than a sample's 0.75 pixels, which only the edges'
  // single sample reads halfway along, within a pixel of its own.
  if (to.x - was.screen_now.x != dx || to.y - was.screen_now.y != dy || to_prev.x - was.screen_prev.x != dx ||
      to_prev.y - was.screen_prev.y != dy)
    return false;
  if (!(std::abs(to_prev.x - now.screen_prev.x) < 1.0f) || !(std::abs(to_prev.y - now.screen_prev.y) < 1.0f)) return false;
  place_screen(f.u, to, to_prev);
  hold_background(was, f.u);
  return true;
}

// How far ahead of a blurred pan's own travel one taken afresh lies, as a
// share of the reach.
constexpr float kLeadShare = 0.8f;

bool snap_blurred_pan(const FrameBlocks& shown, FrameBlocks& f, float reach, float share) {
  const Uniforms& was = shown.u;
  const Uniforms& now = f.u;
  if (now.screen_samples <= 1 || !placed_apart_only(shown, f)) return false;
  if (now.screen_now.z != now.screen_prev.z || now.screen_now.w != now.screen_prev.w) return false;
  const float dx = std::round(now.screen_now.x - was.screen_now.x), dy = std::round(now.screen_now.y - was.screen_now.y);
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  const Vec2 to{was.screen_now.x + dx, was.screen_now.y + dy};
  if (to.x - was.screen_now.x != dx || to.y - was.screen_now.y != dy) return false;
  // The travel of the shutter shown, while it stays within `reach` of this
  // frame's own on both axes: the blur's streaks then keep their length
  // and direction, and the picture is the one shown moved.
  const float travel_x = now.screen_prev.x - now.screen_now.x, travel_y = now.screen_prev.y - now.screen_now.y;
  const float kept_x = was.screen_prev.x - was.screen_now.x, kept_y = was.screen_prev.y - was.screen_now.y;
  // A long streak hides a change in proportion to its length.
  reach = std::max(reach, share * std::hypot(travel_x, travel_y));
  Vec2 to_prev{to.x + travel_x, to.y + travel_y};
  if (std::abs(travel_x - kept_x) < reach && std::abs(travel_y - kept_y) < reach) {
    const Vec2 moved{was.screen_prev.x + dx, was.screen_prev.y + dy};
    if (moved.x - was.screen_prev.x == dx && moved.y - was.screen_prev.y == dy) to_prev = moved;
  } else if (was.screen_samples > 1 && was.screen_now.z == was.screen_prev.z && was.screen_now.w == was.screen_prev.w) {
    // A pan's travel changes steadily: taken afresh a little ahead of this
    // frame's own, the way it drifted from the one shown (still within
    // `reach` of it), it serves the frames that follow for longer.
    auto ahead = [reach](float travel, float kept) {
      return travel + std::clamp(travel - kept, -kLeadShare * reach, kLeadShare * reach);
    };
    to_prev = {to.x + ahead(travel_x, kept_x), to.y + ahead(travel_y, kept_y)};
  }
  place_screen(f.u, to, to_prev);
  hold_background(was, f.u);
  return true;
}

}  // namespace palvoro::compositor
