/*
 * Turns a finished recording into one or more voiceover takes. The times are checked first, then
 * slices and takes are prepared as copies, and both lists are committed inside one edit group
 * before the new take is selected.
 */
#include "editor/src/state/edits/voiceover_take.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/voiceover_takes.h"
#include "project/src/timeline.h"

namespace palvoro::voiceover_record {

bool add_take(EditorState& s, const std::string& file, double duration_ms, double anchor_ms, double start_playhead_ms,
              std::span<const SlideWait> waits, bool split, const std::string& label) {
  const double start = std::max(start_playhead_ms, 0.0);
  // Sound from before the playhead is trimmed: with the playhead at 2000 and the anchor at 1700,
  // the first 300 ms are skipped and the take starts at 2000.
  const double lead_in = std::max(start - anchor_ms, 0.0);
  const double usable = duration_ms - lead_in;
  // Written as a negation so that NaN in any of the three times is refused too.
  if (!(usable >= 100)) return false;
  const double at = anchor_ms >= start ? anchor_ms : std::isnan(anchor_ms) ? anchor_ms : start;
  if (!(timeline::total_ms(s.project.slices) > at)) return false;

  Project& p = s.project;
  const std::uint64_t id = p.next_zoom_id++;
  // The waits are applied before the take is placed, so its position and splits are worked out
  // against the lengthened slices.
  std::vector<Slice> slices = waits.empty() ? p.slices.items() : slides::lengthen_slides(p.slices, waits);
  const bool slices_changed = slices != p.slices;

  VoiceoverTake take;
  take.id = id;
  take.file = file;
  take.file_ms = duration_ms;
  take.move_to(slices, at);
  take.trim_start_ms = lead_in;
  take.duration_ms = usable;
  s.new_voiceover_files.push_back(file);

  std::vector<VoiceoverTake> takes = p.voiceovers;
  if (split) {
    // The first part keeps `id`, so the selection below finds it after a split as well.
    for (VoiceoverTake& part : voiceover_takes::split_at_slice_edges(take, slices, p, true)) takes.push_back(std::move(part));
  } else {
    takes.push_back(std::move(take));
  }

  s.begin_edit_group();
  if (slices_changed) edits::commit(s, label, ProjectChange::slices(s.project, std::move(slices)));
  edits::commit(s, label, ProjectChange::voiceovers(s.project, std::move(takes)));
  s.end_edit_group();
  edits::seal_unless_grouped(s);
  s.select_item(SelectionKind::VoiceoverTake, id);
  return true;
}

}  // namespace palvoro::voiceover_record
