#include "editor/src/state/edits/slide_picture_edits.h"

#include <cmath>
#include <limits>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {

namespace {

constexpr const char* kGone = "The slide no longer exists";

// One slide's change as a step of its own. A logo change can change what the
// slide reads as, so its clips follow the new reading time; a picture keeps
// their lengths.
void commit_own_step(EditorState& s, std::uint64_t slide_id, const std::string& label, bool refit,
                     FunctionRef<void(SlideItem&)> change) {
  if (!refit) return commit_slide_change(s, slide_id, label, change);
  seal_unless_grouped(s);
  edit_slide(s, slide_id, label, change);
  seal_unless_grouped(s);
}

// Overrides and a hand-made move of the logo go: the logo sits where its own
// placement puts it.
void logo_back_in_place(SlideItem& x) {
  x.logo_overrides = {};
  x.moved.offsets.erase(SlidePart::Logo);
}

}  // namespace

Status set_slide_picture(EditorState& s, std::uint64_t slide_id, bool after, std::optional<std::filesystem::path> picture) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail(kGone);
  if (after && slide->template_ != SlideTemplate::BeforeAfter)
    return fail("The After picture is available on Before / After slides");
  if (picture) {
    auto kept = picture_destination(s, *picture);
    if (!kept) return tl::unexpected(kept.error());
    picture = std::move(*kept);
  }
  commit_own_step(s, slide_id, "Slide picture", false,
                  [&](SlideItem& x) { (after ? x.after_image : x.image) = picture; });
  return {};
}

Status set_slide_logo(EditorState& s, std::uint64_t slide_id, SlideLogo choice) {
  if (!find_slide(s, slide_id)) return fail(kGone);
  if (choice.mode == SlideLogoMode::Custom) {
    choice.logo = Logo::normalized(std::move(choice.logo));
    auto kept = keep_logo_file(s, choice.logo.path);
    if (!kept) return tl::unexpected(kept.error());
    choice.logo.path = *kept;
  } else {
    choice.logo = Logo{};
  }
  commit_own_step(s, slide_id, "Slide logo", true, [&](SlideItem& x) {
    x.logo = choice;
    logo_back_in_place(x);
  });
  return {};
}

Status set_slide_logo_picture(EditorState& s, std::uint64_t slide_id, std::filesystem::path path) {
  std::optional<Logo> shown;
  if (const SlideItem* slide = find_slide(s, slide_id)) shown = SlideItem::effective_logo(*slide, slide_branding(s));
  Logo logo = shown.value_or(Logo{});
  logo.path = std::move(path);
  logo.legacy_image = false;
  return set_slide_logo(s, slide_id, SlideLogo::custom(std::move(logo)));
}

std::optional<Logo> slide_logo_source(const EditorState& s, std::uint64_t slide_id) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return std::nullopt;
  const auto& b = s.style.slide_branding;
  return slides::shown_logo(slide->logo, b.logo, b.include_pages, slide->template_ == SlideTemplate::Page);
}

Status set_slide_logo_placement(EditorState& s, std::uint64_t slide_id, Logo wanted) {
  if (!find_slide(s, slide_id)) return fail(kGone);
  const std::optional<Logo> source = slide_logo_source(s, slide_id);
  if (!source) return fail("Choose a logo first");
  wanted = Logo::normalized(std::move(wanted));
  // Values equal to the source's are not kept, so the slide goes on
  // following its source in them.
  LogoOverrides next;
  if (wanted.position != source->position) next.position = wanted.position;
  if (wanted.motion != source->motion) next.motion = wanted.motion;
  if (!(std::fabs(wanted.size - source->size) <= std::numeric_limits<double>::epsilon())) next.size = wanted.size;
  commit_own_step(s, slide_id, "Slide logo placement", true, [&](SlideItem& x) { x.logo_overrides = next; });
  return {};
}

void reset_logo_placement(EditorState& s, std::uint64_t slide_id) {
  if (!find_slide(s, slide_id)) return;
  commit_own_step(s, slide_id, "Reset logo placement", true, [](SlideItem& x) { logo_back_in_place(x); });
}

}  // namespace palvoro::edits
