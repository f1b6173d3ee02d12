/*
 * Sums up the voiceover takes for display and writes two kinds of change: the take list through
 * `apply_change`, and the master volume through the style.
 */
#include "editor/src/state/edits/voiceover_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/editor_state.h"
#include "editor/src/state/time_labels.h"

namespace palvoro::takes {

std::string voiceover_summary(std::span<const VoiceoverTake> takes) {
  double total = 0;
  for (const VoiceoverTake& t : takes) total += std::max(t.duration_ms, 0.0);
  const std::size_t n = takes.size();
  return std::to_string(n) + (n == 1 ? " take" : " takes") + " · " + timeline::format_duration(total);
}

bool all_voiceovers_muted(std::span<const VoiceoverTake> takes) {
  // `all_of` is true for an empty list, so emptiness is tested first.
  return !takes.empty() && std::all_of(takes.begin(), takes.end(), [](const VoiceoverTake& t) { return t.muted; });
}

void set_labelled_edit(EditorState& s, const std::string& label, std::vector<VoiceoverTake> list) {
  s.pending_label = label;
  s.apply_change(ProjectChange::voiceovers(s.project, std::move(list)), s.now_ms());
}

void set_master_volume(EditorState& s, double volume) {
  Style next = s.style;
  // Clamping would let NaN through, so finiteness is checked first; infinity therefore also gives
  // 1, not 2.
  next.audio.master_volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 2.0) : 1.0;
  s.set_style(std::move(next), "Master volume");
}

}  // namespace palvoro::takes
