// 13-tap filtered 2× reduction, from level 0 of the bound view.
layout(binding = 0) uniform sampler2D down_src;
out vec4 frag_color;
void main() {
  vec2 uv = gl_FragCoord.xy * 2.0 / vec2(textureSize(down_src, 0));
  vec2 t = 1.0 / vec2(textureSize(down_src, 0));
  vec3 c = vec3(0.0);
  c += 0.03125 * (textureLod(down_src, uv + vec2(-2, -2) * t, 0.0).rgb + textureLod(down_src, uv + vec2(2, -2) * t, 0.0).rgb +
                  textureLod(down_src, uv + vec2(-2, 2) * t, 0.0).rgb + textureLod(down_src, uv + vec2(2, 2) * t, 0.0).rgb);
  c += 0.0625 * (textureLod(down_src, uv + vec2(0, -2) * t, 0.0).rgb + textureLod(down_src, uv + vec2(-2, 0) * t, 0.0).rgb +
                 textureLod(down_src, uv + vec2(2, 0) * t, 0.0).rgb + textureLod(down_src, uv + vec2(0, 2) * t, 0.0).rgb);
  c += 0.125 * (textureLod(down_src, uv + vec2(-1, -1) * t, 0.0).rgb + textureLod(down_src, uv + vec2(1, -1) * t, 0.0).rgb +
                textureLod(down_src, uv + vec2(-1, 1) * t, 0.0).rgb + textureLod(down_src, uv + vec2(1, 1) * t, 0.0).rgb +
                textureLod(down_src, uv, 0.0).rgb);
  frag_color = vec4(c, 1.0);
}
