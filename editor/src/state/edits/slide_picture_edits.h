#pragma once
// A slide's pictures and logo: setting or removing its picture (or its After
// picture), choosing the logo it shows, placing that logo on this slide and
// putting the placement back. Each is one undo step of its own (part of an
// open edit group); the logo changes refit the slide's clips when its
// reading time changed, a picture leaves their lengths alone.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/src/error.h"
#include "project/src/slides/logo.h"

namespace palvoro {

struct EditorState;

namespace edits {

// The picture (the Before picture on Before / After slides) or, with
// `after`, the After picture; none removes it. A picture from outside the
// project is copied into its slide pictures first. Errors: "The slide no
// longer exists", "The After picture is available on Before / After slides",
// the copy's.
Status set_slide_picture(EditorState& s, std::uint64_t slide_id, bool after, std::optional<std::filesystem::path> picture);

// What the slide shows as its logo: the project's (following it, or also on
// an imported page), none, or one of its own, whose file must read as a logo
// and is kept with the project. The slide's logo overrides go, and a logo it
// had moved by hand goes back to where its position puts it. Errors: "The
// slide no longer exists", the logo file's.
Status set_slide_logo(EditorState& s, std::uint64_t slide_id, SlideLogo choice);
// A slide's own logo with a new picture, keeping the size, position and
// motion the slide shows now.
Status set_slide_logo_picture(EditorState& s, std::uint64_t slide_id, std::filesystem::path path);

// The logo the slide draws from before its overrides: the project's where
// it applies, its own, or none (also for a logo without a file).
std::optional<Logo> slide_logo_source(const EditorState& s, std::uint64_t slide_id);
// The size, position and motion wanted for this slide's logo, kept as
// overrides only where they differ from the logo's source. Errors: "The
// slide no longer exists", "Choose a logo first".
Status set_slide_logo_placement(EditorState& s, std::uint64_t slide_id, Logo wanted);
// The logo back to its source's placement; a slide that is gone changes
// nothing.
void reset_logo_placement(EditorState& s, std::uint64_t slide_id);

}  // namespace edits
}  // namespace palvoro
