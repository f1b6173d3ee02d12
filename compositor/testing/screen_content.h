#pragma once
// Screens as a recording shows them, painted frame by frame: a text window on
// a plain desktop, still, being typed into, scrolled, or with a film playing
// in part of it; a desktop of plain windows, a list and a terminal being
// typed into; and a white terminal that a command fills with output now and
// then. The size estimate's tests and its probe record these.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "compositor/testing/scene_recording.h"

namespace palvoro::test {

enum class Content { Still, Typing, Scrolling, Film, Desktop, Output };
inline constexpr const char* kContentNames[] = {"still", "typing", "scrolling", "film", "desktop", "output"};
inline constexpr int kContentKinds = 6;
// The text window's four.
inline constexpr Content kContents[] = {Content::Still, Content::Typing, Content::Scrolling, Content::Film};

// The size and rate the contents are painted at.
inline constexpr std::uint32_t kContentW = 852, kContentH = 480, kContentFps = 30;

inline std::uint32_t content_mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Whether text pixel (x, y) of the page is ink, with `shown` characters of
// the page typed (reading order, 9 × 18 pixel cells, ragged lines).
inline bool content_ink(int x, int y, std::uint64_t shown) {
  if (x < 0 || y < 0) return false;
  const int line = y / 18, col = x / 9, dx = x % 9, dy = y % 18;
  if (dx < 1 || dx > 6 || dy < 4 || dy > 14) return false;
  const int length = 30 + int(content_mix(std::uint32_t(line), 1) % 50);
  if (col >= length) return false;
  if (std::uint64_t(line) * 80 + std::uint64_t(col) >= shown) return false;
  const std::uint32_t glyph = content_mix(std::uint32_t(line), std::uint32_t(col));
  if (glyph % 6 == 0) return false;  // a space
  // Letters of strokes: two upright, three across, as their bits say.
  const std::uint32_t g = glyph >> 3;
  return (dx == 1 && (g & 1)) || (dx == 6 && (g & 2)) || (dy == 4 && (g & 4)) || (dy == 9 && (g & 8)) ||
         (dy == 14 && (g & 16)) || (dx == 3 && dy > 6 && (g & 32));
}

// The desktop: a plain background, a list window (a header bar, a column
// head and five short rows, the chosen one marked) and a terminal whose
// short lines are typed at eight letters a second.
inline void paint_desktop(double t, std::vector<std::uint8_t>& nv12) {
  const int w = kContentW, h = kContentH;
  std::uint8_t* y_plane = nv12.data();
  const int lx0 = 24, lx1 = 400, ly0 = 30, ly1 = 420;
  const int tx0 = 424, tx1 = 828, ty0 = 30, ty1 = 440, title = 20;
  const auto typed = std::uint64_t(t * 8);
  const int chosen = int(t / 2) % 5;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 64;
      if (x >= lx0 && x < lx1 && y >= ly0 && y < ly1) {
        const int ry = y - ly0 - title - 24, row = ry / 22;
        v = y < ly0 + title ? 205 : y < ly0 + title + 22 ? 228 : 246;
        if (ry >= 0 && row < 5) {
          if (row == chosen) v = 170;
          // Short names in the first column, a size and a day further on.
          const int cx = x - lx0 - 8;
          const bool in_column = (cx >= 0 && cx < 10 * 9) || (cx >= 220 && cx < 220 + 7 * 9);
          // A few words over and over, as a list's names and dates are.
          if (in_column && content_ink(cx % 45, (row % 3) * 18 + (ry % 22) - 2, ~std::uint64_t{0})) v = 40;
        }
      } else if (x >= tx0 && x < tx1 && y >= ty0 && y < ty1) {
        v = y < ty0 + title ? 205 : 24;
        const int py = y - ty0 - title - 4;
        const int px = x - tx0 - 6;
        if (py >= 0 && px >= 0 && px / 9 < 24 && std::uint64_t(py / 18) * 24 + std::uint64_t(px / 9) < typed &&
            content_ink(px % 54, py % 72, ~std::uint64_t{0}))
          v = 210;
      }
      y_plane[std::size_t(y) * w + x] = static_cast<std::uint8_t>(std::clamp(v, 16, 235));
    }
  }
}

// A white terminal over most of the screen: every four seconds a command
// prints for a second and a half, forty lines a second, the page jumping up
// a line at each, with the cursor blinking at the prompt in between.
inline void paint_output(double t, std::vector<std::uint8_t>& nv12) {
  const int w = kContentW, h = kContentH;
  std::uint8_t* y_plane = nv12.data();
  const int x0 = 16, x1 = 836, y0 = 14, y1 = 466, title = 22;
  const double burst = std::fmod(t, 4.0);
  // Lines printed so far: 60 by each command that has finished, and those of
  // the one printing now.
  const auto printed = std::uint64_t(std::floor(t / 4.0)) * 60 + std::uint64_t(std::min(burst, 1.5) * 40);
  const int rows = (y1 - y0 - title - 8) / 18;
  const std::uint64_t top = printed > std::uint64_t(rows - 1) ? printed - std::uint64_t(rows - 1) : 0;
  const bool cursor = burst >= 1.5 && std::fmod(burst, 1.0) < 0.5;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 60;
      if (x >= x0 && x < x1 && y >= y0 && y < y1) {
        if (y < y0 + title) {
          v = 214;
        } else {
          v = 250;
          const int py = y - y0 - title - 4, px = x - x0 - 6;
          if (py >= 0 && px >= 0) {
            const std::uint64_t line = top + std::uint64_t(py / 18);
            if (line < printed) {
              // Lines of the page as the text window's, 80 letters wide.
              if (px / 9 < 80 && content_ink(px, int(line % 400) * 18 + py % 18, ~std::uint64_t{0})) v = 30;
            } else if (line == printed && cursor && px < 9 && py % 18 >= 3 && py % 18 < 16) {
              v = 30;
            }
          }
        }
      }
      y_plane[std::size_t(y) * w + x] = static_cast<std::uint8_t>(std::clamp(v, 16, 235));
    }
  }
}

// Paints the tightly packed kContentW × kContentH NV12 picture of `c` at t
// seconds (its chroma planes left as they are but in the film).
inline void paint_content(Content c, double t, std::vector<std::uint8_t>& nv12) {
  if (c == Content::Desktop) {
    paint_desktop(t, nv12);
    return;
  }
  if (c == Content::Output) {
    paint_output(t, nv12);
    return;
  }
  const int w = kContentW, h = kContentH;
  const auto frame = static_cast<std::uint32_t>(std::lround(t * kContentFps));
  std::uint8_t* y_plane = nv12.data();
  std::uint8_t* uv = nv12.data() + std::size_t(w) * h;
  const int wx0 = 40, wx1 = 812, wy0 = 30, wy1 = 450, title = 22;
  const int fx0 = 220, fx1 = 632, fy0 = 110, fy1 = 380;
  const int scroll = c == Content::Scrolling ? int(t * 120) : 0;
  const std::uint64_t shown = c == Content::Typing ? 40 * 80 + std::uint64_t(t * 8) : ~std::uint64_t{0};
  const std::uint64_t typed_line = c == Content::Typing ? 40 + std::uint64_t(t * 8) / 80 : 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 70 + (x + y) / 40;
      if (x >= wx0 && x < wx1 && y >= wy0 && y < wy1) {
        if (y < wy0 + title) {
          v = 200;
        } else {
          // Typing fills the page from line 40 on; the page is shown so that
          // the line being typed sits near the window's foot.
          const int py = y - wy0 - title + scroll + (c == Content::Typing ? int(typed_line - 18) * 18 : 0);
          v = content_ink(x - wx0 - 8, py, shown) ? 45 : 238;
        }
      }
      if (c == Content::Film && x >= fx0 && x < fx1 && y >= fy0 && y < fy1) {
        v = int(120 + 70 * std::sin(0.05 * x + 3 * t) * std::cos(0.07 * y - 2 * t) +
                content_mix(std::uint32_t(x * 977 + y), frame) % 24);
      }
      y_plane[std::size_t(y) * w + x] = static_cast<std::uint8_t>(std::clamp(v, 16, 235));
    }
  }
  if (c != Content::Film) return;
  for (int y = fy0 / 2; y < fy1 / 2; ++y) {
    for (int x = fx0 / 2; x < fx1 / 2; ++x) {
      uv[std::size_t(y) * w + 2 * x] = static_cast<std::uint8_t>(128 + 50 * std::sin(0.09 * x + 2 * t));
      uv[std::size_t(y) * w + 2 * x + 1] = static_cast<std::uint8_t>(128 + 50 * std::cos(0.11 * y - 3 * t));
    }
  }
}

// The metadata and input of one session of `seconds` recorded at w × h, as
// a take leaves them: every `every` seconds the pointer glides to a new place
// over half a second and clicks there (so that the take opens with its
// clicks' automatic zooms). The video is the caller's.
inline void write_take_session(const std::filesystem::path& folder, std::uint32_t w, std::uint32_t h, double seconds,
                               double every = 4) {
  auto f = one_session_of_size(w, h, seconds);
  double x = w * 0.5, y = h * 0.5;
  std::uint32_t n = 0;
  for (double t = 1; t + 1 < seconds; t += every, ++n) {
    const double nx = w * (0.2 + 0.6 * std::fmod(0.37 * (n + 1), 1.0));
    const double ny = h * (0.2 + 0.6 * std::fmod(0.61 * (n + 1), 1.0));
    for (int k = 0; k <= 30; ++k) {
      const double u = k / 30.0, e = u * u * (3 - 2 * u);
      f.move(1000 * (t + 0.5 * u), x + (nx - x) * e, y + (ny - y) * e);
    }
    f.down(1000 * (t + 0.6), nx, ny);
    f.up(1000 * (t + 0.7), nx, ny);
    x = nx;
    y = ny;
  }
  f.write(folder);
}

}  // namespace palvoro::test
