#pragma once
// A narration line's card, right of its time chip: the words, retyped in
// place in a box of several lines; whether the line is spoken; for the
// selected line Delete, Move to the playhead and its speak button; and a
// warning when the spoken audio runs into the next line or past the end.

#include <cstdint>
#include <optional>
#include <string>

#include "ai/src/settings/ai_settings.h"
#include "project/src/narration.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::narration_ui {

// Which line is being reworded, kept by the pane across frames. At most one
// line is reworded at a time.
struct RewordState {
  std::optional<std::uint64_t> line;
  std::string text;                    // its words as edited
  std::optional<std::uint64_t> focus;  // give the line's box the keyboard once
};

struct LineCardInput {
  const NarrationClip* line = nullptr;
  RewordState* reword = nullptr;
  ui_kit::Color text, warning;
  bool selected = false;
  std::optional<double> start_ms;       // the line's output start (none: its moment is cut)
  std::optional<double> next_start_ms;  // the next line's
  double video_ms = 0;                  // the output length
  std::optional<std::string> presenter_engine;  // the model the presenter's clips are made with
  AiSettings ai;            // the voice and model chosen now, against which the line's audio is current
  bool presenting = false;  // the pane is in the AI presenter mode
  bool present_when_spoken = false;  // the presenter says the line once its speech is ready
};

// What the card asks of the pane after it is drawn.
struct LineCardResult {
  bool speak = false;    // speak this line (in the presenter mode: speak and present it)
  bool present = false;  // speak it when needed, then have the presenter say it
  bool remake = false;   // make its presenter clip again with the chosen model
};

LineCardResult line_card(ui_kit::Ui& ui, Editor& e, const LineCardInput& in);
// The spoken state and, for the selected line, the buttons.
LineCardResult line_controls(ui_kit::Ui& ui, Editor& e, const LineCardInput& in);
// Delete, Move to the playhead and, with a label, the speak button.
LineCardResult line_buttons(ui_kit::Ui& ui, Editor& e, const LineCardInput& in,
                            const std::optional<std::string>& speak_label);
// With an AI presenter in the project: the line's presenter clip (being
// made, failed, ready or missing) and its Make, Retry or Redo button.
LineCardResult presenter_line(ui_kit::Ui& ui, const EditorState& s, const NarrationClip& line,
                              const std::optional<std::string>& engine);

// "Runs into the next line", "Runs past the end of the video" or empty: the
// spoken audio's end against the next line's start, then the video's end,
// more than 1 ms past counting.
std::string length_warning(std::optional<double> start_ms, const NarrationClip& line,
                           std::optional<double> next_start_ms, double video_ms);

}  // namespace palvoro::narration_ui
