#include "editor/src/state/edits/suggestion_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/time_labels.h"
#include "project/src/suggestions.h"
#include "project/src/timeline.h"

namespace palvoro::edits {

bool speed_up_typing(EditorState& s, const TypingSuggestion& run, double factor) {
  if (!std::isfinite(factor)) return false;
  const double asked = factor;
  factor = std::clamp(factor, 1.5, 8.0);
  auto next = typing::speed_up_suggestion(s.project.slices, run, factor);
  if (next == s.project.slices) return false;
  factor = asked;  // the label names the factor asked for
  edits::commit(s, "Speed up typing " + timeline::format_trimmed_number(factor), ProjectChange::slices(s.project, std::move(next)));
  edits::seal_unless_grouped(s);
  return true;
}

void dismiss_suggestion(EditorState& s, const std::string& key) {
  edits::commit(s, "Dismiss suggestion",
                ProjectChange::dismissed_suggestions(s.project,
                                                     suggestions::dismissed_with(s.project.dismissed_suggestions, key)));
  edits::seal_unless_grouped(s);
}

bool fix_restart(EditorState& s, const Restart& r) {
  if (!s.transcript) return false;
  const Restart one[1] = {r};
  auto next = restarts::cut_restarts(s.project.slices, s.transcript->words, one);
  if (next == s.project.slices || timeline::total_ms(next) < 50) return false;
  edits::commit(s, "Fix restart", ProjectChange::slices(s.project, std::move(next)));
  edits::seal_unless_grouped(s);
  return true;
}

}  // namespace palvoro::edits
