/*
 * Paints a frame's triangles one by one into a float RGB canvas and packs pixels into a PNG
 * without any image library. rasterise_frame walks the draw lists in order and hands each triangle
 * to triangle(), which finds the covered pixels, colours them from the vertices and a texture, and
 * blends them over what is there; the values become bytes only at the end. write_rgb_png wraps
 * such bytes in stored deflate blocks and checksummed chunks, so files are large but the writer
 * stays short.
 */
#include "ui-kit/testing/raster.h"

#include <imgui.h>

#include "ui-kit/src/host/glyph_page.h"
#include "ui-kit/src/host/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace palvoro::ui_kit::testing {

namespace {

// Three floats a pixel, rows top first. Floats keep many blended layers from each adding a
// rounding error.
struct Canvas {
  int w, h;
  std::vector<float> rgb;  // straight, 0..1
};

// A borrowed view of the font page, four bytes a texel; the page must outlive it.
struct Atlas {
  const unsigned char* px = nullptr;
  int w = 0, h = 0;
};

// A picture's colour at (u, v) as the window's texture filtering gives it
// (linear between texel centres, edges clamped; nearest when asked), 0..1.
void sample_picture(const Picture& p, float u, float v, float out[4]) {
  // Clamping here lets the callers ask for a neighbour one step outside the picture and get its
  // edge texel.
  auto texel = [&](int x, int y, int k) {
    x = std::clamp(x, 0, p.width - 1);
    y = std::clamp(y, 0, p.height - 1);
    return float(p.rgba[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4 + std::size_t(k)]) / 255.0f;
  };
  // Texel centres lie at halves, hence the 0.5. With a width of 4, u = 0.5 gives fx = 1.5: texels
  // 1 and 2 mixed equally.
  const float fx = u * float(p.width) - 0.5f, fy = v * float(p.height) - 0.5f;
  if (p.filter == PictureFilter::Nearest) {
    // Adding 0.5 undoes the shift: the same u = 0.5 on a width of 4 takes texel 2.
    for (int k = 0; k < 4; ++k) out[k] = texel(int(std::floor(fx + 0.5f)), int(std::floor(fy + 0.5f)), k);
    return;
  }
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float tx = fx - float(x0), ty = fy - float(y0);
  for (int k = 0; k < 4; ++k) {
    const float top = texel(x0, y0, k) * (1 - tx) + texel(x0 + 1, y0, k) * tx;
    const float bottom = texel(x0, y0 + 1, k) * (1 - tx) + texel(x0 + 1, y0 + 1, k) * tx;
    out[k] = top * (1 - ty) + bottom * ty;
  }
}

// Source-over with straight alpha. No alpha is stored, as the canvas is opaque from the start. `x`
// and `y` are not checked here; triangle() keeps them inside the canvas.
void blend(Canvas& c, int x, int y, const float col[4]) {
  float* p = &c.rgb[(std::size_t(y) * std::size_t(c.w) + std::size_t(x)) * 3];
  for (int k = 0; k < 3; ++k) p[k] = p[k] * (1 - col[3]) + col[k] * col[3];
}

// Whether a pixel centre exactly on the directed edge `from` → `to` belongs
// to the triangle: of two triangles sharing an edge (one way round each),
// exactly one takes it, as a GPU's fill rule does.
bool takes_edge(const ImVec2& from, const ImVec2& to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  // Turning an edge round flips the signs of dy and dx, so one of the two directions passes. (0,0)
  // to (0,4) is taken, (0,4) to (0,0) is not.
  return dy > 0 || (dy == 0 && dx < 0);
}

// Tests each pixel centre in the triangle's box against its three edges. Shared edges must be
// painted once: twice would show as a darker or lighter seam wherever the colour is translucent.
void triangle(Canvas& c, const Atlas& atlas, const Picture* picture, const ImDrawVert& a, const ImDrawVert& b0,
              const ImDrawVert& c0, const ImVec4& clip) {
  float area = (b0.pos.x - a.pos.x) * (c0.pos.y - a.pos.y) - (b0.pos.y - a.pos.y) * (c0.pos.x - a.pos.x);
  // A triangle without area covers nothing, and the weights below divide by the area.
  if (std::fabs(area) < 1e-8f) return;
  // One way round for every triangle, so that shared edges run opposite ways.
  const bool flip = area < 0;
  const ImDrawVert& b = flip ? c0 : b0;
  const ImDrawVert& v2 = flip ? b0 : c0;
  area = std::fabs(area);
  const bool take0 = takes_edge(b.pos, v2.pos), take1 = takes_edge(v2.pos, a.pos), take2 = takes_edge(a.pos, b.pos);
  // The box is cut to the clip rectangle (x, y its start, z, w its end) and to the canvas, with x1
  // and y1 exclusive. The clip is widened to whole pixels: 10.2 to 20.5 allows columns 10 to 20.
  int x0 = std::max(int(std::floor(std::min({a.pos.x, b.pos.x, v2.pos.x}))), std::max(0, int(clip.x)));
  int x1 = std::min(int(std::ceil(std::max({a.pos.x, b.pos.x, v2.pos.x}))), std::min(c.w, int(std::ceil(clip.z))));
  int y0 = std::max(int(std::floor(std::min({a.pos.y, b.pos.y, v2.pos.y}))), std::max(0, int(clip.y)));
  int y1 = std::min(int(std::ceil(std::max({a.pos.y, b.pos.y, v2.pos.y}))), std::min(c.h, int(std::ceil(clip.w))));
  auto chan = [](ImU32 col, int s) { return float((col >> s) & 0xFF) / 255.0f; };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float px = float(x) + 0.5f, py = float(y) + 0.5f;
      // Each value is twice the area of the triangle between the pixel centre and one edge,
      // negative outside it. The edge b to v2 lies opposite a, so e0 over the area is a's weight;
      // e1 belongs to b and e2 to v2.
      const float e0 = (b.pos.x - px) * (v2.pos.y - py) - (b.pos.y - py) * (v2.pos.x - px);
      const float e1 = (v2.pos.x - px) * (a.pos.y - py) - (v2.pos.y - py) * (a.pos.x - px);
      const float e2 = (a.pos.x - px) * (b.pos.y - py) - (a.pos.y - py) * (b.pos.x - px);
      if (e0 < 0 || e1 < 0 || e2 < 0 || (e0 == 0 && !take0) || (e1 == 0 && !take1) || (e2 == 0 && !take2)) continue;
      float w0 = e0 / area, w1 = e1 / area;
      float w2 = 1 - w0 - w1;
      float col[4];
      for (int k = 0; k < 4; ++k) {
        int s = k * 8;
        col[k] = w0 * chan(a.col, s) + w1 * chan(b.col, s) + w2 * chan(v2.col, s);
      }
      if (picture && !picture->rgba.empty()) {
        float u = w0 * a.uv.x + w1 * b.uv.x + w2 * v2.uv.x, v = w0 * a.uv.y + w1 * b.uv.y + w2 * v2.uv.y;
        float t[4];
        sample_picture(*picture, u, v, t);
        for (int k = 0; k < 4; ++k) col[k] *= t[k];
      } else if (atlas.px) {
        float u = w0 * a.uv.x + w1 * b.uv.x + w2 * v2.uv.x, v = w0 * a.uv.y + w1 * b.uv.y + w2 * v2.uv.y;
        // Nearest texel, without filtering; the clamp brings u = 1 back to the last column.
        int tx = std::clamp(int(u * float(atlas.w)), 0, atlas.w - 1), ty = std::clamp(int(v * float(atlas.h)), 0, atlas.h - 1);
        // As the window's shader does: every channel times the texel (white
        // for plain glyphs, their own colours for colour ones).
        const unsigned char* texel = &atlas.px[(std::size_t(ty) * std::size_t(atlas.w) + std::size_t(tx)) * 4];
        for (int k = 0; k < 4; ++k) col[k] *= float(texel[k]) / 255.0f;
      }
      blend(c, x, y, col);
    }
}

// The CRC-32 that PNG uses, with its table built on the first call. Inverting at both ends lets a
// run continue: pass the result of one piece as `crc` for the next.
std::uint32_t crc32(const unsigned char* d, std::size_t n, std::uint32_t crc = 0) {
  static std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ d[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Highest byte first, as PNG and the zlib checksum want it: 0x01020304 is written 01 02 03 04.
void put32(std::vector<unsigned char>& o, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back((unsigned char)(v >> s));
}

// The length counts the data alone, while the checksum covers the four letters of the type as
// well.
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  put32(out, std::uint32_t(data.size()));
  std::vector<unsigned char> td(type, type + 4);
  td.insert(td.end(), data.begin(), data.end());
  out.insert(out.end(), td.begin(), td.end());
  put32(out, crc32(td.data(), td.size()));
}

}  // namespace

std::vector<std::uint8_t> rasterise_frame(const Host& host, int width, int height) {
  Canvas c{width, height, std::vector<float>(std::size_t(width) * std::size_t(height) * 3, 0.0f)};
  // The texels the window's font texture holds.
  const GlyphPage& page = host.font_page();
  Atlas atlas{reinterpret_cast<const unsigned char*>(page.pixels()), page.width(), page.height()};
  // List and command order is painting order: later triangles blend over earlier ones.
  for (const ImDrawList* dl : host.draw_lists()) {
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      const Picture* picture = find_picture(host, picture_of_texture_id(cmd.TextureId));
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawIdx* ix = dl->IdxBuffer.Data + cmd.IdxOffset + i;
        // Indices count from the command's own vertex offset, not from the start of the list's
        // vertices.
        const ImDrawVert* vb = dl->VtxBuffer.Data + cmd.VtxOffset;
        triangle(c, atlas, picture, vb[ix[0]], vb[ix[1]], vb[ix[2]], cmd.ClipRect);
      }
    }
  }
  std::vector<std::uint8_t> out(c.rgb.size());
  // Clamped before rounding, so the cast cannot wrap; 0.5 becomes 128.
  for (std::size_t i = 0; i < c.rgb.size(); ++i) out[i] = std::uint8_t(std::lround(std::clamp(c.rgb[i], 0.0f, 1.0f) * 255));
  return out;
}

bool write_frame_png(const Host& host, int width, int height, const std::string& path) {
  return write_rgb_png(rasterise_frame(host, width, height), width, height, path);
}

// `rgb` must hold at least width × height × 3 bytes, as the rows are copied by position without a
// check.
bool write_rgb_png(const std::vector<std::uint8_t>& rgb, int width, int height, const std::string& path) {
  // Image rows with filter byte 0, stored (uncompressed) deflate blocks.
  std::vector<unsigned char> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(width) * 3),
               rgb.begin() + std::ptrdiff_t(std::size_t(y + 1) * std::size_t(width) * 3));
  }
  // The zlib header: deflate with a 32 KB window. The two bytes read as one number must be a
  // multiple of 31, which 0x7801 is.
  std::vector<unsigned char> z{0x78, 0x01};
  std::size_t pos = 0;
  do {
    // A stored block's length has 16 bits. 70000 bytes make a block of 65535 with the last-block
    // flag 0, then one of 4465 with the flag 1. The loop tests at its end, so empty input still
    // gets its closing block.
    std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back((unsigned char)(n & 0xFF));
    z.push_back((unsigned char)(n >> 8));
    // The length again with its bits inverted, which a decoder checks against the first.
    z.push_back((unsigned char)(~n & 0xFF));
    z.push_back((unsigned char)((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the unpacked rows, filter bytes included, not over the blocks.
  std::uint32_t s1 = 1, s2 = 0;
  for (unsigned char b : raw) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  put32(z, (s2 << 16) | s1);
  std::vector<unsigned char> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  put32(ihdr, std::uint32_t(width));
  put32(ihdr, std::uint32_t(height));
  // Eight bits a channel, colour type 2 (RGB without alpha), then the standard compression and
  // filter methods and no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  return bool(f);
}

}  // namespace palvoro::ui_kit::testing
