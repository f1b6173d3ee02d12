// The updater in the program: made at start when this build can update
// itself, told every frame whether the person's work allows an installation,
// and asked to install a downloaded update when the program quits.

#include <unistd.h>

#include "app/src/app/app.h"
#include "app/src/app/whats_new.h"
#include "app/src/quick_export/quick_exports.h"
#include "base/src/log.h"
#include "editor/src/session/editor.h"
#include "platform/src/process.h"
#include "updater/src/client/updater.h"

namespace palvoro::app {

using namespace std::chrono_literals;

void App::start_updater() {
  updater::StartInputs in;
  if (options_.updater_setup) options_.updater_setup(in);
  if (in.program.empty()) {
    if (auto program = platform::current_program()) in.program = *program;
  }
  in.beta = settings_.beta_updates;
  in.auto_install = settings_.auto_install_updates;
  in.wake = options_.wake;
  updater::Started started = updater::start(std::move(in));
  updater_ = std::move(started.updater);
  updates_off_ = started.off;
}

bool App::busy_for_updates() const {
  if (!std::holds_alternative<rec::Idle>(recording_)) return true;
  if (editor_ && editor_->editor()) {
    const palvoro::Editor& e = *editor_->editor();
    if (e.import_running || e.export_running || !e.jobs.empty()) return true;
  }
  return quick_export::on_ui_thread().busy();
}

void App::report_busy_to_updater() {
  if (updater_ && updater_->request_install(busy_for_updates())) window_.repaint_after(0ms);
}

bool App::keep_update_notes() {
  if (!updater_) return false;
  auto notes = updater_->take_notes();
  if (!notes) return false;
  settings_.pending_whats_new = settings::WhatsNew{notes->version, whats_new::note_lines(notes->lines), notes->build};
  return true;
}

App::UpdateShown App::update_shown() const {
  UpdateShown shown;
  if (!updater_) return shown;
  shown.present = true;
  shown.idle = updater_->is_idle();
  if (const auto& ready = updater_->ready()) shown.ready_version = ready->offer.version;
  shown.message = updater_->message();
  return shown;
}

void App::tick_updater() {
  const bool busy = busy_for_updates();
  if (keep_update_notes()) save_settings();
  if (!updater_) return;
  if (update_restart_asked_ && !quit_request_) {
    // The quit was called off: the update waits for the next chance.
    update_restart_asked_ = false;
    updater_->clear_install_request();
  }
  const updater::PollResult r = updater_->poll(busy, editor_ != nullptr, Clock::now());
  // The updater wakes the program no more often than once a second.
  if (r.wait)
    window_.repaint_after(std::chrono::duration_cast<std::chrono::milliseconds>(std::max<Clock::duration>(*r.wait, 1s)));
  if (r.quit_to_install && !update_restart_asked_) {
    update_restart_asked_ = true;
    begin_quit(false);
  }
  UpdateShown shown = update_shown();
  if (shown != update_shown_) {
    update_shown_ = std::move(shown);
    sync_native_status();
  }
}

App::QuitInstall App::install_on_quit() {
  if (!updater_) return QuitInstall::GoOn;
  if (install_waited_) {
    // The package manager is at work (the desktop's password dialog
    // included); the program quits once it has ended.
    switch (updater_->install_run()) {
      case updater::InstallRun::Running:
        window_.repaint_after(200ms);
        return QuitInstall::Wait;
      case updater::InstallRun::Failed:
        install_waited_ = false;
        restart_by_installer_ = false;
        if (update_restart_asked_) {
          // Refused or failed: this copy keeps running and its settings
          // page says what happened.
          quit_request_.reset();
          update_restart_asked_ = false;
          open_settings(0);
          return QuitInstall::CallOff;
        }
        // Quitting was asked for: it goes on, and the update waits.
        return QuitInstall::GoOn;
      case updater::InstallRun::None:
      case updater::InstallRun::Done: return QuitInstall::GoOn;
    }
  }
  if (!update_restart_asked_ && !updater_->ready()) return QuitInstall::GoOn;
  // At the session's end nobody is there to type a password: the update
  // waits for the next quit or "Restart to Update".
  if (session_ending_) {
    log::line("updater", "the session is ending: the update isn't installed now");
    return QuitInstall::GoOn;
  }
  (void)keep_update_notes();
  save_settings();
  if (update_restart_asked_) {
    // The person or the idle hour asked for this installation: once the
    // package is in, the new copy starts and this one ends.
    if (updater_->install_now() == 2) {
      quit_request_.reset();
      update_restart_asked_ = false;
      open_settings(0);
      return QuitInstall::CallOff;
    }
    install_waited_ = true;
    restart_by_installer_ = true;
    window_.repaint_after(200ms);
    return QuitInstall::Wait;
  }
  // An update downloaded earlier installs as the program quits, when the
  // person allows that; a restart asked is then the installer's to start.
  if (updater_->install_on_quit(quit_request_.value_or(false))) restart_by_installer_ = true;
  if (updater_->install_run() == updater::InstallRun::Running) {
    install_waited_ = true;
    window_.repaint_after(200ms);
    return QuitInstall::Wait;
  }
  return QuitInstall::GoOn;
}

void App::check_for_updates() {
  if (!updater_) return;
  updater_->check_now();
  if (updater_) open_settings(0);
}

void App::updates_changed() {
  save_settings();
  if (!updater_) return;
  updater_->set_auto_install(settings_.auto_install_updates);
  updater_->set_channel(settings_.beta_updates);
}

}  // namespace palvoro::app
