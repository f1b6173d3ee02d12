// The masks over the screen frame.
layout(binding = 5) uniform sampler2D mask_screen;
layout(binding = 6) uniform sampler2D mask_blurred;
layout(binding = 7) uniform sampler2D mask_pyramid;
struct MaskItem { vec4 rect; vec4 params; vec4 color; };
layout(std140, binding = 9) uniform MaskUniforms {
  vec2 size; uint count; float aa; float feather; float pad0; float pad1; float pad2;
  MaskItem items[128];
} mu;
out vec4 frag_color;

void main() {
  vec2 p = gl_FragCoord.xy;
  vec2 uv = p / mu.size;
  vec3 c = textureLod(mask_screen, uv, 0.0).rgb;
  float lit = 0.0, dim = 0.0;
  bool any_highlight = false;
  uint n = min(mu.count, 128u);
  for (uint k = 0u; k < n; ++k) {
    MaskItem it = mu.items[k];
    vec2 m = (it.rect.xy + it.rect.zw) * 0.5;
    vec2 h = (it.rect.zw - it.rect.xy) * 0.5;
    float r = min(it.params.z, min(h.x, h.y));
    vec2 q = abs(p - m) - h + r;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    int kind = int(it.params.x + 0.5);
    float opacity = it.params.y;
    if (kind == 3) {
      any_highlight = true;
      float inside = 1.0 - smoothstep(-mu.feather, mu.feather + mu.aa, d);
      lit = max(lit, inside * opacity);
      dim = max(dim, it.params.w * opacity);
      continue;
    }
    float cover = clamp(0.5 - d / mu.aa, 0.0, 1.0) * opacity;
    if (cover <= 0.0) continue;
    vec3 fill;
    if (kind == 0) {
      fill = bspline_tap(mask_blurred, uv, 0.0);  // C2-smooth upsampling
    } else if (kind == 1) {
      float cell = max(it.params.w, 1.0);
      vec2 centre = it.rect.xy + (floor((p - it.rect.xy) / cell) + 0.5) * cell;
      fill = textureLod(mask_pyramid, centre / mu.size, it.color.x).rgb;
    } else {
      fill = it.color.rgb;
    }
    c = mix(c, fill, cover);
  }
  // A black veil of that opacity composited in gamma space, sparing the
  // highlighted rectangles.
  if (any_highlight) c *= pow(1.0 - dim * (1.0 - lit), 2.2);
  frag_color = vec4(c, 1.0);
}
