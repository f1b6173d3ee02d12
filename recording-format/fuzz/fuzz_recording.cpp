// Any bytes as a line of each line file, as an initialisation segment and as
// a media segment: nothing crashes or reads out of bounds, and the one-pass
// line reader never accepts what the full reading rules refuse.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/src/json/json.h"
#include "recording-format/src/fmp4_reader.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/line_scan.h"

using namespace palvoro;

namespace {

template <class T>
void check(std::string_view line, std::optional<T> (*quick)(std::string_view)) {
  (void)parse_ndjson_line<T>(line);
  auto q = quick(line);
  if (!q) return;
  auto doc = json::TextDoc::parse(line);
  if (!doc) std::abort();
  json::In root = doc->root();
  if (root.kind() != json::Kind::Object) std::abort();
  auto full = json::read<T>(root);
  if (!full || !(*full == *q)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check<InputEvent>(text, &line_scan::input_event);
  check<ClickElement>(text, &line_scan::click_element);
  check<CaptureGeometry>(text, &line_scan::capture_geometry);
  (void)parse_ndjson_line<OrientationChange>(text);

  const std::span<const std::uint8_t> bytes(data, size);
  (void)fmp4_reader::read_init(bytes);
  fmp4_reader::InitInfo init{1, 1000, 40};
  std::uint64_t next = 0;
  (void)fmp4_reader::read_segment(bytes, init, next);
  return 0;
}
