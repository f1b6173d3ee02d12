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
#elif defined(MAGNIFY_ROWS)
// The magnified screen's rows pass: for each output column of the interior
// and each recorded row it reads, the row's four texels around the column
// filtered along x, packed into one texel (see pack_row_mix).
void main() {
  vec2 t = gl_FragCoord.xy;  // output column, recorded row past the first
  float x = clamp(magnify_at.x + magnify_at.z * (split.rows.x + t.x), magnify_within.x, magnify_within.z);
  float i = floor(x);
  float f = x - i;
  ivec2 last = textureSize(screen_tex, 0) - 1;
  ivec2 b = ivec2(int(i) - 1, int(split.rows.w) + int(t.y));
  vec3 k0 = screen_texel(b, last), k1 = screen_texel(b + ivec2(1, 0), last);
  vec3 k2 = screen_texel(b + ivec2(2, 0), last), k3 = screen_texel(b + ivec2(3, 0), last);
#ifdef REFINE
  rows_out = uvec4(pack_row_mix(mix(k0, k1, f)), pack_row_mix(mix(k1, k2, f)), pack_row_mix(mix(k2, k3, f)), 0u);
#else
  vec4 w = catmull_rom(f);
  rows_out = uvec4(pack_row_value(k0 * w.x + k1 * w.y + k2 * w.z + k3 * w.w), 0u, 0u, 0u);
#endif
}
#elif defined(GUARD_PASS)
// The frame's pointer shade into one texel, bit for bit, for the pixels
// near the pointer to read.
void main() { rows_out = floatBitsToUint(pointer_shade()); }
#elif defined(BG_KEPT_PASS)
// The blurred background in its own texels, for the frames that follow
// while its look and scale hold (its place may move).
void main() {
  vec2 q = gl_FragCoord.xy - 1.0;
  frag_color = vec4(blurred_background(q / u.bg_size, u.bg_blur / u.bg_scale), 1.0);
}
#elif defined(BACKDROP_PASS)
// The background with the screen's shadow, for the frames that follow while
// neither changes (nothing where the screen covers it).
void main() {
  vec2 p = gl_FragCoord.xy;
  frag_color = covered_at(p) ? vec4(0.0) : backdrop_at(p);
}
#elif defined(INTERIOR)
#ifdef SAMPLE_LINE
flat in vec4 line_start;
flat in vec4 line_start_y;
flat in vec4 line_along;
#if MOTION_LINE == 3
flat in vec2 line_by;
#ifndef MOTION_COUNT
flat in uint line_count;
#endif
#endif
#endif
// Pixels well inside the screen, away from its corners, the pointer and
// the captions: only the recorded picture shows there, so the frame is the
// screen's content, dithered. Drawn over the larger part of most frames.
void main() {
  vec2 p = gl_FragCoord.xy;
  vec3 color;
#ifdef KEPT_SCREEN
  // The interior as the kept picture holds it: the layers go over the same
  // screen without filtering the recording again.
  color = texelFetch(kept_tex, ivec2(p), 0).rgb;
#elif defined(MOTION_BLUR)
#ifdef MOTION_COUNT
  // Every pixel of the piece takes the frame's whole count.
  const uint n = uint(MOTION_COUNT);
#elif defined(SAMPLE_LINE) && MOTION_LINE == 3
  // A pan's count, the same for every pixel, from the vertex stage.
  uint n = line_count;
#else
  uint n = motion_samples(p);
#endif
  float j = pixel_jitter(p);
  // The interior has no inset band and lies inside every rectangle along the
  // shutter, so the stored frame's uv is an affine function of the position
  // across the screen, worked out once; each sample is a few operations
  // and one tap.
  vec2 w0 = 2.0 * u.screen_now.zw, dw = 2.0 * (u.screen_prev.zw - u.screen_now.zw);
  color = vec3(0.0);
#ifdef SAMPLE_LINE
  // The screen keeps its shape over the shutter (its height stays k times
  // its width w(f)): then the samples of a pixel lie on one line through
  // the stored frame, sample f at f / w(f) of the way along it, and each
  // costs one division and one tap. The line's terms come from the vertex
  // stage.
  vec2 start = line_start.xy + line_start.zw * p.x + line_start_y.xy * p.y;
#if MOTION_LINE == 3
  // The screen keeps its size (a pan): the samples lie evenly along the
  // line, one step apart, the first the pixel's jitter of a step in.
  vec2 by = line_by, at = start + by * (n > 1u ? j : 0.5);
  for (uint i = 0u; i < n; ++i) {
    color += textureLod(motion_tex, at, 0.0).rgb;
    at += by;
  }
#else
  vec2 along = line_along.xy + line_along.zw * p.x + line_start_y.zw * p.y;
  float step = 1.0 / float(n), first = n > 1u ? j * step : 0.5;
#if MOTION_LINE == 2
  // The width changes little from one sample to the next (the host makes
  // sure): 1 / w(f) follows it by two Newton steps from the last one's in
  // place of a division, the samples' places exact to well under a
  // thousandth of a pixel.
  float width = w0.x + dw.x * first, r = 1.0 / width;
  for (uint i = 0u; i < n; ++i) {
    float f = float(i) * step + first;
    color += textureLod(motion_tex, start + along * (f * r), 0.0).rgb;
    width += dw.x * step;
    r *= 2.0 - width * r;
    r *= 2.0 - width * r;
  }
#else
  for (uint i = 0u; i < n; ++i) {
    float f = float(i) * step + first;
    color += textureLod(motion_tex, start + along * (f / (w0.x + dw.x * f)), 0.0).rgb;
  }
#endif
#endif
#else
  float lod = motion_lod();
  vec2 base = to_stored(vec2(0.0));
  vec2 ax = to_stored(vec2(1.0, 0.0)) - base, ay = to_stored(vec2(0.0, 1.0)) - base;
  vec2 d0 = p - u.screen_now.xy, dd = u.screen_now.xy - u.screen_prev.xy;
  for (uint i = 0u; i < n; ++i) {
    float f = sample_at(i, n, j);
    vec2 q = (d0 + dd * f) / max(w0 + dw * f, vec2(2.0)) + 0.5;
#ifdef MOTION_LEVEL
    color += textureLod(motion_tex, base + ax * q.x + ay * q.y, 0.0).rgb;
#else
    color += textureLod(screen_tex, base + ax * q.x + ay * q.y, lod).rgb;
#endif
  }
#endif
  color /= float(n);
#elif defined(HQ_MAGNIFY_SEPARABLE)
  color = magnified_from_rows(p);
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
#ifdef CLICKS
  if (u.click_style != 1u && u.click_count > 0u) {
    vec4 clicks = click_stack(p) * u.screen_opacity;
    color = clicks.rgb + color * (1.0 - clicks.a);
  }
#endif
#ifdef CURSOR
  vec4 pointer = cursor_layer(p);
  color = pointer.rgb + color * (1.0 - pointer.a);
#endif
#ifdef CAMERA
  color = camera_over(color, p);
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
