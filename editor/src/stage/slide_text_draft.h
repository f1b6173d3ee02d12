#pragma once
// Words typed into a slide's text box are kept as a draft in the toolkit's
// memory while the typing lasts, and written into the project as one undo
// step ("Text box words") once it is over: another slide selected, the
// playhead moved off the slide, typing started on the stage, or playback.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::slide_text_draft {

struct SlideTextDraft {
  std::uint64_t slide_id = 0;
  std::size_t element = 0;  // index among the slide's elements
  std::string text;
};

// Where the draft is kept, and the editing state (cursor, selection) of the
// text field typing it.
ui_kit::Id draft_id();
ui_kit::Id text_field_id(std::uint64_t slide_id, std::size_t element);

std::optional<SlideTextDraft> read(ui_kit::Host& host);
void put(ui_kit::Host& host, SlideTextDraft draft);
// Removes the draft and its text field's editing state.
void forget(ui_kit::Host& host, const SlideTextDraft& draft);
// Writes the draft into the project when its typing is over (always when
// `force`), as an undo step of its own, and forgets it; else keeps it.
void commit(ui_kit::Host& host, EditorState& s, bool force);

}  // namespace palvoro::slide_text_draft
