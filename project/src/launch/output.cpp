#include "project/src/launch/output.h"

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kOutput = json::enumeration<Output>(
    "Output", {"full", "short", "vertical", "gif", "thumbnail", "chapters", "captions"});
PV_JSON_IMPL(Output, kOutput)

namespace launch {

std::string file_name(Output output, std::string_view stem) {
  std::string s(stem);
  switch (output) {
    case Output::Full: return s + " - Full demo.mp4";
    case Output::Short: return s + " - Short cut.mp4";
    case Output::Vertical: return s + " - Vertical.mp4";
    case Output::Gif: return s + ".gif";
    case Output::Thumbnail: return s + " - Thumbnail.png";
    case Output::Chapters: return "chapters.txt";
    case Output::Captions: return s + ".srt";
  }
  return s;
}

std::string_view output_label(Output output) {
  switch (output) {
    case Output::Full: return "full demo";
    case Output::Short: return "short cut";
    case Output::Vertical: return "vertical clip";
    case Output::Gif: return "README GIF";
    default: return "";
  }
}

std::optional<double> output_limit_ms(Output output) {
  switch (output) {
    case Output::Full: return 900000.0;
    case Output::Short: return 60000.0;
    case Output::Vertical: return 30000.0;
    case Output::Gif: return 12000.0;
    default: return std::nullopt;
  }
}

}  // namespace launch
}  // namespace palvoro
