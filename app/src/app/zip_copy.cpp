// Copying a project as a ZIP for the clipboard: from the menu or a link, the
// packing on a worker, and its outcome as a toast or in the link panel.

#include <fmt/format.h>

#include "app/src/app/app.h"
#include "app/src/app/background_jobs.h"
#include "app/src/app/capture_windows.h"
#include "base/src/log.h"
#include "platform/src/clipboard/clipboard.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::app {

using namespace std::chrono_literals;

void App::copy_project_as_zip() {
  const auto project = link_project();
  if (!project) {
    push_toast(1, "There\u2019s no project to zip yet", std::nullopt, 4.5);
    return;
  }
  if (!zip_project(*project, false)) push_toast(1, "A project is being zipped", "Try again when it\u2019s done.", 4.5);
}

bool App::zip_project(const fs::path& project, bool from_link) {
  if (zip_job_) return false;
  ZipPacker packer = options_.zip_project;
  if (!packer)
    packer = [](const fs::path&) -> Result<fs::path> {
      return fail("this build of Palvoro has no ZIP packer");
    };
  // The packing cannot be interrupted; a ZIP for the clipboard is no use
  // once the program has gone, so the quit does not wait for it.
  zip_job_ = jobs_.start(
      "project-zip", AtQuit::Abandon,
      [packer = std::move(packer), project](const CancelFlag&) { return zip_project_job(packer, project); },
      [this, from_link](ZipOutcome outcome) { zip_project_done(std::move(outcome), from_link); });
  if (!zip_job_) {
    zip_project_done(tl::unexpected(std::string("Zipping stopped unexpectedly.")), from_link);
    return true;
  }
  window_.repaint_after(250ms);
  return true;
}

void App::zip_project_done(ZipOutcome outcome, bool from_link) {
  if (outcome) {
    const fs::path zip = *outcome;
    if (Status copied = platform::clipboard::set_file_list(std::span(&zip, 1)); !copied)
      outcome = tl::unexpected(copied.error().to_string());
  }

  std::string title, detail;
  int tone = 2;
  double seconds = 4.5;
  if (outcome) {
    title = ui_kit::words::in_desktop_words_owned(
        "The project with its recording, zipped: paste it into a file manager, an email or a chat. It opens on any computer.");
    detail = "Copied \u201c" + outcome->filename().string() + "\u201d";
    if (!window_.in_front()) {
      ++attention_count_;
      window_.request_attention();
    }
  } else {
    log::line("app", "zipping the project failed: " + outcome.error());
    title = "Couldn\u2019t zip the project";
    detail = outcome.error();
    tone = 4;
    seconds = 8;
  }
  if (from_link && pending_link_ && pending_link_->running && capture_->link) {
    if (outcome) link_panel::update(*capture_->link, link_panel::Done{title, detail});
    else link_panel::update(*capture_->link, link_panel::Warning{title, detail});
    pending_link_->running = false;
    pending_link_->auto_close = Clock::now() + 8s;
    return;
  }
  push_toast(tone, std::move(title), std::move(detail), seconds);
}

}  // namespace palvoro::app
