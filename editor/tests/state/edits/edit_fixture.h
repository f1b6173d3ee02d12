#pragma once
// A session over a project written to a temporary folder by the project's
// own writer and opened again, with a session clock the test moves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "editor/src/state/editor_state.h"
#include "project/src/document.h"

namespace palvoro::test {

// A project over a recording of `duration_ms` with the given slices (one
// slice over the whole recording when none are given).
inline Project project_with(double duration_ms, std::vector<Slice> slices = {}) {
  Project p = Project::create("/nonexistent/recording", duration_ms, {});
  if (!slices.empty()) p.slices = std::move(slices);
  return p;
}

// A project with one slide (`slide_id`) shown for `slide_ms` after the
// recording's clip.
inline Project project_with_slide(double duration_ms, std::uint64_t slide_id, double slide_ms) {
  Project p = project_with(duration_ms);
  SlideItem slide;
  slide.id = slide_id;
  p.slides = {slide};
  Slice card;
  card.slide = SlideRef{slide_id, slide_ms, false};
  p.slices.push_back(card);
  return p;
}

// A zoom over [start, end] of the recording, in milliseconds.
inline ZoomItem zoom_item(std::uint64_t id, double start, double end, double level = 2) {
  ZoomItem z;
  z.id = id;
  z.source_start_ms = start;
  z.source_end_ms = end;
  z.level = level;
  return z;
}

// A spoken word over [start, end] of the recording, in milliseconds.
inline Word spoken_word(const char* text, double start, double end) {
  Word w;
  w.text = text;
  w.start_ms = start;
  w.end_ms = end;
  return w;
}

// A small picture the logo loader accepts.
inline void write_picture(const std::filesystem::path& path) {
  write_text(path,
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">)"
             R"(<rect width="40" height="20" fill="#c04020"/></svg>)");
}

class EditFixture : public ::testing::Test {
 protected:
  // Saves the project, opens the folder again and starts a session on it.
  void open(const Project& project) {
    const auto folder = dir_.path() / "demo.palvoro";
    auto saved = Project::save(project, folder);
    ASSERT_TRUE(saved) << saved.error().to_string();
    auto opened = Project::open(folder);
    ASSERT_TRUE(opened) << opened.error().to_string();
    // The session takes the recording's length as the edit's own.
    LoadedRecording recording;
    recording.duration_s = opened->project.source_duration_ms / 1000.0;
    s = EditorState::make(std::move(opened->project), std::move(recording), Style::defaults(), folder);
    s.clock_source = [this] { return now; };
  }

  // The session clock moves on by ms.
  void wait(double ms) { now += ms; }

  std::string head_label() const {
    const std::string* label = s.journal.head_label();
    return label ? *label : std::string("(none)");
  }
  std::size_t steps() const { return s.journal.entries.size(); }

  TempDir dir_{"edits"};
  EditorState s;
  double now = 0;
};

// True when no number of the value is NaN.
template <class T>
bool no_nan(const T& list) {
  for (const auto& item : list) {
    if (std::isnan(item.source_start_ms) || std::isnan(item.source_end_ms)) return false;
  }
  return true;
}

}  // namespace palvoro::test
