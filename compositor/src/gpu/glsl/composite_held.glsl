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

