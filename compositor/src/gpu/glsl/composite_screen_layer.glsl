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
  // Cast from a light or offset: the frame's kind is compiled in, as the
  // processor would work out both.
  float key;
  vec2 eff = u.shadow_offset;
#ifdef SHADOW_DIRECTIONAL
  {
    vec2 to_c = center - u.light_pos;
    float k = length(u.shadow_offset) / max(length(to_c), 1.0);
    float s = 1.0 + k;
    vec2 q = u.light_pos + (p - u.light_pos) / s;
    key = soft_coverage(circle_box(turn(q - center, -angle), half_size, rad) * s, u.shadow_blur * s);
    eff = to_c * k;
  }
#else
  key = soft_coverage(circle_box(turn(p - center - u.shadow_offset, -angle), half_size, rad), u.shadow_blur);
#endif
  float contact = soft_coverage(circle_box(turn(p - center - 0.12 * eff, -angle), half_size, rad), u.shadow_blur * 0.18 + 1.0);
  return u.shadow_intensity * (1.0 - (1.0 - key) * (1.0 - 0.5 * contact));
}

