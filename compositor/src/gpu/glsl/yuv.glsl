layout(std140, binding = 0) uniform Yuv {
  float kr; float kb; float y_offset; float y_scale;
  float c_offset; float c_scale; vec2 size;
  vec2 c_shift;
  vec2 texel;
  vec2 chroma_shift;
  float r_cr; float g_cb; float g_cr; float b_cb;
} p;
layout(binding = 1) uniform sampler2D luma;
layout(binding = 2) uniform sampler2D chroma;
#ifndef DECODED_VALUES
out vec4 frag_color;
#endif

// R'G'B' from a luma sample and its chroma pair.
vec3 rgb_of(float luma_sample, vec2 chroma_pair) {
  float y = (luma_sample - p.y_offset) * p.y_scale;
  vec2 c = (chroma_pair - p.c_offset) * p.c_scale;
  return clamp(y + vec3(p.r_cr * c.y, p.g_cb * c.x + p.g_cr * c.y, p.b_cb * c.x), 0.0, 1.0);
}

// The chroma of the luma texel whose centre is `centre`, read between the
// chroma texels round it.
vec2 chroma_at(vec2 centre) {
  return textureLod(chroma, centre * p.texel + p.chroma_shift, 0.0).rg;
}

#ifdef HALVED
// The picture's second level straight from the planes, as the halving pass
// makes it from the first: each target texel is the mean, in linear light,
// of the 2 × 2 converted texels under it, each rounded to the 8 bits the
// first level would hold and decoded as the halving pass decodes it. The
// target is written through an sRGB view, which encodes the mean. Past the
// picture's last row and column the edge texel counts again, as there.
//
// `decoded.v[i / 4][i % 4]` is the linear value of the 8-bit sRGB value i
// as the texture unit decodes it (`YuvConverter::decoded_values`).
layout(std140, binding = 5) uniform Decoded { vec4 v[64]; } decoded;
float linear_of(float c) {
  int q = int(c * 255.0 + 0.5);
  return decoded.v[q >> 2][q & 3];
}
vec3 linear_of(vec3 c) { return vec3(linear_of(c.r), linear_of(c.g), linear_of(c.b)); }
void main() {
  ivec2 first = ivec2(gl_FragCoord.xy) * 2;
  ivec2 last = ivec2(p.size) - 1;
  ivec2 right = min(first + ivec2(1, 0), last), below = min(first + ivec2(0, 1), last);
  ivec2 across = min(first + ivec2(1, 1), last);
  // The even texel's chroma falls on a chroma texel's centre (the sampler
  // would weigh its neighbours by nothing); the others fall between two
  // or four of them.
  vec2 c0 = texelFetch(chroma, first / 2, 0).rg;
  vec3 sum = linear_of(rgb_of(texelFetch(luma, first, 0).r, c0)) +
             linear_of(rgb_of(texelFetch(luma, right, 0).r, chroma_at(vec2(right) + 0.5))) +
             linear_of(rgb_of(texelFetch(luma, below, 0).r, chroma_at(vec2(below) + 0.5))) +
             linear_of(rgb_of(texelFetch(luma, across, 0).r, chroma_at(vec2(across) + 0.5)));
  frag_color = vec4(0.25 * sum, 1.0);
}
#elif defined(REDUCED)
// The picture at a few texels of the first level per target texel (the
// stage's pixels, for a playing preview whose screen changes all over):
// each target texel weighs the 4 × 4 texels around the point it shows by a
// tent two texels wide each way and means them in light (the squares of
// their R'G'B', near the eye's linear light; a flat area keeps its value
// exactly), the texels' luma with the chroma of one bilinear tap at the
// point. One pass at the target's size in place of the second level and
// the windowed filter over it.
layout(std140, binding = 6) uniform Reduce {
  vec2 scale;   // first-level texels per target texel, along x and y
  vec2 offset;  // the first-level point of the target's corner
  vec2 least;   // the points shown: beyond them the picture's edge shows
  vec2 most;
} reduce;
vec4 tent(vec4 d) { return max(1.0 - abs(d) * 0.5, 0.0); }
void main() {
  vec2 c = clamp(gl_FragCoord.xy * reduce.scale + reduce.offset, reduce.least, reduce.most);
  vec2 base = floor(c - 1.5);
  // Offsets of the four columns and rows of texel centres from c.
  vec4 dx = base.x + vec4(0.5, 1.5, 2.5, 3.5) - c.x;
  vec4 dy = base.y + vec4(0.5, 1.5, 2.5, 3.5) - c.y;
  vec4 wx = tent(dx), wy = tent(dy);
  // The chroma at the centre serves the texels round it (it has half their
  // resolution): each channel is the luma plus its share of it.
  vec2 ch = (chroma_at(c) - p.c_offset) * p.c_scale;
  vec3 add = vec3(p.r_cr * ch.y, p.g_cb * ch.x + p.g_cr * ch.y, p.b_cb * ch.x);
  // Red and blue, which the chroma pushes furthest, are held to black and
  // white texel by texel; green, which it moves least, from the means of
  // the luma and its square ((y + g)² = y² + 2gy + g²), held after.
  vec2 sum = vec2(0.0);
  float s1 = 0.0, s2 = 0.0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      // The 2 × 2 texels from (base + 2i, base + 2j): gathered in the order
      // (0, 1), (1, 1), (1, 0), (0, 0).
      vec4 g = textureGather(luma, (base + vec2(2 * i + 1, 2 * j + 1)) * p.texel, 0);
      vec4 y = (g - p.y_offset) * p.y_scale;
      vec4 w = vec4(wx[2 * i] * wy[2 * j + 1], wx[2 * i + 1] * wy[2 * j + 1], wx[2 * i + 1] * wy[2 * j],
                    wx[2 * i] * wy[2 * j]);
      vec4 r = clamp(y + add.r, 0.0, 1.0), b = clamp(y + add.b, 0.0, 1.0);
      sum += vec2(dot(r * r, w), dot(b * b, w));
      vec4 yc = clamp(y, 0.0, 1.0), wy4 = w * yc;
      s1 += dot(wy4, vec4(1.0));
      s2 += dot(wy4, yc);
    }
  }
  float total = (wx.x + wx.y + wx.z + wx.w) * (wy.x + wy.y + wy.z + wy.w);
  float m1 = s1 / total;
  float green = m1 + add.g < 0.0 ? 0.0 : s2 / total + 2.0 * add.g * m1 + add.g * add.g;
  // R'G'B' into the bytes the texture's sRGB twin reads as light.
  frag_color = vec4(sqrt(clamp(vec3(sum.x / total, green, sum.y / total), 0.0, 1.0)), 1.0);
}
#elif defined(DECODED_VALUES)
// Texel x of the 64 × 1 target holds, as float bits, the linear values of
// the 8-bit sRGB values 4x to 4x + 3 as the texture unit decodes them from
// `srgb_values` (texel i holds the value i, read through an sRGB view).
layout(binding = 4) uniform sampler2D srgb_values;
out uvec4 values;
void main() {
  int x = int(gl_FragCoord.x) * 4;
  values = uvec4(floatBitsToUint(texelFetch(srgb_values, ivec2(x, 0), 0).r),
                 floatBitsToUint(texelFetch(srgb_values, ivec2(x + 1, 0), 0).r),
                 floatBitsToUint(texelFetch(srgb_values, ivec2(x + 2, 0), 0).r),
                 floatBitsToUint(texelFetch(srgb_values, ivec2(x + 3, 0), 0).r));
}
#else
void main() {
  // Pixel centres fall on luma texel centres: one texel each.
  frag_color = vec4(rgb_of(texelFetch(luma, ivec2(gl_FragCoord.xy), 0).r, chroma_at(gl_FragCoord.xy)), 1.0);
}
#endif
