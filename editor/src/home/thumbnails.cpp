// Rendering a project's thumbnail: the export's own frame path at a small
// size, early in the video.

#include <system_error>
#include <variant>

#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"

namespace palvoro::home {

// Opens the project, builds its scene at thumbnail size and renders a single frame to `output`; a
// failure at any stage comes back as the returned status.
Status render_thumbnail(const fs::path& folder, const fs::path& output, const CancelFlag& cancel) {
  auto state = EditorState::open(folder);
  if (!state) return fail(std::move(state.error()));
  const ThumbSize size = thumbnail_size(double(state->style.width), double(state->style.height));
  const Scene scene = state->build_scene_at(std::uint32_t(size.width), std::uint32_t(size.height));
  std::error_code ec;
  // The parent folder is made before rendering, so a failure here is reported with its path.
  fsutil::create_private_dirs(output.parent_path(), ec);
  if (ec) return fail(Error::from_code(ec, "creating " + output.parent_path().string()));
  // The time is in milliseconds while the renderer is passed seconds: 2500 becomes 2.5.
  const double t = thumbnail_time_ms(timeline::total_ms(state->project.slices));
  exporting::StillOutcome done = exporting::render_to_file(scene, t / 1000.0, output, cancel);
  if (auto* e = std::get_if<Error>(&done)) return fail(std::move(*e));
  // A cancelled render is not an `Error`, so without this check it would be reported as success.
  if (std::holds_alternative<exporting::ExportCancelled>(done)) return fail("the thumbnail was called off");
  return ok();
}

}  // namespace palvoro::home
