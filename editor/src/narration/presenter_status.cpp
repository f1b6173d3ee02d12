/*
 * Chooses which of four rows a narration line shows for its presenter clip, and builds the row's
 * text and button. A running job comes first, then a missing clip (failed or not yet made), then a
 * ready clip with an optional redo. The functions keep no state: each row is worked out afresh
 * from the input, with the cost wording shared by the retry and redo tooltips.
 */
#include "editor/src/narration/presenter_status.h"

#include <cmath>

#include "ai/src/heygen/records.h"
#include "base/src/unicode.h"

namespace palvoro {

std::string short_error(std::string_view error) {
  if (const auto colon = error.rfind(": "); colon != std::string_view::npos) error.remove_prefix(colon + 2);
  // "Upload: rejected: Too long. Try less." has become "Too long. Try less." here and leaves as
  // "Too long".
  if (const auto stop = error.find(". "); stop != std::string_view::npos) error = error.substr(0, stop);
  while (!error.empty() && error.back() == '.') error.remove_suffix(1);
  const auto chars = unicode::code_points(error);
  // Counts code points, not bytes, so the cut can't split a multi-byte character.
  if (chars.size() <= 60) return std::string(error);
  std::string out;
  for (std::size_t i = 0; i < 59; ++i) unicode::append_utf8(out, chars[i]);
  return out + "…";
}

namespace {
std::string duration_text(double seconds) {
  // Rounds before splitting into minutes, so 59.6 gives "1 min" and not "60 s". Negative, infinite
  // and NaN lengths count as 0.
  const auto s = static_cast<long long>(std::llround(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0));
  if (s < 60) return std::to_string(s) + " s";
  if (s % 60 == 0) return std::to_string(s / 60) + " min";
  return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}
}  // namespace

std::string presenter_cost_text(const std::optional<std::string>& engine, double seconds) {
  const auto& e = heygen::parse_avatar_engine(engine);
  return "about " + heygen::presenter_cost_text(e, seconds) + " on HeyGen for " + duration_text(seconds) +
         " of video with " + std::string(e.label);
}

PresenterStatusRow presenter_status(const PresenterStatusInput& in) {
  using Row = PresenterStatusRow;
  Row row;
  // Tested before the clip, so a redo shows its progress while the old clip still exists.
  if (in.job && in.job->running) {
    row.kind = Row::Kind::Running;
    row.text = in.job->status;
    return row;
  }
  if (!in.clip) {
    // A finished job without a clip counts as failed. With a clip present, the row below stays
    // Ready.
    if (in.job) {
      row.kind = Row::Kind::Failed;
      row.badge = "Presenter failed";
      row.text = short_error(in.job->error.value_or(""));
      row.button = Row::Button{"Retry", "Try again: " + presenter_cost_text(in.engine_to_use, in.audio_seconds),
                               Row::kMakeRequest};
      return row;
    }
    row.kind = Row::Kind::NoClip;
    row.text = "No presenter clip yet";
    row.button = Row::Button{"Make", "Have the avatar speak this line (uses HeyGen credit)", Row::kMakeRequest};
    return row;
  }
  row.kind = Row::Kind::Ready;
  const auto& made_with = in.clip->engine;
  row.text = made_with ? " Presenter clip ready · " + std::string(heygen::parse_avatar_engine(made_with).label)
                       : " Presenter clip ready";
  // A clip with no recorded engine can be redone as soon as there is an engine to use; one with a
  // matching engine gets no button.
  const bool redo = made_with ? (!in.engine_to_use || *in.engine_to_use != *made_with) : in.engine_to_use.has_value();
  if (redo) {
    const std::string name(heygen::parse_avatar_engine(in.engine_to_use).label);
    row.button = Row::Button{"Redo in " + name,
                             "Make this clip again with " + name + ": " +
                                 presenter_cost_text(in.engine_to_use, in.clip->duration_ms / 1000.0) +
                                 ". This one stays until the new one is ready.",
                             Row::kRedoRequest};
  }
  return row;
}

}  // namespace palvoro
