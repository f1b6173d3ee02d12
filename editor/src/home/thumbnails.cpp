// Rendering a project's thumbnail: the export's own frame path at a small
// size, early in the video.

#include <system_error>

#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"

namespace palvoro::home {

Status render_thumbnail(const fs::path& folder, const fs::path& output) {
  auto state = EditorState::open(folder);
  if (!state) return fail(std::move(state.error()));
  const ThumbSize size = thumbnail_size(double(state->style.width), double(state->style.height));
  const Scene scene = state->build_scene_at(std::uint32_t(size.width), std::uint32_t(size.height));
  std::error_code ec;
  fsutil::create_private_dirs(output.parent_path(), ec);
  if (ec) return fail(Error::from_code(ec, "creating " + output.parent_path().string()));
  const double t = thumbnail_time_ms(timeline::total_ms(state->project.slices));
  return exporting::render_frame_image(scene, t / 1000.0, output);
}

}  // namespace palvoro::home
