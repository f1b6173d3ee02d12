#ifdef CAPTION
// Captions in output space (they do not zoom with the screen).
vec3 caption_over(vec3 color, vec2 p) {
  vec2 cuv = (p - u.caption_rect.xy) / u.caption_rect.zw;
  if (all(greaterThanEqual(cuv, vec2(0.0))) && all(lessThanEqual(cuv, vec2(1.0)))) {
    vec4 c = textureLod(caption_tex, cuv, 0.0);
    color = mix(color, c.rgb, c.a * u.caption_opacity);
  }
  return color;
}
#endif

