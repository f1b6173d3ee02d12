layout(std140, binding = 0) uniform Yuv {
  float kr; float kb; float y_offset; float y_scale;
  float c_offset; float c_scale; vec2 size;
  vec2 c_shift;
} p;
layout(binding = 1) uniform sampler2D luma;
layout(binding = 2) uniform sampler2D chroma;
out vec4 frag_color;
void main() {
  vec2 uv = gl_FragCoord.xy / p.size;
  // Pixel centres fall on luma texel centres: one texel each.
  float y = (texelFetch(luma, ivec2(gl_FragCoord.xy), 0).r - p.y_offset) * p.y_scale;
  vec2 cuv = uv + p.c_shift / vec2(textureSize(chroma, 0));
  vec2 c = (textureLod(chroma, cuv, 0.0).rg - p.c_offset) * p.c_scale;
  float kg = 1.0 - p.kr - p.kb;
  float r = y + 2.0 * (1.0 - p.kr) * c.y;
  float b = y + 2.0 * (1.0 - p.kb) * c.x;
  float g = (y - p.kr * r - p.kb * b) / kg;
  frag_color = vec4(clamp(vec3(r, g, b), 0.0, 1.0), 1.0);
}
