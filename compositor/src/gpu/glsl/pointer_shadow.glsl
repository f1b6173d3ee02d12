// ---- the pointer's shadow map ----
// The pointer's shadow is the mean of nine taps of its sprite's alpha: one
// where the shadow falls and eight on a ring round it, turned as the
// pointer is. For one turn of the ring that mean is the same function of
// the sprite's uv for every sample, so it is drawn into the shadow map (the
// sprite and a margin as wide as the ring reaches) with the ring at two
// turns, and each sample reads it with one tap and mixes the two by its own
// turn. The map's texels subdivide the sprite's own at the shadow's level
// and sit on them, so a bilinear tap of the map gives what a tap of the
// sprite gives.
layout(std140, binding = 18) uniform ShadowMap {
  vec4 size;    // texels across and down, the turns of the two rings (radians)
  vec4 extent;  // the sprite uv of the map's corner (xy) and the span of uv it covers (zw)
  // For drawing the map: the ring's eight taps from the centre in sprite
  // uv, turned by the first turn (xy) and by the second (zw).
  vec4 ring[8];
} shadow_map;

vec2 shadow_map_uv(vec2 uv) { return (uv - shadow_map.extent.xy) / shadow_map.extent.zw; }
