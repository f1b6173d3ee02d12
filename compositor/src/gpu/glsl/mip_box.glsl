layout(binding = 1) uniform sampler2D source;
out vec4 frag_color;
void main() {
  // Each target texel averages the 2 × 2 source texels under it.
  ivec2 dst = ivec2(gl_FragCoord.xy);
  ivec2 size = textureSize(source, 0);
  ivec2 s = dst * 2;
  ivec2 m = size - 1;
  frag_color = 0.25 * (texelFetch(source, min(s, m), 0) + texelFetch(source, min(s + ivec2(1, 0), m), 0) +
                       texelFetch(source, min(s + ivec2(0, 1), m), 0) + texelFetch(source, min(s + ivec2(1, 1), m), 0));
}
