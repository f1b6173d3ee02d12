#include "editor/src/state/edits/deck_edits.h"

#include <algorithm>
#include <system_error>

#include "base/src/unicode.h"
#include "editor/src/state/asset_stage.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/media.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/placement.h"

namespace palvoro::edits {

namespace fs = std::filesystem;

namespace {

constexpr double kPageMs = 5000;

// Puts the slides and the slice list in as one step: the slides first, so
// that pruning at the group's end sees the clips that show them.
void commit_slides(EditorState& s, const std::string& label, std::vector<SlideItem> added,
                   std::vector<Slice> slices) {
  s.begin_edit_group();
  std::vector<SlideItem> next = s.project.slides;
  for (SlideItem& slide : added) next.push_back(std::move(slide));
  commit(s, label, ProjectChange::slides(s.project, std::move(next)));
  commit(s, label, ProjectChange::slices(s.project, std::move(slices)));
  s.end_edit_group();
  seal_unless_grouped(s);
}

void select_clip_at(EditorState& s, std::size_t index) {
  if (auto id = s.clips.id_at(index)) s.select_item(SelectionKind::Clip, *id);
  else s.select_item(SelectionKind::None, 0);
}

}  // namespace

bool delete_clip(EditorState& s, std::size_t index) {
  if (s.slice_preview || s.project.slices.size() <= 1 || index >= s.project.slices.size()) return false;
  return delete_clips(s, {index}) == 1;
}

std::optional<std::uint64_t> add_default_slide(EditorState& s, double t) {
  if (s.slice_preview) return std::nullopt;
  const std::uint64_t id = slides::next_slide_id(s.project.slides, s.project.slices);
  SlideItem slide = SlideItem::new_default(SlideStartKind::Title, id);
  const double length = slides::clamp_slide_length_ms(SlideItem::reading_ms(slide));
  slides::Insertion placed = slides::insert_slide_at(s.project.slices, id, t, length);
  const std::size_t index = placed.index;
  commit_slides(s, "Add slide", {std::move(slide)}, std::move(placed.slices));
  select_clip_at(s, index);
  return id;
}

Result<std::vector<std::uint64_t>> insert_deck(EditorState& s, const Deck& deck, double at,
                                               std::optional<double> length_ms) {
  if (s.slice_preview) return fail("the video is being auditioned");
  if (deck.pages.empty()) return fail("the deck has no pages");
  const std::uint64_t first = slides::next_slide_id(s.project.slides, s.project.slices);
  std::vector<SlideItem> added;
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < deck.pages.size(); ++i) {
    fs::path picture = deck.pages[i];
    if (s.agent_stage) {
      // An agent's pages wait in its stage until its batch commits.
      auto kept = projects::stage_picture_path(*s.agent_stage, picture);
      if (!kept) return tl::unexpected(kept.error());
      picture = *kept;
    } else if (s.folder) {
      auto kept = assets::slide_picture_path(picture, *s.folder);
      if (!kept) return tl::unexpected(kept.error());
      picture = *kept;
    }
    SlideItem slide = SlideItem::new_page(first + i, std::move(picture));
    slide.deck = DeckPage{first, deck.name, i + 1};
    ids.push_back(slide.id);
    added.push_back(std::move(slide));
  }
  const double length = length_ms ? slides::clamp_slide_length_ms(*length_ms) : kPageMs;
  slides::Insertion placed = slides::insert_slides_at(s.project.slices, ids, at, length);
  const std::size_t index = placed.index;
  commit_slides(s, "Add \u201c" + deck.name + "\u201d", std::move(added), std::move(placed.slices));
  select_clip_at(s, index);
  const timeline::Layout layout(s.project.slices);
  if (index < s.project.slices.size()) s.set_playhead_clamped(layout.start_of(index) + 1);
  return ids;
}

std::string deck_folder_name(std::string_view name) {
  std::string plain;
  for (char c : name) plain.push_back(c == '/' || c == '\\' || c == '\0' ? ' ' : c);
  const std::string trimmed(unicode::trim(plain));
  // "." and ".." would name the decks folder or the assets folder itself.
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "Deck";
  return trimmed;
}

fs::path deck_folder(const EditorState& s, const std::string& wanted) {
  const fs::path base = s.folder.value_or(s.project.recording) / "assets" / "decks";
  const std::string name = deck_folder_name(wanted);
  fs::path candidate = base / name;
  auto taken = [](const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  };
  // A folder that cannot be looked at counts as taken; the bound keeps such
  // a parent from holding the loop.
  for (std::uint64_t n = 2; taken(candidate) && n < 100000; ++n) candidate = base / (name + " " + std::to_string(n));
  return candidate;
}

std::uint32_t deck_page_size(const EditorState& s) {
  const std::uint32_t side = std::max(s.style.width, s.style.height);
  return std::clamp<std::uint32_t>(side, 2560, 4096);
}

}  // namespace palvoro::edits
