// The composite's one triangle over the whole target, with the terms of the
// blurred interior's sample line (see composite_stored.glsl).
#ifdef SAMPLE_LINE
// The line's start at pixel p is start.xy + start.zw p.x + start_y.xy p.y,
// its run along.xy + along.zw p.x + start_y.zw p.y.
flat out vec4 line_start;
flat out vec4 line_start_y;
flat out vec4 line_along;
#if MOTION_LINE == 3
// A pan's step from one sample to the next, and its samples a pixel.
flat out vec2 line_by;
#ifndef MOTION_COUNT
flat out uint line_count;
#endif
#endif
#endif

#if defined(HQ_MAGNIFY_SEPARABLE) || defined(MAGNIFY_ROWS)
// Where the magnified (upright) screen reads its recorded picture: the
// pixel p at t = at.xy + at.zw p in texels of the first level (centres at
// whole numbers), held within the crop's texels from within.xy to
// within.zw; and how strongly the improvement works there.
flat out vec4 magnify_at;
flat out vec4 magnify_within;
flat out float magnify_amount;
#endif

void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
#if defined(HQ_MAGNIFY_SEPARABLE) || defined(MAGNIFY_ROWS)
  {
    // screen_uv's mapping, which is affine along each axis of an upright
    // screen: uv = crop.xy + clamp((p - centre) / (2 inner) + 0.5, 0, 1)
    // crop.zw, centre the inner box's.
    float inset = u.inset_size * u.zoom_now;
    vec2 inner = max(u.screen_now.zw - inset, vec2(1.0));
    vec2 centre = u.screen_now.xy + v.inset_origin * inset;
    vec2 span = u.crop.zw * u.screen_texels;
    vec2 from = u.crop.xy * u.screen_texels - 0.5;
    vec2 scale = span / (2.0 * inner);
    magnify_at = vec4(from + 0.5 * span - centre * scale, scale);
    magnify_within = vec4(from, from + span);
    // scale.x is the texels an output pixel spans (screen_uv's r).
    magnify_amount = v.quality * clamp((1.0 - scale.x) / 0.5, 0.0, 1.0);
  }
#endif
#ifdef SAMPLE_LINE
  // The stored frame's uv across the upright screen (0..1) is base + ax x +
  // ay y. The pixel p lies at q = (p - now) / w0 + 0.5 of the screen at the
  // shutter's near end; its samples run along ax e.x + ay e.y with
  // e = (dd.x - g d0.x, (dd.y - g d0.y) / k), d0 = p - now, g the width's
  // change over the shutter as a share of the width and k the screen's
  // aspect, which holds over the shutter.
  vec2 base = to_stored(vec2(0.0));
  vec2 ax = to_stored(vec2(1.0, 0.0)) - base, ay = to_stored(vec2(0.0, 1.0)) - base;
  vec2 now = u.screen_now.xy, dd = u.screen_now.xy - u.screen_prev.xy;
  vec2 w0 = 2.0 * u.screen_now.zw, dw = 2.0 * (u.screen_prev.zw - u.screen_now.zw);
  float k = w0.y / w0.x;
  float g = dw.x / w0.x;
  line_start = vec4(base + ax * (0.5 - now.x / w0.x) + ay * (0.5 - now.y / w0.y), ax / w0.x);
  line_start_y = vec4(ay / w0.y, -ay * (g / k));
  line_along = vec4(ax * (dd.x + g * now.x) + ay * ((dd.y + g * now.y) / k), -ax * g);
#if MOTION_LINE == 3
  // A pan moves every point of the screen alike, so all its pixels take one
  // count (each working it out from its own place would only add the
  // rounding of its coordinates to the travel) and one step.
#ifdef MOTION_COUNT
  uint n = uint(MOTION_COUNT);
#else
  uint n = samples_over(distance(u.screen_prev.xy, now));
  line_count = n;
#endif
  line_by = line_along.xy * ((1.0 / float(n)) / w0.x);
#endif
#endif
}
