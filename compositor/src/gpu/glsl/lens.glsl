// The glass loupe over the composed frame. p is the pixel centre in output
// px; all colours are linear.
layout(binding = 10) uniform sampler2D lens_scene;
layout(std140, binding = 12) uniform LensUniforms {
  vec2 center; float radius; float magnification;
  vec2 output_size; float bevel; float refraction;
  float aberration; float shadow; float glass; float opacity;
} lu;
out vec4 frag_color;

float edge_e(float r) { return smoothstep(1.0 - lu.bevel, 1.0, r); }

// Source radius for a lens radius, both in units of R: flat magnification
// in the middle, rays bent outward towards the rim.
float profile(float r) {
  float e = edge_e(r);
  return r / lu.magnification + (1.0 - 1.0 / lu.magnification) * lu.refraction * 0.42 * e * e;
}

vec3 bilinear(vec2 px) { return textureLod(lens_scene, px / lu.output_size, 0.0).rgb; }

// Catmull-Rom from nine bilinear taps; keeps magnified text crisp.
vec3 catmull_rom(vec2 px) {
  vec2 S = lu.output_size;
  vec2 q = px;
  vec2 tc = floor(q - 0.5) + 0.5;
  vec2 f = q - tc;
  vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
  vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
  vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
  vec2 w3 = f * f * (-0.5 + 0.5 * f);
  vec2 w12 = w1 + w2;
  vec2 o12 = w2 / w12;
  vec2 t0 = (tc - 1.0) / S;
  vec2 t3 = (tc + 2.0) / S;
  vec2 t12 = (tc + o12) / S;
  vec3 c = vec3(0.0);
  c += textureLod(lens_scene, vec2(t0.x, t0.y), 0.0).rgb * w0.x * w0.y;
  c += textureLod(lens_scene, vec2(t12.x, t0.y), 0.0).rgb * w12.x * w0.y;
  c += textureLod(lens_scene, vec2(t3.x, t0.y), 0.0).rgb * w3.x * w0.y;
  c += textureLod(lens_scene, vec2(t0.x, t12.y), 0.0).rgb * w0.x * w12.y;
  c += textureLod(lens_scene, vec2(t12.x, t12.y), 0.0).rgb * w12.x * w12.y;
  c += textureLod(lens_scene, vec2(t3.x, t12.y), 0.0).rgb * w3.x * w12.y;
  c += textureLod(lens_scene, vec2(t0.x, t3.y), 0.0).rgb * w0.x * w3.y;
  c += textureLod(lens_scene, vec2(t12.x, t3.y), 0.0).rgb * w12.x * w3.y;
  c += textureLod(lens_scene, vec2(t3.x, t3.y), 0.0).rgb * w3.x * w3.y;
  return max(c, vec3(0.0));
}

void main() {
  vec2 p = gl_FragCoord.xy;
  vec3 base = textureLod(lens_scene, p / lu.output_size, 0.0).rgb;
  float R = max(lu.radius, 1.0);
  vec2 rel = p - lu.center;
  float d = length(rel);
  float o = lu.opacity;

  // Contact shadow, a little lower and larger than the lens, and a tight
  // occlusion right under the rim.
  float ds = distance(p, lu.center + vec2(0.0, 0.12 * R)) - 0.96 * R;
  float s = lu.shadow * o * (1.0 - smoothstep(-0.12 * R, 0.38 * R, ds));
  vec3 outside = base * (1.0 - s);
  outside *= 1.0 - 0.22 * o * (1.0 - smoothstep(0.0, 0.045 * R, d - R));
  if (d > R + 1.0) {
    frag_color = vec4(outside, 1.0);
    return;
  }

  float r = d / R;
  vec2 dir = d > 0.0001 ? rel / d : vec2(1.0, 0.0);
  float e = edge_e(r);
  vec2 source = lu.center + dir * profile(r) * R;
  vec3 colour;
  if (e < 0.002) {
    colour = catmull_rom(source);
  } else {
    // The rim compresses the picture radially: average over its footprint,
    // with the channels split a little along the radius.
    float footprint = (profile(r + 0.5 / R) - profile(r - 0.5 / R)) * R;
    int n = int(clamp(ceil(1.5 * footprint), 1.0, 8.0));
    float ca = lu.aberration * e * e * R * 0.012;
    colour = vec3(0.0);
    for (int i = 0; i < n; ++i) {
      float k = (float(i) + 0.5) / float(n) - 0.5;
      vec2 sp = source + dir * k * footprint;
      colour += vec3(bilinear(sp + dir * ca).r, bilinear(sp).g, bilinear(sp - dir * ca).b);
    }
    colour /= float(n);
  }

  if (lu.glass > 0.5) {
    colour *= 1.0 - 0.18 * e * e - 0.16 * e * e * smoothstep(-0.2, 0.9, rel.y / R);
    float facing = max(dot(dir, normalize(vec2(-0.55, -0.85))), 0.0);
    colour += vec3(0.9 * pow(facing, 6.0) * pow(e, 1.5) * 0.32);
    float band = smoothstep(-0.25, -0.75, rel.y / R) * (1.0 - smoothstep(0.62, 0.9, r));
    colour += vec3(0.018 * band);
    float inner = 1.0 - smoothstep(0.0, 1.4, abs(d - (R - 1.7)));
    colour = mix(colour, vec3(1.0), inner * (0.22 + 0.25 * facing));
    float edge = 1.0 - smoothstep(0.0, 1.1, abs(d - (R - 0.35)));
    colour = mix(colour, vec3(0.0), 0.3 * edge);
  }

  float cover = clamp(R - d + 0.5, 0.0, 1.0) * o;
  frag_color = vec4(mix(outside, colour, cover), 1.0);
}
