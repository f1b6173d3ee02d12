layout(binding = 13) uniform sampler2D sprite_tex;
layout(std140, binding = 15) uniform SpriteUniforms { vec4 rect; vec2 output_size; float opacity; float pad; } su;
in vec2 v_uv;
out vec4 frag_color;
void main() {
  frag_color = textureLod(sprite_tex, v_uv, 0.0) * su.opacity;
}
