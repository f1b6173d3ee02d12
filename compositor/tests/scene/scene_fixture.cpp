/*
 * Builds a small recording in memory and writes it out as a folder of metadata, events and click
 * elements. The factory fills in one session, the input helpers append to one shared event list,
 * and the writer turns that state into files, so input has to be added before it runs. Events keep
 * the order of the calls, as nothing sorts them.
 */
#include "compositor/tests/scene/scene_fixture.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::test {

RecordingFixture RecordingFixture::one_session(double seconds) {
  RecordingFixture f;
  Session s;
  s.index = 0;
  s.dir = "session-0";
  s.start_process_ms = 1000;
  // Both clocks span the same length: 6 seconds run from 1000 to 7000 on the process clock.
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
  // A failed assertion leaves this function only, so no events are written, yet the calling test
  // carries on.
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

}  // namespace palvoro::test
