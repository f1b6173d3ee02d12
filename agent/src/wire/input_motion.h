#pragma once
// Motion profiles for input that agents drive, so that a recording shows a
// person's motion: a pointer that glides on a gently curved, eased path, a
// scroll that rolls in soft steps, and typing at a human pace with longer
// pauses after punctuation and line breaks. Pure computations; the input
// driver sends the events and sleeps between them.

#include <string_view>
#include <vector>

namespace palvoro::input_motion {

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

// The glide's length in seconds: 0.28 + distance / 1600, within 0.28 to 1.1.
double glide_duration(double distance);

// The points of a glide from `start` to `end` lasting `seconds` at `rate`
// points per second: at least two points on an eased quadratic curve bowed
// sideways by 6 % of the distance, never the start, always ending exactly on
// `end`. A glide shorter than half a unit is `end` alone.
std::vector<Point> pointer_path(Point start, Point end, double seconds, double rate);

// The steps of a scroll by `amount`: at least three, shaped as half a sine
// wave, adding up to `amount`; none for less than half a unit. A `unit` below
// 1 counts as 1.
std::vector<double> scroll_steps(double amount, double unit);

// The pause in seconds before each character (Unicode scalar) of `text`:
// the first is 0; the rest add up to (1 / rate - key_time) per gap, spread by
// a fixed jitter and longer after punctuation, line feeds and spaces. The
// rate is clamped to 2 to 80 characters per second.
std::vector<double> typing_delays(std::string_view text, double rate, double key_time);

// Whether typing `text` at `rate` stays within 110 seconds, counting the
// pauses (with a key time of 0.015 s) and 0.05 s per character.
bool typing_fits(std::string_view text, double rate);

}  // namespace palvoro::input_motion
