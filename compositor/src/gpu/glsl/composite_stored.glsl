// ---- where the screen reads its stored frame (both stages) ----

uint content_turns() { return uint(u.content_turn + 0.5) % 4u; }

vec2 to_stored(vec2 c) {
  uint k = content_turns();
  vec2 s = c;
  if (k == 1u) s = vec2(c.y, 1.0 - c.x);
  else if (k == 2u) s = vec2(1.0 - c.x, 1.0 - c.y);
  else if (k == 3u) s = vec2(1.0 - c.y, c.x);
  return u.crop.xy + s * u.crop.zw;
}

// Motion-blur samples for a point that travels this far (output pixels)
// over the shutter: one for every 0.75 pixels, at most the frame's count.
uint samples_over(float travel) { return clamp(uint(ceil(travel / 0.75)), 1u, max(u.screen_samples, 1u)); }

// The blurred interior whose samples lie on one line through the stored
// frame for each pixel: where that line starts and which way it runs are
// affine functions of the pixel's position, the same for every pixel of a
// draw. The vertex stage works out their terms once (flat, so that every
// pixel gets them as they were made), and each pixel only adds them up.
#if defined(INTERIOR) && !defined(KEPT_SCREEN) && defined(MOTION_BLUR) && defined(MOTION_LINE) && defined(MOTION_LEVEL)
#define SAMPLE_LINE 1
#endif
