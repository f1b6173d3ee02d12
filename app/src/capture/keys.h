#pragma once
// Key codes of the recorded-input numbering that the capture windows answer.

#include <cstdint>

namespace palvoro::capture::keys {

inline constexpr std::uint32_t kReturn = 36;
inline constexpr std::uint32_t kKeypadEnter = 76;
inline constexpr std::uint32_t kSpace = 49;
inline constexpr std::uint32_t kEscape = 53;
inline constexpr std::uint32_t kLeft = 123;
inline constexpr std::uint32_t kRight = 124;
inline constexpr std::uint32_t kDown = 125;
inline constexpr std::uint32_t kUp = 126;

inline bool is_confirm(std::uint32_t code) { return code == kReturn || code == kKeypadEnter; }

}  // namespace palvoro::capture::keys
