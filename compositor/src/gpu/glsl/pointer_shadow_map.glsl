// The pointer's shadow map (see pointer_shadow.glsl): each texel holds the
// nine-tap mean of the sprite's alpha at its sprite uv.
float sprite_alpha_at(vec2 uv) {
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  return inside ? textureLod(cursor_tex, uv, u.cursor_shadow_lod).a : 0.0;
}

void main() {
  vec2 uv = shadow_map.extent.xy + gl_FragCoord.xy / shadow_map.size.xy * shadow_map.extent.zw;
  float a = sprite_alpha_at(uv);
  float r = u.cursor_shadow_blur * 0.5;
  if (r > 0.0) {
    // The ring in output pixels, turned as the pointer is at the middle of
    // the shutter, in sprite uv.
    float scale = fx.morph_scale > 0.0 ? fx.morph_scale : 1.0;
    vec2 to_uv = 1.0 / (scale * u.cursor_size);
    float turned = 0.5 * (u.cursor_rotation + u.cursor_rotation_prev);
    for (int k = 0; k < 8; ++k) {
      float ang = float(k) * 0.785398;
      a += sprite_alpha_at(uv + spin(r * vec2(cos(ang), sin(ang)), -turned) * to_uv);
    }
    a /= 9.0;
  }
  frag_color = vec4(a);
}
