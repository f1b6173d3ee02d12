// Any byte sequence: parsing and reading records never crash, and whatever
// reads writes back into text that reads again to an equal record.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/bench/sample_records.h"
#include "base/src/json/record.h"

using namespace palvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto from_text = json::from_text<json_sample::Doc>(text);
  auto value = json::parse(text);
  if (value) {
    auto from_value = json::from_value<json_sample::Doc>(*value);
    (void)json::from_value<json_sample::Item>(*value);
    (void)json::from_value<json_sample::Back>(*value);
    (void)json::dump_pretty(*value);
    if (from_value) {
      auto again = json::from_text<json_sample::Doc>(json::to_pretty(*from_value));
      if (!again) std::abort();
    }
  }
  if (from_text) {
    auto again = json::from_text<json_sample::Doc>(json::to_pretty(*from_text));
    if (!again) std::abort();
    // NaN cannot come from text, so a record read back equals the one written.
    if (!(*again == *from_text)) std::abort();
  }
  return 0;
}
