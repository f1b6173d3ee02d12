#pragma once
// Typing a callout's words, or a slide's headline, line under it or a
// point, straight on the preview: a box over the item where it is drawn
// holds the words while they are typed (kept in the toolkit's memory
// between frames). A callout's words reach the callout as they are typed
// ("Callout words"); a slide's are written as one "Slide words" step when
// the typing ends. Enter, Escape and a click elsewhere all end it and keep
// what was typed: Undo takes it back.

#include <cstdint>
#include <optional>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct EditorState;
struct SlideTextSlot;
}

namespace palvoro::type_on_video {

// The box's id for a callout, under `parent`; the box has been shown (and
// took the keyboard) once its "open" flag is set.
ui_kit::Id typing_id(ui_kit::Id parent, std::uint64_t callout_id);
bool is_open(ui_kit::Host& host, ui_kit::Id id);
// Forgets the typed words and the "open" flag.
void forget(ui_kit::Host& host, ui_kit::Id id);

// The box over the card (`card` on screen; `font_size` the card's words
// at the preview's scale, in points) of the callout being typed on. Ended
// by a key, the keyboard goes back to the control that had it as the box
// opened, or, with none, to the callout's card (`card_id`).
void callout_box(ui_kit::Ui& ui, EditorState& s, std::uint64_t id, ui_kit::Rect card, float font_size,
                 ui_kit::Id card_id);

// Closes the undo step of a callout's typing once the stage no longer types
// on that callout (its target was cleared elsewhere); called each frame.
void end_left_typing(ui_kit::Host& host, EditorState& s);

// The box's id for a slide's words.
ui_kit::Id slide_typing_id(ui_kit::Id parent, const SlideTextSlot& slot);

// How a slide draws the words being typed, at the preview's scale.
struct SlideWordsLook {
  float size = 16;  // points
  float line_height = 1.2f;  // of the size
  std::uint16_t weight = 400;
  bool centred = true;
  std::optional<float> wrap_width;  // points; the words' own width when none
  float natural_width = 0;          // points: the words' advances end to end in the slide's font
  std::uint32_t ink = 0xFFFFFF;     // sRGB 0xRRGGBB
  std::uint32_t background = 0;     // the slide's behind the words
};

// The box over the slide words the stage opened for typing
// (`EditorState::stage_slide_slot`), `item` where they stand on screen
// (none: not on screen, which ends the typing). With `look` the words are
// typed as the slide shows them: its size, weight, colour, alignment and
// line width, over its background; without, their size on screen sets the
// words' size.
void slide_box(ui_kit::Ui& ui, EditorState& s, std::optional<ui_kit::Rect> item,
               const std::optional<SlideWordsLook>& look = std::nullopt);

}  // namespace palvoro::type_on_video
