/*
 * Lays colour over rows of premultiplied bytes. blend_run covers a span with one straight colour
 * and reuses the result for equal neighbours; composite_premultiplied adds a whole pixmap, scaled
 * by the clip. blend_run takes its range as given, so x1 must not pass the row's width.
 */
#include "compositor/src/cards/pixmap8.h"

#include <algorithm>
#include <cstring>

namespace palvoro::cards {

void blend_run(std::uint8_t* row, std::uint64_t x0, std::uint64_t x1, const Straight8& colour) {
  if (colour.a == 0 || x0 >= x1) return;
  std::uint8_t* px = row + x0 * 4;
  const std::uint8_t* end = row + x1 * 4;
  if (colour.a == 255) {
    // Blending at weight 255 leaves the colour itself, alpha 255.
    const std::uint8_t bytes[4] = {colour.r, colour.g, colour.b, 255};
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    for (; px < end; px += 4) std::memcpy(px, &v, 4);
    return;
  }
  // A stretch of equal pixels blends to one value: blend its first pixel,
  // then copy while the pixels match, eight at a time where they can.
  while (px < end) {
    // The old bytes are read before blend_straight overwrites them, since the following pixels are
    // compared with them.
    std::uint32_t in, out;
    std::memcpy(&in, px, 4);
    blend_straight(px, colour.r, colour.g, colour.b, colour.a);
    std::memcpy(&out, px, 4);
    px += 4;
    std::uint32_t ins[8], outs[8];
    std::fill(ins, ins + 8, in);
    std::fill(outs, outs + 8, out);
    // The size test keeps the compare inside the run. Of 20 equal pixels, one is blended, 16 are
    // copied in two blocks and 3 singly.
    while (end - px >= 32 && std::memcmp(px, ins, 32) == 0) {
      std::memcpy(px, outs, 32);
      px += 32;
    }
    for (; px < end; px += 4) {
      std::uint32_t v;
      std::memcpy(&v, px, 4);
      if (v != in) break;
      std::memcpy(px, &out, 4);
    }
  }
}

void composite_premultiplied(const Surface8& dst, const std::uint8_t* src, std::uint64_t src_height,
                             std::int64_t y_offset) {
  if (!dst.pixels || !src) return;
  const std::int64_t h = std::int64_t(dst.height);
  const std::int64_t y0 = std::max<std::int64_t>(0, y_offset);
  // With y_offset -3, 10 source rows and a surface 5 high, rows 0 to 4 are written from source
  // rows 3 to 7.
  const std::int64_t y1 = std::min<std::int64_t>(h, y_offset + std::int64_t(src_height));
  const std::size_t row_bytes = std::size_t(dst.width) * 4;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::uint8_t* s = src + std::size_t(y - y_offset) * row_bytes;
    std::uint8_t* d = dst.pixels + std::size_t(y) * row_bytes;
    const std::uint8_t* m = dst.clip ? dst.clip + std::size_t(y) * dst.width : nullptr;
    for (std::uint64_t x = 0; x < dst.width; ++x, s += 4, d += 4) {
      std::uint32_t sa = s[3];
      // Alpha 0 alone is not enough to skip, as premultiplied colour without alpha still adds
      // light.
      if (sa == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0) continue;
      std::uint32_t sr = s[0], sg = s[1], sb = s[2];
      if (m) {
        const std::uint32_t w = m[x];
        if (w == 0) continue;
        if (w < 255) sr = div255(sr * w), sg = div255(sg * w), sb = div255(sb * w), sa = div255(sa * w);
      }
      const std::uint32_t k = 255 - sa;
      auto put = [&](std::uint8_t& out, std::uint32_t v) {
        // Source 128 with alpha 128 over 200 gives 128 + 99 = 227; the cap catches colour larger
        // than its alpha.
        const std::uint32_t o = v + div255(out * k);
        out = std::uint8_t(o > 255 ? 255 : o);
      };
      put(d[0], sr), put(d[1], sg), put(d[2], sb), put(d[3], sa);
    }
  }
}

}  // namespace palvoro::cards
