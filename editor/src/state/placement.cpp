// Putting newly recorded takes on the timeline as one undo step.

#include <algorithm>

#include "base/src/unicode.h"
#include "compositor/src/scene/auto_zoom.h"
#include "editor/src/state/editor_state.h"
#include "project/src/takes.h"

namespace palvoro {

namespace {


// Turns recorded takes into source slices, puts them into the slice list where the placement says,
// then names the takes and adds automatic zooms over them. Anchors are found by comparing whole
// slices, so the first of several equal ones is used. The changes share one edit group and label,
// and each starts from the project as the change before left it. Finally the first new clip is
// selected and the playhead moved to it.
std::optional<std::size_t> find_slice(const std::vector<Slice>& slices, const Slice& wanted) {
  auto it = std::find(slices.begin(), slices.end(), wanted);
  if (it == slices.end()) return std::nullopt;
  return static_cast<std::size_t>(it - slices.begin());
}

// The slice list with the new slices at the placement; appended whenever the
// anchor cannot be found, so new footage is never lost.
std::vector<Slice> placed(std::vector<Slice> slices, const PartPlacement& target, const std::vector<Slice>& added,
                          std::span<const TakeSpan> spans) {
  const auto append = [&] {
    slices.insert(slices.end(), added.begin(), added.end());
    return slices;
  };
  switch (target.kind) {
    case PartPlacement::Kind::End: return append();
    case PartPlacement::Kind::After: {
      const auto i = find_slice(slices, target.first);
      if (!i) return append();
      return takes::insert_after(slices, *i, added);
    }
    case PartPlacement::Kind::Between: {
      const auto a = find_slice(slices, target.first);
      const auto b = find_slice(slices, target.last);
      // Both ends must be found and in order; an inverted range is appended instead of replaced.
      if (!a || !b || *b < *a) return append();
      // The end is exclusive: anchors at 2 and 4 replace slices 2, 3 and 4 through the range 2 to
      // 5.
      return takes::replace_range(slices, *a, *b + 1, added);
    }
    case PartPlacement::Kind::Replace: {
      const auto i = find_slice(slices, target.first);
      if (!i) return append();
      return takes::replace_slice(slices, *i, added);
    }
    case PartPlacement::Kind::Take: {
      // In place of the take's first clip, its other clips gone; at the end
      // when no clip shows it.
      auto span = std::find_if(spans.begin(), spans.end(), [&](const TakeSpan& t) { return t.id == target.take_id; });
      if (span == spans.end()) return append();
      return takes::replace_take(slices, *span, added);
    }
  }
  return append();
}

}  // namespace

void EditorState::place_parts(const PartPlacement& target, std::span<const TakeSpan> takes, const std::string& label,
                              const std::optional<std::string>& name) {
  if (takes.empty()) return;
  end_take_preview();
  std::vector<Slice> added;
  for (const auto& t : takes) added.push_back(Slice::source(t.source_start_ms, t.source_end_ms));
  const auto spans = take_spans();
  auto next = placed(project.slices, target, added, spans);

  // Sealing is left out inside a group the caller opened, so that these changes join it; the check
  // after the group mirrors this one.
  if (!journal.group_open()) seal();
  begin_edit_group();
  pending_label = label;
  apply_change(ProjectChange::slices(project, std::move(next)), now_ms());

  const auto title = name ? std::string(unicode::trim(*name)) : std::string();
  if (!title.empty()) {
    auto list = project.takes;
    for (const auto& t : takes) {
      // An earlier label of the same take goes first, so each id keeps one label. Every take
      // placed in this call gets the same title.
      std::erase_if(list, [&](const TakeLabel& l) { return l.id == t.id; });
      list.push_back(TakeLabel{t.id, title, false});
    }
    pending_label = label;
    apply_change(ProjectChange::takes(project, std::move(list)), now_ms());
  }

  if (style.zoom.auto_zoom) {
    auto zooms = project.zooms;
    for (const auto& [start, end] : zoom::auto_spans(recording, style.zoom)) {
      // Spans are computed over the whole recording, and only those starting within a new take are
      // added. For a take from 5000 to 9000, a span from 8800 to 10200 counts and one starting at
      // 9000 does not.
      const bool inside = std::any_of(takes.begin(), takes.end(), [&, s = start](const TakeSpan& t) {
        return t.source_start_ms <= s && s < t.source_end_ms;
      });
      if (!inside) continue;
      ZoomItem z;
      z.id = project.next_zoom_id++;
      z.source_start_ms = start;
      z.source_end_ms = end;
      z.level = default_zoom_level;
      zooms.push_back(z);
    }
    pending_label = label;
    apply_change(ProjectChange::zooms(project, std::move(zooms)), now_ms());
  }

  end_edit_group();
  if (!journal.group_open()) seal();

  // `added` has a first element because empty `takes` returned early. If that slice is not found,
  // selection and playhead stay put.
  if (const auto j = find_slice(project.slices, added.front())) {
    const auto id = clips.id_at(*j);
    select_item(id ? SelectionKind::Clip : SelectionKind::None, id.value_or(0));
    const auto placed_slices = timeline::placed_slices(project.slices);
    if (*j < placed_slices.size()) set_playhead_clamped(placed_slices[*j].start_ms);
  }
}

}  // namespace palvoro
