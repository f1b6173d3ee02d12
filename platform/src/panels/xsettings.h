#pragma once
// Reading the desktop's published settings (the XSETTINGS property a
// settings manager keeps on its selection window): the binary record that
// holds them, read with every length and count bounded by the data.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace palvoro::platform::panels {

// The integer setting `name` in an XSETTINGS record; none when the record
// is malformed, the setting is absent or holds a string or a colour.
std::optional<std::int32_t> xsettings_integer(std::span<const std::uint8_t> data, std::string_view name);

}  // namespace palvoro::platform::panels
