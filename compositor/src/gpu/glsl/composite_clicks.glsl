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

