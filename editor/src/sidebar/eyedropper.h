#pragma once
// The screen eyedropper: a colour picked from anywhere on the screen, the
// program's own window or any other. A pick runs behind the window (the
// "eyedropper" job) with an input window over every monitor showing the cross
// pointer, the pointer and keyboard grabbed: a primary press reads the pixel
// under the pointer; a secondary press, Escape or a lost grab ends it
// without a colour. The outcome waits in one process-wide slot for the
// widget that asked (by its token).

#include <chrono>
#include <cstdint>
#include <optional>

namespace palvoro::eyedropper {

struct Rgb {
  float red = 0, green = 0, blue = 0;  // 0..1
  bool operator==(const Rgb&) const = default;
};

// What a finished pick left: a colour, or none (cancelled or unreadable).
using Outcome = std::optional<Rgb>;

// Starts a pick for `token`. When no thread starts, or once the quit has
// told it to stop, the pick ends without a colour.
void start(std::uint64_t token);
// The outcome of the pick `token` started, once it ended and while not yet
// taken; none otherwise (another token never gets it).
std::optional<Outcome> take_result(std::uint64_t token);
// Waits up to `timeout` for an outcome for `token` to be ready (not taking
// it); for callers that must not poll.
bool wait_for_result(std::uint64_t token, std::chrono::milliseconds timeout);

// The 0..1 colour of a pixel read from the screen as 8-bit red, green, blue.
Rgb from_bytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace palvoro::eyedropper
