#pragma once
// A saved slide template brought into the open project as a new slide at a
// time on the timeline, with its pictures and logo kept by the project.

#include <cstdint>

#include "base/src/error.h"
#include "project/src/slides/templates.h"

namespace palvoro {

struct EditorState;

namespace edits {

// Inserts the template's slide at output time `t` as one step "Add <kind>
// slide"; returns the new slide's id. A step starts a sequence of its own.
// Errors: "Finish previewing the take before inserting a template",
// "Choose a position inside the video", "Saved picture is missing or
// unreadable; save the template again", or where a picture or the logo
// cannot be kept.
Result<std::uint64_t> insert_saved_template(EditorState& s, const slide_templates::LoadedTemplate& loaded, double t);

}  // namespace edits
}  // namespace palvoro
