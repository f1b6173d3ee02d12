layout(binding = 1) uniform sampler2D source;
out vec4 frag_color;
void main() {
  frag_color = textureLod(source, gl_FragCoord.xy / vec2(textureSize(source, 0)), 0.0);
}
