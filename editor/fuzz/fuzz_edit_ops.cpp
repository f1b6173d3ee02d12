// Any bytes as one edit operation: reading gives an operation or a message,
// never a crash, and an operation that reads writes back into a value that
// reads again to the same operation.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/src/agent/op.h"

using namespace palvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = json::parse(text);
  if (!value) return 0;
  (void)json::from_value<agents::Moment>(*value);
  auto op = agents::Op::from_json(*value);
  if (!op) return 0;
  const json::Value written = json::to_value(*op);
  auto again = agents::Op::from_json(written);
  if (!again || json::to_value(*again) != written) std::abort();
  return 0;
}
