/*
 * Gathers a session's metadata and input in memory, then turns them into files on request. The
 * event helpers append in call order and nothing sorts them, so calls must come in the order the
 * file should have. The video stands apart: its writer shares no state with the fixture and fills
 * whichever folder it is given.
 */
#include "compositor/testing/scene_fixture.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "recording-format/src/folder.h"
#include "media/src/fmp4_writer.h"

namespace palvoro::test {

RecordingFixture RecordingFixture::one_session(double seconds) {
  RecordingFixture f;
  Session s;
  s.index = 0;
  s.dir = "session-0";
  // With 2.5 seconds the session runs from 1000 to 3500 here, and the Unix times below span the
  // same 2500 ms.
  s.start_process_ms = 1000;
  s.end_process_ms = 1000 + seconds * 1000;
  s.start_unix_ms = 1.7e12;
  s.end_unix_ms = 1.7e12 + seconds * 1000;
  s.display.bounds = Rect{0, 0, 1920, 1080};
  s.display.pixel_width = 1920;
  s.display.pixel_height = 1080;
  s.video_width = 1920;
  s.video_height = 1080;
  s.finalized = true;
  f.meta.recorder = "recorder 0.3.3";
  f.meta.sessions.push_back(s);
  return f;
}

void RecordingFixture::move(double ms, double x, double y) {
  events.push_back({0, ms, input::MouseMove{x, y, false}});
}
void RecordingFixture::down(double ms, double x, double y, MouseButton button, std::int64_t count) {
  events.push_back({0, ms, input::MouseDown{x, y, button, count}});
}
void RecordingFixture::up(double ms, double x, double y) {
  events.push_back({0, ms, input::MouseUp{x, y, MouseButton::Left, 1}});
}
void RecordingFixture::key(double ms, std::string chars) {
  input::KeyDown k;
  k.key_code = 0;
  k.characters = std::move(chars);
  events.push_back({0, ms, k});
}
void RecordingFixture::cursor(double ms, std::string id) {
  events.push_back({0, ms, input::CursorChanged{std::move(id)}});
}

void RecordingFixture::write(const std::filesystem::path& folder) const {
  std::filesystem::create_directories(folder);
  Status st = meta.write(folder);
  // A failure returns from this function only: no events are written, yet the caller goes on.
  ASSERT_TRUE(st) << st.error().to_string();
  std::string lines;
  for (const InputEvent& e : events) lines += input_event_line(e);
  write_text(folder / std::string(kEventsFile), lines);
  if (!elements.empty()) {
    std::string el;
    for (const ClickElement& e : elements) el += click_element_line(e);
    write_text(folder / std::string(kElementsFile), el);
  }
}

void write_session_video(const std::filesystem::path& folder, const std::vector<double>& frame_ms,
                         std::size_t per_segment) {
  std::filesystem::create_directories(folder);
  auto save = [&](const std::filesystem::path& path, const ByteList& bytes) {
    // The explicit size keeps zero bytes, which would end a plain C string.
    write_text(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  };
  Mp4VideoTrack track;
  track.codec_config = {1, 0x64, 0, 0x1f, 0xff, 0xe0, 0};
  track.width = 64;
  track.height = 48;
  // One tick is a millisecond, so frame times serve unscaled as durations and start times.
  track.timescale = 1000;
  save(folder / std::string(kInitSegmentFile), fmp4::write_init_segment(track));
  // With 0 the loop below would never advance.
  per_segment = std::max<std::size_t>(per_segment, 1);
  for (std::size_t first = 0, n = 0; first < frame_ms.size(); first += per_segment, ++n) {
    std::vector<FragmentSample> samples;
    for (std::size_t i = first; i < std::min(first + per_segment, frame_ms.size()); ++i) {
      // Looks past the segment's end, so its last frame lasts until the next segment's first:
      // times 0, 33, 70 give 33, 37 and 33.
      const double next = i + 1 < frame_ms.size() ? frame_ms[i + 1] : frame_ms[i] + 33;
      samples.push_back({ByteList{0, 0, 0, 1, 0x65}, static_cast<std::uint32_t>(next - frame_ms[i]), i == first});
    }
    // File names count from 0, the number passed to the segment writer from 1.
    save(folder / video_segment_file_name(n),
         fmp4::write_media_segment(static_cast<std::uint32_t>(n + 1), static_cast<std::uint64_t>(frame_ms[first]),
                                   samples));
  }
}

}  // namespace palvoro::test
