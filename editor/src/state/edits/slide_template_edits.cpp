#include "editor/src/state/edits/slide_template_edits.h"

#include <cmath>

#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/logos.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/placement.h"

namespace palvoro::edits {

Result<std::uint64_t> insert_saved_template(EditorState& s, const slide_templates::LoadedTemplate& loaded, double t) {
  if (s.slice_preview) return fail("Finish previewing the take before inserting a template");
  if (!std::isfinite(t) || t < 0 || t > timeline::total_ms(s.project.slices)) {
    return fail("Choose a position inside the video");
  }
  SlideItem slide = SlideItem::normalized(slide_templates::instantiate(loaded));
  if (slide.step) slide.step->sequence = slides::new_step_id();
  for (std::optional<std::filesystem::path>* picture : {&slide.image, &slide.after_image}) {
    if (!*picture) continue;
    if (!images::is_readable_picture(**picture)) {
      return fail("Saved picture is missing or unreadable; save the template again");
    }
    auto kept = picture_destination(s, **picture);
    if (!kept) return tl::unexpected(kept.error());
    *picture = *kept;
  }
  if (slide.logo.mode == SlideLogoMode::Custom && !slide.logo.logo.path.empty()) {
    auto logo = logos::load_logo(logos::LogoFile{slide.logo.logo.path, false}, 128);
    if (!logo) return tl::unexpected(logo.error());
  }
  slide.id = slides::next_slide_id(s.project.slides, s.project.slices);
  const double length = loaded.definition.fixed_ms ? *loaded.definition.fixed_ms : SlideItem::reading_ms(slide);
  slides::Insertion placed = slides::insert_slide_at(s.project.slices, slide.id, t, length);
  if (placed.index < placed.slices.size()) placed.slices[placed.index].transition = loaded.definition.transition;
  return add_slide(s, std::move(slide), std::move(placed.slices), placed.index);
}

}  // namespace palvoro::edits
