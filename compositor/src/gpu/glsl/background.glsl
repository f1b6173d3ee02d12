layout(std140, binding = 0) uniform Bg {
  vec2 size; uint kind; uint count;
  vec2 dir; vec2 image_size;
  vec4 colors[8];
  vec4 points[8];
  vec4 params;
} bg;
layout(binding = 1) uniform sampler2D picture;
out vec4 frag_color;

vec3 to_oklab(vec3 c) {
  float l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
  float m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
  float s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
  vec3 r = pow(max(vec3(l, m, s), vec3(0.0)), vec3(1.0 / 3.0));
  return vec3(0.2104542553 * r.x + 0.7936177850 * r.y - 0.0040720468 * r.z,
              1.9779984951 * r.x - 2.4285922050 * r.y + 0.4505937099 * r.z,
              0.0259040371 * r.x + 0.7827717662 * r.y - 0.8086757660 * r.z);
}

vec3 from_oklab(vec3 lab) {
  float l = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
  float m = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
  float s = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return max(vec3(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                  -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                  -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), vec3(0.0));
}

float hash2(vec2 p) {
  vec2 q = fract(p * vec2(0.1031, 0.1030));
  vec2 r = q + dot(q, q.yx + 33.33);
  return fract((r.x + r.y) * r.x);
}

float value_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = p - i;
  vec2 w = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float a = hash2(i), b = hash2(i + vec2(1.0, 0.0)), c = hash2(i + vec2(0.0, 1.0)), d = hash2(i + vec2(1.0, 1.0));
  return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

float fbm(vec2 p) {
  float sum = 0.0, amp = 0.5;
  for (int o = 0; o < 4; ++o) {
    sum += amp * value_noise(p);
    p = p * 2.03 + vec2(17.1, 9.2);
    amp *= 0.5;
  }
  return sum / 0.9375;
}

vec2 warped(vec2 q) {
  float s = bg.params.y, seed = bg.params.z;
  vec2 w = vec2(fbm(q * s + vec2(seed, 1.7 * seed)), fbm(q * s + vec2(5.2 + seed, 1.3 - seed)));
  return q + (w - 0.5) * 2.0 * bg.params.x;
}

vec3 gradient(vec2 px) {
  vec2 half_size = bg.size * 0.5;
  float extent = abs(bg.dir.x) * half_size.x + abs(bg.dir.y) * half_size.y;
  float t = clamp(dot(px - half_size, bg.dir) / max(extent, 1.0) * 0.5 + 0.5, 0.0, 1.0);
  uint n = max(bg.count, 1u);
  if (t <= bg.points[0].x || n == 1u) return bg.colors[0].rgb;
  for (uint i = 1u; i < n; ++i) {
    if (t <= bg.points[i].x) {
      float f = clamp((t - bg.points[i - 1u].x) / max(bg.points[i].x - bg.points[i - 1u].x, 0.00001), 0.0, 1.0);
      return from_oklab(mix(to_oklab(bg.colors[i - 1u].rgb), to_oklab(bg.colors[i].rgb), f));
    }
  }
  return bg.colors[n - 1u].rgb;
}

vec3 mesh(vec2 px) {
  float aspect = bg.size.x / bg.size.y;
  vec2 q = warped(px / bg.size.y);
  vec3 lab = to_oklab(bg.colors[7].rgb) * 0.08;
  float total = 0.08;
  for (uint i = 0u; i < bg.count; ++i) {
    vec4 p = bg.points[i];
    float d = length(q - vec2(p.x * aspect, p.y)) / max(p.z, 0.001);
    float w = exp(-1.6 * d * d);
    lab += to_oklab(bg.colors[i].rgb) * w;
    total += w;
  }
  lab /= total;
  lab.x *= 1.0 + 0.035 * (fbm(q * 3.0 + bg.params.z) - 0.5);
  return from_oklab(lab);
}

vec3 aurora(vec2 px) {
  float aspect = bg.size.x / bg.size.y;
  vec2 q = px / bg.size.y;
  float x = q.x / aspect, seed = bg.params.z;
  vec3 base = bg.colors[7].rgb;
  vec3 sky = mix(base * 0.55, base * 1.9 + vec3(0.002, 0.006, 0.01), smoothstep(0.0, 0.95, q.y));
  vec3 glow = vec3(0.0);
  for (uint i = 0u; i < bg.count; ++i) {
    vec4 p = bg.points[i];
    float edge = p.y + 0.055 * sin(4.2 * x + p.x + seed) + 0.08 * (fbm(vec2(1.8 * x + 3.0 * p.x, seed)) - 0.5);
    float above = edge - q.y;
    float fine = fbm(vec2(22.0 * x + 13.0 * p.x, 0.6 * q.y + seed));
    float broad = fbm(vec2(7.0 * x - 5.0 * p.x, 0.3 * q.y - seed));
    float rays = pow(max(0.55 * fine + 0.65 * broad, 0.0), 1.3);
    float tail = exp(-max(above, 0.0) / (3.0 * p.z));
    float lo = min(above, 0.0) / (0.35 * p.z);
    float lower = exp(-lo * lo);
    float sway = smoothstep(0.3, 0.75, fbm(vec2(1.6 * x - seed + 2.3 * p.x, 1.7 * p.x)));
    float strength = tail * lower * (0.45 + 0.75 * rays) * (0.15 + 0.85 * sway);
    float top = clamp(above / (3.5 * p.z), 0.0, 1.0);
    vec3 lab = to_oklab(bg.colors[i].rgb);
    lab = vec3(lab.x * (1.0 - 0.25 * top), lab.y * (1.0 - 0.6 * top) + 0.05 * top, lab.z - 0.14 * top);
    glow += from_oklab(lab) * strength * 0.6;
  }
  vec3 c = sky + glow;
  // Stars, thinning toward the horizon.
  float unit = bg.size.y / 1080.0;
  float cell_size = 6.0 * unit;
  vec2 cell = floor(px / cell_size);
  if (hash2(cell + seed) > 0.9965) {
    vec2 at = (cell + 0.2 + 0.6 * vec2(hash2(cell + 1.3), hash2(cell + 2.7))) * cell_size;
    float d = length(px - at) / unit;
    float star = exp(-d * d / 0.9) * (0.25 + 0.75 * hash2(cell + 7.0));
    c += vec3(0.9, 0.93, 1.0) * star * 0.45 * (1.0 - smoothstep(0.15, 0.6, q.y));
  }
  // Hills along the bottom.
  float ridge = 0.86 + 0.035 * sin(3.1 * x + seed) + 0.05 * (fbm(vec2(3.5 * x, 1.3 * seed)) - 0.5);
  float hill = smoothstep(ridge - 0.0015, ridge + 0.0015, q.y);
  float rim = 0.25 * exp(-max(q.y - ridge, 0.0) / 0.01);
  vec3 land = base * 0.35 + glow * 0.08 + bg.colors[0].rgb * rim * 0.05;
  return mix(c, land, hill);
}

vec3 silk(vec2 px) {
  float aspect = bg.size.x / bg.size.y;
  vec2 q = warped(px / bg.size.y);
  float x = q.x / aspect, seed = bg.params.z, aa = 1.0 / bg.size.y;
  vec3 c = bg.colors[7].rgb * mix(1.04, 0.96, q.y);
  for (uint i = 0u; i < bg.count; ++i) {
    vec4 p = bg.points[i];
    float edge = p.y + 0.06 * sin(3.1 * x + p.x) + 0.035 * sin(7.3 * x - 1.7 * p.x + seed) +
                 0.04 * (fbm(vec2(1.6 * x + p.x, seed)) - 0.5);
    float below = q.y - edge;
    float cover = smoothstep(-aa, aa, below);
    float inside = max(below, 0.0);
    float lift = 0.07 * exp(-inside / (0.3 * p.z));
    float depth = clamp(inside / (3.0 * p.z), 0.0, 1.0);
    vec3 lab = to_oklab(bg.colors[i].rgb);
    lab.x *= 1.0 + lift - 0.07 * depth;
    float shade = 1.0 - 0.22 * exp(-max(-below, 0.0) / 0.018);
    c = mix(c * shade, from_oklab(lab), cover);
  }
  return c;
}

void main() {
  vec2 px = gl_FragCoord.xy;
  vec3 c;
  if (bg.kind == 1u) {
    c = gradient(px);
  } else if (bg.kind == 2u) {
    float s = max(bg.size.x / bg.image_size.x, bg.size.y / bg.image_size.y);
    vec2 uv = ((px - bg.size * 0.5) / s + bg.image_size * 0.5) / bg.image_size;
    c = textureLod(picture, uv, 0.0).rgb;
  } else if (bg.kind == 3u) {
    c = mesh(px);
  } else if (bg.kind == 4u) {
    c = aurora(px);
  } else if (bg.kind == 5u) {
    c = silk(px);
  } else {
    c = bg.colors[0].rgb;
  }
  if (bg.kind >= 3u && bg.kind <= 5u && bg.params.w > 0.0) {
    float d = length((px / bg.size - 0.5) * vec2(1.0, bg.size.y / bg.size.x) * 1.6);
    vec3 lab = to_oklab(c);
    lab.x *= 1.0 - bg.params.w * smoothstep(0.35, 1.25, d);
    c = from_oklab(lab);
  }
  frag_color = vec4(c, 1.0);
}
