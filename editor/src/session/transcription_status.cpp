#include "editor/src/session/transcription_status.h"

#include <fmt/format.h>

#include "ui-kit/src/widgets/words.h"

namespace palvoro::transcription {

std::string status_line(const Report& r) {
  if (r.phase == -1) return "Downloading the speech model…";
  if (r.takes < 2) return std::string(ui_kit::words::in_desktop_words("Transcribing on this computer…"));
  return fmt::format("Transcribing take {} of {}…", r.take + 1, r.takes);
}

}  // namespace palvoro::transcription
