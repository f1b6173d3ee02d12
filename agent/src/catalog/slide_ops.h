#pragma once
// JSON Schemas of the eleven slide operations of the `edit` tool, and the
// pieces they share (slide content, logo source and record, logo overrides,
// moved pieces). Agents read them with the edit tool, in the slide authoring
// contract and in the slide elements listing; the argument check applies
// them to every edit call.

#include <array>
#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::slides {

// The "op" tags of the slide operations, in the order agents are shown them.
inline constexpr std::array<std::string_view, 11> operation_names = {
    "add_element", "update_element",  "remove_element",      "arrange_elements", "add_slide",    "update_slide",
    "duplicate_slide", "slide_defaults", "slide_picture_frame", "add_saved_slide",  "add_next_step",
};

// The schema of one operation, by its exact name; null for any other name.
json::Value operation_schema(std::string_view name);

// A `Logo` record: path, position, size, motion.
json::Value logo_schema();
// A slide's logo source: inherit, project, off, or custom with its own logo.
json::Value logo_source_schema();
// Presentation overrides of a slide's logo, or null to reset them all.
json::Value logo_overrides_schema();
// Pieces of a slide moved by hand, or null to put them all back.
json::Value moved_schema();

json::Value logo_position_schema();
json::Value logo_motion_schema();
json::Value logo_size_schema();

}  // namespace palvoro::slides
