#pragma once
// The Callouts tab: adding callouts, highlights, blurs and loupes at the
// playhead, the look every callout follows unless it has its own, what lies
// over the screen in this video listed by time, and the shared look of
// callouts, highlights, blurs and the loupe behind "More settings".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/src/cells/blocks.h"
#include "project/src/callout_styles.h"

namespace palvoro::callouts_tab {

// One item of "In this video": a callout, a mask or a loupe.
struct CalloutRow {
  SelectionKind kind = SelectionKind::Callout;
  std::uint64_t id = 0;
  std::string label;
  double start_ms = 0;  // output time
  bool off = false;
  char32_t glyph = 0;   // masks and loupes
  CalloutColor color;   // callouts: their colour
  bool numbered = false;
  std::optional<CalloutStyle> look;  // callouts: the look their tile pictures
};
// Callouts, masks, then loupes, sorted by start (a stable sort).
std::vector<CalloutRow> rows(const EditorState& state);
// Where a click on a row puts the playhead: 400 ms into the item, within
// the video.
double row_playhead_ms(double start_ms, double total_ms);
// "1 callout", "3 callouts" and the like in the tab's notices.
std::string callout_count(std::string_view verb, std::size_t n);

// How many callouts could be written from the recorded clicks and are not
// in the project yet; 0 while suggestions are off.
std::size_t suggestion_count(const EditorState& state);
// "1 callout ready", "3 callouts ready".
std::string ready_title(std::size_t n);

// The tiles under "Add at the playhead": each asks for its editor command.
void add_menu_items(ui_kit::Ui& ui, std::vector<EditorEffect>& requests);

// "Fine-tune callouts": the shared look of every callout that does not
// pick its own (exact size, the label look rows, the spotlight's dim while
// that look is in use, suggestions). Answers the change's undo label.
std::vector<SettingSpec> label_look_rows(CardStyle& cards);
std::optional<std::string> fine_tune_body(ui_kit::Ui& ui, std::span<const Callout> callouts, Style& working);

void body(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::callouts_tab
