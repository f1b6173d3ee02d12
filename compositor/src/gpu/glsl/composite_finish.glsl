// Static triangular noise of half an 8-bit step in sRGB, so that gradients
// do not band; it costs the encoder nothing.
vec3 dither(vec3 color, vec2 p) {
  float noise = hash2(p) + hash2(p.yx + 7.7) - 1.0;
  // The noise moves the encoded value by at most half a step, so the step
  // is taken in linear light through the slope of the sRGB curve there
  // (d decode / d s = 2.4 / 1.055 × c^(1.4 / 2.4), 1 / 12.92 on the linear
  // segment) instead of an encode and a decode: the same bytes but for one
  // step on about one pixel in two thousand. The power is t^(7/3) for
  // t = c^(1/4): t² times a quartic for t^(1/3) over the curved segment
  // (t from 0.2365 to 1, within 0.07 %), two square roots and a few
  // multiplications in place of a logarithm and an exponential, which the
  // processor works out as long polynomials.
  vec3 c = clamp(color, 0.0, 1.0);
  vec3 t = sqrt(sqrt(c));
  vec3 cube_root = 0.35951747 + t * (1.4024868 + t * (-1.5364200 + t * (1.1022827 + t * -0.32800392)));
  vec3 slope = mix(2.2748815 * t * t * cube_root, vec3(1.0 / 12.92), lessThan(c, vec3(0.0031308)));
  return clamp(c + slope * (noise * 0.5 / 255.0), 0.0, 1.0);
}

// Motion-blur samples of the screen at p: one for every 0.75 pixels that
// the point of the screen under p travels over the shutter, at most the
// frame's count; one where the two ends of the shutter coincide.
uint motion_samples(vec2 p) {
  vec2 rel = p - u.screen_now.xy;
  vec2 there = u.screen_prev.xy + rel * (u.screen_prev.zw / max(u.screen_now.zw, vec2(1e-6)));
  return samples_over(distance(there, p) + abs(u.screen_angle_prev - u.screen_angle) * length(rel));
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

