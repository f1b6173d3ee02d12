#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace palvoro::compositor {

// How far apart two BGRA frames of one size look: the PSNR over their
// colour channels and the largest difference of one channel (alpha left out).
struct LookGap {
  double psnr = 0;
  int worst = 0;
  std::size_t changed = 0;  // colour channels that differ at all
};

inline LookGap look_gap(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  LookGap gap;
  double squares = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 3) continue;
    const int d = std::abs(int(a[i]) - int(b[i]));
    gap.worst = std::max(gap.worst, d);
    gap.changed += d > 0;
    squares += double(d) * d;
  }
  const double mse = squares / double(std::max<std::size_t>(a.size() / 4 * 3, 1));
  gap.psnr = 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
  return gap;
}

}  // namespace palvoro::compositor
