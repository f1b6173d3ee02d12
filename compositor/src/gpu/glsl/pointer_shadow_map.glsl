// The pointer's shadow map (see pointer_shadow.glsl): each texel holds the
// nine-tap mean of the sprite's alpha at its sprite uv, with the ring turned
// by the map's first turn (red) and by its second (green). The ring's taps
// are the same for every texel: the block brings them worked out.
float sprite_alpha_at(vec2 uv) {
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  return inside ? textureLod(cursor_tex, uv, u.cursor_shadow_lod).a : 0.0;
}

void main() {
  vec2 uv = shadow_map.extent.xy + gl_FragCoord.xy / shadow_map.size.xy * shadow_map.extent.zw;
  float centre = sprite_alpha_at(uv);
  vec2 ends = vec2(centre);
  if (u.cursor_shadow_blur > 0.0) {
    // Once when both turns are one.
    // Written out tap by tap: each reads its offsets at a fixed place in
    // the block.
#define RING_TAP(k) ends.x += sprite_alpha_at(uv + shadow_map.ring[k].xy)
    RING_TAP(0); RING_TAP(1); RING_TAP(2); RING_TAP(3); RING_TAP(4); RING_TAP(5); RING_TAP(6); RING_TAP(7);
#undef RING_TAP
    if (shadow_map.size.w != shadow_map.size.z) {
#define RING_TAP(k) ends.y += sprite_alpha_at(uv + shadow_map.ring[k].zw)
      RING_TAP(0); RING_TAP(1); RING_TAP(2); RING_TAP(3); RING_TAP(4); RING_TAP(5); RING_TAP(6); RING_TAP(7);
#undef RING_TAP
    } else {
      ends.y = ends.x;
    }
    ends /= 9.0;
  }
  frag_color = vec4(ends, 0.0, ends.x);
}
