#pragma once
// The callout vocabulary of the library listing: the looks by family with
// what each can show, the sizes, colours, lines, motions and sides the
// callout edits take, the person's saved styles and the video's own style.

#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/src/json/json.h"
#include "project/src/callout_styles.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::agents {

// The words given, as a JSON array of strings (the listings' vocabularies).
json::Value word_list(std::initializer_list<std::string_view> list);

// The data of the callout_looks reply; "video" only with an open project.
json::Value callout_vocabulary(const std::vector<CalloutStyle>& saved, const EditorState* state);

// The looks a slide's note element takes: each look's name with its stored
// word (the pill is stored as "label").
json::Value note_looks();

// The reply sentence, written as it stands (not reworded per platform).
inline constexpr const char* kCalloutLooksText =
    "Callout looks and options. add_callout and update_callout take look, detail, number, size, color, line, "
    "line_end, motion, hold, side, target and style (a saved style's name); style_callouts puts one style on every "
    "callout (and makes it the video's); save_callout_style saves a callout's style by name. Words: *word* shows in "
    "Vovozez, Ctrl+K shows as keys.";

}  // namespace palvoro::agents
