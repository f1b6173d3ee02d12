// Any bytes as the editor's files and as records an agent edit or a paste
// hands the editor: reading gives a record or an error, never a crash, and
// what reads writes back into text that reads again to an equal record.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/src/json/record.h"
#include "editor/src/session/editor_prefs.h"
#include "compositor/src/export/export_settings.h"
#include "project/src/callouts.h"
#include "project/src/camera_takes.h"
#include "project/src/masks.h"
#include "project/src/narration.h"
#include "project/src/slides/element.h"
#include "project/src/slides/logo.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"
#include "project/src/voiceover.h"
#include "project/src/zooms.h"

using namespace palvoro;

namespace {

template <class T>
void round_trip(const Result<T>& r, std::string (T::*write)() const) {
  if (!r) return;
  auto again = T::deserialize(((*r).*write)());
  // Files never hold a number that is not finite, and none comes from text.
  if (!again || !(*again == *r)) std::abort();
}

// Every list an agent can replace in one edit, read from one value.
void read_lists(const json::Value& v) {
  (void)json::from_value<std::vector<Slice>>(v);
  (void)json::from_value<std::vector<ZoomItem>>(v);
  (void)json::from_value<std::vector<Mask>>(v);
  (void)json::from_value<std::vector<Callout>>(v);
  (void)json::from_value<std::vector<SlideItem>>(v);
  (void)json::from_value<std::vector<VoiceoverTake>>(v);
  (void)json::from_value<std::vector<CameraTake>>(v);
  (void)json::from_value<std::vector<NarrationClip>>(v);
  (void)json::from_value<std::vector<TakeLabel>>(v);
  (void)json::from_value<SlideElement>(v);
  (void)json::from_value<SlideLogo>(v);
  (void)json::from_value<Transition>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip(editor::EditorPrefs::deserialize(text), &editor::EditorPrefs::serialize);
  round_trip(exporting::Remembered::deserialize(text), &exporting::Remembered::serialize);
  round_trip(exporting::ExportSettings::deserialize(text), &exporting::ExportSettings::serialize);
  (void)json::from_text<std::vector<SlideItem>>(text);
  (void)json::from_text<std::vector<Callout>>(text);
  auto value = json::parse(text);
  if (value) {
    read_lists(*value);
    auto slides = json::from_value<std::vector<SlideItem>>(*value);
    if (slides) {
      // What reads writes back, and that reads again.
      if (!json::from_value<std::vector<SlideItem>>(json::to_value(*slides))) std::abort();
    }
  }
  return 0;
}
