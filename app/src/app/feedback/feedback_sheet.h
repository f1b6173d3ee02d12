#pragma once
// The send-feedback sheet and its thank-you sheet over the main window.

#include <cstdint>
#include <string>

#include "app/src/app/feedback/feedback_report.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::app::feedback {

enum class Choice : std::uint8_t { Send = 0, Close = 1, None = 2, Copy = 3 };

// Whether Send may be pressed: a message that is not blank, and no send
// under way or done.
bool can_send(const Sheet& sheet);

// The thank-you sheet's subtitle: it names the reply address when one was
// given.
std::string thanks_subtitle(const Sheet& sheet);

Choice feedback_sheet(ui_kit::Ui& ui, Sheet& sheet, const std::string& details);

// The sheet of a build without a feedback address: nothing is sent; the
// details (`details`, as they will be copied) go with a report the person
// files themselves. `copied`: the details were copied since it opened.
Choice report_sheet(ui_kit::Ui& ui, const std::string& details, bool copied);

}  // namespace palvoro::app::feedback
