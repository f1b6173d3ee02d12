#pragma once
// A saved project over a recording of a moving test pattern, for the
// benchmarks that export or read a real project.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "compositor/tests/export/scene_recording.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::bench {

// `frames` of width × height at `fps` recorded into `dir`/rec, opened and
// saved as the project `dir`/Bench with that output size and rate; none
// when any step failed.
inline std::optional<EditorState> recording_project(const std::filesystem::path& dir, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t fps, std::uint32_t frames) {
  if (!test::write_scene_recording(dir / "rec", width, height, fps, frames)) return std::nullopt;
  auto opened = EditorState::open(dir / "rec");
  if (!opened) return std::nullopt;
  opened->style.width = width;
  opened->style.height = height;
  opened->style.fps = fps;
  if (!opened->save_to(dir / "Bench")) return std::nullopt;
  return std::move(*opened);
}

}  // namespace palvoro::bench
