#pragma once
// The body of the speech clean-up sheet: one row per kind of thing the
// clean-up can cut (filler words, lines said twice, false starts, coughs and
// throat clears, long pauses), each with its switch, its count and a hint.
// It only shows and toggles the choices; the plan counts before it and the
// sheet applies after.

#include <optional>
#include <string>
#include <string_view>

#include "project/src/transcript/cleanup.h"
#include "project/src/transcript/fillers.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::transcript_ui {

struct CleanupListInput {
  CleanupChoices* choices = nullptr;
  const CleanupPlan* plan = nullptr;
  const FillerProfile* filler_language = nullptr;  // the transcript's
  bool* count_extra = nullptr;  // the language's ambiguous word counts as a filler
  bool has_notes = false;
  bool heard = false;           // the listening for coughs has answered
  bool anything = false;        // there is something to clean up
};

// The language's ambiguous filler word, "like" when it has none.
std::string ambiguous_filler(const FillerProfile& fillers);

void cleanup_list(ui_kit::Ui& ui, const CleanupListInput& in, float width);

}  // namespace palvoro::transcript_ui
