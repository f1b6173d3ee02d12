#pragma once
// The list of the video's parts in playing order: reorder by dragging, take
// one out, record one again, play from one, rename takes in place, put
// takes that are not in the video back; then the transitions section (the
// look of every join, how long transitions take). It changes the project
// only through the editor state's operations, one undo step each.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "project/src/takes.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
struct EditorState;
struct Project;
}  // namespace palvoro

namespace palvoro::takes_ui {

// The open rename of a take's name, one per strip.
struct RenameState {
  std::optional<std::string> buffer;  // present while a rename is open
  std::uint64_t row = 0;              // the row key of the cell
  std::uint64_t take = 0;
  bool focus = false;  // the field takes the keyboard on its next frame
};

// What the strip keeps between frames.
struct TakesUiState {
  std::optional<std::size_t> drag_source;
  RenameState rename;
};

// The colour of a take (by its id mod 8), or of a part without one (by its
// position mod 8).
ui_kit::Color take_color(std::uint64_t key);

// The name cell of a take's row; true on a plain click. `continues`: an
// earlier part of the list comes from the same take.
bool name_cell(RenameState& rename, ui_kit::Ui& ui, EditorState& s, std::uint64_t take, std::uint64_t row_key,
               bool continues, ui_kit::Rect row, float left_inset, float right_inset);

void takes_strip(Editor& e, TakesUiState& state, ui_kit::Ui& ui);
void transitions_section(Editor& e, ui_kit::Ui& ui);

}  // namespace palvoro::takes_ui
