#include "editor/src/session/transcription_status.h"

#include <fmt/format.h>

#include "ui-kit/src/widgets/words.h"

namespace palvoro::transcription {

std::string status_line(const Report& r) {
  if (r.phase == -1) return "Downloading the speech model…";
  if (r.takes < 2) return std::string(ui_kit::words::in_desktop_words("Transcribing on this computer…"));
  return fmt::format("Transcribing take {} of {}…", r.take + 1, r.takes);
}

StatusReporter::StatusReporter(Sender<Status> sender)
    : shared_(std::make_shared<Shared>(std::move(sender))) {}

void StatusReporter::operator()(const Report& r) const {
  Status status{status_line(r), r.phase, r.progress};
  std::lock_guard guard(shared_->lock);
  (void)shared_->sender.send(std::move(status));
}

}  // namespace palvoro::transcription
