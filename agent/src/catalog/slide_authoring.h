#pragma once
// What agents are given to author slides: the saved-template tool's input
// schema, the schema of one entry of the edit tool's operation list, the
// slide authoring contract, and the compiled examples of slide tool calls.

#include <string_view>

#include "agent/src/catalog/slide_defaults.h"
#include "base/src/json/json.h"

namespace palvoro::slides {

// The input schema of manage_slide_templates: one closed object per action
// (save, rename, delete), told apart by "action".
json::Value manage_templates_schema();

// One entry of edit's "ops": a slide operation, checked field by field, or
// any other operation, checked only for its "op" text.
json::Value edit_item_schema();

// The contract list_library returns for slide_templates.
json::Value authoring_contract();

// Twenty example tool calls as JSON text; the slide reference resource
// serves the same text.
extern const std::string_view compiled_examples_text;
// The same examples parsed.
json::Value compiled_examples();

// JSON string values of the slide model's words.
json::Value starting_kind_value(StartingKind kind);
json::Value words_in_value(WordsIn w);
json::Value align_value(SlideAlign a);

}  // namespace palvoro::slides
