/*
 * Builds a 64-bit key for a tile by writing its look, colour, numbering, tone, design and pixel
 * size into one string and hashing that, so changing the text format changes the keys.
 */
#include "compositor/src/cards/tile_key.h"

#include "base/src/hash.h"

namespace palvoro::cards {

namespace {

// Each free-text field carries its length, so "ab"+"c" and "a"+"bc" differ.
void put_text(std::string& out, const std::string& s) {
  // The length counts bytes: "ab" becomes "2:ab|", and an empty field still leaves "0:|".
  out += std::to_string(s.size());
  out += ':';
  out += s;
  out += '|';
}

}  // namespace

std::uint64_t tile_key(const LookTile& tile, std::uint32_t width, std::uint32_t height) {
  std::string text;
  text += "look=" + std::to_string(static_cast<unsigned>(tile.look)) + '|';
  text += "color=";
  put_text(text, callouts::color_key(tile.color));
  text += tile.numbered ? "numbered=1|" : "numbered=0|";
  text += "tone=";
  put_text(text, tile.tone);
  text += "design=";
  put_text(text, tile.design);
  text += std::to_string(width) + 'x' + std::to_string(height);
  hash::SipHasher13 h;
  h.write(text);
  h.write_u8(0xFF);
  return h.finish();
}

}  // namespace palvoro::cards
