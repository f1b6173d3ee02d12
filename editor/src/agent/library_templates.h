#pragma once
// The person's saved slide templates for agents: managing the library
// (save a project slide, rename, delete; never the open project) and the
// slide_templates listing with a worked example of every slide kind.

#include <filesystem>

#include "editor/src/agent/replies.h"
#include "project/src/slides/templates.h"

namespace palvoro::agents {

// One saved template as agents read it.
json::Value template_summary_value(const slide_templates::TemplateSummary& t);

// save (needs a project), rename or delete in `library`; each guarded by the
// revision the agent read, when it names one.
Reply manage_slide_templates(const json::Value& args, const EditorState* state,
                             const std::filesystem::path& library);

// The data of the slide_templates listing: the nine kinds, the editing
// guide, the saved library (a listing failure becomes one problem) and the
// open project's slide defaults (null without one).
json::Value slide_templates_listing(const EditorState* state, const std::filesystem::path& library);

}  // namespace palvoro::agents
