/*
 * Divides voiceover takes by output time, either around a removed span or at the joins between
 * slices. Both functions return new lists and leave committing to the caller, but they draw fresh
 * ids from the project's `next_zoom_id` as they go. A take with no span on the given slices is
 * passed through unchanged.
 */
#include "editor/src/state/edits/voiceover_takes.h"

#include "project/src/camera_takes.h"
#include "project/src/timeline.h"

namespace palvoro::voiceover_takes {

std::vector<VoiceoverTake> cut_span(std::span<const VoiceoverTake> takes, std::span<const Slice> slices, double a,
                                    double b, Project& project) {
  const double total = timeline::total_ms(slices);
  std::vector<VoiceoverTake> out;
  for (const VoiceoverTake& take : takes) {
    const auto span = take.output_span(slices);
    if (!span) {
      out.push_back(take);
      continue;
    }
    // Pieces are tested rather than the whole span, so a cut falling in a gap between them leaves
    // the take alone.
    bool touched = false;
    for (const VoiceoverPiece& p : VoiceoverTake::output_pieces(take, slices))
      touched = touched || (p.out_end > a && p.out_start < b);
    if (!touched) {
      out.push_back(take);
      continue;
    }
    const double s = span->start, e = span->end;
    // For a take at 1000..5000 and a cut of 2000..3000, the left part is retimed by 3000 at its
    // end and the right part by 2000 at its start. A remainder shorter than `kMinPartMs` is
    // dropped, so a take can vanish entirely.
    if (a - s >= kMinPartMs) {
      const double end = take.pieces.empty() ? s + take.duration_ms : e;
      VoiceoverTake left = take.retime(slices, true, end - a);
      left.untrimmed_pieces.clear();
      out.push_back(std::move(left));
    }
    if (b < total && e - b >= kMinPartMs) {
      VoiceoverTake right = take.retime(slices, false, b - s);
      right.untrimmed_pieces.clear();
      // The tail keeps the take's id only when the cut begins at or before the take's start.
      if (a > s) right.id = project.next_zoom_id++;
      out.push_back(std::move(right));
    }
  }
  return out;
}

std::vector<VoiceoverTake> split_at_slice_edges(const VoiceoverTake& take, std::span<const Slice> slices,
                                                Project& project, bool slide_joins_only) {
  const auto span = take.output_span(slices);
  if (!span) return {take};
  double s = span->start;
  const double e = span->end;
  const double total = timeline::total_ms(slices);
  const std::vector<PlacedSlice> placed = timeline::placed_slices(slices);
  std::vector<VoiceoverTake> parts;
  VoiceoverTake current = take;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const double x = placed[i].start_ms + slices[placed[i].index].output_len_ms();
    if (x >= total) break;
    // Only joins strictly inside what remains of the take divide it; the last placed slice has no
    // join after it.
    if (x <= s || x >= e || i + 1 == placed.size()) continue;
    if (slide_joins_only && slices[placed[i].index].is_source() && slices[placed[i + 1].index].is_source()) continue;
    VoiceoverTake head = current;
    head.duration_ms = x - s;
    parts.push_back(std::move(head));
    // A take at 1000..6000 with a trim of 200, split at 3000, leaves a head of 2000 ms and a
    // remainder with trim 2200 and length 3000. The file's origin stays at 800 for both (1000 -
    // 200 and 3000 - 2200), so the sound does not shift.
    current.trim_start_ms += x - s;
    current.duration_ms = e - x;
    // The remainder starts at x: its pieces are laid there now, since a
    // take's place on the timeline is read from its pieces.
    current.pieces = camera_takes::place_pieces(slices, x - current.trim_start_ms,
                                                current.trim_start_ms + current.duration_ms, x);
    // Anchored where it now starts, so that a slide keeps its part when it moves.
    if (slide_joins_only) current.refresh_from_pieces();
    current.id = project.next_zoom_id++;
    s = x;
  }
  parts.push_back(std::move(current));
  for (VoiceoverTake& part : parts) {
    part.page_only = part.slide.has_value();
    // Each head still carries the pieces of the longer take it was copied from, so pieces are laid
    // again for its own length.
    if (auto t = part.output_start_ms(slices))
      part.pieces = camera_takes::place_pieces(slices, *t - part.trim_start_ms, part.trim_start_ms + part.duration_ms, *t);
  }
  return parts;
}

}  // namespace palvoro::voiceover_takes
