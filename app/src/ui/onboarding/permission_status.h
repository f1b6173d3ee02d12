// What the guide knows about the five permissions it asks for: the fixed
// texts of each row, the snapshot the application hands over every frame,
// the state a row is in, and the two rules that pick the row to look at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding {

enum class PermissionKind : std::uint8_t { ScreenRecording, Microphone, Camera, InputMonitoring, Accessibility };
inline constexpr int kPermissionCount = 5;

// Rebuilt by the application core; read only here. Status 0 is granted,
// 1 denied, anything else (or a kind not listed) undecided.
struct PermissionSnapshot {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> statuses;
  std::vector<std::uint8_t> asked;  // one entry per action, duplicates kept
};

enum class Grade : std::uint8_t { Required, Recommended, Optional };
std::string_view grade_word(Grade g);

struct PermissionRow {
  std::string_view title;
  Grade grade;
  std::string_view card_title;   // what it takes on this desktop, as the card names it
  std::string_view list_label;   // the short name the restart page gives it
  std::string_view glyph;        // icon font, UTF-8
  std::string_view reason;
  std::array<std::string_view, 2> used_for;
  std::array<std::string_view, 2> never;
  std::optional<std::string_view> prompt;  // the system's consent question
};

const PermissionRow& permission_row(PermissionKind k);

enum class RowState : std::uint8_t { On, NotYet, Waiting, Off };

// The first status listed for the kind: 0, 1, or nothing for undecided.
std::optional<std::uint8_t> status_of(const PermissionSnapshot& s, PermissionKind k);
bool granted(const PermissionSnapshot& s, PermissionKind k);
bool was_asked(const PermissionSnapshot& s, PermissionKind k);
RowState row_state(const PermissionSnapshot& s, PermissionKind k);
// The state the Permissions page shows and agents are told: the row's state,
// except that the names of what is clicked are off where no click can be
// read (`clicks_unreadable`), since they come with the clicks.
RowState shown_row_state(const PermissionSnapshot& s, PermissionKind k, bool clicks_unreadable);
// A shown state in the words agents read: "granted", "denied" or "not asked yet".
std::string_view permission_word(RowState state);

PermissionKind next_needing_attention(const PermissionSnapshot& s, PermissionKind k);
PermissionKind first_needing_attention(const PermissionSnapshot& s);

// Footer flags of the permissions step.
bool screen_ok(const PermissionSnapshot& s);
bool all_on(const PermissionSnapshot& s);

// Words and colours of a row state.
struct StateLook {
  std::string_view list_label;
  ui_kit::Color list_color;
  ui_kit::Color tile_fill;
  ui_kit::Color tile_glyph;
  std::string_view badge_text;
  ui_kit::Color badge_text_color;
  ui_kit::Color badge_fill;    // transparent: none
  ui_kit::Color badge_border;  // transparent: none
};
StateLook state_look(RowState state, PermissionKind k, const ui_kit::Palette& p);

// A colour at a percentage: every premultiplied byte scaled, rounded half up.
ui_kit::Color at_percent(ui_kit::Color c, int percent);

}  // namespace palvoro::onboarding
