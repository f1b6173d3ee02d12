/*
 * Applies the timeline's hand edits to the editor state. Trims, lengths, volume lines and
 * voiceovers are built as complete new lists and handed to apply_change, with pending_label naming
 * the step, so the project's lists are not altered in place. The music volume takes another path
 * because it belongs to the style. The blade's cut borrows the selection and the playhead to drive
 * split_at_playhead, and sends narration lines to split_narration_line instead.
 */
#include "editor/src/state/edits/timeline_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"
#include "project/src/slice_edits.h"
#include "project/src/takes.h"

namespace palvoro::edits {

void trim_clip(EditorState& s, std::size_t index, bool end_edge, double x) {
  if (s.slice_preview || !std::isfinite(x)) return;
  const std::vector<Slice>& slices = s.project.slices;
  if (index >= slices.size() || !slices[index].is_source()) return;
  const std::vector<TakeSpan> spans = s.take_spans();
  const auto [lo, hi] = takes::slice_limits(slices, spans, index);
  // Without a take around it a slice may shrink but not grow.
  constexpr double kAsItIs = std::numeric_limits<double>::quiet_NaN();
  std::vector<Slice> next = timeline::trim_edge(slices, index, end_edge, x, std::isfinite(lo) ? lo : kAsItIs,
                                                std::isfinite(hi) ? hi : kAsItIs);
  // Set without a check, so a label that was already pending is replaced here, unlike in
  // replace_voiceover and set_volume_line.
  s.pending_label = "Trim clip";
  s.apply_change(ProjectChange::slices(s.project, std::move(next)), s.now_ms());
}

// The edit is made on a copy so that the clamped result can be compared with the current list: a
// take that ends up equal records no step and leaves the pending label alone.
void replace_voiceover(EditorState& s, std::uint64_t id, VoiceoverTake take, const std::string& label) {
  std::vector<VoiceoverTake> next = s.project.voiceovers;
  auto it = std::find_if(next.begin(), next.end(), [&](const VoiceoverTake& t) { return t.id == id; });
  if (it == next.end()) return;
  // The finite check comes first because clamp would pass NaN through. A volume of 2.5 becomes 2,
  // NaN becomes 1.
  take.volume = std::isfinite(take.volume) ? std::clamp(take.volume, 0.0, 2.0) : 1.0;
  if (!take.slide) {
    const double most = std::max(s.recording_length_ms(), 0.0);
    take.anchor_source_ms = std::isfinite(take.anchor_source_ms) ? std::clamp(take.anchor_source_ms, 0.0, most) : 0.0;
  }
  *it = std::move(take);
  if (next == s.project.voiceovers) return;
  if (!s.pending_label) s.pending_label = label;
  s.apply_change(ProjectChange::voiceovers(s.project, std::move(next)), s.now_ms());
}

// The fixed-length flag and the new slices are two changes, so a group holds them together as one
// step. A slide that is already fixed gets the slices change alone.
void set_slide_length(EditorState& s, std::uint64_t id, double ms) {
  s.begin_edit_group();
  auto slide = std::find_if(s.project.slides.begin(), s.project.slides.end(), [&](const SlideItem& x) { return x.id == id; });
  if (slide != s.project.slides.end() && !slide->fixed_length) {
    std::vector<SlideItem> next = s.project.slides;
    // The iterator serves only to find the position here; it is not used after apply_change, which
    // may replace the list it points into.
    next[static_cast<std::size_t>(slide - s.project.slides.begin())].fixed_length = true;
    s.pending_label = "Slide length";
    s.apply_change(ProjectChange::slides(s.project, std::move(next)), s.now_ms());
  }
  s.pending_label = "Slide length";
  s.apply_change(ProjectChange::slices(s.project, slides::with_slide_length(s.project.slices, id, ms)), s.now_ms());
  s.end_edit_group();
}

void set_hold_length(EditorState& s, std::uint64_t id, double ms) {
  s.pending_label = "Hold length";
  s.apply_change(ProjectChange::slices(s.project, slides::with_slide_length(s.project.slices, id, ms)), s.now_ms());
}

void set_volume_line(EditorState& s, VolumeTrack track, std::vector<VolumePoint> points, const std::string& label) {
  if (!s.pending_label) s.pending_label = label;
  s.apply_change(ProjectChange::volume_lines(s.project, volume::replace_line(s.project.volume_lines, track, std::move(points))),
                 s.now_ms());
}

// Goes through set_style, which takes the label directly, so pending_label is not touched here.
void set_music_volume(EditorState& s, const std::string& label, double volume) {
  Style next = s.style;
  next.audio.music.volume = volume;
  s.set_style(std::move(next), label);
}

std::vector<std::string> cut_items_at(EditorState& s, std::span<const SelectedItem> keys, double t) {
  if (s.slide_preview) return {};
  const SelectedItem selected = s.selected;
  const std::vector<SelectedItem> multi = s.multi_selection;
  const double playhead = s.playhead_ms;
  std::vector<std::string> names;
  bool clip_cut = false;
  // The inner max keeps the upper bound from falling below 0, as clamp needs its bounds in order.
  t = std::clamp(t, 0.0, std::max(timeline::total_ms(s.project.slices), 0.0));
  s.begin_edit_group();
  for (const SelectedItem& key : keys) {
    const SelectionKind k = key.kind;
    if (k == SelectionKind::NarrationClip) {
      if (split_narration_line(s, key.id, t)) names.push_back("narration line");
      continue;
    }
    // Only clips and the span items split at the playhead can be cut.
    if (k != SelectionKind::Clip && k != SelectionKind::Zoom && k != SelectionKind::CameraLayout &&
        k != SelectionKind::Mask && k != SelectionKind::Loupe)
      continue;
    // Every clip key at one time names the one clip shown there.
    if (key.kind == SelectionKind::Clip) {
      // The flag is set before the split is tried, so two clip keys lead to one attempt even when
      // that attempt is refused.
      if (clip_cut) continue;
      clip_cut = true;
    }
    // split_at_playhead takes its item and its time from the state, so both are set again for each
    // key rather than once before the loop.
    s.selected = key;
    s.playhead_ms = t;
    if (auto name = split_at_playhead(s)) names.push_back(*name);
  }
  s.end_edit_group();
  // The caller's selection goes back before prune_selection runs, so that pruning works on it and
  // not on the last key cut.
  s.selected = selected;
  s.multi_selection = multi;
  s.prune_selection();
  s.set_playhead_clamped(playhead);
  return names;
}

bool split_narration_line(EditorState& s, std::uint64_t id, double t) {
  const std::vector<NarrationClip>& list = s.project.narration;
  const auto it = std::find_if(list.begin(), list.end(), [&](const NarrationClip& c) { return c.id == id; });
  if (it == list.end()) return false;
  const std::optional<double> start = it->output_start_ms(s.project.slices);
  if (!start) return false;
  const double length = it->duration_ms();
  // Written as a negated range so that a NaN time is refused too. A line that starts at 2000 and
  // lasts 3000 can be split strictly between 2001 and 4999.
  if (!(*start + 1 < t && t < *start + length - 1)) return false;
  auto words = narration::split_text_at(*it, t - *start);
  // The split point is counted from the line's own start: t 3200 in a line starting at 2000 is
  // passed as 1200.
  if (!words) return false;
  std::vector<NarrationClip> next = list;
  NarrationClip& first = next[static_cast<std::size_t>(it - list.begin())];
  // Copied before the text is moved out below, so the new line inherits the other settings. The
  // reference first must not be used after the push_back, which may move the list's storage.
  NarrationClip rest = first;
  // The first half keeps its audio record, which no longer matches its
  // words, so it reads as not spoken yet.
  first.text = std::move(words->first);
  rest.text = std::move(words->second);
  rest.audio.reset();
  // The id is drawn only after every refusal above, so a refused split uses up none.
  rest.id = s.project.next_zoom_id++;
  rest.move_to(s.project.slices, t);
  next.push_back(std::move(rest));
  commit(s, "Split narration line", ProjectChange::narration(s.project, std::move(next)));
  return true;
}

}  // namespace palvoro::edits
