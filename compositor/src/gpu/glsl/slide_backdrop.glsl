layout(binding = 16) uniform sampler2D backdrop_tex;
layout(std140, binding = 18) uniform BackdropUniforms { vec4 crop; vec4 tint; float lod; float pad; vec2 texel; } bk;
in vec2 v_uv;
out vec4 frag_color;
void main() {
  vec2 uv = bk.crop.xy + v_uv * bk.crop.zw;
  vec3 c = vec3(0.0);
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) c += textureLod(backdrop_tex, uv + vec2(x, y) * bk.texel * 1.25, bk.lod).rgb;
  c /= 9.0;
  frag_color = vec4(mix(c, bk.tint.rgb, bk.tint.a), 1.0);
}
