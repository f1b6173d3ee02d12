#include "compositor/src/export/gif_optimize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace palvoro::exporting {

// ---- NeuQuant -------------------------------------------------------------
//
// A one-dimensional self-organising map of `colours` entries, started as a
// grey ramp and trained on a sample of the pixels with a shrinking learning
// rate and neighbourhood; a frequency bias keeps rarely chosen entries in
// play.

namespace {

constexpr int kCycles = 100;
constexpr double kBeta = 1.0 / 1024;
constexpr double kBetaGamma = 1.0;
constexpr int kRadiusDecrease = 30;
constexpr int kPrimes[] = {499, 491, 487, 503};

}  // namespace

NeuQuant::NeuQuant(std::span<const std::uint8_t> rgba, int colours, int speed) {
  colours = std::clamp(colours, 1, 256);
  net_.resize(static_cast<std::size_t>(colours));
  for (int i = 0; i < colours; ++i) {
    const double v = colours == 1 ? 0.0 : 255.0 * i / (colours - 1);
    net_[static_cast<std::size_t>(i)] = {v, v, v, double(i)};
  }
  if (rgba.size() >= 4) learn(rgba, std::clamp(speed, 1, 30));
  colours_.resize(net_.size());
  for (std::size_t i = 0; i < net_.size(); ++i) {
    auto to8 = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l)); };
    colours_[i] = {to8(net_[i][2]), to8(net_[i][1]), to8(net_[i][0])};
  }
}

void NeuQuant::learn(std::span<const std::uint8_t> rgba, int speed) {
  const std::size_t n = net_.size();
  const std::size_t pixels = rgba.size() / 4;
  if (pixels < static_cast<std::size_t>(kPrimes[3])) speed = 1;
  std::vector<double> freq(n, 1.0 / double(n)), bias(n, 0.0);
  const std::size_t samples = std::max<std::size_t>(pixels / static_cast<std::size_t>(speed), 1);
  const std::size_t delta = std::max<std::size_t>(samples / kCycles, 1);
  const double alpha_decrease = 30 + (speed - 1) / 3.0;
  double alpha = 1.0;
  double radius = double(n >> 3);
  auto rad = static_cast<int>(radius);
  if (rad <= 1) rad = 0;
  std::size_t step = static_cast<std::size_t>(kPrimes[3]);
  for (int p : kPrimes) {
    if (pixels % static_cast<std::size_t>(p) != 0) {
      step = static_cast<std::size_t>(p);
      break;
    }
  }
  std::size_t pos = 0;
  for (std::size_t i = 0; i < samples;) {
    const std::uint8_t* px = &rgba[pos * 4];
    const double b = px[2], g = px[1], r = px[0];
    // The nearest entry after the frequency bias, which lets rarely chosen
    // entries win now and then.
    double best_biased = std::numeric_limits<double>::max();
    std::size_t biased_i = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const auto& e = net_[k];
      const double dist = std::abs(e[0] - b) + std::abs(e[1] - g) + std::abs(e[2] - r);
      const double biased = dist - bias[k];
      if (biased < best_biased) {
        best_biased = biased;
        biased_i = k;
      }
      const double f = freq[k] * kBeta;
      freq[k] -= f;
      bias[k] += f * kBetaGamma * 1024;
    }
    freq[biased_i] += kBeta;
    bias[biased_i] -= kBetaGamma;
    const std::size_t j = biased_i;
    auto move_towards = [&](std::size_t k, double a) {
      auto& e = net_[k];
      e[0] -= a * (e[0] - b);
      e[1] -= a * (e[1] - g);
      e[2] -= a * (e[2] - r);
    };
    move_towards(j, alpha);
    if (rad > 0) {
      const double r2 = double(rad) * rad;
      const std::size_t lo = j >= static_cast<std::size_t>(rad) ? j - static_cast<std::size_t>(rad) + 1 : 0;
      const std::size_t hi = std::min(n, j + static_cast<std::size_t>(rad));
      for (std::size_t k = lo; k < hi; ++k) {
        if (k == j) continue;
        const double d = double(k) - double(j);
        move_towards(k, alpha * (r2 - d * d) / r2);
      }
    }
    pos = (pos + step) % pixels;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alpha_decrease;
      radius -= radius / kRadiusDecrease;
      rad = static_cast<int>(radius);
      if (rad <= 1) rad = 0;
    }
  }
}

std::vector<std::uint8_t> NeuQuant::palette() const {
  std::vector<std::uint8_t> out;
  out.reserve(colours_.size() * 3);
  for (const auto& c : colours_) out.insert(out.end(), c.begin(), c.end());
  return out;
}

std::uint8_t NeuQuant::nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
  int best = std::numeric_limits<int>::max();
  std::size_t best_i = 0;
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    const auto& c = colours_[i];
    const int dr = int(c[0]) - r, dg = int(c[1]) - g, db = int(c[2]) - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      best_i = i;
      if (d == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best_i);
}

// ---- the optimiser ----------------------------------------------------------

namespace {

int speed_of(std::uint8_t quality) {
  const int q = std::clamp<int>(quality, 1, 100);
  return 30 - (29 * q) / 100;
}

std::uint32_t pixel_value(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

int channel_difference(const std::uint8_t* a, const std::uint8_t* b) {
  return std::max({std::abs(int(a[0]) - b[0]), std::abs(int(a[1]) - b[1]), std::abs(int(a[2]) - b[2])});
}

}  // namespace

GifOptimizer::GifOptimizer(std::uint16_t width, std::uint16_t height, std::uint8_t quality, std::uint8_t lossy)
    : width_(width), height_(height), speed_(speed_of(quality)),
      tolerance_((24 * std::min<int>(lossy, 100) + 99) / 100) {}

std::optional<GifFrame> GifOptimizer::push(std::span<const std::uint8_t> rgba, std::uint16_t delay) {
  const std::size_t count = std::size_t(width_) * height_;
  if (!pending_) {
    std::vector<bool> all(count, true);
    previous_.assign(rgba.begin(), rgba.end());
    canvas_.assign(rgba.begin(), rgba.end());
    pending_ = make_frame(rgba, all, 0, 0, width_, height_, delay);
    return std::nullopt;
  }
  std::vector<bool> changed(count, false);
  std::uint32_t left = width_, top = height_, right = 0, bottom = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    if (pixel_value(p) == pixel_value(&previous_[i * 4])) continue;
    if (tolerance_ != 0 && channel_difference(p, &canvas_[i * 4]) <= tolerance_) continue;
    changed[i] = true;
    const auto x = static_cast<std::uint32_t>(i % width_), y = static_cast<std::uint32_t>(i / width_);
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  }
  if (right == 0) {
    pending_->delay = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t(pending_->delay) + delay, 65535));
    ++merged_;
    std::copy(rgba.begin(), rgba.end(), previous_.begin());
    return std::nullopt;
  }
  GifFrame frame = make_frame(rgba, changed, left, top, right, bottom, delay);
  std::copy(rgba.begin(), rgba.end(), previous_.begin());
  std::optional<GifFrame> out = std::move(pending_);
  pending_ = std::move(frame);
  return out;
}

std::optional<GifFrame> GifOptimizer::finish() {
  std::optional<GifFrame> out = std::move(pending_);
  pending_.reset();
  previous_ = {};
  canvas_ = {};
  return out;
}

GifFrame GifOptimizer::make_frame(std::span<const std::uint8_t> rgba, const std::vector<bool>& changed,
                                  std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom,
                                  std::uint16_t delay) {
  bool has_unchanged = false;
  std::vector<std::uint8_t> colours;  // RGBA, alpha 255
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = left; x < right; ++x) {
      const std::size_t i = std::size_t(y) * width_ + x;
      if (!changed[i]) {
        has_unchanged = true;
        continue;
      }
      colours.insert(colours.end(), {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], 255});
    }
  }
  const std::size_t budget = has_unchanged ? 255 : 256;
  const std::size_t changed_count = colours.size() / 4;
  const int speed = changed_count < 65536 ? 1 : speed_;

  // Exact colours, first seen first, while they fit.
  std::unordered_map<std::uint32_t, std::uint8_t> exact;
  std::vector<std::uint8_t> palette;
  bool fits = true;
  for (std::size_t k = 0; k < changed_count && fits; ++k) {
    const std::uint32_t v = pixel_value(&colours[k * 4]);
    if (exact.count(v)) continue;
    if (exact.size() == budget) {
      fits = false;
      break;
    }
    exact.emplace(v, static_cast<std::uint8_t>(exact.size()));
    palette.insert(palette.end(), {colours[k * 4], colours[k * 4 + 1], colours[k * 4 + 2]});
  }
  std::optional<NeuQuant> quant;
  if (!fits) {
    quant.emplace(colours, static_cast<int>(budget), speed);
    palette = quant->palette();
  } else if (palette.empty()) {
    palette = {0, 0, 0};
  }
  const std::size_t size = palette.size() / 3;
  auto colour_of = [&](std::size_t index, std::uint8_t* out) {
    if (index < size) std::copy_n(&palette[index * 3], 3, out);
    else out[0] = out[1] = out[2] = 0;
    out[3] = 255;
  };

  GifFrame frame;
  frame.left = static_cast<std::uint16_t>(left);
  frame.top = static_cast<std::uint16_t>(top);
  frame.width = static_cast<std::uint16_t>(right - left);
  frame.height = static_cast<std::uint16_t>(bottom - top);
  frame.delay = delay;
  frame.indices.reserve(std::size_t(frame.width) * frame.height);
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  for (std::uint32_t y = top; y < bottom; ++y) {
    std::optional<std::uint8_t> left_index;
    for (std::uint32_t x = left; x < right; ++x) {
      const std::size_t i = std::size_t(y) * width_ + x;
      if (!changed[i]) {
        frame.indices.push_back(static_cast<std::uint8_t>(size));
        left_index.reset();
        continue;
      }
      const std::uint8_t* p = &rgba[i * 4];
      std::optional<std::uint8_t> index;
      if (tolerance_ != 0 && left_index) {
        std::uint8_t c[4];
        colour_of(*left_index, c);
        if (channel_difference(p, c) <= tolerance_) index = left_index;
      }
      if (!index) {
        const std::uint32_t v = pixel_value(p) | 0xff000000u;
        if (quant) {
          auto [it, added] = nearest.try_emplace(v, 0);
          if (added) it->second = quant->nearest(p[0], p[1], p[2]);
          index = it->second;
        } else {
          index = exact.at(v);
        }
      }
      frame.indices.push_back(*index);
      colour_of(*index, &canvas_[i * 4]);
      left_index = index;
    }
  }
  if (has_unchanged) {
    palette.resize((size + 1) * 3, 0);
    frame.transparent = static_cast<std::uint8_t>(size);
  }
  frame.palette = std::move(palette);
  return frame;
}

}  // namespace palvoro::exporting
