#pragma once
// What the narration pane's AI presenter mode asks for: clips for some or
// all lines, clips made again after the HeyGen model changed, which lines
// can be presented now, what presenting the rest costs, the presenter's
// status line and row, and the toasts of finished and failed clips. All run
// on the UI thread; the clips are made by the presenter jobs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/src/settings/ai_settings.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
struct EditorState;
}  // namespace palvoro

namespace palvoro::narration_ui {
struct PaneState;
}

namespace palvoro::presenter {

using narration_ui::PaneState;

// The engine the AI settings chose for this avatar; none for any other
// avatar, so HeyGen uses that avatar's own.
std::optional<std::string> engine_for_avatar(std::string_view avatar_id, const AiSettings& settings);

// The asked lines, in the asked order, that can get a clip now: spoken,
// not being spoken or presented, without a clip for the chosen avatar, and
// spoken with the presenter voice when one is set.
std::vector<std::uint64_t> lines_to_present(PaneState& pane, const EditorState& s,
                                            const std::vector<std::uint64_t>& clip_ids);

// Starts clips for the lines that can be presented now; how many started.
std::size_t start_for_lines(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& clip_ids);

// Presents the lines (every line when none are given): adopts the AI
// settings' avatar when the project has none, speaks the lines that need
// it first and presents the rest, or says with a toast why nothing started.
void present_lines(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& clip_ids);

// The lines (all when none are given) whose clips were made with another
// engine than the chosen one, in narration order.
std::vector<std::uint64_t> lines_to_remake(PaneState& pane, const EditorState& s,
                                           const std::vector<std::uint64_t>& clip_ids);
// Makes those clips again; the old ones stay until the new ones are ready.
void remake_for_engine(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& clip_ids);

// "about $0.45 on HeyGen for 9 s of video with Avatar IV".
std::string cost_text(const std::optional<std::string>& engine, double seconds);
// The length of video a set of lines makes: the spoken lines' speech and
// the estimated length of those still to speak.
double video_seconds(const EditorState& s, const std::vector<std::uint64_t>& to_speak,
                     const std::vector<std::uint64_t>& spoken);
// The price of presenting those lines ("$1.50").
std::string cost_estimate(PaneState& pane, const EditorState& s, const std::vector<std::uint64_t>& to_speak,
                          const std::vector<std::uint64_t>& spoken);

// What the pane lists while the presenter is on for the project.
struct Summary {
  std::vector<std::uint64_t> to_speak;    // need speech first
  std::vector<std::uint64_t> to_present;  // can get a clip now
};
Summary summary(PaneState& pane, const EditorState& s);

// Collects the clip jobs' results and shows them: one toast with the first
// failure of the frame, or "Presenter ready" once the clips settled. Once
// per frame.
void show_results(Editor& e);

// The avatar the presenter row shows and its one-line status; none
// without an avatar in the project or the AI settings.
std::optional<std::pair<AvatarChoice, std::string>> status_line(const EditorState& s, const AiSettings& settings);

// The presenter's clickable row: a disc with the glyph, the title and the
// detail, a chevron on the right.
ui_kit::Response row(ui_kit::Ui& ui, std::string_view glyph, std::string_view title, std::string_view detail);

}  // namespace palvoro::presenter

namespace palvoro::narration_ui {

// Starts the clips of lines that were spoken to be presented, once their
// speech is ready; a line whose speaking failed is dropped.
void present_spoken(PaneState& pane, Editor& editor);

// Narration goes back to the AI voice: the project's presenter is taken
// out (an undo step) with the notice "Narrating with an AI voice".
void use_ai_voice(Editor& editor);

}  // namespace palvoro::narration_ui
