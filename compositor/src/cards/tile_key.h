#pragma once
// Keys of the callout-look picker's preview tiles: each distinct tile at each
// size is rendered once and its texture is named after the key.

#include <cstdint>
#include <string>

#include "project/src/callouts.h"

namespace palvoro::cards {

// One preview tile as the picker describes it.
struct LookTile {
  CalloutLook look = CalloutLook::Label;
  CalloutColor color;
  bool numbered = false;
  std::string tone;    // the picker's tone name
  std::string design;  // the picker's design name
  bool operator==(const LookTile&) const = default;
};

// The tile's text form (look, colour, numbered, tone, design, width, height)
// hashed with SipHash-1-3 under zero keys, followed by the byte 0xFF. The
// same tile at the same size gives the same key in every run.
std::uint64_t tile_key(const LookTile& tile, std::uint32_t width, std::uint32_t height);

}  // namespace palvoro::cards
