#pragma once
// The narration writer: a small floating card in which the person writes one
// narration line for an exact moment of the video. It shows that moment,
// takes the words in one line and adds them as a narration line on Enter,
// "Add" or a press outside it, as one undo step; Escape drops it.

#include <cstdint>
#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::narration_ui {

// The open writer (the editor holds it while it shows).
struct NarrationWriter {
  std::string text;
  double at_ms = 0;      // output time of the line
  ui_kit::Vec2 anchor;   // the screen point it floats beside
  std::optional<std::uint32_t> opened_frame;  // frames drawn so far, from 0
  bool focus_request = true;
  // The voice that will speak the line, as chosen when the writer opened.
  std::string voice_id;
  std::string voice_name;  // empty: no voice chosen
  std::string model_id;
  // The pointer buttons as the last frame saw them.
  bool buttons_before = false;
};

// "Narration at 1:23.45": hundredths floored, negative times as 0:00.00.
std::string writer_heading(double at_ms);
// The footer's words: who will speak the line, or that a voice is missing.
std::string writer_footer_text(const std::string& voice_name);

// What drawing the writer's contents asks of its host.
struct WriterOutcome {
  bool submit = false;  // Enter, or "Add"
  bool escape = false;  // Escape in the field
};
// The header, the one-line field and the footer, 320 wide.
WriterOutcome writer_body(ui_kit::Ui& ui, NarrationWriter& w);

// Opens the writer for a line at `at_ms`, beside `anchor`.
void open_narration_writer(Editor& e, double at_ms, ui_kit::Vec2 anchor);
// Draws the open writer over the editor and finishes it: a press outside
// it from its second frame on, Enter or "Add" add the trimmed line ("Added a
// narration line"); Escape or a blank line close it without a change.
void show_narration_writer(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::narration_ui
