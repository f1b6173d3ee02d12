#pragma once
// Small animated GIFs: each new frame sends only the rectangle that changed,
// with the unchanged pixels inside it transparent, and a frame that changes
// nothing lengthens the delay of the one before. A model of what a viewer
// shows keeps colour drift below the tolerance from being sent again.
// Palettes are exact when the changed pixels have few colours, else made by
// the NeuQuant quantiser.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace palvoro::exporting {

struct GifFrame {
  std::vector<std::uint8_t> palette;  // RGB triplets
  std::vector<std::uint8_t> indices;  // one per pixel of the rectangle, rows top to bottom
  std::optional<std::uint8_t> transparent;
  std::uint16_t delay = 0;  // hundredths of a second
  std::uint16_t left = 0, top = 0, width = 0, height = 0;
};

// The NeuQuant network: `colours` entries trained on RGBA pixels, sampling
// one pixel in `speed` (1..30).
class NeuQuant {
 public:
  NeuQuant(std::span<const std::uint8_t> rgba, int colours, int speed);
  // The palette as RGB triplets.
  std::vector<std::uint8_t> palette() const;
  // The entry nearest to the colour.
  std::uint8_t nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;
  int size() const { return static_cast<int>(net_.size()); }

 private:
  void learn(std::span<const std::uint8_t> rgba, int speed);
  std::vector<std::array<double, 4>> net_;  // b, g, r, index as trained
  std::vector<std::array<std::uint8_t, 3>> colours_;  // r, g, b
};

class GifOptimizer {
 public:
  GifOptimizer(std::uint16_t width, std::uint16_t height, std::uint8_t quality, std::uint8_t lossy);

  // The frame to write now, if any; `rgba` holds width × height × 4 bytes.
  std::optional<GifFrame> push(std::span<const std::uint8_t> rgba, std::uint16_t delay);
  // The last frame to write, if any.
  std::optional<GifFrame> finish();

  std::uint64_t merged() const { return merged_; }
  int speed() const { return speed_; }
  int tolerance() const { return tolerance_; }

 private:
  GifFrame make_frame(std::span<const std::uint8_t> rgba, const std::vector<bool>& changed, std::uint32_t left,
                      std::uint32_t top, std::uint32_t right, std::uint32_t bottom, std::uint16_t delay);

  std::vector<std::uint8_t> previous_, canvas_;
  std::optional<GifFrame> pending_;
  std::uint32_t width_, height_;
  std::uint64_t merged_ = 0;
  int speed_;
  int tolerance_;
};

}  // namespace palvoro::exporting
