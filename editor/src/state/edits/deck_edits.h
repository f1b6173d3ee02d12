#pragma once
// Slides that come in whole: a default slide at a time, a deck's pages as
// page slides, and deleting one clip. Each is one undoable step.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro {

struct EditorState;

// A deck as its reader hands it over: its name, the page pictures in order
// and how many pages were left out (at most 300 come in).
struct Deck {
  std::string name;
  std::vector<std::filesystem::path> pages;
  std::uint64_t left_out = 0;
};

namespace edits {

inline constexpr std::size_t kDeckPageLimit = 300;

// Deletes the clip at `index` as "Delete clip" and puts the playhead at its
// start. Refused (false) while a take preview runs, for the only clip and
// for an index past the end.
bool delete_clip(EditorState& s, std::size_t index);

// A new title slide at output time `t` ("Add slide"); its id, or none while
// a take preview runs.
std::optional<std::uint64_t> add_default_slide(EditorState& s, double t);

// The deck's pages as page slides at output time `at`, each 5000 ms long, or
// `length_ms` (under the slide length rule) when given; the first new clip
// is selected. Returns the new slide ids in page order. Errors: "the video
// is being auditioned", "the deck has no pages", or where a page picture
// cannot be kept; nothing is committed then.
Result<std::vector<std::uint64_t>> insert_deck(EditorState& s, const Deck& deck, double at,
                                               std::optional<double> length_ms = std::nullopt);

// A deck name as one plain folder name: no separators, trimmed, "Deck" for
// an empty name, "." or "..".
std::string deck_folder_name(std::string_view name);

// Where a deck's files go: "assets/decks/<name>" in the project folder (the
// recording folder while the project has none), with " 2", " 3", ... added
// when that is taken.
std::filesystem::path deck_folder(const EditorState& s, const std::string& name);

// The width deck pages are drawn at: the larger side of the output, within
// 2560..4096 pixels.
std::uint32_t deck_page_size(const EditorState& s);

}  // namespace edits
}  // namespace palvoro
