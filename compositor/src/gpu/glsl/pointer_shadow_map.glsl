// The pointer's shadow map (see pointer_shadow.glsl): each texel holds the
// nine-tap mean of the sprite's alpha at its sprite uv, with the ring turned
// by the map's first turn (red) and by its second (green).
float sprite_alpha_at(vec2 uv) {
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  return inside ? textureLod(cursor_tex, uv, u.cursor_shadow_lod).a : 0.0;
}

void main() {
  vec2 uv = shadow_map.extent.xy + gl_FragCoord.xy / shadow_map.size.xy * shadow_map.extent.zw;
  float centre = sprite_alpha_at(uv);
  vec2 ends = vec2(centre);
  float r = u.cursor_shadow_blur * 0.5;
  if (r > 0.0) {
    // The ring in output pixels, turned as the pointer is, in sprite uv;
    // once when both turns are one.
    float scale = fx.morph_scale > 0.0 ? fx.morph_scale : 1.0;
    vec2 to_uv = 1.0 / (scale * u.cursor_size);
    int count = shadow_map.size.w != shadow_map.size.z ? 2 : 1;
    for (int e = 0; e < count; ++e) {
      float rot = e == 0 ? shadow_map.size.z : shadow_map.size.w;
      float a = centre;
      for (int k = 0; k < 8; ++k) {
        float ang = float(k) * 0.785398;
        a += sprite_alpha_at(uv + spin(r * vec2(cos(ang), sin(ang)), -rot) * to_uv);
      }
      ends[e] = a / 9.0;
    }
    if (count == 1) ends.y = ends.x;
  }
  frag_color = vec4(ends, 0.0, ends.x);
}
