// A quad over the sprite's rect from the vertex index: two triangles. Clip
// space y runs up, output px y runs down.
layout(std140, binding = 15) uniform SpriteUniforms { vec4 rect; vec2 output_size; float opacity; float pad; } su;
out vec2 v_uv;
void main() {
  const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
  vec2 corner = corners[gl_VertexID];
  vec2 px = su.rect.xy + corner * su.rect.zw;
  vec2 ndc = px / su.output_size * 2.0 - 1.0;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
  v_uv = corner;
}
