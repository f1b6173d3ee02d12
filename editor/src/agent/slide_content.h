#pragma once
// What an agent writes onto one slide (its words, pictures, logo, look,
// length and the pieces it moved), applied field by field through the
// editor's slide edits, and the text limit those words share with callouts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/function_ref.h"
#include "editor/src/agent/batch.h"

namespace palvoro::agents {

namespace text_limit {
// The text trimmed and, past `limit` characters, cut (at the last white
// space when that keeps more than half of it), with the note "The {name} was
// cut to {limit} characters." when it had to be.
std::string limit_chars(std::string_view text, std::size_t limit, std::string_view name, EditBatch* notes);
}  // namespace text_limit

// The content's fields in their fixed order; the first refusal ends it.
OpResult apply_slide_content(EditBatch& b, EditorState& s, std::uint64_t slide_id, const SlideContent& content);

// A picture an agent names, kept where the project keeps slide pictures. A
// dry run copies nothing and keeps the path as given; a file or folder the
// copy creates is listed in the batch, so that a call that does not commit
// can take it away again.
Refd<std::filesystem::path> keep_picture(EditBatch& b, const EditorState& s, const std::filesystem::path& path);
// Runs `copy`, an editor step that may copy pictures into the project, and
// lists in the batch what it made there.
void note_new_files(EditBatch& b, const EditorState& s, FunctionRef<void()> copy);

}  // namespace palvoro::agents
