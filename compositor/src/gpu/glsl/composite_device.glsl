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

