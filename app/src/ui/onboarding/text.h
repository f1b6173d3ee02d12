// The guide's shared pieces: the kicker, title, body and field label, the
// footer buttons and their builders, and the small rows the pages are made
// of (feature line, privacy line, status line, setting line).
#pragma once

#include <string>
#include <string_view>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/feedback.h"

namespace palvoro::onboarding {

// Every row of the galley moved so that rows sit `line_height` apart, each
// row's glyphs centred in its line; the galley's size follows.
void set_line_height(ui_kit::Galley& galley, float line_height);

// Text pieces: each adds one label to the layout and returns its rect.
// A laid-out galley placed at the next spot of the layout; its rectangle.
ui_kit::Rect add_galley(ui_kit::Ui& ui, const ui_kit::Galley& g);
// A kicker is read as a label, or as a heading over the words under it.
ui_kit::Rect kicker(ui_kit::Ui& ui, std::string_view text, ui_kit::Role role = ui_kit::Role::Label);
ui_kit::Rect title(ui_kit::Ui& ui, std::string_view text, float size);
ui_kit::Rect body(ui_kit::Ui& ui, std::string_view text, float max_width);
ui_kit::Rect field_label(ui_kit::Ui& ui, std::string_view text);
// The kicker's text: upper-cased with full case mapping.
std::string kicker_text(std::string_view text);
// Words drawn at `r` as a screen reader reads them (a label, a heading, a
// group that holds what is drawn in it); returns `r`.
ui_kit::Rect read_as(ui_kit::Ui& ui, ui_kit::Rect r, ui_kit::Role role, std::string_view text);
// Vertical space in a top-down layout with no item spacing.
void space(ui_kit::Ui& ui, float points);

// Buttons.
bool primary_button(ui_kit::Ui& ui, std::string_view label, bool enabled);
bool back_button(ui_kit::Ui& ui);
// A quiet (borderless) or secondary (outlined) button without glyphs.
bool secondary_button(ui_kit::Ui& ui, std::string_view label, bool quiet);

// What the footer's buttons reported this frame.
struct FooterClicks {
  bool next = false;
  bool skip = false;
  bool tour = false;
  bool done_watching = false;
};

// Footer builders, each run in a right-to-left area.
FooterClicks footer_get_started(ui_kit::Ui& ui);
FooterClicks footer_set_up_permissions(ui_kit::Ui& ui);
FooterClicks footer_permissions(ui_kit::Ui& ui, bool permissions_mode, bool needs_restart, bool screen_ok,
                                bool all_on);
FooterClicks footer_empty(ui_kit::Ui& ui);
FooterClicks footer_check(ui_kit::Ui& ui);
FooterClicks footer_continue(ui_kit::Ui& ui);
FooterClicks footer_ready(ui_kit::Ui& ui);
FooterClicks footer_tour(ui_kit::Ui& ui, bool tour_mode);

// One setting line of the check step with its toggle; whether it changed.
bool setting_toggle_row(ui_kit::Ui& ui, std::string_view title, std::string_view hint, bool& value);
// The kit's spinner in a child area placed at the rectangle.
void spinner_in(ui_kit::Ui& ui, ui_kit::Rect rect, const ui_kit::feedback::BusySpinner& spinner);

// Row pieces.
void feature_row(ui_kit::Ui& ui, ui_kit::Color tile, ui_kit::Color lead_color, ui_kit::Color rest_color,
                 std::string_view glyph, std::string_view lead, std::string_view rest);
// The privacy page's closing line; `clicked` is set every frame.
void privacy_link_row(ui_kit::Ui& ui, ui_kit::Color link_color, ui_kit::Color text_color, bool& clicked);
void status_item(ui_kit::Ui& ui, const std::string& label, bool on, ui_kit::Color text_on, ui_kit::Color text_off,
                 ui_kit::Color glyph_on, ui_kit::Color glyph_off);
void setting_line(ui_kit::Ui& ui, std::string_view title, std::string_view hint, ui_kit::Color title_color,
                  ui_kit::Color hint_color, bool& value, bool& changed);

// The privacy page's address, and the same written without its scheme.
inline constexpr std::string_view kPrivacyUrl = "https://palvoro.app/privacy";
inline constexpr std::string_view kPrivacyAddress = "palvoro.app/privacy";

// Glyphs of the icon font the guide uses, UTF-8.
namespace glyphs {
inline constexpr const char* kCheck = "\xee\x86\x82";         // U+E182
inline constexpr const char* kCross = "\xee\x93\xb6";         // U+E4F6
inline constexpr const char* kCheckCircle = "\xee\x86\x84";   // U+E184
inline constexpr const char* kClock = "\xee\x80\xb6";         // U+E036
inline constexpr const char* kBack = "\xee\x81\x98";          // U+E058
inline constexpr const char* kArrow = "\xee\x81\xac";         // U+E06C
inline constexpr const char* kCameraOff = "\xee\x93\x9c";     // U+E4DC
}  // namespace glyphs

}  // namespace palvoro::onboarding
