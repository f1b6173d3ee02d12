layout(binding = 1) uniform sampler2D source;
out vec4 frag_color;
void main() {
  vec2 texel = 1.0 / vec2(textureSize(source, 0));
  vec2 c = 2.0 * gl_FragCoord.xy * texel;
  frag_color = 0.25 * (textureLod(source, c + vec2(-0.75, -0.75) * texel, 0.0) +
                       textureLod(source, c + vec2(0.75, -0.75) * texel, 0.0) +
                       textureLod(source, c + vec2(-0.75, 0.75) * texel, 0.0) +
                       textureLod(source, c + vec2(0.75, 0.75) * texel, 0.0));
}
