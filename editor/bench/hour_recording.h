#pragma once
// The one-hour 1080p recording (flat frames at 10 fps) the memory and
// project-opening benchmarks open, written once into the build folder and
// kept there for later runs (a folder without its "complete" mark is
// written again), and the editor frame those benchmarks draw over it.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include "compositor/testing/scene_recording.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::bench {

inline constexpr std::uint32_t kHourW = 1920, kHourH = 1080, kHourFps = 10, kHourSeconds = 3600;

inline std::optional<std::filesystem::path> hour_recording() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(PALVORO_BENCH_CACHE) / "hour-1080p10";
  std::error_code ec;
  if (fs::exists(folder / "complete", ec)) return folder;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (!test::write_scene_recording(folder, kHourW, kHourH, kHourFps, kHourFps * kHourSeconds)) return std::nullopt;
  std::ofstream(folder / "complete") << "written\n";
  return folder;
}

// One editor frame a sixtieth of a second after the last, headless, with a
// GPU for the preview, as the window's loop runs it.
inline void headless_editor_frame(Editor& e, ui_kit::Host& host, ui_kit::FrameInput& in) {
  in.time += 1.0 / 60;
  ui::editor_logic(e, host);
  ui_kit::Ui ui = host.begin_frame(in);
  ui::draw_editor(e, ui, ui::WindowFrame{std::nullopt, true, std::nullopt});
  host.end_frame();
}

}  // namespace palvoro::bench
