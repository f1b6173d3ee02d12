// ---- screen content ----

vec3 trilinear(vec2 uv, float r) {
  return textureLod(screen_tex, uv, clamp(log2(max(r, 0.001)), 0.0, u.screen_levels - 1.0)).rgb;
}

// The level every motion-blur sample of the frame reads (set once per pixel
// from the parameters alone, so that the taps of all pixels share it).
float sample_lod = 0.0;

#ifdef HQ
#ifdef HQ_MAGNIFY
#if defined(HQ_MAGNIFY_SEPARABLE) || defined(MAGNIFY_ROWS)
flat in vec4 magnify_at;
flat in vec4 magnify_within;
flat in float magnify_amount;
#endif

// How strongly the improvement works where r texels span an output pixel
// (the magnified screen's interior has it from the vertex stage).
float refine_amount(float r) {
#ifdef HQ_MAGNIFY_SEPARABLE
  return magnify_amount;
#else
  return v.quality * clamp((1.0 - r) / 0.5, 0.0, 1.0);
#endif
}

// The improvement of a magnified picture: local contrast sharpened and flat
// areas smoothed, from the centre and its neighbours one texel away along
// the axes (n) and the diagonals (d), all filtered.
vec3 refine(vec3 centre, vec3 n[4], vec3 d[4], float r) {
#ifndef REFINE
  return centre;  // no improvement asked for: compiled out
#endif
  float amount = refine_amount(r);
  if (amount <= 0.0) return centre;
  vec3 sc = sqrt(max(centre, vec3(0.0)));
  vec3 n0 = sqrt(max(n[0], vec3(0.0)));
  vec3 n1 = sqrt(max(n[1], vec3(0.0)));
  vec3 n2 = sqrt(max(n[2], vec3(0.0)));
  vec3 n3 = sqrt(max(n[3], vec3(0.0)));
  vec3 d0 = sqrt(max(d[0], vec3(0.0)));
  vec3 d1 = sqrt(max(d[1], vec3(0.0)));
  vec3 d2 = sqrt(max(d[2], vec3(0.0)));
  vec3 d3 = sqrt(max(d[3], vec3(0.0)));
  vec3 lo = min(min(min(sc, n0), min(n1, n2)), n3);
  vec3 hi = max(max(max(sc, n0), max(n1, n2)), n3);
  vec3 flo = min(min(d0, d1), min(d2, d3));
  vec3 fhi = max(max(d0, d1), max(d2, d3));
  vec3 sp = max(hi, fhi) - min(lo, flo);
  float spread = max(sp.r, max(sp.g, sp.b));
  float flat_ = 1.0 - smoothstep(0.012, 0.03, spread);
  vec3 ring = (n0 + n1 + n2 + n3) * 0.25;
  vec3 wide = (sc + n0 + n1 + n2 + n3 + d0 + d1 + d2 + d3) / 9.0;
  vec3 o = mix(sc, wide, flat_ * amount);
  vec3 e = hi - lo;
  float edge = max(e.r, max(e.g, e.b));
  float adapt = 1.0 - smoothstep(0.1, 0.45, edge);
  float gain = 1.1 * amount * (1.0 - flat_) * (0.3 + 0.7 * adapt);
  o = clamp(o + (sc - ring) * gain, lo, hi);
  return o * o;
}

// A texel of the recorded frame's first level; past its sides the edge
// texel, as the sampler's clamp to the edge gives.
#ifdef SCREEN_BYTES
// The recording's first level is bound as its plain bytes, and each value is
// decoded through the table of what the texture unit's sRGB decode gives for
// it (`decoded.v[i / 4][i % 4]` for the byte i), so that the texels are
// bit for bit those an sRGB read gives, for less than such a read costs.
layout(std140, binding = 21) uniform Decoded { vec4 v[64]; } decoded;
float linear_of(float c) {
  int q = int(c * 255.0 + 0.5);
  return decoded.v[q >> 2][q & 3];
}
vec3 screen_texel(ivec2 at, ivec2 last) {
  vec3 c = texelFetch(screen_tex, clamp(at, ivec2(0), last), 0).rgb;
  return vec3(linear_of(c.r), linear_of(c.g), linear_of(c.b));
}
#else
vec3 screen_texel(ivec2 at, ivec2 last) { return texelFetch(screen_tex, clamp(at, ivec2(0), last), 0).rgb; }
#endif

// The bilinear mix of a 2 × 2 block of texels.
vec3 bilinear(vec3 a, vec3 b, vec3 c, vec3 d, vec2 f) { return mix(mix(a, b, f.x), mix(c, d, f.x), f.y); }

// The Catmull-Rom weights of the four texels around a position whose
// fraction past the second is f.
vec4 catmull_rom(float f) {
  return vec4(f * (-0.5 + f * (1.0 - 0.5 * f)), 1.0 + f * f * (-2.5 + 1.5 * f), f * (0.5 + f * (2.0 - 1.5 * f)),
              f * f * (-0.5 + 0.5 * f));
}

#if defined(MAGNIFY_ROWS) || defined(HQ_MAGNIFY_SEPARABLE)
// The rows pass keeps, for each output column and recorded row, the row's
// four texels around the column filtered along x. With the improvement,
// the linear mixes of its texel pairs 0-1, 1-2 and 2-3 at the column's
// fraction (x, y, z): the improvement's neighbours are their mixes along
// y, and so is the Catmull-Rom value (see catmull_rom_of_mixes). Without
// it, the Catmull-Rom value alone (x).

// A mix of texels (linear light, 0..1) in 32 bits: its square root, 11 bits
// of red and green and 10 of blue, so that dark values keep their steps as
// the eye sees them.
uint pack_row_mix(vec3 c) {
  uvec3 n = uvec3(sqrt(clamp(c, 0.0, 1.0)) * vec3(2047.0, 2047.0, 1023.0) + 0.5);
  return n.r << 21 | n.g << 10 | n.b;
}

vec3 unpack_row_mix(uint n) {
  vec3 e = vec3(float(n >> 21), float((n >> 10) & 2047u), float(n & 1023u)) *
           vec3(1.0 / 2047.0, 1.0 / 2047.0, 1.0 / 1023.0);
  return e * e;
}

// A Catmull-Rom value (linear light, -0.25..1.25) in 32 bits: its signed
// square root, 11 bits of red and green and 10 of blue over -0.5..1.125.
uint pack_row_value(vec3 c) {
  vec3 e = sign(c) * sqrt(abs(c));
  vec3 q = clamp((e + 0.5) / 1.625, 0.0, 1.0) * vec3(2047.0, 2047.0, 1023.0) + 0.5;
  uvec3 n = uvec3(q);
  return n.r << 21 | n.g << 10 | n.b;
}

vec3 unpack_row_value(uint n) {
  vec3 e = vec3(float(n >> 21), float((n >> 10) & 2047u), float(n & 1023u)) *
               vec3(1.625 / 2047.0, 1.625 / 2047.0, 1.625 / 1023.0) - 0.5;
  return e * abs(e);
}

// The Catmull-Rom value of four values at fraction f from the linear
// mixes of their pairs 0-1, 1-2 and 2-3 at f: the cubic is the middle mix
// bent by f (1 - f) times its distance from the outer mixes' mean (the two
// agree for every four values).
vec3 catmull_rom_of_mixes(vec3 m01, vec3 m12, vec3 m23, float f) {
  return m12 + (f * (1.0 - f)) * (m12 - 0.5 * (m01 + m23));
}
#endif
#endif

vec3 screen_color_hq(vec2 uv, float r) {
#ifdef HQ_MAGNIFY
  {
    // Catmull-Rom over the 4 × 4 texels around uv, each texel read once
    // (llvmpipe pays for every texel a filtered tap reads, so sixteen reads
    // beat nine filtered taps of four); the improvement's neighbours are
    // bilinear mixes of the same texels and of a few more two texels out.
    vec2 dims = u.screen_texels;
    vec2 t = uv * dims - 0.5;
    vec2 i = floor(t);
    vec2 f = t - i;
    ivec2 last = textureSize(screen_tex, 0) - 1;
    ivec2 b = ivec2(i) - 1;
    vec3 k[16];
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) k[y * 4 + x] = screen_texel(b + ivec2(x, y), last);
    }
    vec4 wx = catmull_rom(f.x), wy = catmull_rom(f.y);
    vec3 s = vec3(0.0);
    for (int y = 0; y < 4; ++y) {
      s += (k[y * 4] * wx.x + k[y * 4 + 1] * wx.y + k[y * 4 + 2] * wx.z + k[y * 4 + 3] * wx.w) * wy[y];
    }
    vec3 centre = max(s, vec3(0.0));
#ifdef REFINE
    vec3 n[4], d[4];
    // One texel right, left, down and up: blocks inside the 4 × 4.
    n[0] = bilinear(k[6], k[7], k[10], k[11], f);
    n[1] = bilinear(k[4], k[5], k[8], k[9], f);
    n[2] = bilinear(k[9], k[10], k[13], k[14], f);
    n[3] = bilinear(k[1], k[2], k[5], k[6], f);
    // One texel along each diagonal: the corner blocks of the 4 × 4.
    d[0] = bilinear(k[10], k[11], k[14], k[15], f);
    d[1] = bilinear(k[0], k[1], k[4], k[5], f);
    d[2] = bilinear(k[2], k[3], k[6], k[7], f);
    d[3] = bilinear(k[8], k[9], k[12], k[13], f);
    return refine(centre, n, d, r);
#else
    return centre;
#endif
  }
#else
  float level = clamp(floor(log2(r)), 0.0, u.screen_levels - 1.0);
  float rl = r / exp2(level);
  vec2 texel = exp2(level) / u.screen_texels;
  // A 4 × 4 grid at ±0.34 and ±1.02 output pixels, weighted by
  // lanczos2(offset × 1.3) per axis: the weights are the same for every
  // pixel, so they are written out.
  const float w_in = 0.65269197, w_out = -0.08582678;
  vec4 ox = vec4(-1.02, -0.34, 0.34, 1.02) * (rl * texel.x);
  vec4 oy = vec4(-1.02, -0.34, 0.34, 1.02) * (rl * texel.y);
  vec4 w = vec4(w_out, w_in, w_in, w_out);
  vec3 sum = vec3(0.0);
  for (int j = 0; j < 4; ++j) {
    vec3 row = textureLod(screen_tex, uv + vec2(ox.x, oy[j]), level).rgb * w.x +
               textureLod(screen_tex, uv + vec2(ox.y, oy[j]), level).rgb * w.y +
               textureLod(screen_tex, uv + vec2(ox.z, oy[j]), level).rgb * w.z +
               textureLod(screen_tex, uv + vec2(ox.w, oy[j]), level).rgb * w.w;
    sum += row * w[j];
  }
  float total = (2.0 * (w_in + w_out)) * (2.0 * (w_in + w_out));
  return max(sum / total, vec3(0.0));
#endif
}
#endif

#ifdef RIPPLE
// Ripple clicks bend the screen: how far the content under p is pushed
// away from the clicks (xy, output px) and the light of the waves (z).
vec3 ripple_offset(vec2 p) {
  vec2 push = vec2(0.0);
  float light = 0.0;
  int n = int(min(u.click_count, 3u));
  for (int i = 0; i < n; ++i) {
    vec4 c = u.clicks[i];
    float t = clamp(c.z, 0.0, 1.0);
    float unit = c.w;
    float ease = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
    float radius = unit * (6.0 + 190.0 * ease) * v.ripple_size;
    float width = max(unit * (18.0 + 26.0 * t) * sqrt(max(v.ripple_size, 0.0)), 1e-6);
    vec2 dv = p - c.xy;
    float dist = length(dv);
    float x = (dist - radius) / width;
    if (abs(x) > 2.5) continue;
    float wave = -x * exp(-1.5 * x * x) * 1.6;
    float amp = unit * 7.0 * v.ripple_amp * (1.0 - t) * (1.0 - t) * smoothstep(0.0, 0.08, t);
    float calm = smoothstep(0.0, 10.0 * unit, dist);
    push += dv / max(dist, 0.001) * wave * amp * calm;
    light += wave * (1.0 - t) * calm * 0.05 * min(v.ripple_amp, 1.5);
  }
  return vec3(push, light);
}

// The ripple at the pixel being drawn (set once per pixel), and its push
// turned into the frame of the screen layer being drawn.
vec3 ripple_here = vec3(0.0);
vec2 ripple_shift = vec2(0.0);

// A displacement across the upright screen (0..1 units) as one of the
// stored frame's uv.
vec2 to_stored_delta(vec2 d) {
  uint k = content_turns();
  vec2 s = d;
  if (k == 1u) s = vec2(d.y, -d.x);
  else if (k == 2u) s = -d;
  else if (k == 3u) s = vec2(-d.y, d.x);
  return s * u.crop.zw;
}
#endif

// Where a point of the screen (`local`, relative to its centre, in its own
// frame) reads the stored frame, and the texels per output pixel `r` there.
vec2 screen_uv(vec2 local, vec2 half_size, float zoom, out float r) {
  float inset = u.inset_size * zoom;
  vec2 inner = max(half_size - inset, vec2(1.0));
  vec2 centre = v.inset_origin * inset;
  vec2 ruv = clamp((local - centre) / (2.0 * inner) + 0.5, 0.0, 1.0);
  float texels = (content_turns() % 2u == 1u) ? u.screen_texels.y * u.crop.w : u.screen_texels.x * u.crop.z;
  r = texels / (2.0 * inner.x);
  return to_stored(ruv);
}

// The recorded picture at `local`, with the inset band over it.
vec3 screen_content(vec2 local, vec2 half_size, float zoom, float d, bool hq, vec3 frost) {
  float r;
#ifdef RIPPLE
  vec2 uv = screen_uv(local - ripple_shift, half_size, zoom, r);
#else
  vec2 uv = screen_uv(local, half_size, zoom, r);
#endif
  vec3 content;
#if defined(MOTION_BLUR) && defined(MOTION_LEVEL)
  content = textureLod(motion_tex, uv, 0.0).rgb;
#elif defined(MOTION_BLUR)
  content = textureLod(screen_tex, uv, sample_lod).rgb;
#elif defined(HQ)
  // Compiled only for frames whose one sample takes the windowed filters.
  content = screen_color_hq(uv, r);
#else
  content = trilinear(uv, r);
#endif
#ifdef RIPPLE
  {
    // A chromatic fringe along the push, and the waves' light.
    vec2 chroma = ripple_shift * 0.18;
    if (chroma != vec2(0.0)) {
      vec2 inner = max(half_size - u.inset_size * zoom, vec2(1.0));
      vec2 dd = to_stored_delta(chroma / (2.0 * inner));
      content.r = trilinear(uv + dd, r).r;
      content.b = trilinear(uv - dd, r).b;
    }
    content *= 1.0 + ripple_here.z;
  }
#endif
#ifdef INSET
  float inset = u.inset_size * zoom;
  if (inset > 0.0) {
    vec2 inner = max(half_size - inset, vec2(1.0));
    vec2 centre = v.inset_origin * inset;
    float rad = u.radius * zoom;
    float din = rounded_box(local - centre, inner, max(rad - inset, 0.0), u.corner_exponent);
    vec3 band = mix(frost, u.inset_color.rgb, u.inset_color.a) + smoothstep(-2.5, -0.5, d) * 0.06;
    content = mix(content, band, clamp(0.5 + din, 0.0, 1.0));
  }
#endif
  return content;
}

#if defined(HQ_ROWS) || defined(HQ_SEPARABLE) || defined(MAGNIFY_ROWS) || defined(HQ_MAGNIFY_SEPARABLE)
// The minifying windowed filter in two passes (it is separable): the rows
// pass filters each source row of the filter's level along x for every
// output column of the screen's interior; the interior then filters those
// rows along y.
layout(std140, binding = 10) uniform Split {
  vec4 rows;  // first output column, columns, level of the filter, 0
} split;
const float w_in = 0.65269197, w_out = -0.08582678;

// The windowed filter's four taps along one line of texels (`at` are the
// taps' positions in texel units, centres at whole numbers): each tap mixes
// its two neighbouring texels linearly, so the sum weights each texel by the
// taps' tents over it. Seven single-texel reads (the taps span at most 4.08
// texels: the level is chosen so) stand in for four filtered taps; texels
// past the edge repeat the edge one. A frame whose taps span less reads
// fewer (FILTER_TEXELS, the same for all its pixels): the texels left out
// would weigh nothing.
#ifndef FILTER_TEXELS
#define FILTER_TEXELS 7
#endif
vec3 filter_line(sampler2D tex, int level, vec4 at, ivec2 step, ivec2 origin, int last) {
  vec4 w = vec4(w_out, w_in, w_in, w_out);
  float first = floor(at.x);
  vec3 sum = vec3(0.0);
  for (int m = 0; m < FILTER_TEXELS; ++m) {
    float k = first + float(m);
    vec4 tent = max(1.0 - abs(at - k), 0.0);
    int i = clamp(int(k), 0, last);
    sum += texelFetch(tex, origin + step * i, level).rgb * dot(w, tent);
  }
  return sum;
}
#endif

#ifdef HQ_MAGNIFY_SEPARABLE
// The magnified screen's filter from the rows pass's values: four reads,
// one a recorded row, stand in for the 4 × 4 texels.
vec3 magnified_from_rows(vec2 p) {
  vec2 t = clamp(magnify_at.xy + magnify_at.zw * p, magnify_within.xy, magnify_within.zw);
  float r = magnify_at.z;
  vec2 i = floor(t);
  vec2 f = t - i;
  // The rows held start at the first recorded row read; past the
  // picture's top and bottom the edge rows stand in, as the texels do.
  int first = int(split.rows.w);
  int top = int(i.y) - 1 - first;
  int bottom = min(textureSize(screen_tex, 0).y - 1 - first, textureSize(magnify_rows_tex, 0).y - 1);
  int column = int(p.x - split.rows.x);
#ifdef REFINE
  vec3 a[4], b[4], c[4];  // each row's mixes of its texel pairs 0-1, 1-2, 2-3
#else
  vec3 cr[4];
#endif
  for (int y = 0; y < 4; ++y) {
    uvec4 q = texelFetch(magnify_rows_tex, ivec2(column, clamp(top + y, 0, bottom)), 0);
#ifdef REFINE
    a[y] = unpack_row_mix(q.x);
    b[y] = unpack_row_mix(q.y);
    c[y] = unpack_row_mix(q.z);
#else
    cr[y] = unpack_row_value(q.x);
#endif
  }
#ifdef REFINE
  // The 2 × 2 blocks of the 4 × 4 texels, mixed bilinearly: each is a mix
  // along y of two rows' mixes along x.
  vec3 a01 = mix(a[0], a[1], f.y), a12 = mix(a[1], a[2], f.y), a23 = mix(a[2], a[3], f.y);
  vec3 b01 = mix(b[0], b[1], f.y), b12 = mix(b[1], b[2], f.y), b23 = mix(b[2], b[3], f.y);
  vec3 c01 = mix(c[0], c[1], f.y), c12 = mix(c[1], c[2], f.y), c23 = mix(c[2], c[3], f.y);
  // Catmull-Rom along x, then along y, from the same blocks.
  vec3 centre = max(catmull_rom_of_mixes(catmull_rom_of_mixes(a01, b01, c01, f.x),
                                         catmull_rom_of_mixes(a12, b12, c12, f.x),
                                         catmull_rom_of_mixes(a23, b23, c23, f.x), f.y),
                    vec3(0.0));
  // One texel right, left, down and up, and one along each diagonal.
  vec3 n[4] = vec3[4](c12, a12, b23, b01);
  vec3 d[4] = vec3[4](c23, a01, c01, a23);
  return refine(centre, n, d, r);
#else
  vec4 wy = catmull_rom(f.y);
  return max(cr[0] * wy.x + cr[1] * wy.y + cr[2] * wy.z + cr[3] * wy.w, vec3(0.0));
#endif
}
#endif
