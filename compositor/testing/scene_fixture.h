#pragma once
// A small recording folder written with the recording format's own writers:
// metadata, input events and click elements.

#include <filesystem>
#include <string>
#include <vector>

#include "recording-format/src/click_elements.h"
#include "recording-format/src/input_events.h"
#include "recording-format/src/metadata.h"

namespace palvoro::test {

struct RecordingFixture {
  Metadata meta;
  std::vector<InputEvent> events;
  std::vector<ClickElement> elements;

  // One finished 1920 x 1080 session of `seconds`, starting at process ms 1000.
  static RecordingFixture one_session(double seconds);

  void move(double ms, double x, double y);
  void down(double ms, double x, double y, MouseButton button = MouseButton::Left, std::int64_t count = 1);
  void up(double ms, double x, double y);
  void key(double ms, std::string chars);
  void cursor(double ms, std::string id);

  // Writes metadata.json, events.ndjson and (when any) elements.ndjson.
  void write(const std::filesystem::path& folder) const;
};

// A session's video as the recorder leaves it, made with the media layer's
// fragment writer: "init.mp4" and media segments of `per_segment` frames
// each, with frames starting at `frame_ms` (ascending, first 0) and the last
// one lasting 33 ms. The samples hold placeholder bytes, not pictures.
void write_session_video(const std::filesystem::path& folder, const std::vector<double>& frame_ms,
                         std::size_t per_segment = 30);

}  // namespace palvoro::test
