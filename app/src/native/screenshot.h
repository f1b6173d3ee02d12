#pragma once
// A window's picture made small enough to send: RGBA scaled down to a width
// and encoded as JPEG, and bytes as base64 text (how a picture travels in
// JSON). The feedback report and the agents' look share them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace palvoro::screenshot {

// An RGBA picture as JPEG at quality 82, at most `max_width` wide; none for a
// picture whose size does not match its bytes or that does not encode.
std::optional<std::vector<std::uint8_t>> encode_screenshot(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t max_width = 1600);

std::string base64(const std::vector<std::uint8_t>& bytes);

}  // namespace palvoro::screenshot
