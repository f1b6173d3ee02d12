#include "app/src/ui/onboarding/tour_pictures.h"

#include <algorithm>
#include <cmath>

#include "app/src/native/painter.h"
#include "compositor/src/scene/wallpapers.h"

namespace palvoro::onboarding::tour {

namespace {

using Box = palvoro::Rect;

// Every picture is drawn on a 192 × 108 point canvas.
constexpr double kW = 192, kH = 108;

// Opaque or translucent colours, premultiplied as the painter takes them.
Colour solid(std::uint32_t hex) { return colour_from_bytes(hex >> 16, hex >> 8, hex, 255); }
Colour tinted(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const auto pre = [a](std::uint8_t c) { return std::uint8_t((unsigned(c) * a + 127) / 255); };
  return colour_from_bytes(pre(r), pre(g), pre(b), a);
}

const Colour kAccent = solid(0xFF8A5C);
const Colour kScreen = solid(0x1E1E1E);
const Colour kBar = solid(0x2A2A2A);
const Colour kLine = solid(0x3C3B3A);
const Colour kLight = solid(0xF7F5F2);

// The chapter's wallpaper, scaled over the whole canvas.
void wallpaper(Painter& p, int chapter) {
  const auto walls = library::entries();
  if (!walls.empty()) {
    const auto& entry = walls[std::size_t(chapter + 1) * 5 % walls.size()];
    if (auto pic = library::decode_thumbnail(entry); pic && pic->width > 0 && pic->height > 0) {
      Pixmap image(pic->width, pic->height);
      image.pixels = std::move(pic->pixels);  // opaque: premultiplied as it is
      style::draw_image(p, image, {0, 0, kW, kH});
      return;
    }
  }
  const ColourStop stops[] = {{0, solid(0x4F46E5)}, {1, solid(0xDB2777)}};
  style::fill_linear_gradient(p, {0, 0, kW, kH}, stops, 135);
}

// A recorded application window: a bar, a side list and a few rows.
void screen(Painter& p, const Box& r) {
  style::with_shadow(p, 2, 6, tinted(0, 0, 0, 110), [&] { style::fill_round_rect(p, r, 4, kScreen); });
  style::with_clip(p, r, 4, [&] {
    style::fill_round_rect(p, {r.x, r.y, r.width, r.height * 0.12}, 0, kBar);
    style::fill_round_rect(p, {r.x, r.y + r.height * 0.12, r.width * 0.24, r.height * 0.88}, 0, solid(0x242424));
  });
  const double left = r.x + r.width * 0.3, row = r.height * 0.13;
  for (int i = 0; i < 5; ++i) {
    const double w = r.width * (i % 2 ? 0.42 : 0.58);
    style::fill_round_rect(p, {left, r.y + r.height * 0.22 + row * i, w, row * 0.45}, row * 0.2, kLine);
  }
  for (int i = 0; i < 4; ++i)
    style::fill_round_rect(p, {r.x + r.width * 0.04, r.y + r.height * 0.22 + row * i, r.width * 0.16, row * 0.4},
                           row * 0.2, solid(0x333231));
}

void pointer(Painter& p, double x, double y, double size) {
  style::fill_rounded_triangle(p, {x, y}, {x + size * 0.72, y + size * 0.62}, {x + size * 0.18, y + size * 0.95},
                               size * 0.08, solid(0x111111));
  style::fill_rounded_triangle(p, {x + size * 0.08, y + size * 0.16}, {x + size * 0.58, y + size * 0.6},
                               {x + size * 0.22, y + size * 0.8}, 0, solid(0xFFFFFF));
}

void chapter_mark(Painter& p, int chapter, const Box& s) {
  const double cx = s.x + s.width / 2, cy = s.y + s.height / 2;
  switch (chapter) {
    case 0:  // Welcome: the program's mark over the screen.
      style::fill_round_rect(p, {cx - 34, cy - 13, 68, 26}, 13, tinted(16, 16, 16, 200));
      style::draw_mark(p, cx - 27, cy - 8, 16, kLight, kAccent);
      break;
    case 1: {  // Record it: the control bar with its stop button and time.
      const Box bar{cx - 30, s.y + s.height - 16, 60, 13};
      style::fill_round_rect(p, bar, 6.5, tinted(20, 20, 20, 235));
      style::fill_round_rect(p, {bar.x + 4, bar.y + 3, 7, 7}, 1.5, kAccent);
      style::fill_round_rect(p, {bar.x + 15, bar.y + 5, 20, 3}, 1.5, kLight);
      style::fill_circle(p, bar.x + 48, bar.y + 6.5, 2.5, solid(0x8A8580));
      pointer(p, cx + 18, cy - 14, 12);
      break;
    }
    case 2:  // Zooms on your clicks: the ring of a click under the pointer.
      style::stroke_arc(p, cx + 6, cy - 2, 9, 0, 6.2831, 1.6, kAccent);
      style::stroke_arc(p, cx + 6, cy - 2, 14, 0, 6.2831, 0.8, tinted(255, 138, 92, 150));
      pointer(p, cx + 6, cy - 2, 14);
      break;
    case 3:  // Backgrounds: swatches of looks beside the framed screen.
      for (int i = 0; i < 3; ++i)
        style::fill_round_rect_outlined(p, {s.x + s.width + 6, s.y + 4 + 16.0 * i, 12, 12}, 3,
                                        i == 0 ? solid(0xDB2777) : i == 1 ? solid(0x4F46E5) : solid(0xF2C14E),
                                        i == 0 ? kLight : tinted(0, 0, 0, 60));
      break;
    case 4: {  // Callouts written for you: a note pointing at the screen.
      const Box note{cx - 10, cy - 22, 52, 20};
      style::with_shadow(p, 1.5, 4, tinted(0, 0, 0, 90), [&] {
        style::fill_round_rect(p, note, 5, kLight);
        style::fill_rounded_triangle(p, {note.x + 8, note.y + note.height - 1}, {note.x + 16, note.y + note.height - 1},
                                     {note.x + 6, note.y + note.height + 6}, 0.5, kLight);
      });
      style::fill_round_rect(p, {note.x + 6, note.y + 5, 38, 3.5}, 1.75, solid(0x1E1E1E));
      style::fill_round_rect(p, {note.x + 6, note.y + 11.5, 26, 3}, 1.5, solid(0x8A8580));
      pointer(p, note.x + 4, note.y + note.height + 6, 11);
      break;
    }
    case 5:  // A voice-over: the sound's wave along the screen's foot.
      for (int i = 0; i < 23; ++i) {
        const double h = 2 + 9 * std::fabs(std::sin(i * 0.9) * std::cos(i * 0.37));
        style::fill_round_rect(p, {s.x + 10 + i * 4.8, s.y + s.height - 12 - h / 2, 2.4, h}, 1.2, kAccent);
      }
      break;
    case 6: {  // Export and share: the file made, with its check.
      const Box sheet{cx - 32, cy - 15, 64, 30};
      style::with_shadow(p, 2, 5, tinted(0, 0, 0, 110), [&] { style::fill_round_rect(p, sheet, 6, solid(0x262524)); });
      style::fill_circle(p, sheet.x + 12, cy, 6, tinted(52, 199, 89, 60));
      style::stroke_line(p, sheet.x + 9, cy, sheet.x + 11.5, cy + 2.5, 1.4, solid(0x34C759));
      style::stroke_line(p, sheet.x + 11.5, cy + 2.5, sheet.x + 15.5, cy - 2.5, 1.4, solid(0x34C759));
      style::fill_round_rect(p, {sheet.x + 22, cy - 5, 34, 3.5}, 1.75, kLight);
      style::fill_round_rect(p, {sheet.x + 22, cy + 2, 22, 3}, 1.5, solid(0x8A8580));
      break;
    }
    case 7: {  // An AI presenter: a round picture of them over the corner.
      const double r = 15, bx = s.x + s.width - r - 4, by = s.y + s.height - r - 4;
      style::with_shadow(p, 2, 5, tinted(0, 0, 0, 120), [&] { style::fill_circle(p, bx, by, r + 1.5, kLight); });
      style::with_clip(p, {bx - r, by - r, 2 * r, 2 * r}, r, [&] {
        style::fill_radial_gradient(p, bx, by - 4, r * 1.4, solid(0x5B4B8A), solid(0x2A2140));
        style::fill_circle(p, bx, by - 3, 5.5, solid(0xE8C4A8));
        style::fill_round_rect(p, {bx - 10, by + 4, 20, 16}, 8, solid(0xE8C4A8));
      });
      break;
    }
    default: {  // Let your coding agent drive: its terminal beside the screen.
      const Box term{cx - 6, cy - 20, 58, 40};
      style::with_shadow(p, 2, 5, tinted(0, 0, 0, 120), [&] { style::fill_round_rect(p, term, 4, solid(0x0E0E0E)); });
      for (int i = 0; i < 4; ++i) {
        style::stroke_line(p, term.x + 4, term.y + 7 + i * 8, term.x + 7, term.y + 9.5 + i * 8, 1, kAccent);
        style::stroke_line(p, term.x + 7, term.y + 9.5 + i * 8, term.x + 4, term.y + 12 + i * 8, 1, kAccent);
        style::fill_round_rect(p, {term.x + 10, term.y + 8 + i * 8, i == 3 ? 8.0 : 36.0 - i * 7, 3}, 1.5,
                               i == 3 ? kLight : solid(0xB8B2AB));
      }
      break;
    }
  }
}

}  // namespace

Picture drawn_picture(int chapter, int width, int height) {
  Picture out;
  width = std::max(width, 1);
  height = std::max(height, 1);
  auto painter = Painter::create(std::uint32_t(width), std::uint32_t(height), float(width / kW));
  if (!painter) return out;
  Painter& p = *painter;
  wallpaper(p, chapter);
  // Zooms fill more of the picture; backgrounds leave more of it around.
  const double inset = chapter == 2 ? 8 : chapter == 3 ? 28 : 18;
  const Box s{inset * 1.6, inset, kW - inset * 3.2, kH - inset * 2};
  screen(p, s);
  if (chapter < 0) {
    style::fill_round_rect(p, {kW / 2 - 30, kH / 2 - 11, 60, 22}, 11, tinted(16, 16, 16, 200));
    style::draw_mark(p, kW / 2 - 24, kH / 2 - 7, 14, kLight, kAccent);
    pointer(p, kW / 2 + 34, kH / 2 + 8, 12);
  } else {
    chapter_mark(p, chapter, s);
  }
  Pixmap done = std::move(p).finish();
  out.width = int(done.width);
  out.height = int(done.height);
  out.rgba = std::move(done.pixels);
  // Opaque throughout, so the premultiplied bytes are the straight ones;
  // any pixel left uncovered shows black.
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return out;
}

}  // namespace palvoro::onboarding::tour
