/*
 * Holds at most one draft in the host's memory, under one fixed id, so a new put replaces the
 * last. commit reads it, leaves it alone while still_typing holds and force is false, and
 * otherwise writes it to the project before forgetting it.
 */
#include "editor/src/stage/slide_text_draft.h"

#include "editor/src/stage/stage_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"

namespace palvoro::slide_text_draft {

ui_kit::Id draft_id() { return ui_kit::make_id("slide-element-text-draft"); }

ui_kit::Id text_field_id(std::uint64_t slide_id, std::size_t element) {
  // Mixes both numbers so that fields of different elements keep separate cursors: slide 2,
  // element 1 gives 2630847822 ^ 1 = 2630847823.
  return ui_kit::make_id("element-text", (slide_id * 1315423911u) ^ element);
}

std::optional<SlideTextDraft> read(ui_kit::Host& host) {
  if (const SlideTextDraft* d = host.get<SlideTextDraft>(draft_id())) return *d;
  return std::nullopt;
}

void put(ui_kit::Host& host, SlideTextDraft draft) { host.put(draft_id(), std::move(draft)); }

void forget(ui_kit::Host& host, const SlideTextDraft& draft) {
  host.forget(draft_id());
  host.forget(text_field_id(draft.slide_id, draft.element));
}

namespace {

// The typing is still on: nothing typed on the stage, the draft's slide the
// one selected and the one under the playhead.
bool still_typing(const EditorState& s, std::uint64_t slide_id) {
  if (s.stage_slide_slot || s.stage_text_target) return false;
  if (edits::selected_slide(s) != slide_id) return false;
  const auto shown = timeline::slide_at(s.live_slices(), s.playhead_ms);
  return shown && !shown->ref.hold && shown->ref.id == slide_id && edits::find_slide(s, slide_id);
}

}  // namespace

void commit(ui_kit::Host& host, EditorState& s, bool force) {
  // A copy, so its slide and element still name the text field's id after forget has removed the
  // stored draft.
  const auto draft = read(host);
  if (!draft) return;
  if (!force && still_typing(s, draft->slide_id)) return;
  stage_edits::set_slide_element_text(s, draft->slide_id, draft->element, "Text box words", draft->text);
  forget(host, *draft);
}

}  // namespace palvoro::slide_text_draft
