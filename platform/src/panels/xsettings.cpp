#include "platform/src/panels/xsettings.h"

namespace palvoro::platform::panels {

namespace {

// A cursor over the record in its declared byte order.
struct Reader {
  std::span<const std::uint8_t> d;
  std::size_t at = 0;
  bool msb = false;

  bool has(std::size_t n) const { return n <= d.size() && at <= d.size() - n; }
  std::optional<std::uint32_t> u(std::size_t n) {
    if (!has(n)) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t b = d[at + (msb ? i : n - 1 - i)];
      v = (v << 8) | b;
    }
    at += n;
    return v;
  }
  bool skip(std::size_t n) {
    if (!has(n)) return false;
    at += n;
    return true;
  }
};

std::size_t pad4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

}  // namespace

std::optional<std::int32_t> xsettings_integer(std::span<const std::uint8_t> data, std::string_view name) {
  if (data.size() < 12) return std::nullopt;
  Reader r{data, 0, data[0] != 0};
  r.skip(4);  // byte order and padding
  if (!r.u(4)) return std::nullopt;  // serial
  const auto count = r.u(4);
  if (!count) return std::nullopt;
  // Each setting takes at least 12 bytes, so the count cannot outrun the data.
  for (std::uint32_t i = 0; i < *count && r.has(8); ++i) {
    const auto type = r.u(1);
    r.skip(1);
    const auto len = r.u(2);
    if (!type || !len || !r.has(pad4(*len))) return std::nullopt;
    const std::string_view key(reinterpret_cast<const char*>(data.data() + r.at), *len);
    r.skip(pad4(*len));
    if (!r.u(4)) return std::nullopt;  // last-change serial
    switch (*type) {
      case 0: {  // integer
        const auto v = r.u(4);
        if (!v) return std::nullopt;
        if (key == name) return static_cast<std::int32_t>(*v);
        break;
      }
      case 1: {  // string
        const auto n = r.u(4);
        if (!n || !r.skip(pad4(*n))) return std::nullopt;
        if (key == name) return std::nullopt;
        break;
      }
      case 2:  // colour: four 16-bit values
        if (!r.skip(8)) return std::nullopt;
        if (key == name) return std::nullopt;
        break;
      default:
        return std::nullopt;  // an unknown type has no known length
    }
  }
  return std::nullopt;
}

}  // namespace palvoro::platform::panels
