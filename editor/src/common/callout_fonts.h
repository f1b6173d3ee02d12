#pragma once
// The fonts callout cards are drawn with, made once off the UI thread and
// shared by the stage's callout tool and the callout looks' tiles.

#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

namespace palvoro::text {
class FontSystem;
}

namespace palvoro::pieces {

// Starts making the fonts unless they are made or being made.
void start_callout_fonts();
// The callout card fonts are made once, on the "callout-fonts" thread; true
// once they are ready (waits at most `timeout`).
bool wait_for_callout_fonts(std::chrono::milliseconds timeout);
// The callout card fonts under their lock once they are ready (asking for
// them starts making them); none while they are still being made.
std::optional<std::pair<std::unique_lock<std::mutex>, text::FontSystem*>> callout_fonts();

}  // namespace palvoro::pieces
