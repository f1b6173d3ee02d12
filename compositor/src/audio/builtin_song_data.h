#pragma once
// The bytes of the built-in songs, made at build time and carried inside the
// program.

#include <cstddef>
#include <cstdint>
#include <span>

namespace palvoro::music {

// The M4A file of built-in song `index` (0..19); empty past the table.
std::span<const std::uint8_t> builtin_song_bytes(std::size_t index);

}  // namespace palvoro::music
