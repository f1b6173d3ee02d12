#pragma once
// The agent strip: after an agent changed the project, a floating strip near
// the bottom left of the editor names the agent and the change for 12
// seconds (fading out in its last second; the pointer resting on it starts
// the 12 seconds again) and offers to take the change back. It goes at once
// when the agent's change stops being the newest step to undo.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/src/state/agent_note.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::agent_strip {

using agents::AgentEditNote;

inline constexpr double kShowSeconds = 12;
inline constexpr float kBottomInset = 56;

// What the strip's row reports: Undo or Close clicked, or nothing.
enum class RowResult : std::uint8_t { Undo = 0, Close = 1, Nothing = 2 };
enum class Answer : std::uint8_t { Undo, Closed, Showing };

// An agent's picture with the name of the agent it belongs to.
struct Logo {
  ui_kit::Id picture = 0;
  std::string agent;
};

struct RowInput {
  std::optional<Logo> logo;
  const AgentEditNote* note = nullptr;
  ui_kit::Color name_color;
  ui_kit::Color text_color;
};

// The row inside the strip's frame: the agent's badge (its logo when the
// logo is this agent's, else its initials), its name, the change text (at
// most 360 points wide), Undo and Close. `result` is written on a click.
void row(ui_kit::Ui& ui, const RowInput& input, RowResult& result);
// The change text cell of the row.
void change_text(ui_kit::Ui& ui, const AgentEditNote& note, ui_kit::Color color);

// Leaves the note of an agent's change just committed (replacing any
// earlier one), marked with the newest step to undo.
void note_agent_edit(EditorState& state, std::string agent, std::string label);
// Whether the note still belongs to the newest step to undo.
bool note_current(const AgentEditNote& note, const EditorState& state);

// Draws the strip for the note over the editor rectangle, `bottom_inset`
// above its bottom; hovering restarts the note's time (`now_ms`, the session
// clock). Closed once its time ran out or Close was clicked.
Answer show(ui_kit::Ui& ui, ui_kit::Rect editor, float bottom_inset, AgentEditNote& note, double now_ms,
            const std::optional<Logo>& logo);

// The editor frame's part: drops a note that is no longer current, shows
// the strip and carries out its answer (Undo runs the editor's undo).
void show_in_editor(Editor& editor, ui_kit::Ui& ui);

}  // namespace palvoro::agent_strip
