#ifdef CURSOR
layout(binding = 11) uniform sampler2D cursor_prev_tex;

bool in_sprite(vec2 uv) { return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))); }

// A sprite texel as colour: captured pictures as they are, colour masks
// painted with the fill, rim and accent colours.
vec4 paint_texel(vec4 t, uint mask) {
  if (mask == 0u) return t;
  vec3 w = vec3(fx.fill.a, fx.rim.a, fx.accent.a) * t.rgb;
  return vec4(fx.fill.rgb * w.x + fx.rim.rgb * w.y + fx.accent.rgb * w.z, w.x + w.y + w.z);
}

vec2 sprite_uv(vec2 rel) {
  float scale = fx.morph_scale > 0.0 ? fx.morph_scale : 1.0;
  return (rel / scale + u.cursor_hotspot) / u.cursor_size;
}

vec4 cursor_sprites(vec2 p, vec2 pos, float rot, vec3 glass) {
  vec2 rel = spin(p - pos, -rot);
  vec2 uv = sprite_uv(rel);
  if ((POINTER_EFFECT == 6)) {
    vec2 q = (p - pos) * fx.sketch.y;
    float z = fx.sketch.z;
    vec2 wander = fx.sketch.x * vec2(sin(1.3 * q.y + sin(0.9 * q.x + z) + 1.7 * z),
                                     sin(1.1 * q.x + sin(0.8 * q.y + 1.3 * z) + 2.3 * z));
    uv += wander / u.cursor_size;
  }
  vec4 c = vec4(0.0);
  if (in_sprite(uv)) {
    vec4 t = textureLod(cursor_tex, uv, u.cursor_lod);
    if ((POINTER_EFFECT == 1) && fx.mask != 0u) {
      vec3 g = glass * 1.05 + fx.fill.rgb * fx.fill.a * 0.16;
      c = vec4(g * t.r + fx.rim.rgb * fx.rim.a * t.g, t.r + fx.rim.a * t.g);
    } else {
      c = paint_texel(t, fx.mask);
    }
  }
  // A shape change: the shape it changes from fades out (no previous
  // shape when its rectangle is empty).
#ifdef POINTER_MORPH
  if (fx.morph < 1.0 && fx.prev_rect.x > 0.0 && fx.prev_rect.y > 0.0) {
    vec2 puv = (rel + fx.prev_rect.zw) / fx.prev_rect.xy;
    vec4 prev = in_sprite(puv) ? paint_texel(textureLod(cursor_prev_tex, puv, fx.prev_lod), fx.prev_mask) : vec4(0.0);
    c = c * fx.morph + prev * (1.0 - fx.morph);
  }
#endif
  c.rgb = mix(c.rgb, fx.click.rgb * c.a, fx.flash);
  return c;
}

float sprite_alpha(vec2 p, vec2 pos, float rot) {
  vec2 uv = sprite_uv(spin(p - pos, -rot));
  return in_sprite(uv) ? textureLod(cursor_tex, uv, u.cursor_shadow_lod).a : 0.0;
}

#ifdef POINTER_SHADOW_MAP
layout(binding = 17) uniform sampler2D shadow_map_tex;

// How far the pointer has turned from the map's first ring towards its
// second at the near end of the shutter (x) and at the far end (y): 0 and 1
// when the rings lie at the shutter's ends.
vec2 ring_shares() {
  float span = shadow_map.size.w - shadow_map.size.z;
  if (span == 0.0) return vec2(0.0);
  return (vec2(u.cursor_rotation, u.cursor_rotation_prev) - shadow_map.size.z) / span;
}

// The pointer's soft shadow, straight down: one tap of the shadow map, its
// two rings mixed by the share of the pointer's turn there (a pointer that
// turns over the shutter turns the ring with it).
float cursor_shadow(vec2 p, vec2 pos, float rot, float share) {
  vec2 t = shadow_map_uv(sprite_uv(spin(p - vec2(0.0, u.cursor_shadow_offset) - pos, -rot)));
  vec2 rings = in_sprite(t) ? textureLod(shadow_map_tex, t, 0.0).rg : vec2(0.0);
  return mix(rings.x, rings.y, share);
}
#else
// The pointer's soft shadow, straight down: nine taps of the sprite's alpha.
float cursor_shadow(vec2 p, vec2 pos, float rot, float share) {
  vec2 q = p - vec2(0.0, u.cursor_shadow_offset);
  float a = sprite_alpha(q, pos, rot);
  float r = u.cursor_shadow_blur * 0.5;
  if (r > 0.0) {
    for (int k = 0; k < 8; ++k) {
      float ang = float(k) * 0.785398;
      a += sprite_alpha(q + r * vec2(cos(ang), sin(ang)), pos, rot);
    }
    return a / 9.0;
  }
  return a;
}
#endif

// The screen behind a point: its layer now over the background.
vec3 screen_behind(vec2 q, float blur) {
  vec3 bg = background(q, blur);
  float rad = u.radius * u.zoom_now;
  vec2 local = turn(q - u.screen_now.xy, -u.screen_angle);
  float d = rounded_box(local, u.screen_now.zw, rad, u.corner_exponent);
  float cov = coverage(d) * u.screen_opacity;
  if (cov <= 0.0) return bg;
  float r;
  vec2 uv = screen_uv(local, u.screen_now.zw, u.zoom_now, r);
  return mix(bg, trilinear(uv, r), cov);
}

vec3 glass_behind(vec2 p) {
  vec2 q = u.cursor_pos + (p - u.cursor_pos) * fx.glass_lens;
  vec3 sum = screen_behind(q, fx.glass_frost);
  for (int k = 0; k < 6; ++k) {
    float a = float(k) * 1.047198 + 0.3;
    sum += screen_behind(q + fx.glass_frost * vec2(cos(a), sin(a)), fx.glass_frost);
  }
  return sum / 7.0;
}

float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The samples along the shutter whose pointer can reach p, as a run [x, y)
// of sample indices. The others add nothing to p (their sprite and shadow
// lie too far away), so leaving them out of the loop changes no pixel;
// llvmpipe ends a loop once no pixel of a block needs more, so a fast
// pointer's long streak costs each pixel only the samples near it.
uvec2 sample_run(vec2 p, uint n, float j) {
  if (n <= 1u) return uvec2(0u, n);
  float grow = max(fx.morph_scale, 1.0);
  float sprite = grow * (length(u.cursor_size) + length(u.cursor_hotspot) + 2.0 * abs(fx.sketch.x));
  float reach = max(sprite, length(fx.prev_rect.xy) + length(fx.prev_rect.zw)) + abs(u.cursor_shadow_offset) + abs(u.cursor_shadow_blur) + 2.0;
  vec2 d = u.cursor_pos_prev - u.cursor_pos;
  float dd = dot(d, d);
  if (dd < 1e-4) return uvec2(0u, n);
  // |p - pos(f)| <= reach with pos(f) = cursor_pos + f d: f between the
  // roots of a quadratic.
  vec2 w = p - u.cursor_pos;
  float b = dot(w, d);
  float disc = b * b - dd * (dot(w, w) - reach * reach);
  if (disc < 0.0) return uvec2(0u);
  float root = sqrt(disc);
  float fn = float(n);
  // Sample i lies at (i + j) / n; a sample more at each end for rounding.
  float lo = clamp(floor((b - root) / dd * fn - j) - 1.0, 0.0, fn);
  float hi = clamp(ceil((b + root) / dd * fn - j) + 2.0, 0.0, fn);
  return uvec2(uint(lo), uint(hi));
}

// What lies under the pointer's sprite: its shadow, or with the contrast
// guard a glow where the pointer would not stand out from the screen at its
// tip. The same for every pixel of a frame.
vec4 pointer_shade() {
  vec4 shade = vec4(0.0, 0.0, 0.0, u.cursor_shadow_opacity);
#ifdef POINTER_GUARD
  if (fx.guard > 0.5) {
    float under = luma(screen_behind(u.cursor_pos, 0.0));
    float stand = max(abs(luma(fx.fill.rgb) - under), abs(luma(fx.rim.rgb) - under));
    float need = 1.0 - smoothstep(0.08, 0.3, stand);
    float glow = need * (1.0 - smoothstep(0.06, 0.2, under));
    shade = vec4(vec3(glow), max(u.cursor_shadow_opacity, 0.6 * need));
  }
#endif
  return shade;
}

#ifdef POINTER_GUARD_TEXEL
// The frame's pointer shade, worked out once by the guard pass.
layout(binding = 19) uniform usampler2D guard_tex;
#endif

// The pointer at p, which lies within its reach.
vec4 cursor_near(vec2 p) {
  vec3 glass = vec3(0.0);
  if ((POINTER_EFFECT == 1) && fx.mask != 0u) glass = glass_behind(p);
#ifdef POINTER_GUARD_TEXEL
  vec4 shade = uintBitsToFloat(texelFetch(guard_tex, ivec2(0), 0));
#else
  vec4 shade = pointer_shade();
#endif
  uint n = max(u.cursor_samples, 1u);
  float j = n > 1u ? pixel_jitter(p) : 0.0;
  uvec2 run = sample_run(p, n, j);
#if defined(POINTER_SHADE) && defined(POINTER_SHADOW_MAP)
  vec2 shares = ring_shares();
#else
  vec2 shares = vec2(0.0);
#endif
  vec4 acc = vec4(0.0);
  for (uint i = run.x; i < run.y; ++i) {
    float f = (float(i) + j) / float(n);
    vec2 pos = mix(u.cursor_pos, u.cursor_pos_prev, f);
    float rot = mix(u.cursor_rotation, u.cursor_rotation_prev, f);
    vec4 s = cursor_sprites(p, pos, rot, glass);
#ifdef POINTER_SHADE
    if (shade.a > 0.0) {
      float sa = cursor_shadow(p, pos, rot, mix(shares.x, shares.y, f)) * shade.a;
      s += vec4(shade.rgb * sa, sa) * (1.0 - s.a);
    }
#endif
    acc += s;
  }
  return acc / float(n) * u.cursor_opacity;
}

vec4 cursor_layer(vec2 p) {
  float reach = length(u.cursor_size) + length(fx.prev_rect.xy) + distance(u.cursor_pos, u.cursor_pos_prev) +
                u.cursor_shadow_offset + u.cursor_shadow_blur;
  if (fx.morph_scale > 1.0) reach *= fx.morph_scale;
  vec4 c = vec4(0.0);
  bool near = u.cursor_opacity > 0.0 && distance(p, u.cursor_pos) <= reach;
  if (near) c = cursor_near(p);
  return c;
}

// The comet's trail: tapering segments through the recent positions.
vec4 comet_trail(vec2 p) {
  if (p.x < fx.trail_box.x || p.y < fx.trail_box.y || p.x > fx.trail_box.z || p.y > fx.trail_box.w) return vec4(0.0);
  float a = 0.0;
  uint n = min(fx.trail_count, 16u);
  for (uint i = 0u; i + 1u < n; ++i) {
    vec3 s0 = fx.trail[i].xyz, s1 = fx.trail[i + 1u].xyz;
    vec2 ab = s1.xy - s0.xy;
    float h = clamp(dot(p - s0.xy, ab) / max(dot(ab, ab), 0.0001), 0.0, 1.0);
    float strength = mix(s0.z, s1.z, h);
    float width = fx.trail_width * (0.25 + 0.75 * strength);
    float d = length(p - s0.xy - ab * h) - width * 0.5;
    a = max(a, coverage(d) * pow(max(strength, 0.0), 1.6));
  }
  a *= fx.accent.a * 0.85;
  return vec4(fx.accent.rgb * a, a);
}
#endif


