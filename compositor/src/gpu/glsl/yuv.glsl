layout(std140, binding = 0) uniform Yuv {
  float kr; float kb; float y_offset; float y_scale;
  float c_offset; float c_scale; vec2 size;
  vec2 c_shift;
} p;
layout(binding = 1) uniform sampler2D luma;
layout(binding = 2) uniform sampler2D chroma;
out vec4 frag_color;

// The R'G'B' of the luma texel at `at`, its chroma read between the
// chroma texels round it.
vec3 converted(ivec2 at) {
  vec2 centre = vec2(at) + 0.5;
  float y = (texelFetch(luma, at, 0).r - p.y_offset) * p.y_scale;
  vec2 cuv = centre / p.size + p.c_shift / vec2(textureSize(chroma, 0));
  vec2 c = (textureLod(chroma, cuv, 0.0).rg - p.c_offset) * p.c_scale;
  float kg = 1.0 - p.kr - p.kb;
  float r = y + 2.0 * (1.0 - p.kr) * c.y;
  float b = y + 2.0 * (1.0 - p.kb) * c.x;
  float g = (y - p.kr * r - p.kb * b) / kg;
  return clamp(vec3(r, g, b), 0.0, 1.0);
}

#ifdef HALVED
// The picture's second level straight from the planes, as the halving pass
// makes it from the first: each target texel is the mean, in linear light,
// of the 2 × 2 converted texels under it, each rounded to the 8 bits the
// first level would hold and decoded as the halving pass decodes it (texel
// i of `srgb_values` holds the value i, read through an sRGB view). The
// target is written through an sRGB view, which encodes the mean. Past the
// picture's last row and column the edge texel counts again, as there.
layout(binding = 4) uniform sampler2D srgb_values;
vec3 decoded(vec3 c) {
  ivec3 q = ivec3(c * 255.0 + 0.5);
  return vec3(texelFetch(srgb_values, ivec2(q.r, 0), 0).r, texelFetch(srgb_values, ivec2(q.g, 0), 0).r,
              texelFetch(srgb_values, ivec2(q.b, 0), 0).r);
}
void main() {
  ivec2 first = ivec2(gl_FragCoord.xy) * 2;
  ivec2 last = ivec2(p.size) - 1;
  vec3 sum = decoded(converted(first)) + decoded(converted(min(first + ivec2(1, 0), last))) +
             decoded(converted(min(first + ivec2(0, 1), last))) + decoded(converted(min(first + ivec2(1, 1), last)));
  frag_color = vec4(0.25 * sum, 1.0);
}
#else
void main() {
  // Pixel centres fall on luma texel centres: one texel each.
  frag_color = vec4(converted(ivec2(gl_FragCoord.xy)), 1.0);
}
#endif
