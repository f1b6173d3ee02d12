#pragma once
// The Narrator tab: the AI voice that reads the script, its quality, the
// script's lines in playback order with their time chips, what is left to
// speak, and the box that adds a line at the playhead. Speaking runs on the
// editor's background speech work (the one the agents' speak uses); the
// pane hands lines to it and tells the person what came back.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ai/src/settings/ai_settings.h"
#include "base/src/error.h"
#include "editor/src/state/narration_jobs.h"
#include "editor/src/narration/line_card.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/narration/voice_picker.h"
#include "editor/src/narration/avatar_picker.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro {
struct Editor;
struct EditorState;
struct NarrationClip;
}  // namespace palvoro

namespace palvoro::narration_ui {

// What the pane needs of the editor's background work.
struct NarrationWork {
  // The AI settings as last read (read again at most every 2 s).
  std::function<AiSettings()> settings;
  // Reloads `ai.json`, applies the change and saves it under the settings
  // lock; what was saved.
  std::function<Result<AiSettings>(const std::function<void(AiSettings&)>&)> update;
  // Whether the person has a key for the service (true: HeyGen).
  std::function<bool(bool heygen)> has_key;
  // Starts speaking the lines on the speech work.
  std::function<Status(const EditorState&, std::vector<narration_jobs::LineToSpeak>)> speak;
  // The service's stored key (true: HeyGen).
  std::function<std::optional<std::string>(bool heygen)> key;
  // The person's ElevenLabs voices listed with a key, and a typed key
  // stored; both run on the voice picker's thread.
  std::function<Result<std::vector<Voice>>(const std::string& key)> list_voices;
  std::function<Status(bool heygen, const std::string& key)> save_key;
  // The person's HeyGen looks and voices, listed on the pickers' threads.
  std::function<Result<std::vector<heygen::Look>>(const std::string& key)> list_looks;
  std::function<Result<std::vector<heygen::Voice>>(const std::string& key)> list_heygen_voices;
  // Makes presenter clips with the person's HeyGen key.
  std::function<presenter::Maker(const std::string& key)> clip_maker;
};

struct PaneState {
  std::optional<NarrationWork> work;
  std::string typed;           // the line being written
  bool focus_request = false;  // puts the keyboard into the writer once
  std::optional<std::uint64_t> scroll_target;
  RewordState reword;  // the line whose words are being retyped
  voice_picker::VoicePickerState voices;  // the narrator voice picker
  // Lines handed to the speech by this pane, with the words they were
  // handed with, for the session they belong to.
  std::uint64_t session = 0;
  std::map<std::uint64_t, std::string> speaking;
  std::size_t batch_spoken = 0;
  bool batch_failed = false;

  // ---- The AI presenter mode
  // The pane shows the presenter mode although the project has no avatar.
  bool presenter_wanted = false;
  // The project the mode was last decided for.
  std::optional<std::optional<std::filesystem::path>> mode_project;
  bool presenter_unfolded = false;  // the avatar, model and voice shown
  // Lines being spoken that get their clips once their speech is ready.
  std::set<std::uint64_t> present_when_spoken;
  avatar_picker::AvatarPickerState avatars;
  voice_picker::VoicePickerState presenter_voices;  // HeyGen voices (its flag is set where it is drawn)
};

// The pane of the editor (made on first use).
PaneState& pane_of(Editor& e);

// The voice lines are spoken with: the chosen voice and its quality.
struct NarratorChoice {
  std::optional<VoiceChoice> voice;
  std::string model;
};
NarratorChoice narrator_choice(const AiSettings& settings);
// The narrator as the pane's settings give it now.
NarratorChoice current_narrator(PaneState& pane);
// The AI settings as the pane reads them (again at most every 2 s).
AiSettings pane_settings(PaneState& pane);
// Stores a change through the settings lock; what was saved.
Result<AiSettings> update_settings(PaneState& pane, const std::function<void(AiSettings&)>& change);

// Whether the pane narrates with the AI presenter: the project has one, or
// the person asked for it. A new project without lines opens in the mode
// last chosen; one with lines but no presenter in the AI voice mode.
bool presenter_mode(PaneState& pane, const EditorState& s);
// The mode control's two switches: the presenter (the settings' avatar is
// adopted as one undo step, or the avatar list opens) and the AI voice (the
// project's presenter is taken out). Both remember the choice in ai.json.
void use_presenter(PaneState& pane, Editor& e);
void use_ai_voice(PaneState& pane, Editor& e);
// The voice of the current mode: the presenter voice with its HeyGen model
// ("heygen-catalog" without one), or the AI voice and its quality.
NarratorChoice mode_choice(PaneState& pane, const EditorState& s);
// What a voice picker reaches through the pane's work (true: the
// presenter's HeyGen voices).
voice_picker::VoiceService voice_service(PaneState& pane, Editor& e, bool heygen);
// The line's speech is being made.
bool being_spoken(const EditorState& s, std::uint64_t id);
// A model whose id starts with "heygen" is spoken by HeyGen, any other by
// ElevenLabs.
bool heygen_model(std::string_view model);

// The ids of the lines that need speech with `choice`, in project order:
// without a voice every line without current audio; with one, every line
// not being spoken whose current audio is missing or was made with another
// voice or model.
std::vector<std::uint64_t> lines_to_speak(const NarratorChoice& choice, const EditorState& s);

// "2 lines not spoken yet, 1 line use an older voice"; empty when nothing
// is left. `older` is set when some lines have audio of another voice.
struct SpeakSummary {
  std::size_t not_spoken = 0;
  std::size_t older = 0;
  std::size_t characters = 0;  // of the trimmed words to speak
  std::string text;
  std::string button;  // "Speak all" or "Update all"
};
SpeakSummary speak_summary(const NarratorChoice& choice, const EditorState& s);

// The lines in playback order: by output start, lines with no place on the
// output last, ties in project order.
struct ListRow {
  std::optional<double> start_ms;
  NarrationClip clip;
};
std::vector<ListRow> list_rows(const EditorState& s);

// "1:05.32" from floor(max(t, 0) / 10) hundredths.
std::string line_time_text(double ms);

}  // namespace palvoro::narration_ui

namespace palvoro::narration {

// The speech to ask for the lines `ids`, in that order: a line being voiced
// already (in `in_progress` without an outcome), a line not found and a line
// of white space give none.
std::vector<narration_jobs::LineToSpeak> lines_to_voice(
    std::span<const std::uint64_t> ids, const std::map<std::uint64_t, std::optional<std::string>>& in_progress,
    std::span<const NarrationClip> lines, const std::string& voice_id, const std::string& model_id);

}  // namespace palvoro::narration

namespace palvoro::narration_ui {

// Speaks the asked lines with the chosen voice (again where they are
// spoken already), or with none every line that needs it; or says with a
// toast why nothing started.
// Returns how many lines were handed to the speech.
std::size_t speak_lines(PaneState& pane, Editor& e, const std::vector<std::uint64_t>& ids);
// Shows one line in the Narrator tab: selected, scrolled to and open in its
// box for rewording.
void show_line(Editor& e, std::uint64_t id);
// Follows the lines this pane handed over: toasts for failures and for
// lines changed while spoken; when the batch settles with speech, holds the
// video where a line runs past its place.
void poll_speaking(PaneState& pane, Editor& e);

// Adds the typed line at the playhead with the chosen voice; false when
// the text is blank.
bool add_typed_line(PaneState& pane, Editor& e);

// Sets the voice quality through the settings lock; false when nothing
// changed or the save failed (written to standard error).
bool set_voice_model(PaneState& pane, const std::string& model);

// The three qualities offered, in order, with their labels.
struct Quality {
  std::string_view id;
  std::string_view label;
};
inline constexpr Quality kQualities[] = {
    {"eleven_v4", "Best"}, {"eleven_v4_turbo", "Faster"}, {"eleven_flash_v2_5", "Cheapest"}};
// The position of `model` among the qualities; none for any other model.
std::optional<std::size_t> quality_index(std::string_view model);

// The time chip left of a line: its time (or "cut"), a click takes the
// playhead there and selects the line.
struct ChipColours {
  ui_kit::Color dot, hovered, text, ring_inside, ring_outside, cut;
};
void time_chip(ui_kit::Ui& ui, EditorState& s, std::uint64_t id, std::optional<double> ms, bool selected,
               const ChipColours& colours);

// A one-line field's look: 13-point text, the hint dimmed, the
// accessibility name.
ui_kit::TextEditOptions field_options(const ui_kit::Palette& palette, std::string label, std::string hint);

// A narration line's one-line field, with `hint` while it is empty: the
// field draws its sunken box in `field` and takes the keyboard once when
// `focus` is set (cleared then).
ui_kit::TextEditResponse line_field(ui_kit::Ui& ui, ui_kit::Rect field, ui_kit::Id id, std::string& text,
                                    std::string hint, bool& focus);

// The whole pane in `rect`.
void pane(ui_kit::Ui& ui, ui_kit::Rect rect, Editor& e);

}  // namespace palvoro::narration_ui
