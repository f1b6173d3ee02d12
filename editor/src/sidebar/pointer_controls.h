#pragma once
// The Pointer tab's own controls: the cards that warn of a pointer that will
// be hard to see (with their one-click fixes), the saved looks chip row
// with "Save look", the spring preset buttons, the spring rows with the
// plot of how the spring answers a step, and the "Movement" section.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compositor/src/gpu/small_ops.h"
#include "editor/src/session/cursor_looks.h"
#include "editor/src/cells/blocks.h"

namespace palvoro {

namespace cursor_tab {

// What a warning card's button does to the pointer record.
enum class Fix : std::uint8_t { None, VectorAlways, Smaller, StandardSize, ThemeColours };

struct FixOffer {
  std::string title, text;
  std::optional<std::string> button;  // none: the card has no button
  Fix fix = Fix::None;
};

// The largest level among the zooms that are switched on, at least 1.
double deepest_zoom(std::span<const ZoomItem> zooms);
// The card for the first size finding of the pointer over the recording's
// pointer pictures at the deepest zoom; none when there is nothing to say.
std::optional<FixOffer> visibility_offer(const Style& style,
                                         std::span<const compositor::cursor::RecordedCursor> captured,
                                         double deepest_zoom);
// The card for own colours whose body and outline are too close in
// brightness; none without own colours or with the pointer hidden.
std::optional<FixOffer> contrast_offer(const CursorSettings& c);
// The contrast of two colours by relative brightness, 1 to 21.
double contrast_ratio(const Color& a, const Color& b);
// Carries out a card's fix and answers the undo label it goes under.
std::string_view apply_fix(CursorSettings& c, Fix fix);

// The recording's pointer pictures as the size check sees them: their size
// in pixels, their capture scale and whether a drawn shape stands for them.
// Read once per recording and kept in the toolkit's memory.
std::span<const compositor::cursor::RecordedCursor> captured_cursors(ui_kit::Ui& ui, const LoadedRecording& recording);
std::vector<compositor::cursor::RecordedCursor> read_captured_cursors(const LoadedRecording& recording);

// A warning card: the theme's warning colour at 12 % behind, outlined at
// 45 %; true when its button was pressed.
bool fix_card(ui_kit::Ui& ui, const FixOffer& offer);

// The step response of a spring over one second, at 120 steps a second:
// the 121 positions (the start included) and the step after which it
// settled, if it did.
struct SpringAnswer {
  std::array<double, 121> positions{};
  std::optional<int> settled_step;
};
SpringAnswer step_response(const SpringConfig& spring);
// "settles in 408 ms" or "slower than 1 s".
std::string settle_text(const SpringAnswer& answer);

// The four spring rows (stiffness, damping, mass, presets); true on a change.
bool spring_rows(ui_kit::Ui& ui, SpringConfig& spring);
// The plot of the step response with its settle time; edits nothing.
void spring_plot(ui_kit::Ui& ui, const SpringConfig& spring);

// The "Movement" section: how closely the pointer follows, with the spring
// editor for a spring of the person's own. Answers the undo label of a change.
std::optional<std::string> movement_section(ui_kit::Ui& ui, CursorSettings& c);
// The movement feel rows: the three built-in feels and "Custom".
std::size_t movement_feel(const CursorSettings& c);
void set_movement_feel(CursorSettings& c, std::size_t feel);

}  // namespace cursor_tab

namespace spring_presets {

struct Preset {
  std::string_view label;
  double stiffness, damping, mass;
};
const std::array<Preset, 5>& presets();
// The preset the values are exactly, if any.
std::optional<std::size_t> matching(const SpringConfig& spring);
std::string hover_text(const Preset& p);
// The preset buttons; true when one set the three values.
bool row(ui_kit::Ui& ui, SpringConfig& spring);

}  // namespace spring_presets

namespace cursor_looks {

inline constexpr std::size_t kMostLooks = 12;

// Whether the saved look and the pointer agree in style, colours, animation
// and click style.
bool same_look(const editor::SavedLook& look, const CursorSettings& c);
// Applies a look: its style, colours, animation and click style, with the
// drawn pointer shapes always on.
void apply(const editor::SavedLook& look, CursorSettings& c);
// Whether "Save look" is offered: no saved look matches and the list holds
// fewer than twelve.
bool can_save(std::span<const editor::SavedLook> looks, const CursorSettings& c);
// The new look the button saves: named after the style with the next number
// among the looks of that style ("Halo 3").
editor::SavedLook new_look(std::span<const editor::SavedLook> looks, const CursorSettings& c);

// The looks kept for this person across projects, read on first use (one
// store per looks file).
editor::CursorLooks& library();

struct ChipRowResult {
  bool applied = false;
  std::optional<std::size_t> remove;  // a look asked to be deleted
  std::optional<Status> saved;        // what writing a new look answered
};
// The chips of the saved looks and, when offered, "Save look".
ChipRowResult chip_row(ui_kit::Ui& ui, std::span<const editor::SavedLook> looks, CursorSettings& c,
                       editor::CursorLooks& store);

}  // namespace cursor_looks

}  // namespace palvoro
