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

// The loop runs only for pixels that need it (`taps` 32, else 0): the
// software rasteriser runs both sides of a branch, but leaves a loop as soon
// as no pixel of a block has taps left, so the rest of the frame pays nothing.
vec3 camera_blur(vec2 uv, int taps) {
  vec3 sum = vec3(0.0);
  for (int i = 0; i < taps; ++i) {
    float r = sqrt((float(i) + 0.5) / 32.0) * u.cam_blur;
    float a = float(i) * 2.39996323;
    vec2 o = vec2(cos(a) * r / max(u.cam_aspect, 0.0001), sin(a) * r);
    sum += textureLod(camera_tex, clamp(uv + o, 0.0, 1.0), 0.0).rgb;
  }
  return sum / 32.0;
}

// The vignette and the grain are compiled in only for a frame that has
// them (the processor would run them for every pixel of the bubble).
vec3 camera_finish(vec3 c, vec2 shown, vec2 p) {
#ifdef CAMERA_VIGNETTE
  float aspect = u.cam_half.x / max(u.cam_half.y, 0.001);
  vec2 q = (shown - vec2(0.5, 0.45)) * vec2(aspect, 1.0);
  float r = length(q) / (0.5 * length(vec2(aspect, 1.0)));
  c *= 1.0 - u.cam_look.x * 0.6 * smoothstep(0.3, 1.05, r);
#endif
#ifdef CAMERA_GRAIN
  vec2 fp = floor(p);
  float g = hash2(fp + fract(7.31 * u.time) * 113.0) + hash2(1.37 * fp + fract(3.17 * u.time) * 71.0) - 1.0;
  vec3 s = max(sqrt(max(c, vec3(0.0))) + g * u.cam_grain * 0.12, vec3(0.0));
  c = s * s;
#endif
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
#ifdef CAMERA_MATTE
  bool matte = u.cam_has_matte > 0.5;
#else
  // A camera without a person matte: its cut-out, envelope and replaced
  // background are compiled out (the processor would run them regardless).
  const bool matte = false;
#endif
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
      else if (u.cam_bg_mode == 1u) repl = camera_blur(cuv, inside && matte && u.cam_bg_mode == 1u ? 32 : 0);
      else repl = textureLod(camera_bg_tex, clamp(ruv, 0.0, 1.0), 0.0).rgb;
      cam = mix(repl, cam, person);
    }
  }
  cam = camera_finish(cam, shown, p);
  return mix(c, cam, cov * mix(1.0, person, u.cam_cutout));
}
#endif
