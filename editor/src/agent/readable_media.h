#pragma once
// Whether a picture or logo file the project names can still be read. The
// answers are kept for the whole process, keyed by the path and the kind of
// check, and a file is decoded again only when its modification time or
// size changed on disk (or it appeared or went away).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palvoro {
struct EditorState;
}

namespace palvoro::readable_media {

enum class Check : std::uint8_t { Logo, Picture };

// True when the file reads as a logo (at 128 pixels) or as a picture. Any
// thread may ask; one check of a file runs at a time.
bool media_is_readable(const std::optional<std::filesystem::path>& path, Check check);

// A media path as the project means it: a relative one under the project
// folder when there is one, else as given.
std::filesystem::path in_project(const EditorState& state, const std::filesystem::path& path);

// The kinds of media the open project names whose files are missing or do
// not read, as short labels, each at most once, in this order: "project
// logo", "background image", "camera background image", "music" (the look's
// media), then "slide logo", "slide picture" and "After picture" (slide
// pictures only of slides on the timeline).
std::vector<std::string> missing_style_media(const EditorState& state);
std::vector<std::string> missing_media(const EditorState& state);

// The export warning for each missing label.
std::vector<std::string> missing_media_warnings(const EditorState& state);

}  // namespace palvoro::readable_media
