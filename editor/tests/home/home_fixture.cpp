/*
 * Writes real recordings and projects to disk for the home tests to list, open and move. A project
 * asked for without a recording gets one from make_recording first.
 */
#include "editor/tests/home/home_fixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "compositor/testing/scene_fixture.h"
#include "project/src/document.h"

namespace palvoro::test {

namespace fs = std::filesystem;

bool have_tool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

HomeFixture::HomeFixture() { fs::create_directories(home); }

fs::path HomeFixture::make_recording(const fs::path& folder, double seconds) {
  RecordingFixture rec = RecordingFixture::one_session(seconds);
  fs::create_directories(folder);
  rec.write(folder);
  std::vector<double> frames;
  // Frame times in milliseconds, the end left out: 2 seconds give 0 to 1900, 20 frames.
  for (double t = 0; t < seconds * 1000; t += 100) frames.push_back(t);
  write_session_video(folder / rec.meta.sessions.front().dir, frames, 10);
  return folder;
}

fs::path HomeFixture::make_project(const fs::path& folder, fs::path recording) {
  if (recording.empty()) {
    // The project's own name without its extension: v/Demo.palvoro plays v/Demo. Tests count on
    // finding the recording there.
    recording = folder.parent_path() / folder.stem();
    make_recording(recording);
  }
  Project p = Project::create(recording, 2000, {});
  EXPECT_TRUE(Project::save(p, folder));
  return folder;
}

void HomeFixture::write_settings(const std::string& json) {
  fs::create_directories(dir / "data" / "Palvoro");
  write_text(dir / "data" / "Palvoro" / "settings.json", json);
}

}  // namespace palvoro::test
