// The camera step's program, after the shared B-spline tap. Colour is linear
// light unless a name says gamma. The look pass is compiled per set of
// effects in use (KEY, GLOW, LUT, ...): the software rasteriser runs both
// sides of a branch, so what a frame does not use must be left out of the
// program rather than skipped at run time. Each define only keeps a run-time
// test that is false without it. One PASS_ define picks the pass.
layout(std140, binding = 0) uniform Fx {
  vec2 texel; float aspect; float has_matte;
  vec4 face; vec4 eyes; vec4 mouth; vec4 skin;
  vec4 gain_p; vec4 gain_r; vec4 key; vec4 tone;
  vec4 touch; vec4 fx; vec4 lut_min; vec4 lut_max; vec4 step;
} u;

layout(binding = 2) uniform sampler2D src_tex;
layout(binding = 3) uniform sampler2D dn_tex;
layout(binding = 4) uniform sampler2D aux_tex;
layout(binding = 5) uniform sampler2D matte_tex;
layout(binding = 6) uniform sampler3D lut_tex;
layout(binding = 7) uniform sampler2D glow_tex;

out vec4 frag;

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
float enc1(float x) {
  x = clamp(x, 0.0, 1.0);
  return x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1.0 / 2.4) - 0.055;
}
float dec1(float c) { return c <= 0.04045 ? c / 12.92 : pow((max(c, 0.0) + 0.055) / 1.055, 2.4); }
vec3 enc(vec3 c) { return vec3(enc1(c.r), enc1(c.g), enc1(c.b)); }
vec3 dec(vec3 c) { return vec3(dec1(c.r), dec1(c.g), dec1(c.b)); }
vec3 ycc(vec3 e) {
  float y = dot(e, vec3(0.299, 0.587, 0.114));
  return vec3(y, (e.b - y) * 0.564, (e.r - y) * 0.713);
}
vec3 rgb_of(vec3 q) {
  float r = q.x + q.z / 0.713;
  float b = q.x + q.y / 0.564;
  return vec3(r, (q.x - 0.299 * r - 0.114 * b) / 0.587, b);
}
vec3 saturate3(vec3 c, float s) { return max(mix(vec3(luma(c)), c, s), 0.0); }
float ellipse(vec2 uv, vec2 c, vec2 r) {
  float d = length((uv - c) / max(r, vec2(0.0001)));
  return 1.0 - smoothstep(0.8, 1.25, d);
}
float person_at(vec2 uv) {
#if defined(PASS_LOOK) && !defined(MATTE)
  return 1.0;
#endif
  if (u.has_matte <= 0.0) return 1.0;
  return smoothstep(0.35, 0.65, texture(matte_tex, uv).r);
}

// Where the skin is: the face from forehead to chin and the neck below it,
// less the eyes and mouth, less what is darker than the skin around it.
float face_region(vec2 uv) {
  vec2 f = (uv - u.face.xy) / max(u.face.zw, vec2(0.0001));
  float oval = length(vec2(f.x / 0.62, (f.y + 0.05) / 0.78));
  float neck = (1.0 - smoothstep(0.32, 0.5, abs(f.x))) * smoothstep(0.4, 0.62, f.y) * (1.0 - smoothstep(1.0, 1.3, f.y));
  return max(1.0 - smoothstep(0.82, 1.08, oval), neck);
}
float not_features(vec2 uv) {
  float e = u.gain_p.w;
  vec2 r = vec2(0.75 * e, 0.55 * e * u.aspect);
  float eyes = max(ellipse(uv, u.eyes.xy, r), ellipse(uv, u.eyes.zw, r));
  float mouth = ellipse(uv, u.mouth.xy, vec2(0.62 * u.mouth.z, 0.75 * u.mouth.w));
  return (1.0 - eyes) * (1.0 - mouth);
}
float not_dark(vec3 q) { return smoothstep(0.42 * u.skin.x, 0.68 * u.skin.x, q.x); }
float near_skin(vec3 q, float s) {
  vec2 d = q.yz - u.skin.yz;
  return exp(-dot(d, d) / (2.0 * s * s));
}
float skin_weight(vec2 uv, vec3 e) {
  if (u.face.z <= 0.0 || u.skin.w <= 0.0) return 0.0;
  float region = face_region(uv);
  if (region <= 0.0) return 0.0;
  vec3 q = ycc(e);
  return clamp(region * near_skin(q, max(1.6 * u.skin.w, 0.022)) * not_dark(q) * not_features(uv) * person_at(uv),
               0.0, 1.0);
}
float tone_weight(vec2 uv, vec3 e) {
  if (u.face.z <= 0.0 || u.skin.w <= 0.0) return 0.0;
  vec3 q = ycc(e);
  return clamp(face_region(uv) * near_skin(q, max(4.0 * u.skin.w, 0.05)) * not_dark(q) * not_features(uv) *
               person_at(uv), 0.0, 1.0);
}

vec4 fs_denoise() {
  vec2 uv = gl_FragCoord.xy * u.texel;
  vec3 c0 = texture(src_tex, uv).rgb;
  vec3 r0 = sqrt(max(c0, vec3(0.0)));
  vec3 sum = vec3(0.0);
  float wsum = 0.0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      vec3 c = texture(src_tex, uv + vec2(i, j) * 1.5 * u.texel).rgb;
      vec3 d = sqrt(max(c, vec3(0.0))) - r0;
      float w = exp(-float(i * i + j * j) / 4.5 - dot(d, d) / 0.03);
      sum += c * w;
      wsum += w;
    }
  }
  return vec4(sum / wsum, 1.0);
}

vec4 fs_skin() {
  vec2 uv = gl_FragCoord.xy * u.step.zw;
  vec3 e = enc(texture(dn_tex, uv).rgb);
  return vec4(e, skin_weight(uv, e));
}

vec4 fs_smooth() {
  vec2 uv = gl_FragCoord.xy * u.step.zw;
  vec4 c0 = texture(aux_tex, uv);
  vec2 st = u.step.zw * u.step.x;
  vec3 sum = vec3(0.0);
  float wsum = 0.0, asum = 0.0, swsum = 0.0;
  for (int j = -4; j <= 4; ++j) {
    for (int i = -4; i <= 4; ++i) {
      vec4 t = texture(aux_tex, uv + vec2(i, j) * st);
      float sw = exp(-float(i * i + j * j) / 10.0);
      vec3 d = t.rgb - c0.rgb;
      float w = sw * exp(-dot(d, d) / 0.0105) * (0.08 + t.a);
      sum += t.rgb * w;
      wsum += w;
      asum += t.a * sw;
      swsum += sw;
    }
  }
  return vec4(sum / max(wsum, 1e-6), asum / swsum);
}

vec4 fs_glow() {
  vec2 base = floor(gl_FragCoord.xy) * 8.0;
  vec3 sum = vec3(0.0);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) sum += texture(src_tex, (base + vec2(2 * i + 1, 2 * j + 1)) * u.texel).rgb;
  }
  return vec4(sum / 16.0, 1.0);
}

// The eighth-size copy read back through a cubic B-spline made of four
// bilinear taps, smooth when enlarged eight times.
vec3 glow_at(vec2 uv) { return bspline_tap(glow_tex, uv, 0.0); }

vec3 apply_lut(vec3 c) {
#ifndef LUT
  return c;
#endif
  if (u.lut_min.w <= 0.0) return c;
  vec3 e = enc(c);
  vec3 t = clamp((e - u.lut_min.xyz) / max(u.lut_max.xyz - u.lut_min.xyz, vec3(1e-6)), 0.0, 1.0);
  float n = u.lut_max.w;
  vec3 graded = texture(lut_tex, (t * (n - 1.0) + 0.5) / n).rgb;
  return dec(clamp(mix(e, graded, u.lut_min.w), 0.0, 1.0));
}
float shoulder1(float x) { return x <= 0.72 ? x : 0.72 + 0.28 * (1.0 - exp(-(x - 0.72) / 0.28)); }
vec3 shoulder(vec3 c) { return vec3(shoulder1(c.r), shoulder1(c.g), shoulder1(c.b)); }

vec3 tone(vec3 c0, vec2 uv, float person) {
  vec3 c = c0 * mix(u.gain_r.rgb, u.gain_p.rgb, person);
#ifdef KEY
  if (u.key.w > 0.0) {
    vec2 d = (uv - u.key.xy) * vec2(u.aspect, 1.0) / max(u.key.z, 0.001);
    float kk = u.key.w * exp(-dot(d, d)) * mix(1.0, person, u.has_matte);
    c = c * (1.0 + 1.2 * kk) * mix(vec3(1.0), vec3(1.0, 0.985, 0.95), min(2.0 * kk, 1.0));
    c = mix(c, shoulder(c), min(1.5 * kk, 1.0));
  }
#endif
#ifdef SHOULDER
  if (u.fx.y > 0.0) c = mix(c, shoulder(c), u.fx.y);
#endif
#ifdef SHADOWS
  if (u.tone.x != 0.0 || u.tone.y != 0.0) {
    float l = luma(c);
    float le = enc1(l);
    float le2 = clamp(le + u.tone.x * 0.3 * pow(1.0 - le, 2.2) * smoothstep(0.0, 0.12, le) +
                      u.tone.y * 0.28 * pow(le, 2.2), 0.0, 1.0);
    c = c * dec1(le2) / max(l, 0.00001);
  }
#endif
  vec3 s = sqrt(max(c, vec3(0.0)));
  s = max((s - 0.5) * (1.0 + u.tone.z) + 0.5, vec3(0.0));
  c = s * s;
  c = saturate3(c, 1.0 + u.tone.w);
  return apply_lut(c);
}

vec3 picture_at(vec2 uv) {
  vec3 c = texture(src_tex, uv).rgb;
#ifdef DENOISE_MIX
  if (u.fx.x > 0.0) c = mix(c, texture(dn_tex, uv).rgb, u.fx.x);
#endif
  return c;
}
vec3 around(vec2 uv, float r) {
  vec2 d = r * u.texel;
  vec3 sum = picture_at(uv + vec2(d.x, 0.0)) + picture_at(uv - vec2(d.x, 0.0)) + picture_at(uv + vec2(0.0, d.y)) +
             picture_at(uv - vec2(0.0, d.y));
  return enc(sum * 0.25);
}

vec4 fs_look() {
  vec2 uv = gl_FragCoord.xy * u.texel;
  vec3 e = enc(picture_at(uv));
  float skin = 0.0, shown = 0.0;
  bool has_face = u.face.z > 0.0;
#ifdef TOUCH
  if (has_face && (u.touch.x > 0.0 || u.touch.y > 0.0 || u.touch.z > 0.0)) {
    vec4 a = texture(aux_tex, uv);
    skin = a.a * not_features(uv) * not_dark(ycc(e));
    shown = skin;
    if (u.touch.x > 0.0 && skin > 0.002) {
      vec3 detail = e - (0.5 * around(uv, 1.0) + 0.5 * e);
      float k = clamp(1.2 * u.touch.x * skin, 0.0, 1.0);
      vec3 smoothed = a.rgb + detail * mix(0.9, 0.3, u.touch.x);
      e = mix(e, smoothed, k);
    }
    if (u.touch.y > 0.0 || u.touch.z > 0.0) {
      float tw = tone_weight(uv, e);
      shown = max(shown, tw);
      vec3 q = ycc(e);
      q.yz = mix(q.yz, u.skin.yz, clamp(1.2 * u.touch.y * tw, 0.0, 1.0));
      float over = max(q.x - (u.skin.x + 0.05), 0.0);
      q.x -= 1.1 * over * u.touch.z * tw;
      q.yz *= 1.0 - min(3.0 * over, 0.5) * u.touch.z * tw;
      e = rgb_of(q);
    }
  }
#endif
#ifdef SHARPEN
  if (u.touch.w > 0.0) e = e + (e - around(uv, 1.5)) * 1.5 * u.touch.w * (1.0 - 0.7 * skin);
#endif
  vec3 c = dec(clamp(e, 0.0, 1.0));
  float person = person_at(uv);
  c = tone(c, uv, person);
#ifdef GLOW
  if (u.fx.z > 0.0) {
    vec3 b = tone(glow_at(uv), uv, person);
    c += max(b - 0.22, vec3(0.0)) * 0.55 * u.fx.z;
    c = mix(c, b, 0.1 * u.fx.z);
  }
#endif
#ifdef DIM
  if (u.fx.w > 0.0 && u.has_matte > 0.0) {
    vec3 room = saturate3(c * (1.0 - 0.75 * u.fx.w), 1.0 - 0.55 * u.fx.w);
    c = mix(room, c, person);
  }
#endif
#ifdef SHOW
  if (u.step.y > 0.0) c = mix(c, vec3(1.0, 0.254, 0.107), clamp(1.1 * shown, 0.0, 1.0) * 0.6 * u.step.y);
#endif
  return vec4(max(c, vec3(0.0)), 1.0);
}

void main() {
#if defined(PASS_DENOISE)
  frag = fs_denoise();
#elif defined(PASS_SKIN)
  frag = fs_skin();
#elif defined(PASS_SMOOTH)
  frag = fs_smooth();
#elif defined(PASS_GLOW)
  frag = fs_glow();
#else
  frag = fs_look();
#endif
}
