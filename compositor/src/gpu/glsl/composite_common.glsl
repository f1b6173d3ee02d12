// The pointer's effect (0 none, 1 glass, 2 comet, 3 spotlight, 4 loupe,
// 5 laser, 6 sketch) is compiled in: llvmpipe runs both sides of a branch.
#ifndef POINTER_EFFECT
#define POINTER_EFFECT 0
#endif

layout(binding = 1) uniform sampler2D screen_tex;
layout(binding = 2) uniform sampler2D background_tex;
layout(binding = 4) uniform sampler2D cursor_tex;
layout(binding = 5) uniform sampler2D caption_tex;
#ifdef HQ_SEPARABLE
layout(binding = 14) uniform sampler2D rows_tex;
#endif
#ifdef KEPT_SCREEN
// The kept screen picture (the interior's own bytes, read in linear light):
// what lies under the layers where the interior is copied from it.
layout(binding = 14) uniform sampler2D kept_tex;
#endif
#ifdef HQ_MAGNIFY_SEPARABLE
// Four x-filtered values of a recorded row for each output column, packed
// (see pack_row_value).
layout(binding = 14) uniform usampler2D magnify_rows_tex;
#endif
#ifdef BACKDROP
layout(binding = 15) uniform sampler2D backdrop_tex;
#endif
#ifdef MOTION_LEVEL
// The one level of the screen that every motion-blur sample reads, alone:
// a tap at a constant level takes the sampler's shortest path.
layout(binding = 16) uniform sampler2D motion_tex;
#endif

#if defined(MAGNIFY_ROWS) || defined(GUARD_PASS)
layout(location = 0) out uvec4 rows_out;
#else
out vec4 frag_color;
#endif

float hash2(vec2 p) {
  vec2 q = fract(p * vec2(0.1031, 0.1030));
  vec2 r = q + dot(q, q.yx + 33.33);
  return fract((r.x + r.y) * r.x);
}

float pixel_jitter(vec2 p) {
  return fract(52.9829189 * fract(dot(floor(p), vec2(0.06711056, 0.00583715))));
}

vec3 srgb_encode(vec3 c) {
  vec3 lo = c * 12.92;
  vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
  return mix(hi, lo, lessThan(c, vec3(0.0031308)));
}

vec3 srgb_decode(vec3 c) {
  vec3 lo = c / 12.92;
  vec3 hi = pow(max((c + 0.055) / 1.055, vec3(0.0)), vec3(2.4));
  return mix(hi, lo, lessThan(c, vec3(0.04045)));
}

vec2 spin(vec2 p, float a) {
  if (a == 0.0) return p;
  float c = cos(a), s = sin(a);
  return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// A turn by the screen's angle: compiled out for the frames (nearly all)
// whose screen does not turn, since a branch on the angle would not spare
// the cosine and the sine.
vec2 turn(vec2 p, float a) {
#ifdef TURNED
  return spin(p, a);
#else
  return p;
#endif
}

float rounded_box(vec2 p, vec2 half_size, float radius, float n) {
  float r = clamp(radius, 0.0, min(half_size.x, half_size.y));
  vec2 q = abs(p) - half_size + r;
  vec2 c = max(q, vec2(0.0));
  float m = max(c.x, c.y);
  float corner = 0.0;
#ifdef CIRCLE_CORNERS
  // n = 2: the p-norm is the length and its gradient has unit length.
  corner = m > 0.0 ? length(c) : 0.0;
#else
  if (m > 0.0) {
    // k = c / m has one component 1 and the other t = min(c) / m, so
    // k^n = (1, t^n) up to order: two powers a sample (t^n and s^(1/n)),
    // not three. With s = 1 + t^n the p-norm is m s^(1/n) and the
    // gradient's length |(1, t^(n-1))| / s^((n-1)/n).
    float t = max(min(c.x, c.y) / m, 1e-30);
    float tn = exp2(n * log2(t));
    float s = 1.0 + tn;
    float root = exp2(log2(s) / n);  // s^(1/n)
    float pnorm = m * root;
    float g = length(vec2(1.0, tn / t)) * root / s;
    corner = (pnorm - r) / max(g, 0.0001) + r;
  }
#endif
  return corner + min(max(q.x, q.y), 0.0) - r;
}

float circle_box(vec2 p, vec2 half_size, float radius) {
  float r = clamp(radius, 0.0, min(half_size.x, half_size.y));
  vec2 q = abs(p) - half_size + r;
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

float coverage(float d) { return clamp(0.5 - d, 0.0, 1.0); }

float erf_approx(float x) {
  float t = 1.0 / (1.0 + 0.47047 * abs(x));
  float poly = 0.3480242 * t - 0.0958798 * t * t + 0.7478556 * t * t * t;
  return sign(x) * (1.0 - poly * exp(-x * x));
}

float soft_coverage(float d, float s) {
  return 0.5 - 0.5 * erf_approx(d / (max(s, 0.5) * 1.41421356));
}

