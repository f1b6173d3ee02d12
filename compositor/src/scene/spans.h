#pragma once
// Small computations on time spans and sizes that scene construction and
// outside callers share: uncovered pieces, silences, output frame sizes,
// the device screen table and lookups in sorted time lists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/style/audio.h"
#include "compositor/src/style/output.h"

namespace palvoro {

// A stretch of time, start to end; the unit is the caller's.
struct Span {
  double start = 0;
  double end = 0;
  bool operator==(const Span&) const = default;
};

namespace spans {

// The index of the first span with start <= t < end, or none.
std::optional<std::size_t> index_at(std::span<const Span> spans, double t);
bool contains(std::span<const Span> spans, double t);

// The pieces of [start, end] that none of `spans` covers, pieces of 1e-6 or
// less dropped.
std::vector<Span> subtract(double start, double end, std::span<const Span> spans);

// Each span narrowed by `margin` on both sides; spans that vanish are dropped.
std::vector<Span> shrink(std::span<const Span> spans, double margin);

// Adds spans to a sorted list of disjoint spans, joining overlapping ones.
std::vector<Span> merge(std::span<const Span> a, std::span<const Span> b);

}  // namespace spans

namespace audio {

// Runs of levels below `threshold` x the loudest level, at least
// `min_length` seconds long; `step` seconds per level.
std::vector<Span> silent_spans(std::span<const float> levels, double step, double threshold, double min_length);

// The silences the camera hides in: levels averaged (root mean square) over
// the settings' window, silences of at least max(min_ms, 100) ms, each
// narrowed by the settings' margin.
std::vector<Span> silence_spans(std::span<const float> levels, double step, const SilenceSettings& settings,
                                double min_ms);

}  // namespace audio

namespace times {

// The first of the sorted `times` greater than t - 0.004, or t itself when
// there is none.
double next_at_or_after(std::span<const double> times, double t);

// Whether any time lies within 1e-6 of t (sorted list).
bool contains(std::span<const double> times, double t);

// Whether a time of the sorted list lies in (lo, hi].
bool any_in(std::span<const double> times, double lo, double hi);

}  // namespace times

enum class DeviceClass : std::uint8_t { None, Phone, Tablet };

namespace device {

// A picture size recognised as a phone or tablet screen (within 4 pixels
// on both sides, either way round).
DeviceClass classify_screen(double width, double height);

// Device frame kinds: 0 phone, 1 tablet, 2 laptop, 3 display, 255 none.
inline constexpr std::uint8_t kPhone = 0;
inline constexpr std::uint8_t kTablet = 1;
inline constexpr std::uint8_t kLaptop = 2;
inline constexpr std::uint8_t kDisplay = 3;
inline constexpr std::uint8_t kNoDevice = 255;

// A device drawn round the screen, in units of the screen's shorter side:
// the corner radii of the screen and of the body, the bezel, and how far the
// body reaches beyond the screen on each side.
struct DeviceMetrics {
  double screen_radius = 0;
  double body_radius = 0;
  double bezel = 0;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const DeviceMetrics&) const = default;
};
// The geometry of a kind and model (the model's place in its kind's list;
// a model past the end is the kind's last). `wide`: the shown screen is
// wider than tall; `aspect`: its width over its height (a laptop's sides
// grow with it). All zero for no device.
DeviceMetrics metrics(std::uint8_t kind, std::uint32_t model, bool wide, double aspect);

}  // namespace device

namespace output {

// The output frame size for an aspect choice, the cropped source size, the
// style's padding and the requested shorter side: fitted within 3840 x 2160
// (or 2160 x 3840), each side even and at least 2.
std::pair<std::uint32_t, std::uint32_t> frame_size(AspectRatio aspect, double cropped_width, double cropped_height,
                                                   double padding, double requested);

}  // namespace output

namespace launch {
// "<name> - Launch pack".
std::string folder_name(std::string_view name);
}  // namespace launch

// "≈ 340 KB", "≈ 2.4 MB", "≈ 37 MB".
std::string size_text(std::uint64_t bytes);

}  // namespace palvoro
