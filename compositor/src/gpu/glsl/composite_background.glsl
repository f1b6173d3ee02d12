// ---- background ----

vec3 bspline_level(float level, vec2 uv) { return bspline_tap(background_tex, uv, level); }

// The background blurred by r texels at uv: B-spline taps of the two levels
// around the blur, mixed.
vec3 blurred_background(vec2 uv, float r) {
  float lod = clamp(log2(r * 0.75), 0.0, u.bg_levels - 1.0);
  float l0 = floor(lod);
  float l1 = min(l0 + 1.0, u.bg_levels - 1.0);
  vec3 c = bspline_level(l0, uv);
  if (l1 != l0) c = mix(c, bspline_level(l1, uv), lod - l0);
  return c;
}

#ifdef BG_KEPT
// The blurred background in its own texels (texel i + 1 holds the blur at
// i + 0.5, a texel of margin all round), made while its look and scale
// hold: the background blurred that much is smooth enough for one bilinear
// tap to give what the B-spline taps give.
layout(binding = 20) uniform sampler2D bg_kept_tex;
#endif

vec3 background(vec2 p, float extra_blur) {
  vec2 q = (p - u.bg_offset) / u.bg_scale;
  vec2 uv = q / u.bg_size;
  float r = (u.bg_blur + extra_blur) / u.bg_scale;
  vec3 c;
#ifndef BG_BLUR
  c = textureLod(background_tex, uv, 0.0).rgb;
#else
  // The host compiles BG_BLUR in where the background's own blur reaches
  // 0.6 texels, and every extra blur adds to it, so the sharp tap is read
  // only where the inset band's frost asked for BG_BLUR alone (and by the
  // pointer guard's pass, which is compiled without the band); the
  // processor would pay for it on every pixel.
#if defined(INSET) || defined(GUARD_PASS)
  if (r < 0.6) {
    c = textureLod(background_tex, uv, 0.0).rgb;
  } else
#endif
#ifdef BG_KEPT
  if (extra_blur == 0.0) {
    c = textureLod(bg_kept_tex, (q + 1.0) / (u.bg_size + 2.0), 0.0).rgb;
  } else
#endif
  {
    c = blurred_background(uv, r);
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

