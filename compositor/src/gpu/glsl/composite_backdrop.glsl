#if !defined(HQ_ROWS) && !defined(MAGNIFY_ROWS) && !defined(INTERIOR)
// Whether nothing behind the screen can show at p: it lies more than 2
// pixels inside the screen at both ends of the shutter. Never in a piece
// beyond the screen (NO_SCREEN), which lies 2 pixels outside it at both
// ends.
bool covered_at(vec2 p) {
#if defined(INSET) || defined(NO_SCREEN)
  return false;
#else
  if (u.device_kind != 0u || u.screen_angle != 0.0 || u.screen_angle_prev != 0.0 || u.screen_opacity < 1.0 ||
      u.held_mode == 2u || u.click_style == 1u) {
    return false;
  }
  vec2 ha = max(u.screen_now.zw - 2.0, vec2(0.0)), hb = max(u.screen_prev.zw - 2.0, vec2(0.0));
  vec2 oa = abs(p - u.screen_now.xy) - ha, ob = abs(p - u.screen_prev.xy) - hb;
  // Outside either plain box is outside its rounded one.
  if (max(max(oa.x, oa.y), max(ob.x, ob.y)) >= 0.0) return false;
  float a = rounded_box(p - u.screen_now.xy, ha, u.radius * u.zoom_now, u.corner_exponent);
  float b = rounded_box(p - u.screen_prev.xy, hb, u.radius * u.zoom_prev, u.corner_exponent);
  return max(a, b) < 0.0;
#endif
}

// What lies behind the screen at p: the background darkened by the
// screen's shadow (taken halfway along the shutter); alpha is the shadow's.
vec3 background_alone = vec3(0.0);

vec4 backdrop_at(vec2 p) {
  vec3 color = vec3(0.0);
  float alpha = 0.0;
  if (u.layer_mode == 0u) {
    color = background(p, 0.0);
    background_alone = color;
#ifdef HELD
    if (u.held_mode == 1u) {
      vec4 held = held_layer(p) * u.held_opacity;
      color = held.rgb + color * (1.0 - held.a);
    }
#endif
  }
#ifdef SHADOW
  vec4 mid_rect = mix(u.screen_now, u.screen_prev, 0.5);
  float mid_zoom = mix(u.zoom_now, u.zoom_prev, 0.5);
  float mid_angle = mix(u.screen_angle, u.screen_angle_prev, 0.5);
  float shade = screen_shadow(p, mid_rect.xy, mid_rect.zw, mid_zoom, mid_angle) * u.screen_opacity;
#ifdef SCREEN_FADING
  // (Compiled in only for a screen shown less than opaque.)
  if (u.screen_opacity < 1.0) {
    shade *= 1.0 - soft_coverage(rounded_box(turn(p - mid_rect.xy, -mid_angle), mid_rect.zw, u.radius * mid_zoom, u.corner_exponent), 1.0);
  }
#endif
  color *= 1.0 - shade;
  alpha = shade;
#endif
  return vec4(color, alpha);
}
#endif

