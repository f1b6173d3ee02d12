vec3 bspline_tap(sampler2D tex, vec2 uv, float level) {
  vec2 dims = vec2(textureSize(tex, int(level)));
  vec2 t = uv * dims - 0.5;
  vec2 i = floor(t);
  vec2 f = t - i;
  vec2 f2 = f * f, f3 = f2 * f;
  vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  vec2 w3 = f3 / 6.0;
  vec2 g0 = w0 + w1, g1 = w2 + w3;
  vec2 h0 = (i - 0.5 + w1 / g0) / dims;
  vec2 h1 = (i + 1.5 + w3 / g1) / dims;
  vec3 a = textureLod(tex, vec2(h0.x, h0.y), level).rgb;
  vec3 b = textureLod(tex, vec2(h1.x, h0.y), level).rgb;
  vec3 c = textureLod(tex, vec2(h0.x, h1.y), level).rgb;
  vec3 d = textureLod(tex, vec2(h1.x, h1.y), level).rgb;
  return g0.y * (g0.x * a + g1.x * b) + g1.y * (g0.x * c + g1.x * d);
}
