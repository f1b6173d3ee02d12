// The guide's page bodies, called by the flow with the page area. Each draws
// its body and footer and moves the guide through `go_to`.
#pragma once

#include <string>
#include <string_view>

#include "app/src/ui/onboarding/onboarding.h"
#include "app/src/ui/onboarding/text.h"

namespace palvoro::onboarding {

// What every page gets from the flow.
struct PageContext {
  OnboardingState& state;
  ui_kit::Ui& ui;
  ui_kit::Rect page;
  ui_kit::Rect footer;
  const OnboardingInputs& inputs;
  settings::Settings& settings;
  OnboardingOutput& out;
  GuideFlags flags;
};

// A column centred vertically by its height in the last frame (kept under
// the step's name); the body draws top-down with no item spacing.
void centred_column(PageContext& c, float x, float width, const std::function<void(ui_kit::Ui&)>& body);

// Footer halves: the Back button or a kicker at the left, the builder's
// buttons from the right edge leftwards.
bool footer_back(PageContext& c);
void footer_kicker(PageContext& c, std::string_view text);
FooterClicks footer_right(PageContext& c, const std::function<FooterClicks(ui_kit::Ui&)>& builder);

void welcome_page(PageContext& c);
// Where the welcome page shows its picture.
ui_kit::Rect welcome_art_rect(const ui_kit::Rect& page);
void privacy_page(PageContext& c);
void ready_page(PageContext& c);
void check_page(PageContext& c);
void shortcut_page(PageContext& c);
void restart_page(PageContext& c);
void tour_step(PageContext& c);
void permissions_page(PageContext& c);
// The keys row's list label while the input devices cannot be read.
std::string_view input_off_label(InputAccess access);
// Where no keyboard or mouse can be read no click is recorded, so the names
// of what is clicked are off whatever the accessibility bus says.
bool names_without_clicks(const PageContext& c, PermissionKind k);

// The large key caps of a shortcut; nothing when it is not set.
void key_caps(ui_kit::Ui& ui, const std::optional<settings::Shortcut>& shortcut);
// How the shortcut stops a take on this desktop, and the link that opens or
// closes the field.
void shortcut_hint(ui_kit::Ui& ui, std::string_view how_to_stop, bool& editing);
// The restart page's body; `clicked` is set every frame.
void restart_body(ui_kit::Ui& ui, std::string_view names, ui_kit::Color sentence_color, bool& clicked);

// The check step's level meter: which of the 28 bars are lit, and their colours.
struct MeterBar {
  bool lit = false;
  ui_kit::Color color;
};
std::vector<MeterBar> meter_bars(bool live, std::optional<float> level, const ui_kit::Palette& p);

}  // namespace palvoro::onboarding
