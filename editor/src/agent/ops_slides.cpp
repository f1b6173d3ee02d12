// Handlers of the slide and callout operations whose editor work exists.

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "editor/src/agent/batch.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::agents::ops {

namespace {

std::set<std::uint64_t> slide_ids_of(const Project& p) {
  std::set<std::uint64_t> out;
  for (const auto& slide : p.slides) out.insert(slide.id);
  return out;
}

template <class T>
bool content_given(const json::Clearable<T>& field) {
  return field.state != json::Clearable<T>::State::Absent;
}

bool has_content(const SlideContent& c) {
  return c.step || c.title || c.body || c.points || content_given(c.image) || content_given(c.after_image) || c.after_fit ||
         c.logo || content_given(c.logo_overrides) || content_given(c.theme) || c.seconds || c.build || c.camera ||
         c.words_in || c.align || c.fit || c.background || c.fixed_length || content_given(c.moved);
}

}  // namespace

OpResult duplicate_slide(EditBatch& b, EditorState& s, const Op::DuplicateSlide& op) {
  const auto& slices = s.project.slices;
  const auto at = std::find_if(slices.begin(), slices.end(),
                               [&](const Slice& sl) { return sl.is_slide() && sl.slide->id == op.id; });
  if (at == slices.end()) return fmt::format("there is no slide {}", op.id);
  const auto before = slide_ids_of(s.project);
  if (!edits::duplicate_slide(s, static_cast<std::size_t>(at - slices.begin()))) {
    return std::string("couldn't duplicate the slide");
  }
  for (const auto id : slide_ids_of(s.project)) {
    if (!before.count(id)) report::add_created(b, "duplicate_slide", "slides", id);
  }
  return std::nullopt;
}

OpResult add_next_step(EditBatch& b, EditorState& s, const Op::AddNextStep& op) {
  if (has_content(op.content)) {
    return std::string("add_next_step can't take slide content in this version of Palvoro yet; add the step, then "
                       "change it in a later edit");
  }
  auto id = edits::add_next_step(s, op.id);
  if (!id) return fmt::format("add_next_step: {}", id.error().to_string());
  report::add_created(b, "add_next_step", "slides", *id);
  return std::nullopt;
}

OpResult remove_all_callouts(EditBatch&, EditorState& s, const Op::RemoveAllCallouts&) {
  if (!s.project.callouts.empty()) edits::commit(s, "Remove all callouts", ProjectChange::callouts(s.project, {}));
  return std::nullopt;
}

}  // namespace palvoro::agents::ops
