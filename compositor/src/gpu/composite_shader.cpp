// The composite program: one full-screen pass that draws an output frame.
// Features that the frame's parameters switch on or off are compiled as
// variants (defines), so llvmpipe runs straight code.

#include "compositor/src/gpu/composite_shader.h"

namespace palvoro::compositor {

const char* composite_blocks_source() {
  return R"(
layout(std140, binding = 0) uniform Uniforms {
  vec2 output_size; float ref_px; float time;
  vec4 screen_now; vec4 screen_prev; vec4 crop;
  float zoom_now; float zoom_prev; uint screen_samples; uint downscale;
  float radius; float corner_exponent; vec2 screen_texels;
  vec4 inset_color;
  float inset_size; float shadow_intensity; float shadow_blur; float shadow_directional;
  vec2 shadow_offset; vec2 light_pos;
  float bg_scale; float bg_blur; vec2 bg_offset;
  vec2 bg_size; float bg_levels; float bg_grain;
  uint device_kind; uint device_finish; float screen_levels; float device_turn;
  vec4 device_margins; vec4 device_shape;
  vec2 cursor_pos; vec2 cursor_pos_prev; vec2 cursor_size; vec2 cursor_hotspot;
  float cursor_opacity; float cursor_rotation; float cursor_rotation_prev; uint cursor_samples;
  float cursor_lod; float cursor_shadow_opacity; float cursor_shadow_offset; float cursor_shadow_blur;
  float cursor_shadow_lod; uint click_style; uint click_count; float screen_angle;
  vec4 clicks[3];
  vec4 caption_rect;
  float caption_opacity; float cam_opacity; float cam_shadow; float cam_radius;
  vec2 cam_center; vec2 cam_half; vec2 crop_origin; vec2 crop_size;
  vec4 cam_bg_color;
  uint cam_bg_mode; float cam_mirror; float cam_blur; float cam_aspect;
  float cam_cutout; float cam_edge; float cam_has_matte; float cam_grain;
  vec4 cam_look;
  float cam_pad; float screen_angle_prev; vec2 cam_texel;
  float content_turn; float screen_opacity; uint layer_mode; float held_opacity;
  vec2 held_center; vec2 held_offset; vec2 held_offset_prev; float held_scale; float held_scale_prev;
  uint held_mode; uint held_samples;
  vec4 click_rects[3]; vec4 click_info[3];
} u;

layout(std140, binding = 9) uniform Visuals {
  vec4 device_color; vec4 device_body; vec4 face;
  vec2 inset_origin; float ripple_amp; float ripple_size;
  float quality; float face_weight; uint device_variant; float inset_reach;
} v;

layout(std140, binding = 12) uniform CursorFx {
  vec4 fill; vec4 rim; vec4 accent; vec4 click; vec4 prev_rect;
  uint mask; uint prev_mask; float morph; float prev_lod;
  uint effect; float flash; uint trail_count; float trail_width;
  float spot_radius; float spot_feather; float spot_dim; float glass_frost;
  float guard; float glass_lens; float morph_scale; float pad;
  vec4 trail_box; vec4 trail[16]; vec4 spot; vec4 sketch;
} fx;

)";
}

const char* composite_fragment_source() {
  return R"(
// The pointer's effect (0 none, 1 glass, 2 comet, 3 spotlight, 4 loupe,
// 5 laser, 6 sketch) is compiled in: llvmpipe runs both sides of a branch.
#ifndef POINTER_EFFECT
#define POINTER_EFFECT 0
#endif

layout(binding = 1) uniform sampler2D screen_tex;
layout(binding = 2) uniform sampler2D background_tex;
layout(binding = 4) uniform sampler2D cursor_tex;
layout(binding = 5) uniform sampler2D caption_tex;
#ifdef HQ_SEPARABLE
layout(binding = 14) uniform sampler2D rows_tex;
#endif
#ifdef BACKDROP
layout(binding = 15) uniform sampler2D backdrop_tex;
#endif
#ifdef MOTION_LEVEL
// The one level of the screen that every motion-blur sample reads, alone:
// a tap at a constant level takes the sampler's shortest path.
layout(binding = 16) uniform sampler2D motion_tex;
#endif

out vec4 frag_color;

float hash2(vec2 p) {
  vec2 q = fract(p * vec2(0.1031, 0.1030));
  vec2 r = q + dot(q, q.yx + 33.33);
  return fract((r.x + r.y) * r.x);
}

float pixel_jitter(vec2 p) {
  return fract(52.9829189 * fract(dot(floor(p), vec2(0.06711056, 0.00583715))));
}

vec3 srgb_encode(vec3 c) {
  vec3 lo = c * 12.92;
  vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
  return mix(hi, lo, lessThan(c, vec3(0.0031308)));
}

vec3 srgb_decode(vec3 c) {
  vec3 lo = c / 12.92;
  vec3 hi = pow(max((c + 0.055) / 1.055, vec3(0.0)), vec3(2.4));
  return mix(hi, lo, lessThan(c, vec3(0.04045)));
}

vec2 spin(vec2 p, float a) {
  if (a == 0.0) return p;
  float c = cos(a), s = sin(a);
  return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// A turn by the screen's angle: compiled out for the frames (nearly all)
// whose screen does not turn, since a branch on the angle would not spare
// the cosine and the sine.
vec2 turn(vec2 p, float a) {
#ifdef TURNED
  return spin(p, a);
#else
  return p;
#endif
}

float rounded_box(vec2 p, vec2 half_size, float radius, float n) {
  float r = clamp(radius, 0.0, min(half_size.x, half_size.y));
  vec2 q = abs(p) - half_size + r;
  vec2 c = max(q, vec2(0.0));
  float m = max(c.x, c.y);
  float corner = 0.0;
#ifdef CIRCLE_CORNERS
  // n = 2: the p-norm is the length and its gradient has unit length.
  corner = m > 0.0 ? length(c) : 0.0;
#else
  if (m > 0.0) {
    // k^n and s^(1/n) through shared logarithms: fewer powers per pixel.
    vec2 k = max(c / m, vec2(1e-30));
    vec2 kn = exp2(n * log2(k));
    float s = kn.x + kn.y;
    float root = exp2(log2(s) / n);  // s^(1/n)
    float pnorm = m * root;
    vec2 g = (kn / k) / (s / root);  // k^(n-1) / s^((n-1)/n)
    corner = (pnorm - r) / max(length(g), 0.0001) + r;
  }
#endif
  return corner + min(max(q.x, q.y), 0.0) - r;
}

float circle_box(vec2 p, vec2 half_size, float radius) {
  float r = clamp(radius, 0.0, min(half_size.x, half_size.y));
  vec2 q = abs(p) - half_size + r;
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

float coverage(float d) { return clamp(0.5 - d, 0.0, 1.0); }

float erf_approx(float x) {
  float t = 1.0 / (1.0 + 0.47047 * abs(x));
  float poly = 0.3480242 * t - 0.0958798 * t * t + 0.7478556 * t * t * t;
  return sign(x) * (1.0 - poly * exp(-x * x));
}

float soft_coverage(float d, float s) {
  return 0.5 - 0.5 * erf_approx(d / (max(s, 0.5) * 1.41421356));
}

// ---- background ----

vec3 bspline_level(float level, vec2 uv) { return bspline_tap(background_tex, uv, level); }

vec3 background(vec2 p, float extra_blur) {
  vec2 q = (p - u.bg_offset) / u.bg_scale;
  vec2 uv = q / u.bg_size;
  float r = (u.bg_blur + extra_blur) / u.bg_scale;
  vec3 c;
#ifndef BG_BLUR
  c = textureLod(background_tex, uv, 0.0).rgb;
#else
  if (r < 0.6) {
    c = textureLod(background_tex, uv, 0.0).rgb;
  } else {
    float lod = clamp(log2(r * 0.75), 0.0, u.bg_levels - 1.0);
    float l0 = floor(lod);
    float l1 = min(l0 + 1.0, u.bg_levels - 1.0);
    c = bspline_level(l0, uv);
    if (l1 != l0) c = mix(c, bspline_level(l1, uv), lod - l0);
  }
#endif
#ifdef BG_GRAIN
  if (extra_blur == 0.0) {
    float g = hash2(floor(q)) + hash2(floor(q) + 19.19) - 1.0;
    vec3 s = sqrt(max(c, vec3(0.0))) + g * u.bg_grain * 0.25;
    c = s * s;
  }
#endif
  return c;
}

// ---- screen content ----

uint content_turns() { return uint(u.content_turn + 0.5) % 4u; }

vec2 to_stored(vec2 c) {
  uint k = content_turns();
  vec2 s = c;
  if (k == 1u) s = vec2(c.y, 1.0 - c.x);
  else if (k == 2u) s = vec2(1.0 - c.x, 1.0 - c.y);
  else if (k == 3u) s = vec2(1.0 - c.y, c.x);
  return u.crop.xy + s * u.crop.zw;
}

vec3 trilinear(vec2 uv, float r) {
  return textureLod(screen_tex, uv, clamp(log2(max(r, 0.001)), 0.0, u.screen_levels - 1.0)).rgb;
}

// The level every motion-blur sample of the frame reads (set once per pixel
// from the parameters alone, so that the taps of all pixels share it).
float sample_lod = 0.0;

#ifdef HQ
vec3 refine(vec2 uv, vec3 centre, float r) {
#ifndef REFINE
  return centre;  // no improvement asked for: compiled out
#endif
  float amount = v.quality * clamp((1.0 - r) / 0.5, 0.0, 1.0);
  if (amount <= 0.0) return centre;
  vec2 tx = 1.0 / u.screen_texels;
  vec3 sc = sqrt(max(centre, vec3(0.0)));
  vec3 n0 = sqrt(max(textureLod(screen_tex, uv + vec2(tx.x, 0.0), 0.0).rgb, vec3(0.0)));
  vec3 n1 = sqrt(max(textureLod(screen_tex, uv - vec2(tx.x, 0.0), 0.0).rgb, vec3(0.0)));
  vec3 n2 = sqrt(max(textureLod(screen_tex, uv + vec2(0.0, tx.y), 0.0).rgb, vec3(0.0)));
  vec3 n3 = sqrt(max(textureLod(screen_tex, uv - vec2(0.0, tx.y), 0.0).rgb, vec3(0.0)));
  vec3 d0 = sqrt(max(textureLod(screen_tex, uv + vec2(2.0, 2.0) * tx, 0.0).rgb, vec3(0.0)));
  vec3 d1 = sqrt(max(textureLod(screen_tex, uv + vec2(-2.0, -2.0) * tx, 0.0).rgb, vec3(0.0)));
  vec3 d2 = sqrt(max(textureLod(screen_tex, uv + vec2(2.0, -2.0) * tx, 0.0).rgb, vec3(0.0)));
  vec3 d3 = sqrt(max(textureLod(screen_tex, uv + vec2(-2.0, 2.0) * tx, 0.0).rgb, vec3(0.0)));
  vec3 lo = min(min(min(sc, n0), min(n1, n2)), n3);
  vec3 hi = max(max(max(sc, n0), max(n1, n2)), n3);
  vec3 flo = min(min(d0, d1), min(d2, d3));
  vec3 fhi = max(max(d0, d1), max(d2, d3));
  vec3 sp = max(hi, fhi) - min(lo, flo);
  float spread = max(sp.r, max(sp.g, sp.b));
  float flat_ = 1.0 - smoothstep(0.012, 0.03, spread);
  vec3 ring = (n0 + n1 + n2 + n3) * 0.25;
  vec3 wide = (sc + n0 + n1 + n2 + n3 + d0 + d1 + d2 + d3) / 9.0;
  vec3 o = mix(sc, wide, flat_ * amount);
  vec3 e = hi - lo;
  float edge = max(e.r, max(e.g, e.b));
  float adapt = 1.0 - smoothstep(0.1, 0.45, edge);
  float gain = 1.1 * amount * (1.0 - flat_) * (0.3 + 0.7 * adapt);
  o = clamp(o + (sc - ring) * gain, lo, hi);
  return o * o;
}

vec3 screen_color_hq(vec2 uv, float r) {
#ifdef HQ_MAGNIFY
  {
    vec2 dims = u.screen_texels;
    vec2 t = uv * dims - 0.5;
    vec2 i = floor(t);
    vec2 f = t - i;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 o12 = w2 / w12;
    vec2 c0 = (i - 0.5) / dims, c1 = (i + 0.5 + o12) / dims, c2 = (i + 2.5) / dims;
    vec3 s = vec3(0.0);
    s += (textureLod(screen_tex, vec2(c0.x, c0.y), 0.0).rgb * w0.x + textureLod(screen_tex, vec2(c1.x, c0.y), 0.0).rgb * w12.x + textureLod(screen_tex, vec2(c2.x, c0.y), 0.0).rgb * w3.x) * w0.y;
    s += (textureLod(screen_tex, vec2(c0.x, c1.y), 0.0).rgb * w0.x + textureLod(screen_tex, vec2(c1.x, c1.y), 0.0).rgb * w12.x + textureLod(screen_tex, vec2(c2.x, c1.y), 0.0).rgb * w3.x) * w12.y;
    s += (textureLod(screen_tex, vec2(c0.x, c2.y), 0.0).rgb * w0.x + textureLod(screen_tex, vec2(c1.x, c2.y), 0.0).rgb * w12.x + textureLod(screen_tex, vec2(c2.x, c2.y), 0.0).rgb * w3.x) * w3.y;
    return refine(uv, max(s, vec3(0.0)), r);
  }
#else
  float level = clamp(floor(log2(r)), 0.0, u.screen_levels - 1.0);
  float rl = r / exp2(level);
  vec2 texel = exp2(level) / u.screen_texels;
  // A 4 × 4 grid at ±0.34 and ±1.02 output pixels, weighted by
  // lanczos2(offset × 1.3) per axis: the weights are the same for every
  // pixel, so they are written out.
  const float w_in = 0.65269197, w_out = -0.08582678;
  vec4 ox = vec4(-1.02, -0.34, 0.34, 1.02) * (rl * texel.x);
  vec4 oy = vec4(-1.02, -0.34, 0.34, 1.02) * (rl * texel.y);
  vec4 w = vec4(w_out, w_in, w_in, w_out);
  vec3 sum = vec3(0.0);
  for (int j = 0; j < 4; ++j) {
    vec3 row = textureLod(screen_tex, uv + vec2(ox.x, oy[j]), level).rgb * w.x +
               textureLod(screen_tex, uv + vec2(ox.y, oy[j]), level).rgb * w.y +
               textureLod(screen_tex, uv + vec2(ox.z, oy[j]), level).rgb * w.z +
               textureLod(screen_tex, uv + vec2(ox.w, oy[j]), level).rgb * w.w;
    sum += row * w[j];
  }
  float total = (2.0 * (w_in + w_out)) * (2.0 * (w_in + w_out));
  return max(sum / total, vec3(0.0));
#endif
}
#endif

#ifdef RIPPLE
// Ripple clicks bend the screen: how far the content under p is pushed
// away from the clicks (xy, output px) and the light of the waves (z).
vec3 ripple_offset(vec2 p) {
  vec2 push = vec2(0.0);
  float light = 0.0;
  int n = int(min(u.click_count, 3u));
  for (int i = 0; i < n; ++i) {
    vec4 c = u.clicks[i];
    float t = clamp(c.z, 0.0, 1.0);
    float unit = c.w;
    float ease = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
    float radius = unit * (6.0 + 190.0 * ease) * v.ripple_size;
    float width = max(unit * (18.0 + 26.0 * t) * sqrt(max(v.ripple_size, 0.0)), 1e-6);
    vec2 dv = p - c.xy;
    float dist = length(dv);
    float x = (dist - radius) / width;
    if (abs(x) > 2.5) continue;
    float wave = -x * exp(-1.5 * x * x) * 1.6;
    float amp = unit * 7.0 * v.ripple_amp * (1.0 - t) * (1.0 - t) * smoothstep(0.0, 0.08, t);
    float calm = smoothstep(0.0, 10.0 * unit, dist);
    push += dv / max(dist, 0.001) * wave * amp * calm;
    light += wave * (1.0 - t) * calm * 0.05 * min(v.ripple_amp, 1.5);
  }
  return vec3(push, light);
}

// The ripple at the pixel being drawn (set once per pixel), and its push
// turned into the frame of the screen layer being drawn.
vec3 ripple_here = vec3(0.0);
vec2 ripple_shift = vec2(0.0);

// A displacement across the upright screen (0..1 units) as one of the
// stored frame's uv.
vec2 to_stored_delta(vec2 d) {
  uint k = content_turns();
  vec2 s = d;
  if (k == 1u) s = vec2(d.y, -d.x);
  else if (k == 2u) s = -d;
  else if (k == 3u) s = vec2(-d.y, d.x);
  return s * u.crop.zw;
}
#endif

// Where a point of the screen (`local`, relative to its centre, in its own
// frame) reads the stored frame, and the texels per output pixel `r` there.
vec2 screen_uv(vec2 local, vec2 half_size, float zoom, out float r) {
  float inset = u.inset_size * zoom;
  vec2 inner = max(half_size - inset, vec2(1.0));
  vec2 centre = v.inset_origin * inset;
  vec2 ruv = clamp((local - centre) / (2.0 * inner) + 0.5, 0.0, 1.0);
  float texels = (content_turns() % 2u == 1u) ? u.screen_texels.y * u.crop.w : u.screen_texels.x * u.crop.z;
  r = texels / (2.0 * inner.x);
  return to_stored(ruv);
}

// The recorded picture at `local`, with the inset band over it.
vec3 screen_content(vec2 local, vec2 half_size, float zoom, float d, bool hq, vec3 frost) {
  float r;
#ifdef RIPPLE
  vec2 uv = screen_uv(local - ripple_shift, half_size, zoom, r);
#else
  vec2 uv = screen_uv(local, half_size, zoom, r);
#endif
  vec3 content;
#if defined(MOTION_BLUR) && defined(MOTION_LEVEL)
  content = textureLod(motion_tex, uv, 0.0).rgb;
#elif defined(MOTION_BLUR)
  content = textureLod(screen_tex, uv, sample_lod).rgb;
#elif defined(HQ)
  // Compiled only for frames whose one sample takes the windowed filters.
  content = screen_color_hq(uv, r);
#else
  content = trilinear(uv, r);
#endif
#ifdef RIPPLE
  {
    // A chromatic fringe along the push, and the waves' light.
    vec2 chroma = ripple_shift * 0.18;
    if (chroma != vec2(0.0)) {
      vec2 inner = max(half_size - u.inset_size * zoom, vec2(1.0));
      vec2 dd = to_stored_delta(chroma / (2.0 * inner));
      content.r = trilinear(uv + dd, r).r;
      content.b = trilinear(uv - dd, r).b;
    }
    content *= 1.0 + ripple_here.z;
  }
#endif
#ifdef INSET
  float inset = u.inset_size * zoom;
  if (inset > 0.0) {
    vec2 inner = max(half_size - inset, vec2(1.0));
    vec2 centre = v.inset_origin * inset;
    float rad = u.radius * zoom;
    float din = rounded_box(local - centre, inner, max(rad - inset, 0.0), u.corner_exponent);
    vec3 band = mix(frost, u.inset_color.rgb, u.inset_color.a) + smoothstep(-2.5, -0.5, d) * 0.06;
    content = mix(content, band, clamp(0.5 + din, 0.0, 1.0));
  }
#endif
  return content;
}

#if defined(HQ_ROWS) || defined(HQ_SEPARABLE)
// The minifying windowed filter in two passes (it is separable): the rows
// pass filters each source row of the filter's level along x for every
// output column of the screen's interior; the interior then filters those
// rows along y.
layout(std140, binding = 10) uniform Split {
  vec4 rows;  // first output column, columns, level of the filter, 0
} split;
const float w_in = 0.65269197, w_out = -0.08582678;

// The windowed filter's four taps along one line of texels (`at` are the
// taps' positions in texel units, centres at whole numbers): each tap mixes
// its two neighbouring texels linearly, so the sum weights each texel by the
// taps' tents over it. Seven single-texel reads (the taps span at most 4.08
// texels: the level is chosen so) stand in for four filtered taps; texels
// past the edge repeat the edge one. A frame whose taps span less reads
// fewer (FILTER_TEXELS, the same for all its pixels): the texels left out
// would weigh nothing.
#ifndef FILTER_TEXELS
#define FILTER_TEXELS 7
#endif
vec3 filter_line(sampler2D tex, int level, vec4 at, ivec2 step, ivec2 origin, int last) {
  vec4 w = vec4(w_out, w_in, w_in, w_out);
  float first = floor(at.x);
  vec3 sum = vec3(0.0);
  for (int m = 0; m < FILTER_TEXELS; ++m) {
    float k = first + float(m);
    vec4 tent = max(1.0 - abs(at - k), 0.0);
    int i = clamp(int(k), 0, last);
    sum += texelFetch(tex, origin + step * i, level).rgb * dot(w, tent);
  }
  return sum;
}
#endif


#ifdef DEVICE
// ---- drawn devices: body behind the screen, front details over it ----

const vec3 kGlass = vec3(0.008, 0.008, 0.01);

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

uint device_turns() { return uint(u.device_turn + 0.5) % 4u; }

// From the device's current pose back to its base pose (undoing its
// clockwise quarter turns; rows run down).
vec2 unturn(vec2 q, uint k) {
  if (k == 1u) return vec2(q.y, -q.x);
  if (k == 2u) return -q;
  if (k == 3u) return vec2(-q.y, q.x);
  return q;
}

vec4 paint(vec3 c, float cov) { return vec4(c, 1.0) * cov; }

vec4 display_body(vec2 local, vec2 half_size, float unit, vec3 metal) {
  vec2 ext = v.device_body.xy * unit;
  vec2 bh = half_size + ext;
  float bottom = half_size.y + v.device_body.w * unit;
  float neck_h = 0.17 * unit, foot_h = 0.03 * unit;
  // Neck, tucked under the body.
  float n0 = bottom - 0.04 * unit, n1 = bottom + neck_h;
  float dn = rounded_box(local - vec2(0.0, 0.5 * (n0 + n1)), vec2(0.072 * unit, 0.5 * (n1 - n0)), 0.004 * unit, 2.0);
  float ny = clamp((local.y - bottom) / neck_h, 0.0, 1.0);
  vec3 neck = metal * (0.55 + 0.75 * ny) * (1.0 + 0.35 * (1.0 - smoothstep(0.0, 0.072 * unit, abs(local.x))));
  // Foot plate.
  vec2 fc = vec2(0.0, n1 + 0.5 * foot_h);
  float df = rounded_box(local - fc, vec2(0.24 * unit, 0.5 * foot_h), 0.45 * foot_h, 2.6);
  float fy = clamp((local.y - n1) / foot_h, 0.0, 1.0);
  vec3 foot = metal * (1.45 - 0.7 * fy);
  foot = mix(foot * 1.3 + 0.02, foot, smoothstep(0.0, 0.35, fy));
  // Body: black glass with a hairline metal edge.
  float d = rounded_box(local, bh, u.device_shape.y * unit, 2.6);
  float rim = smoothstep(-1.5 - 0.004 * unit, -0.003 * unit, d);
  vec3 body = mix(kGlass, metal * 1.25, rim) + 0.01 * smoothstep(0.25, -0.6, dot(local / (2.0 * bh), vec2(0.8, 1.0)));
  return over(paint(body, coverage(d)), over(paint(foot, coverage(df)), paint(neck, coverage(dn))));
}

vec4 device_body(vec2 local, vec2 half_size, float unit, float angle) {
  vec3 metal = v.device_color.rgb;
  vec2 light = turn(normalize(vec2(-0.4, -1.0)), -angle);
  if (u.device_kind == 4u) return display_body(local, half_size, unit, metal);
  if (u.device_kind == 3u) {
    float chin = v.device_body.w * unit, bezel = u.device_shape.z * unit, R = u.device_shape.y * unit;
    vec4 m = u.device_margins * unit;
    vec2 lid_c = vec2(0.0, 0.5 * (chin - bezel));
    vec2 lid_h = vec2(half_size.x + bezel, half_size.y + 0.5 * (bezel + chin));
    float dl = rounded_box(local - lid_c, lid_h, R, 2.6);
    float rim = smoothstep(-1.5 - 0.004 * unit, -0.004 * unit, dl);
    vec3 lid = mix(vec3(0.012, 0.012, 0.014), metal * 1.3, rim) +
               0.012 * smoothstep(0.2, -0.6, dot(local / (2.0 * lid_h), vec2(0.8, 1.0)));
    // The base, wider than the lid, square at the hinge and round in front.
    vec2 bh = vec2(lid_h.x + m.x - bezel, 0.5 * (m.w - chin));
    vec2 bq = local - vec2(0.0, half_size.y + chin + bh.y);
    float corner = min(1.6 * bh.y, bh.x);
    float db = max(circle_box(bq + vec2(0.0, 0.5 * corner), vec2(bh.x, bh.y + 0.5 * corner), corner), -bh.y - bq.y);
    float y01 = clamp((bq.y + bh.y) / max(2.0 * bh.y, 0.0001), 0.0, 1.0);
    vec3 base = metal * (1.35 - 0.5 * y01);
    base = mix(base, base * 1.5 + 0.03, smoothstep(0.62, 0.8, y01) * (1.0 - smoothstep(0.85, 1.0, y01)));
    base = mix(vec3(0.015), base, smoothstep(0.0, 0.16, y01));
    float dt = circle_box(bq - vec2(0.0, bh.y), vec2(0.075 * unit, 0.01 * unit), 0.01 * unit);
    base = mix(base * 0.55, base, smoothstep(-1.0, 1.0, dt));
    return over(paint(base, coverage(db)), paint(lid, coverage(dl)));
  }
  // Phones and tablets.
  vec4 ext = v.device_body * unit;
  vec2 bc = vec2(ext.z - ext.x, ext.w - ext.y) * 0.5;
  vec2 bh = half_size + vec2(ext.x + ext.z, ext.y + ext.w) * 0.5;
  float d = rounded_box(local - bc, bh, u.device_shape.y * unit, 2.6);
  float band = 0.012 * unit;
  float rim = smoothstep(-band - 1.0, -band + 1.0, d);
  vec2 n = normalize((local - bc) / max(bh, vec2(1.0)) + vec2(1e-6));
  float lit = 0.65 + 0.55 * max(dot(n, light), 0.0);
  vec3 edge = metal * lit * (1.0 + 0.6 * smoothstep(-0.4 * band, 0.0, d));
  vec4 body = paint(mix(kGlass, edge, rim), coverage(d));
  if (u.device_kind != 1u) return body;
  // Buttons on the phone's own sides, in its upright frame.
  uint k = device_turns();
  vec2 q = unturn(local - bc, k);
  vec2 uh = (k % 2u == 1u) ? bh.yx : bh;
  float t = 0.008 * unit;
  float db = circle_box(q - vec2(uh.x + 0.5 * t, -0.28 * uh.y), vec2(t, 0.085 * unit), t);
  db = min(db, circle_box(q - vec2(-uh.x - 0.5 * t, -0.52 * uh.y), vec2(t, 0.03 * unit), t));
  db = min(db, circle_box(q - vec2(-uh.x - 0.5 * t, -0.36 * uh.y), vec2(t, 0.055 * unit), t));
  db = min(db, circle_box(q - vec2(-uh.x - 0.5 * t, -0.18 * uh.y), vec2(t, 0.055 * unit), t));
  return over(body, paint(metal * 1.15, coverage(db)));
}

float notch(vec2 q, float top, float bottom, float half_w, float r) {
  float round_part = circle_box(q - vec2(0.0, 0.5 * (top + bottom)), vec2(half_w, 0.5 * (bottom - top)), r);
  float b = bottom - r;
  float square_part = circle_box(q - vec2(0.0, 0.5 * (top + b)), vec2(half_w, max(0.5 * (b - top), 0.0)), 0.0);
  return min(round_part, square_part);
}

vec4 lens(vec2 q, vec2 c, float r) {
  float glint = length(q - (c - vec2(0.3 * r))) - 0.28 * r;
  vec3 col = mix(vec3(0.05, 0.06, 0.1), vec3(0.012, 0.012, 0.018), smoothstep(-0.5, 0.5, glint));
  return paint(col, coverage(length(q - c) - r));
}

// A home button: a face shaded top to bottom and a thin metal ring.
vec4 home_button(vec2 q, vec2 c, float r, vec3 face_top, vec3 face_bottom, float ring_w, float unit) {
  float d = length(q - c) - r;
  vec3 face = mix(face_top, face_bottom, clamp((q.y - c.y) / (2.0 * r) + 0.5, 0.0, 1.0));
  float ring = clamp(1.5 - abs(d + ring_w * unit) / max(ring_w * unit, 0.75), 0.0, 1.0);
  return paint(mix(face, v.device_color.rgb * 1.4, ring * 0.8), coverage(d));
}

vec4 device_front(vec2 local, vec2 half_size, float unit) {
  uint k = device_turns();
  vec2 q = unturn(local, k);
  vec2 h = (k % 2u == 1u) ? half_size.yx : half_size;
  float bezel = u.device_shape.z * unit;
  float top = -h.y;
  vec4 b = v.device_body;
  float end = max(max(b.x, b.y), max(b.z, b.w)) * unit;
  uint variant = v.device_variant;
  if (u.device_kind == 1u) {
    if (variant == 1u) {
      vec4 c = paint(kGlass, coverage(notch(q, top - 0.5 * bezel, top + 0.072 * unit, 0.2 * unit, 0.045 * unit)));
      float slot = circle_box(q - vec2(0.0, top + 0.024 * unit), vec2(0.055, 0.0055) * unit, 0.0055 * unit);
      c = over(paint(vec3(0.04), coverage(slot)), c);
      return over(lens(q, vec2(0.1 * unit, top + 0.03 * unit), 0.016 * unit), c);
    }
    if (variant == 2u) {
      vec2 c = vec2(0.0, top + 0.058 * unit);
      return over(lens(q, c, 0.018 * unit), paint(kGlass, coverage(length(q - c) - 0.03 * unit)));
    }
    if (variant == 3u) {
      float ey = top - 0.5 * end;
      float ear = circle_box(q - vec2(0.0, ey), vec2(0.08, 0.01) * unit, 0.01 * unit);
      vec4 c = over(lens(q, vec2(-0.15 * unit, ey), 0.018 * unit), paint(vec3(0.035), coverage(ear)));
      return over(home_button(q, vec2(0.0, h.y + 0.5 * end), 0.085 * unit, vec3(0.02, 0.02, 0.024), vec3(0.012),
                              0.004, unit), c);
    }
    vec2 ih = vec2(0.135, 0.038) * unit;
    vec2 ic = vec2(0.0, top + 0.032 * unit + ih.y);
    float d = circle_box(q - ic, ih, ih.y);
    float ld = length(q - ic - vec2(0.55 * ih.x, 0.0)) - 0.42 * ih.y;
    return paint(mix(vec3(0.035, 0.04, 0.07), vec3(0.004), smoothstep(-0.5, 0.5, ld)), coverage(d));
  }
  if (u.device_kind == 2u && variant == 2u) {
    bool tall = h.y >= h.x;
    float reach = (tall ? h.y : h.x) + 0.5 * end;
    vec2 axis = tall ? vec2(0.0, 1.0) : vec2(1.0, 0.0);
    vec4 c = home_button(q, axis * reach, 0.05 * unit, vec3(0.018), vec3(0.018), 0.003, unit);
    return over(lens(q, -axis * reach, 0.011 * unit), c);
  }
  if (u.device_kind == 3u && variant == 1u) {
    float t0 = top - 0.5 * bezel, t1 = top + 0.034 * unit;
    vec4 c = paint(kGlass, coverage(notch(q, t0, t1, 0.1 * unit, 0.016 * unit)));
    return over(lens(q, vec2(0.0, t0 + 0.45 * (t1 - t0)), 0.0075 * unit), c);
  }
  if (u.device_kind >= 2u) {
    return paint(vec3(0.03, 0.035, 0.05), coverage(length(q - vec2(0.0, top - 0.5 * bezel)) - 0.0065 * unit));
  }
  return vec4(0.0);
}
#endif

vec4 screen_layer(vec2 p, vec2 center, vec2 half_size, float zoom, float angle, bool hq, vec3 frost) {
  vec2 local = turn(p - center, -angle);
#ifdef RIPPLE
  ripple_shift = turn(ripple_here.xy, -angle);
#endif
  float rad = u.radius * zoom;
#ifdef DEVICE
  float unit = 2.0 * min(half_size.x, half_size.y);
  vec4 layer = device_body(local, half_size, unit, angle);
  rad = u.device_shape.x * unit;
#endif
#ifndef DEVICE
  // More than half a pixel outside the plain box is outside the rounded one.
  vec2 out_by = abs(local) - half_size;
  if (max(out_by.x, out_by.y) > 0.5) return vec4(0.0);
#endif
  float d = rounded_box(local, half_size, rad, u.corner_exponent);
  float cov = coverage(d);
#ifdef DEVICE
  if (cov > 0.0) layer = vec4(screen_content(local, half_size, zoom, d, hq, frost), 1.0) * cov + layer * (1.0 - cov);
  return over(device_front(local, half_size, unit), layer);
#else
  if (cov <= 0.0) return vec4(0.0);
  return vec4(screen_content(local, half_size, zoom, d, hq, frost), 1.0) * cov;
#endif
}

float screen_shadow(vec2 p, vec2 center, vec2 half_size, float zoom, float angle) {
  if (u.shadow_intensity <= 0.0) return 0.0;
  float rad = u.radius * zoom;
#ifdef DEVICE
  {
    float unit = 2.0 * min(half_size.x, half_size.y);
    vec4 m = u.device_margins * unit;
    vec2 lo = -half_size - m.xy, hi = half_size + m.zw;
    center += turn(0.5 * (lo + hi), angle);
    half_size = 0.5 * (hi - lo);
    rad = u.device_shape.y * unit;
  }
#endif
  float key;
  vec2 eff = u.shadow_offset;
  if (u.shadow_directional > 0.5) {
    vec2 to_c = center - u.light_pos;
    float k = length(u.shadow_offset) / max(length(to_c), 1.0);
    float s = 1.0 + k;
    vec2 q = u.light_pos + (p - u.light_pos) / s;
    key = soft_coverage(circle_box(turn(q - center, -angle), half_size, rad) * s, u.shadow_blur * s);
    eff = to_c * k;
  } else {
    key = soft_coverage(circle_box(turn(p - center - u.shadow_offset, -angle), half_size, rad), u.shadow_blur);
  }
  float contact = soft_coverage(circle_box(turn(p - center - 0.12 * eff, -angle), half_size, rad), u.shadow_blur * 0.18 + 1.0);
  return u.shadow_intensity * (1.0 - (1.0 - key) * (1.0 - 0.5 * contact));
}

#ifdef HELD
// ---- the held picture of a join (premultiplied, at output size) ----
layout(binding = 13) uniform sampler2D held_tex;

vec4 held_at(vec2 p, vec2 offset, float scale) {
  vec2 q = u.held_center + (p - u.held_center - offset) / max(scale, 0.001);
  vec2 uv = q / u.output_size;
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return vec4(0.0);
  return textureLod(held_tex, uv, 0.0);
}

vec4 held_layer(vec2 p) {
  uint n = max(u.held_samples, 1u);
  if (n == 1u) return held_at(p, u.held_offset, u.held_scale);
  float j = pixel_jitter(p);
  vec4 acc = vec4(0.0);
  for (uint i = 0u; i < n; ++i) {
    float f = (float(i) + j) / float(n);
    acc += held_at(p, mix(u.held_offset, u.held_offset_prev, f), mix(u.held_scale, u.held_scale_prev, f));
  }
  return acc / float(n);
}
#endif

#ifdef CURSOR
layout(binding = 11) uniform sampler2D cursor_prev_tex;

bool in_sprite(vec2 uv) { return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))); }

// A sprite texel as colour: captured pictures as they are, colour masks
// painted with the fill, rim and accent colours.
vec4 paint_texel(vec4 t, uint mask) {
  if (mask == 0u) return t;
  vec3 w = vec3(fx.fill.a, fx.rim.a, fx.accent.a) * t.rgb;
  return vec4(fx.fill.rgb * w.x + fx.rim.rgb * w.y + fx.accent.rgb * w.z, w.x + w.y + w.z);
}

vec2 sprite_uv(vec2 rel) {
  float scale = fx.morph_scale > 0.0 ? fx.morph_scale : 1.0;
  return (rel / scale + u.cursor_hotspot) / u.cursor_size;
}

vec4 cursor_sprites(vec2 p, vec2 pos, float rot, vec3 glass) {
  vec2 rel = spin(p - pos, -rot);
  vec2 uv = sprite_uv(rel);
  if ((POINTER_EFFECT == 6)) {
    vec2 q = (p - pos) * fx.sketch.y;
    float z = fx.sketch.z;
    vec2 wander = fx.sketch.x * vec2(sin(1.3 * q.y + sin(0.9 * q.x + z) + 1.7 * z),
                                     sin(1.1 * q.x + sin(0.8 * q.y + 1.3 * z) + 2.3 * z));
    uv += wander / u.cursor_size;
  }
  vec4 c = vec4(0.0);
  if (in_sprite(uv)) {
    vec4 t = textureLod(cursor_tex, uv, u.cursor_lod);
    if ((POINTER_EFFECT == 1) && fx.mask != 0u) {
      vec3 g = glass * 1.05 + fx.fill.rgb * fx.fill.a * 0.16;
      c = vec4(g * t.r + fx.rim.rgb * fx.rim.a * t.g, t.r + fx.rim.a * t.g);
    } else {
      c = paint_texel(t, fx.mask);
    }
  }
  // A shape change: the shape it changes from fades out (no previous
  // shape when its rectangle is empty).
#ifdef POINTER_MORPH
  if (fx.morph < 1.0 && fx.prev_rect.x > 0.0 && fx.prev_rect.y > 0.0) {
    vec2 puv = (rel + fx.prev_rect.zw) / fx.prev_rect.xy;
    vec4 prev = in_sprite(puv) ? paint_texel(textureLod(cursor_prev_tex, puv, fx.prev_lod), fx.prev_mask) : vec4(0.0);
    c = c * fx.morph + prev * (1.0 - fx.morph);
  }
#endif
  c.rgb = mix(c.rgb, fx.click.rgb * c.a, fx.flash);
  return c;
}

float sprite_alpha(vec2 p, vec2 pos, float rot) {
  vec2 uv = sprite_uv(spin(p - pos, -rot));
  return in_sprite(uv) ? textureLod(cursor_tex, uv, u.cursor_shadow_lod).a : 0.0;
}

// The pointer's soft shadow, straight down: nine taps of the sprite's alpha.
float cursor_shadow(vec2 p, vec2 pos, float rot) {
  vec2 q = p - vec2(0.0, u.cursor_shadow_offset);
  float a = sprite_alpha(q, pos, rot);
  float r = u.cursor_shadow_blur * 0.5;
  if (r > 0.0) {
    for (int k = 0; k < 8; ++k) {
      float ang = float(k) * 0.785398;
      a += sprite_alpha(q + r * vec2(cos(ang), sin(ang)), pos, rot);
    }
    return a / 9.0;
  }
  return a;
}

// The screen behind a point: its layer now over the background.
vec3 screen_behind(vec2 q, float blur) {
  vec3 bg = background(q, blur);
  float rad = u.radius * u.zoom_now;
  vec2 local = turn(q - u.screen_now.xy, -u.screen_angle);
  float d = rounded_box(local, u.screen_now.zw, rad, u.corner_exponent);
  float cov = coverage(d) * u.screen_opacity;
  if (cov <= 0.0) return bg;
  float r;
  vec2 uv = screen_uv(local, u.screen_now.zw, u.zoom_now, r);
  return mix(bg, trilinear(uv, r), cov);
}

vec3 glass_behind(vec2 p) {
  vec2 q = u.cursor_pos + (p - u.cursor_pos) * fx.glass_lens;
  vec3 sum = screen_behind(q, fx.glass_frost);
  for (int k = 0; k < 6; ++k) {
    float a = float(k) * 1.047198 + 0.3;
    sum += screen_behind(q + fx.glass_frost * vec2(cos(a), sin(a)), fx.glass_frost);
  }
  return sum / 7.0;
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The pointer at p, which lies within its reach.
vec4 cursor_near(vec2 p) {
  vec3 glass = vec3(0.0);
  if ((POINTER_EFFECT == 1) && fx.mask != 0u) glass = glass_behind(p);
  vec4 shade = vec4(0.0, 0.0, 0.0, u.cursor_shadow_opacity);
#ifdef POINTER_GUARD
  if (fx.guard > 0.5) {
    float under = luma(screen_behind(u.cursor_pos, 0.0));
    float stand = max(abs(luma(fx.fill.rgb) - under), abs(luma(fx.rim.rgb) - under));
    float need = 1.0 - smoothstep(0.08, 0.3, stand);
    float glow = need * (1.0 - smoothstep(0.06, 0.2, under));
    shade = vec4(vec3(glow), max(u.cursor_shadow_opacity, 0.6 * need));
  }
#endif
  uint n = max(u.cursor_samples, 1u);
  float j = n > 1u ? pixel_jitter(p) : 0.0;
  vec4 acc = vec4(0.0);
  for (uint i = 0u; i < n; ++i) {
    float f = (float(i) + j) / float(n);
    vec2 pos = mix(u.cursor_pos, u.cursor_pos_prev, f);
    float rot = mix(u.cursor_rotation, u.cursor_rotation_prev, f);
    vec4 s = cursor_sprites(p, pos, rot, glass);
#ifdef POINTER_SHADE
    if (shade.a > 0.0) {
      float sa = cursor_shadow(p, pos, rot) * shade.a;
      s += vec4(shade.rgb * sa, sa) * (1.0 - s.a);
    }
#endif
    acc += s;
  }
  return acc / float(n) * u.cursor_opacity;
}

vec4 cursor_layer(vec2 p) {
  float reach = length(u.cursor_size) + length(fx.prev_rect.xy) + distance(u.cursor_pos, u.cursor_pos_prev) +
                u.cursor_shadow_offset + u.cursor_shadow_blur;
  if (fx.morph_scale > 1.0) reach *= fx.morph_scale;
  vec4 c = vec4(0.0);
  bool near = u.cursor_opacity > 0.0 && distance(p, u.cursor_pos) <= reach;
  if (near) c = cursor_near(p);
  return c;
}

// The comet's trail: tapering segments through the recent positions.
vec4 comet_trail(vec2 p) {
  if (p.x < fx.trail_box.x || p.y < fx.trail_box.y || p.x > fx.trail_box.z || p.y > fx.trail_box.w) return vec4(0.0);
  float a = 0.0;
  uint n = min(fx.trail_count, 16u);
  for (uint i = 0u; i + 1u < n; ++i) {
    vec3 s0 = fx.trail[i].xyz, s1 = fx.trail[i + 1u].xyz;
    vec2 ab = s1.xy - s0.xy;
    float h = clamp(dot(p - s0.xy, ab) / max(dot(ab, ab), 0.0001), 0.0, 1.0);
    float strength = mix(s0.z, s1.z, h);
    float width = fx.trail_width * (0.25 + 0.75 * strength);
    float d = length(p - s0.xy - ab * h) - width * 0.5;
    a = max(a, coverage(d) * pow(max(strength, 0.0), 1.6));
  }
  a *= fx.accent.a * 0.85;
  return vec4(fx.accent.rgb * a, a);
}
#endif


#ifdef CLICKS
// ---- click effects (they live on the screen and zoom with it) ----

float click_dashes(vec2 v, float n) {
  float x = fract((atan(v.y, v.x) / 6.283185 + 0.5) * n);
  return smoothstep(0.0, 0.06, x) * (1.0 - smoothstep(0.52, 0.58, x));
}

float capsule(vec2 p, vec2 a, vec2 b, float r) {
  vec2 ab = b - a;
  float h = clamp(dot(p - a, ab) / max(dot(ab, ab), 0.0001), 0.0, 1.0);
  return length(p - a - ab * h) - r;
}

// One running click, premultiplied.
vec4 click_effect(vec2 p, int i) {
  vec4 c = u.clicks[i];
  vec4 info = u.click_info[i];
  float t = clamp(c.z, 0.0, 1.0);
  float unit = c.w;
  float ease = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
  vec2 v = p - c.xy;
  bool right = info.x > 0.5;
  uint style = u.click_style;
  if (style == 4u && info.y <= 0.5) style = 2u;  // no target: a ring
  float a = 0.0;
  if (style == 0u) {
    float r = unit * (10.0 + 16.0 * ease);
    float d = length(v) - r;
    float disc = coverage(d) * (right ? 0.4 : 0.24);
    float rim = clamp(1.2 * unit - abs(d + 0.6 * unit) + 0.5, 0.0, 1.0) * 0.6;
    if (right) rim *= click_dashes(v, 14.0);
    a = max(disc, rim) * smoothstep(0.0, 0.06, t) * (1.0 - smoothstep(0.3, 1.0, t));
  } else if (style == 2u) {
    float r = unit * (5.0 + 25.0 * ease);
    float width = unit * (1.9 - 0.9 * t);
    a = clamp(width - abs(length(v) - r) + 0.5, 0.0, 1.0);
    if (right) a *= click_dashes(v, 14.0);
    a *= smoothstep(0.0, 0.06, t) * (1.0 - smoothstep(0.45, 1.0, t));
  } else if (style == 3u) {
    float ang = atan(v.y, v.x);
    float k = round((ang - 0.392699) / 0.785398);
    float ray = 0.392699 + k * 0.785398;
    vec2 dir = vec2(cos(ray), sin(ray));
    float r0 = unit * (8.0 + 14.0 * ease), r1 = unit * (13.0 + 18.0 * ease);
    if (info.z > 0.5) {
      // Square sparks, two per ray.
      float hs = unit * 1.7 * (1.0 - 0.35 * t);
      for (int s = 0; s < 2; ++s) {
        vec2 q = abs(v - dir * mix(r0, r1, s == 0 ? 0.15 : 0.95));
        a = max(a, clamp(0.5 - (max(q.x, q.y) - hs), 0.0, 1.0));
      }
    } else {
      a = coverage(capsule(v, dir * r0, dir * r1, unit * (1.6 - 0.8 * t)));
      if (right) {
        float x = clamp((dot(v, dir) - r0) / max(r1 - r0, 0.0001), 0.0, 1.0);
        a *= 1.0 - smoothstep(0.38, 0.44, x) * (1.0 - smoothstep(0.56, 0.62, x));
      }
    }
    a *= smoothstep(0.0, 0.04, t) * (1.0 - smoothstep(0.45, 1.0, t));
  } else if (style == 4u) {
    vec4 rect = u.click_rects[i];
    float grow = 5.0 * unit * (1.0 - smoothstep(0.0, 0.16, t));
    float d = circle_box(p - rect.xy, rect.zw + grow, info.w + grow);
    float line = clamp(unit - abs(d) + 0.5, 0.0, 1.0);
    if (right) line *= click_dashes(p - rect.xy, 24.0);
    a = max(line, coverage(d) * 0.08) * smoothstep(0.0, 0.08, t) * (1.0 - smoothstep(0.72, 1.0, t));
  } else if (style == 6u) {
    float pop = smoothstep(0.0, 0.05, t) * (1.0 + 0.2 * sin(clamp(t / 0.1, 0.0, 1.0) * 3.14159));
    float r = 4.2 * unit * pop;
    float dist = length(v);
    float dot_ = coverage(dist - r);
    float ring = coverage(dist - r - 1.4 * unit) * (1.0 - dot_);
    vec4 inner = right ? fx.rim : fx.click;
    vec4 outer = right ? fx.click : fx.rim;
    vec4 m = vec4(inner.rgb * inner.a, inner.a) * dot_ + vec4(outer.rgb * outer.a, outer.a) * ring;
    return m * (1.0 - smoothstep(0.75, 1.0, t));
  } else {
    return vec4(0.0);  // the ripple bends the screen; labels are overlays
  }
  a *= fx.click.a;
  return vec4(fx.click.rgb * a, a);
}

vec4 click_stack(vec2 p) {
  vec4 acc = vec4(0.0);
  int n = int(min(u.click_count, 3u));
  for (int i = 0; i < n; ++i) {
    vec4 e = click_effect(p, i);
    acc = e + acc * (1.0 - e.a);
  }
  return acc;
}
#endif

#ifdef CAMERA
// ---- the camera layer ----
layout(binding = 6) uniform sampler2D camera_tex;
layout(binding = 7) uniform sampler2D matte_tex;
layout(binding = 8) uniform sampler2D camera_bg_tex;

// How far from the detected face a matte is believed (x) and how much of
// it is head (y).
vec2 face_envelope(vec2 uv) {
  if (v.face_weight <= 0.0) return vec2(1.0, 0.0);
  vec2 f = (uv - v.face.xy) / max(v.face.zw, vec2(0.001));
  float head = length(vec2(f.x, (f.y + 0.2) / 1.35));
  float e_head = 1.0 - smoothstep(1.05, 1.45, head);
  float w = clamp(0.8 + 1.25 * (f.y - 0.3), 0.8, 4.2);
  float e_body = (1.0 - smoothstep(w, w + 0.7, abs(f.x))) * smoothstep(0.15, 0.55, f.y);
  float e = max(e_head, e_body);
  return vec2(mix(1.0, e, v.face_weight), e_head * v.face_weight);
}

vec3 camera_blur(vec2 uv) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 32; ++i) {
    float r = sqrt((float(i) + 0.5) / 32.0) * u.cam_blur;
    float a = float(i) * 2.39996323;
    vec2 o = vec2(cos(a) * r / max(u.cam_aspect, 0.0001), sin(a) * r);
    sum += textureLod(camera_tex, clamp(uv + o, 0.0, 1.0), 0.0).rgb;
  }
  return sum / 32.0;
}

vec3 camera_finish(vec3 c, vec2 shown, vec2 p) {
  if (u.cam_look.x > 0.0) {
    float aspect = u.cam_half.x / max(u.cam_half.y, 0.001);
    vec2 q = (shown - vec2(0.5, 0.45)) * vec2(aspect, 1.0);
    float r = length(q) / (0.5 * length(vec2(aspect, 1.0)));
    c *= 1.0 - u.cam_look.x * 0.6 * smoothstep(0.3, 1.05, r);
  }
  if (u.cam_grain > 0.0) {
    vec2 fp = floor(p);
    float g = hash2(fp + fract(7.31 * u.time) * 113.0) + hash2(1.37 * fp + fract(3.17 * u.time) * 71.0) - 1.0;
    vec3 s = max(sqrt(max(c, vec3(0.0))) + g * u.cam_grain * 0.12, vec3(0.0));
    c = s * s;
  }
  return c;
}

vec3 camera_over(vec3 c, vec2 p) {
  vec2 local = p - u.cam_center;
  vec2 ruv = local / (2.0 * u.cam_half) + 0.5;
  vec2 shown = clamp(ruv, 0.0, 1.0);
  bool mirrored = u.cam_mirror > 0.5;
  if (mirrored) shown.x = 1.0 - shown.x;
  vec2 cuv = u.crop_origin + shown * u.crop_size;
  bool inside = all(greaterThanEqual(ruv, vec2(0.0))) && all(lessThanEqual(ruv, vec2(1.0)));
  bool matte = u.cam_has_matte > 0.5;
  float framed = 1.0 - u.cam_cutout;
  if (framed > 0.0 && u.cam_shadow > 0.0) {
    float sigma = 0.5 * max(0.03 * u.output_size.y, 1.0);
    float d = circle_box(local - vec2(0.0, 0.012 * u.output_size.y), u.cam_half, u.cam_radius);
    c = mix(c, vec3(0.0), u.cam_shadow * u.cam_opacity * framed * soft_coverage(d, sigma));
  }
  if (u.cam_cutout > 0.0 && matte && inside) {
    vec2 suv = cuv + vec2(mirrored ? 0.012 : -0.012, -0.008);
    float s = textureLod(matte_tex, suv, 0.0).r * face_envelope(suv).x;
    c = mix(c, vec3(0.0), 0.25 * smoothstep(0.2, 0.8, s) * u.cam_cutout * u.cam_opacity);
  }
  if (!inside) return c;
  float cov = coverage(circle_box(local, u.cam_half, u.cam_radius)) * u.cam_opacity;
  vec3 cam = textureLod(camera_tex, cuv, 0.0).rgb;
  float person = 1.0;
  if (matte) {
    vec2 env = face_envelope(cuv);
    float m = textureLod(matte_tex, cuv, 0.0).r;
    float soft = (0.05 + 0.4 * u.cam_edge) * (1.0 - 0.45 * env.y);
    person = smoothstep(0.5 - soft, 0.5 + soft, m) * env.x;
    if (u.cam_bg_mode > 0u) {
      vec3 repl;
      if (u.cam_bg_mode == 2u) repl = u.cam_bg_color.rgb;
      else if (u.cam_bg_mode == 1u) repl = camera_blur(cuv);
      else repl = textureLod(camera_bg_tex, clamp(ruv, 0.0, 1.0), 0.0).rgb;
      cam = mix(repl, cam, person);
    }
  }
  cam = camera_finish(cam, shown, p);
  return mix(c, cam, cov * mix(1.0, person, u.cam_cutout));
}
#endif
#ifdef CAPTION
// Captions in output space (they do not zoom with the screen).
vec3 caption_over(vec3 color, vec2 p) {
  vec2 cuv = (p - u.caption_rect.xy) / u.caption_rect.zw;
  if (all(greaterThanEqual(cuv, vec2(0.0))) && all(lessThanEqual(cuv, vec2(1.0)))) {
    vec4 c = textureLod(caption_tex, cuv, 0.0);
    color = mix(color, c.rgb, c.a * u.caption_opacity);
  }
  return color;
}
#endif

// Static triangular noise of half an 8-bit step in sRGB, so that gradients
// do not band; it costs the encoder nothing.
vec3 dither(vec3 color, vec2 p) {
  float noise = hash2(p) + hash2(p.yx + 7.7) - 1.0;
  // The noise moves the encoded value by at most half a step, so the step
  // is taken in linear light through the slope of the sRGB curve there
  // (d decode / d s = 2.4 / 1.055 × c^(1.4 / 2.4), 1 / 12.92 on the linear
  // segment): one power per channel instead of an encode and a decode, and
  // the same bytes but for one step on about one pixel in two thousand.
  vec3 c = clamp(color, 0.0, 1.0);
  vec3 slope = mix(2.2748815 * exp2(0.5833333 * log2(max(c, vec3(1e-8)))), vec3(1.0 / 12.92),
                   lessThan(c, vec3(0.0031308)));
  return clamp(c + slope * (noise * 0.5 / 255.0), 0.0, 1.0);
}

// Motion-blur samples of the screen at p: one for every 0.75 pixels that
// the point of the screen under p travels over the shutter, at most the
// frame's count; one where the two ends of the shutter coincide.
uint motion_samples(vec2 p) {
  uint n = max(u.screen_samples, 1u);
  vec2 rel = p - u.screen_now.xy;
  vec2 there = u.screen_prev.xy + rel * (u.screen_prev.zw / max(u.screen_now.zw, vec2(1e-6)));
  float travel = distance(there, p) + abs(u.screen_angle_prev - u.screen_angle) * length(rel);
  return clamp(uint(ceil(travel / 0.75)), 1u, n);
}

// The level every motion-blur sample reads: the nearest to that of the
// rectangle halfway along the shutter.
float motion_lod() {
  vec4 mid = mix(u.screen_now, u.screen_prev, 0.5);
  float zoom = mix(u.zoom_now, u.zoom_prev, 0.5);
  float inner = max(mid.z - u.inset_size * zoom, 1.0);
  float texels = (content_turns() % 2u == 1u) ? u.screen_texels.y * u.crop.w : u.screen_texels.x * u.crop.z;
  float lod = clamp(log2(max(texels / (2.0 * inner), 0.001)), 0.0, u.screen_levels - 1.0);
  // A whole level: one level's taps per sample, not two (the samples blur
  // the picture more than the level's choice does).
  return floor(lod + 0.5);
}

// Where along the shutter sample i of m lies at p (the middle for one).
float sample_at(uint i, uint m, float jitter) { return m > 1u ? (float(i) + jitter) / float(m) : 0.5; }

#if !defined(HQ_ROWS) && !defined(INTERIOR)
// Whether nothing behind the screen can show at p: it lies more than 2
// pixels inside the screen at both ends of the shutter.
bool covered_at(vec2 p) {
#ifdef INSET
  return false;
#else
  if (u.device_kind != 0u || u.screen_angle != 0.0 || u.screen_angle_prev != 0.0 || u.screen_opacity < 1.0 ||
      u.held_mode == 2u || u.click_style == 1u) {
    return false;
  }
  vec2 ha = max(u.screen_now.zw - 2.0, vec2(0.0)), hb = max(u.screen_prev.zw - 2.0, vec2(0.0));
  vec2 oa = abs(p - u.screen_now.xy) - ha, ob = abs(p - u.screen_prev.xy) - hb;
  // Outside either plain box is outside its rounded one.
  if (max(max(oa.x, oa.y), max(ob.x, ob.y)) >= 0.0) return false;
  float a = rounded_box(p - u.screen_now.xy, ha, u.radius * u.zoom_now, u.corner_exponent);
  float b = rounded_box(p - u.screen_prev.xy, hb, u.radius * u.zoom_prev, u.corner_exponent);
  return max(a, b) < 0.0;
#endif
}

// What lies behind the screen at p: the background darkened by the
// screen's shadow (taken halfway along the shutter); alpha is the shadow's.
vec3 background_alone = vec3(0.0);

vec4 backdrop_at(vec2 p) {
  vec3 color = vec3(0.0);
  float alpha = 0.0;
  if (u.layer_mode == 0u) {
    color = background(p, 0.0);
    background_alone = color;
#ifdef HELD
    if (u.held_mode == 1u) {
      vec4 held = held_layer(p) * u.held_opacity;
      color = held.rgb + color * (1.0 - held.a);
    }
#endif
  }
#ifdef SHADOW
  vec4 mid_rect = mix(u.screen_now, u.screen_prev, 0.5);
  float mid_zoom = mix(u.zoom_now, u.zoom_prev, 0.5);
  float mid_angle = mix(u.screen_angle, u.screen_angle_prev, 0.5);
  float shade = screen_shadow(p, mid_rect.xy, mid_rect.zw, mid_zoom, mid_angle) * u.screen_opacity;
  if (u.screen_opacity < 1.0) {
    shade *= 1.0 - soft_coverage(rounded_box(turn(p - mid_rect.xy, -mid_angle), mid_rect.zw, u.radius * mid_zoom, u.corner_exponent), 1.0);
  }
  color *= 1.0 - shade;
  alpha = shade;
#endif
  return vec4(color, alpha);
}
#endif

#ifdef HQ_ROWS
void main() {
  vec2 t = gl_FragCoord.xy;  // output column, source row of the level
  float r;
  vec2 uv = screen_uv(vec2(split.rows.x + t.x - u.screen_now.x, 0.0), u.screen_now.zw, u.zoom_now, r);
  float level = split.rows.z;
  float rl = r / exp2(level);
  ivec2 size = textureSize(screen_tex, int(level));
  // The four taps in texels of the level; each reads its two neighbouring
  // texels linearly, as a bilinear tap on a row's centre does.
  vec4 x = (uv.x + vec4(-1.02, -0.34, 0.34, 1.02) * (rl * exp2(level) / u.screen_texels.x)) * float(size.x) - 0.5;
  frag_color = vec4(filter_line(screen_tex, int(level), x, ivec2(1, 0), ivec2(0, int(t.y)), size.x - 1), 1.0);
}
#elif defined(BACKDROP_PASS)
// The background with the screen's shadow, for the frames that follow while
// neither changes (nothing where the screen covers it).
void main() {
  vec2 p = gl_FragCoord.xy;
  frag_color = covered_at(p) ? vec4(0.0) : backdrop_at(p);
}
#elif defined(INTERIOR)
// Pixels well inside the screen, away from its corners, the pointer and
// the captions: only the recorded picture shows there, so the frame is the
// screen's content, dithered. Drawn over the larger part of most frames.
void main() {
  vec2 p = gl_FragCoord.xy;
  vec3 color;
#ifdef MOTION_BLUR
#ifdef MOTION_COUNT
  // Every pixel of the piece takes the frame's whole count.
  const uint n = uint(MOTION_COUNT);
#else
  uint n = motion_samples(p);
#endif
  float j = pixel_jitter(p);
  float lod = motion_lod();
  // The interior has no inset band and lies inside every rectangle along the
  // shutter, so the stored frame's uv is an affine function of the position
  // across the screen, worked out once; each sample is a few operations
  // and one tap.
  vec2 base = to_stored(vec2(0.0));
  vec2 ax = to_stored(vec2(1.0, 0.0)) - base, ay = to_stored(vec2(0.0, 1.0)) - base;
  vec2 d0 = p - u.screen_now.xy, dd = u.screen_now.xy - u.screen_prev.xy;
  vec2 w0 = 2.0 * u.screen_now.zw, dw = 2.0 * (u.screen_prev.zw - u.screen_now.zw);
  color = vec3(0.0);
  for (uint i = 0u; i < n; ++i) {
    float f = sample_at(i, n, j);
    vec2 q = (d0 + dd * f) / max(w0 + dw * f, vec2(2.0)) + 0.5;
#ifdef MOTION_LEVEL
    color += textureLod(motion_tex, base + ax * q.x + ay * q.y, 0.0).rgb;
#else
    color += textureLod(screen_tex, base + ax * q.x + ay * q.y, lod).rgb;
#endif
  }
  color /= float(n);
#elif defined(HQ_SEPARABLE)
  float r;
  vec2 uv = screen_uv(p - u.screen_now.xy, u.screen_now.zw, u.zoom_now, r);
  float level = split.rows.z;
  float rl = r / exp2(level);
  ivec2 size = textureSize(rows_tex, 0);
  vec4 y = (uv.y + vec4(-1.02, -0.34, 0.34, 1.02) * (rl * exp2(level) / u.screen_texels.y)) * float(size.y) - 0.5;
  vec3 sum = filter_line(rows_tex, 0, y, ivec2(0, 1), ivec2(int(p.x - split.rows.x), 0), size.y - 1);
  float total = (2.0 * (w_in + w_out)) * (2.0 * (w_in + w_out));
  color = max(sum / total, vec3(0.0));
#else
  color = screen_content(p - u.screen_now.xy, u.screen_now.zw, u.zoom_now, -1e9, u.downscale == 1u, vec3(0.0));
#endif
#ifdef CURSOR
  vec4 pointer = cursor_layer(p);
  color = pointer.rgb + color * (1.0 - pointer.a);
#endif
#ifdef CAPTION
  color = caption_over(color, p);
#endif
  frag_color = vec4(dither(color, p), 1.0);
}
#else
void main() {
  vec2 p = gl_FragCoord.xy;
  vec3 color = vec3(0.0);
  float alpha = 0.0;
#ifdef RIPPLE
  ripple_here = ripple_offset(p);
#endif

  if (!covered_at(p)) {
#ifdef BACKDROP
    // Drawn once while the background and the screen's place hold still.
    vec4 behind = texelFetch(backdrop_tex, ivec2(p), 0);
#else
    vec4 behind = backdrop_at(p);
#endif
    color = behind.rgb;
    alpha = behind.a;
  }

  // Pieces that lie beyond the screen at both ends of the shutter have no
  // screen to draw.
#ifndef NO_SCREEN
  vec3 frost = vec3(0.0);
#ifdef INSET
  {
    float reach = -(v.inset_reach * u.zoom_now + 2.0);
    vec2 a = abs(turn(p - u.screen_now.xy, -u.screen_angle)) - u.screen_now.zw;
    vec2 b = abs(turn(p - u.screen_prev.xy, -u.screen_angle_prev)) - u.screen_prev.zw;
    if (max(a.x, a.y) > reach || max(b.x, b.y) > reach) frost = background(p, 14.0 * u.ref_px);
  }
#endif

  vec4 screen;
#ifdef MOTION_BLUR
  {
    uint n = motion_samples(p);
    float j = pixel_jitter(p);
    sample_lod = motion_lod();
    screen = vec4(0.0);
    for (uint i = 0u; i < n; ++i) {
      float f = sample_at(i, n, j);
      vec4 rect = mix(u.screen_now, u.screen_prev, f);
      screen += screen_layer(p, rect.xy, rect.zw, mix(u.zoom_now, u.zoom_prev, f), mix(u.screen_angle, u.screen_angle_prev, f), false, frost);
    }
    screen /= float(n);
    }
#else
  screen = screen_layer(p, u.screen_now.xy, u.screen_now.zw, u.zoom_now, u.screen_angle, u.downscale == 1u, frost);
#endif
  screen *= u.screen_opacity;
  color = screen.rgb + color * (1.0 - screen.a);
  alpha += (1.0 - alpha) * screen.a;
#endif

#ifdef CURSOR
  if (u.layer_mode == 0u && (POINTER_EFFECT == 3) && fx.spot_dim > 0.0) {
    float lit = smoothstep(fx.spot_radius + fx.spot_feather, fx.spot_radius, distance(p, fx.spot.xy));
    color *= 1.0 - fx.spot_dim * u.screen_opacity * (1.0 - lit);
  }
  if (u.layer_mode == 0u && (POINTER_EFFECT == 4) && u.cursor_opacity > 0.0) {
    float r = fx.spot.z, rim = 3.0 * u.ref_px, hair = 0.9 * u.ref_px;
    float reach = r + rim + hair + 8.0 * u.ref_px;
    float d = distance(p, fx.spot.xy);
    if (d < reach) {
      float o = u.cursor_opacity;
      color *= 1.0 - (1.0 - smoothstep(r + rim, reach, d)) * 0.25 * o;
      float disc = clamp(r - d + 0.5, 0.0, 1.0) * o;
      if (disc > 0.0) color = mix(color, screen_behind(fx.spot.xy + (p - fx.spot.xy) / max(fx.spot.w, 1.0), 0.0), disc);
      color = mix(color, fx.rim.rgb, clamp(min(d - r, r + rim - d) + 0.5, 0.0, 1.0) * o * fx.rim.a);
      color = mix(color, fx.fill.rgb, clamp(min(d - r - rim, r + rim + hair - d) + 0.5, 0.0, 1.0) * o * 0.55);
    }
  }
#endif

#ifdef CLICKS
  if (u.click_style != 1u && u.click_count > 0u) {
    vec4 clicks = click_stack(p) * u.screen_opacity;
    color = clicks.rgb + color * (1.0 - clicks.a);
    alpha += (1.0 - alpha) * clicks.a;
  }
#endif

#ifdef CURSOR
  if ((POINTER_EFFECT == 5) && u.cursor_opacity > 0.0) {
    float r = fx.spot.z;
    float d = distance(p, fx.spot.xy);
    if (d < 3.0 * r) {
      float g = exp(-d * d / max(r * r, 0.0001)) * 0.42 * u.cursor_opacity * fx.accent.a;
      color = color * (1.0 - g) + fx.accent.rgb * g;
      alpha += (1.0 - alpha) * g;
    }
  }
  if (((POINTER_EFFECT == 2) || (POINTER_EFFECT == 5)) && fx.trail_count > 1u) {
    vec4 trail = comet_trail(p) * u.cursor_opacity;
    color = trail.rgb + color * (1.0 - trail.a);
    alpha += (1.0 - alpha) * trail.a;
  }
  vec4 pointer = cursor_layer(p);
  color = pointer.rgb + color * (1.0 - pointer.a);
  alpha += (1.0 - alpha) * pointer.a;
#endif

  // The held picture itself: the window layers alone, premultiplied.
  if (u.layer_mode == 1u) {
    frag_color = vec4(color, alpha);
    return;
  }

#ifdef HELD
  if (u.held_mode == 2u) {
    // Mixed with the incoming clip: where both windows are, the background
    // never shows through.
    vec4 held = held_layer(p);
    color = mix(color, background_alone * (1.0 - held.a) + held.rgb, u.held_opacity);
  }
#endif

#ifdef CAMERA
  color = camera_over(color, p);
#endif

#ifdef CAPTION
  color = caption_over(color, p);
#endif

  frag_color = vec4(dither(color, p), 1.0);
}
#endif
)";
}

const char* mip_fragment_source() {
  return R"(
layout(binding = 1) uniform sampler2D source;
out vec4 frag_color;
void main() {
  // Each target texel averages the 2 × 2 source texels under it.
  ivec2 dst = ivec2(gl_FragCoord.xy);
  ivec2 size = textureSize(source, 0);
  ivec2 s = dst * 2;
  ivec2 m = size - 1;
  frag_color = 0.25 * (texelFetch(source, min(s, m), 0) + texelFetch(source, min(s + ivec2(1, 0), m), 0) +
                       texelFetch(source, min(s + ivec2(0, 1), m), 0) + texelFetch(source, min(s + ivec2(1, 1), m), 0));
}
)";
}

const char* mip_tent_fragment_source() {
  return R"(
layout(binding = 1) uniform sampler2D source;
out vec4 frag_color;
void main() {
  vec2 texel = 1.0 / vec2(textureSize(source, 0));
  vec2 c = 2.0 * gl_FragCoord.xy * texel;
  frag_color = 0.25 * (textureLod(source, c + vec2(-0.75, -0.75) * texel, 0.0) +
                       textureLod(source, c + vec2(0.75, -0.75) * texel, 0.0) +
                       textureLod(source, c + vec2(-0.75, 0.75) * texel, 0.0) +
                       textureLod(source, c + vec2(0.75, 0.75) * texel, 0.0));
}
)";
}

const char* blit_fragment_source() {
  return R"(
layout(binding = 1) uniform sampler2D source;
out vec4 frag_color;
void main() {
  frag_color = textureLod(source, gl_FragCoord.xy / vec2(textureSize(source, 0)), 0.0);
}
)";
}

}  // namespace palvoro::compositor
