/*
 * Writes a short recording to disk, opens it as a project and hands that project to the fixture's
 * editor, whose wake-ups then count under the fixture's mutex. The speech route works apart from
 * this, answering from a fixed body whatever the request says.
 */
#include "editor/tests/narration/tone_project.h"

#include "editor/src/state/editor_state.h"
#include "editor/tests/timeline/timeline_recording.h"

namespace palvoro::test {

void ToneProject::open_tone_project() {
  const std::filesystem::path rec = dir / "Tone recording";
  ASSERT_TRUE(write_tone_recording(rec, 320, 180));
  auto opened = EditorState::open(rec);
  ASSERT_TRUE(opened) << opened.error().to_string();
  auto saved = opened->save_to(dir / "Demo");
  ASSERT_TRUE(saved) << saved.error().to_string();
  editor.project.emplace(std::move(*opened));
  editor.wake = [this] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  };
}

void serve_silent_speech(FakeServer& server) {
  server.post(R"(/v1/text-to-speech/([^/]+)/with-timestamps)", [](const httplib::Request&, httplib::Response& res) {
    // Each "A" is six zero bits in base64, so 3200 of them decode to 2400 zero bytes (3200 / 4 *
    // 3), with no padding needed. The alignment times are fixed too: two characters, whatever text
    // was sent.
    res.set_content(std::string(R"({"audio_base64":")") + std::string(3200, 'A') +
                        R"(","alignment":{"characters":["H","i"],"character_start_times_seconds":[0,0.05],
                        "character_end_times_seconds":[0.05,0.1]}})",
                    "application/json");
  });
}

}  // namespace palvoro::test
