#pragma once
// What the keys-on-screen overlay shows at an output time: shortcuts grouped
// into appearances with press counts, typing accumulated into a text, and the
// overlay's opacity, scale and offset. Every call replays the presses that
// lead up to the time, so the same time always gives the same view.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compositor/src/overlays/keys.h"
#include "compositor/src/style/overlays.h"

namespace palvoro::shortcuts {

struct Content {
  std::vector<std::string> labels;  // keycap labels; empty for typing
  std::uint32_t count = 1;
  std::string text;                 // typed text (shortened), typing only
  bool typing = false;
  bool operator==(const Content&) const = default;
};

struct View {
  Content content;
  double opacity = 0;
  double scale = 1;
  double offset = 0;  // px at a 1080 short side, downwards
};

std::optional<View> overlay_at(std::span<const keys::Press> presses, const ShortcutStyle& style, double t);
std::vector<std::pair<std::string, std::uint32_t>> distinct_shortcuts(std::span<const keys::Press> presses);
std::string type_key(std::string text, const keys::Press& press);
std::string display_text(const std::string& text);

}  // namespace palvoro::shortcuts
