/*
 * Turns one Y'CbCr camera frame into a LightSample by visiting a sparse grid of pixels once. Each
 * grid pixel is decoded to gamma and linear RGB, added to the whole-frame totals, assigned to
 * person or room, and tested as a skin candidate when a face is known. After the walk the totals
 * become averages, the luma plane gets a separate noise pass, and the skin candidates are filtered
 * around their median chroma. Positions are fractions of the frame, which lets the face box, the
 * matte and the picture have unrelated resolutions. No state is kept between frames.
 */
#include "compositor/src/camera/face_light.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace palvoro::face_light {
namespace {

// Decodes the sRGB transfer curve: 0.5 becomes about 0.214.
float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// An index past the end reads as 0, so a plane shorter than its stride and height suggest is never
// read out of bounds.
std::uint8_t byte_at(std::span<const std::uint8_t> plane, std::size_t i) { return i < plane.size() ? plane[i] : 0; }

float luma_value(std::uint8_t b, bool full) {
  // Limited-range luma spans 16 to 235, so byte 126 gives 110 / 219, about 0.50. Values below 16
  // or above 235 are clamped.
  return full ? b / 255.0f : std::clamp((b - 16.0f) / 219.0f, 0.0f, 1.0f);
}
// Centred on 0: in limited range byte 240 gives 112 / 224 = 0.5 and byte 16 gives -0.5.
float chroma_value(std::uint8_t b, bool full) { return (b - 128.0f) / (full ? 255.0f : 224.0f); }

std::size_t luma_index(const LumaChromaFrame& f, std::size_t x, std::size_t row) {
  return row * f.luma_stride + (f.wide ? 2 * x + 1 : x);
}

struct Pixel {
  std::array<float, 3> gamma;
  std::array<float, 3> lin;
  float luminance;
};

Pixel read_pixel(const LumaChromaFrame& f, std::size_t x, std::size_t row) {
  const float y = luma_value(byte_at(f.luma, luma_index(f, x, row)), f.full_range);
  const std::size_t crow = (row / 2) * f.chroma_stride;
  std::size_t cb_at, cr_at;
  if (f.wide) {
    // Two neighbouring pixels share one Cb, Cr pair. For x = 5 a wide frame has its pair in bytes
    // 8 to 11, so the high bytes are 9 for Cb and 11 for Cr; an 8-bit frame uses bytes 4 and 5.
    cb_at = crow + ((2 * x) & ~std::size_t{3}) + 1;
    cr_at = crow + ((2 * x) | std::size_t{3});
  } else {
    cb_at = crow + (x & ~std::size_t{1});
    cr_at = cb_at + 1;
  }
  const float cb = chroma_value(byte_at(f.chroma, cb_at), f.full_range);
  const float cr = chroma_value(byte_at(f.chroma, cr_at), f.full_range);
  const float r = y + 2 * (1 - f.kr) * cr;
  const float b = y + 2 * (1 - f.kb) * cb;
  // Solves the luma equation for green, using r and b before they are clamped. The floor keeps the
  // division finite for odd kr and kb values.
  const float g = (y - f.kr * r - f.kb * b) / std::max(1 - f.kr - f.kb, 0.001f);
  Pixel p;
  p.gamma = {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f)};
  p.lin = {linear(p.gamma[0]), linear(p.gamma[1]), linear(p.gamma[2])};
  // These weights apply to linear light and stay the same whatever kr and kb the frame carries.
  p.luminance = 0.2126f * p.lin[0] + 0.7152f * p.lin[1] + 0.0722f * p.lin[2];
  return p;
}

// The radii are divisors and must not be 0; measure_frame floors them at 0.0001.
bool inside_ellipse(double nx, double ny, double cx, double cy, double rx, double ry) {
  const double dx = (nx - cx) / rx, dy = (ny - cy) / ry;
  return dx * dx + dy * dy < 1;
}

// The fast noise-variance estimate over flat places of the luma plane.
float noise_of(const LumaChromaFrame& f) {
  if (f.width < 8 || f.height < 8) return 0;
  // The stride grows with the picture to limit the work: 1920 wide samples every 8th pixel, and
  // widths under 720 every 2nd.
  const std::size_t n = f.width / 240 >= 3 ? f.width / 240 : 2;
  auto at = [&](std::size_t x, std::size_t y) {
    return luma_value(byte_at(f.luma, luma_index(f, x, y)), f.full_range);
  };
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t y = 1; y < f.height - 1; y += n) {
    for (std::size_t x = 1; x < f.width - 1; x += n) {
      const float l = at(x - 1, y), r = at(x + 1, y), u = at(x, y - 1), d = at(x, y + 1);
      // Skips edges, whose contrast would otherwise be counted as noise.
      if (std::abs(r - l) + std::abs(d - u) > 0.05f) continue;
      const float diag = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
      // This 3x3 second-difference kernel cancels flat areas and even ramps, leaving mostly noise.
      sum += std::abs(4 * at(x, y) - 2 * (l + r + u + d) + diag);
      ++count;
    }
  }
  if (count < 32) return 0;
  // The mean absolute value of Gaussian noise is sigma times sqrt(2 / pi), which the square root
  // undoes. The 6 is the kernel's own gain: its squared weights sum to 16 + 4 * 4 + 4 * 1 = 36.
  return static_cast<float>(sum * std::sqrt(std::numbers::pi / 2) / static_cast<double>(count) / 6);
}

}  // namespace

// Fixed proportions of the box, with y growing downwards. A box centred at (0.5, 0.5) of size
// (0.2, 0.4) puts the eyes at x 0.458 and 0.542, y 0.444, and the mouth at y 0.612.
FacePoints points_from_box(const FaceBox& face) {
  const double cx = face.center[0], cy = face.center[1], w = face.size[0], h = face.size[1];
  FacePoints p;
  p.left_eye = {static_cast<float>(cx - 0.21 * w), static_cast<float>(cy - 0.14 * h)};
  p.right_eye = {static_cast<float>(cx + 0.21 * w), static_cast<float>(cy - 0.14 * h)};
  p.eye_size = static_cast<float>(0.22 * w);
  p.mouth = {static_cast<float>(cx), static_cast<float>(cy + 0.28 * h)};
  p.mouth_size = {static_cast<float>(0.38 * w), static_cast<float>(0.14 * h)};
  return p;
}

// The factors are about 0.5 / (1 - 0.114) and 0.5 / (1 - 0.299), which keeps both chroma values
// within about -0.5 to 0.5. Any grey gives zero chroma.
std::array<float, 3> ycc(std::array<float, 3> g) {
  const float y = 0.299f * g[0] + 0.587f * g[1] + 0.114f * g[2];
  return {y, (g[2] - y) * 0.564f, (g[0] - y) * 0.713f};
}

// An empty list gives zeros, because the divisor is at least 1.
std::array<float, 3> mean_linear(std::span<const SkinSample> samples) {
  std::array<float, 3> sum{};
  for (const SkinSample& s : samples) {
    for (int k = 0; k < 3; ++k) sum[k] += s.linear[k];
  }
  const float n = static_cast<float>(std::max<std::size_t>(samples.size(), 1));
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

std::array<float, 3> mean_ycc(std::span<const SkinSample> samples) {
  std::array<float, 3> sum{};
  for (const SkinSample& s : samples) {
    const auto c = ycc(s.gamma);
    for (int k = 0; k < 3; ++k) sum[k] += c[k];
  }
  const float n = static_cast<float>(std::max<std::size_t>(samples.size(), 1));
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

LightSample measure_frame(const LumaChromaFrame& frame, const std::optional<FaceBox>& face,
                          const std::optional<FacePoints>& given_points, const std::optional<MatteView>& matte,
                          double time) {
  LightSample out;
  out.time = time;
  const std::size_t width = std::max<std::uint32_t>(frame.width, 1);
  const std::size_t height = frame.height;
  // Aims for about 160 columns, starting half a step in. At 1920x1080 the step is 12 and the start
  // 6, which gives 160 by 90 samples.
  const std::size_t step = std::max<std::size_t>(1, width / 160);
  const std::size_t start = step / 2;
  const std::size_t cols = start < width ? (width - start + step - 1) / step : 0;
  const std::size_t rows = start < height ? (height - start + step - 1) / step : 0;

  // Face geometry.
  double cx = 0, cy = 0, fw = 1, fh = 1;
  FacePoints pts;
  double eye_rx = 0, eye_ry = 0, mouth_rx = 0, mouth_ry = 0;
  if (face) {
    cx = face->center[0];
    cy = face->center[1];
    fw = std::max(face->size[0], 0.0001);
    fh = std::max(face->size[1], 0.0001);
    pts = given_points ? *given_points : points_from_box(*face);
    eye_rx = std::max(0.8 * pts.eye_size, 0.0001);
    eye_ry = std::max(0.55 * pts.eye_size, 0.0001);
    mouth_rx = std::max(0.65 * pts.mouth_size[0], 0.0001);
    mouth_ry = std::max(0.9 * pts.mouth_size[1], 0.0001);
  }
  const bool use_matte = matte && matte->width > 0 && matte->height > 0;

  double total_l = 0, total_log = 0;
  std::size_t bright = 0, room_n = 0, skin_region = 0;
  double room_rgb[3] = {0, 0, 0}, room_log = 0;
  std::vector<SkinSample> skin;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t y = start + r * step;
    const std::size_t ry = std::min(y, height - 1);
    const double ny = (static_cast<double>(y) + 0.5) / static_cast<double>(height);
    // Vertical distance from the face centre in face heights, negative above it. The bands and
    // shapes below are all in these face-relative units.
    const double o = (ny - cy) / fh;
    const bool skin_band = o >= -0.38 && o <= 0.42;
    // Vertical term of a head ellipse centred 0.2 face heights above the face centre. With the 1.3
    // limit below it reaches 1.3 face widths sideways and about 1.75 face heights up and down.
    const double head = ((o + 0.2) / 1.35) * ((o + 0.2) / 1.35);
    // Half width of the shoulders and body in face widths: 1.1 at o = 0.3, 2.35 at o = 1.3, and
    // never more than 4.5.
    const double body = std::min(std::max(1.25 * (o - 0.3) + 0.8, 0.8), 4.2) + 0.3;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t x = start + c * step;
      const std::size_t rx = std::min(x, width - 1);
      const double nx = (static_cast<double>(x) + 0.5) / static_cast<double>(width);
      const Pixel px = read_pixel(frame, rx, ry);
      total_l += px.luminance;
      // The 0.001 offset keeps the logarithm finite for black pixels; it is subtracted again after
      // averaging.
      total_log += std::log(px.luminance + 0.001);
      if (0.2126f * px.gamma[0] + 0.7152f * px.gamma[1] + 0.0722f * px.gamma[2] > 0.94f) ++bright;

      const double f = (nx - cx) / fw;
      bool person = false;
      if (use_matte) {
        const std::size_t mx = std::min<std::size_t>(matte->width - 1, static_cast<std::size_t>(matte->width * nx));
        const std::size_t my = std::min<std::size_t>(matte->height - 1, static_cast<std::size_t>(matte->height * ny));
        // A matte byte of 77 counts as person and 76 does not. With neither a matte nor a face,
        // every sample counts as room.
        person = byte_at(matte->pixels, my * matte->width + mx) / 255.0 >= 0.3;
      } else if (face) {
        person = std::sqrt(f * f + head) < 1.3 || (o > 0.3 && std::abs(f) < body);
      }
      if (!person) {
        for (int k = 0; k < 3; ++k) room_rgb[k] += px.lin[k];
        room_log += std::log(px.luminance + 0.001);
        ++room_n;
      }

      if (!face || std::abs(f) > 0.34 || !skin_band) continue;
      if (inside_ellipse(nx, ny, pts.left_eye[0], pts.left_eye[1], eye_rx, eye_ry) ||
          inside_ellipse(nx, ny, pts.right_eye[0], pts.right_eye[1], eye_rx, eye_ry) ||
          inside_ellipse(nx, ny, pts.mouth[0], pts.mouth[1], mouth_rx, mouth_ry)) {
        continue;
      }
      // Counted before the colour test, so skin_share is the part of the examined face area that
      // passed as skin.
      ++skin_region;
      const auto& g = px.gamma;
      const float hi = std::max({g[0], g[1], g[2]}), lo = std::min({g[0], g[1], g[2]});
      // Wants red, green and blue in roughly falling order, neither very dark nor clipped, with
      // some colour. (0.8, 0.6, 0.5) passes, while a pure grey fails on its zero spread. The test
      // on hi comes before the division by it.
      if (g[1] >= 0.85f * g[2] && g[0] >= 0.97f * g[1] && hi > 0.08f && hi < 0.995f && (hi - lo) / hi > 0.06f) {
        skin.push_back({g, px.lin});
      }
    }
  }

  const double all = static_cast<double>(std::max<std::size_t>(rows * cols, 1));
  out.mean = static_cast<float>(total_l / all);
  out.bright = static_cast<float>(static_cast<double>(bright) / all);
  out.room_share = static_cast<float>(static_cast<double>(room_n) / all);
  double log_avg;
  // With under an eighth of the samples in the room, its colour would rest on too little, so the
  // whole frame's mean stands in as a neutral grey.
  if (8 * static_cast<double>(room_n) < all) {
    out.room = {out.mean, out.mean, out.mean};
    log_avg = total_log / all;
  } else {
    const double n = static_cast<double>(room_n);
    out.room = {static_cast<float>(room_rgb[0] / n), static_cast<float>(room_rgb[1] / n),
                static_cast<float>(room_rgb[2] / n)};
    log_avg = room_log / n;
  }
  // A geometric mean, which a few bright lamps or windows raise far less than they would an
  // arithmetic one.
  out.room_log = static_cast<float>(std::max(std::exp(log_avg) - 0.001, 0.0));
  out.noise = noise_of(frame);

  if (skin.size() >= 6) {
    std::vector<float> cbs, crs;
    cbs.reserve(skin.size());
    crs.reserve(skin.size());
    for (const SkinSample& s : skin) {
      const auto c = ycc(s.gamma);
      cbs.push_back(c[1]);
      crs.push_back(c[2]);
    }
    // Sorts copies, because cbs and crs must stay aligned with `skin` for the filter below.
    std::vector<float> sorted_cb = cbs, sorted_cr = crs;
    std::sort(sorted_cb.begin(), sorted_cb.end());
    std::sort(sorted_cr.begin(), sorted_cr.end());
    const float mcb = sorted_cb[skin.size() / 2], mcr = sorted_cr[skin.size() / 2];
    std::vector<SkinSample> kept;
    for (std::size_t i = 0; i < skin.size(); ++i) {
      const float dcb = cbs[i] - mcb, dcr = crs[i] - mcr;
      // Keeps samples within 0.05 of the median chroma (0.05 squared is 0.0025). Outliers barely
      // move a median, so background or hair that passed the colour test is dropped here.
      if (dcb * dcb + dcr * dcr < 0.0025f) kept.push_back(skin[i]);
    }
    if (kept.size() >= 4) {
      out.skin = mean_linear(kept);
      out.skin_ycc = mean_ycc(kept);
      double spread = 0;
      for (const SkinSample& s : kept) {
        const auto c = ycc(s.gamma);
        const double dcb = c[1] - out.skin_ycc[1], dcr = c[2] - out.skin_ycc[2];
        spread += dcb * dcb + dcr * dcr;
      }
      // Root mean square chroma distance of the kept samples from their mean.
      out.skin_spread = static_cast<float>(std::sqrt(spread / static_cast<double>(kept.size())));
      out.skin_share = static_cast<float>(static_cast<double>(kept.size()) /
                                          static_cast<double>(std::max<std::size_t>(skin_region, 1)));
    }
  }
  return out;
}

}  // namespace palvoro::face_light
