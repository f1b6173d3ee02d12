// Feeds arbitrary bytes to the application's reader of Call lines, as a
// hostile peer on the agent pipe would send them, in random chunk sizes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "agent/src/wire/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace palvoro;
  if (size == 0) return 0;
  // The first byte picks how many bytes each read hands over.
  const std::size_t chunk = 1 + data[0] % 64;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  wire::BufferedReader reader(
      [&](std::span<std::uint8_t> buf) -> Result<std::size_t> {
        const std::size_t n = std::min({buf.size(), chunk, bytes.size() - at});
        std::memcpy(buf.data(), bytes.data() + at, n);
        at += n;
        return n;
      },
      16);
  // A small limit so that the "too long" path is reached as well.
  const std::size_t limit = 256;
  for (int lines = 0; lines < 64; ++lines) {
    auto m = wire::read_line_message<Call>(reader, limit);
    if (!m || !m->has_value()) break;
    // What was read writes back as a line that reads back the same.
    const std::string line = (*m)->to_line();
    auto again = wire::parse_line<Call>(line);
    if (!again || !(again->id == (*m)->id && again->tool == (*m)->tool && again->agent == (*m)->agent &&
                    again->catalog == (*m)->catalog)) {
      __builtin_trap();
    }
  }
  return 0;
}
