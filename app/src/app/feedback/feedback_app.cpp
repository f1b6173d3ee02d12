// The application's side of feedback: opening the sheet (with a picture of
// the main window where it shows something), the per-frame work, and the
// send as the job "feedback".

#include <fmt/format.h>

#include "app/src/app/app.h"
#include "app/src/app/app_log.h"
#include "app/src/app/feedback/feedback_sheet.h"
#include "base/src/log.h"
#include "base/src/thread.h"

namespace palvoro::app {

using namespace std::chrono_literals;

namespace {
// The label travels in the report's "screen" field, so these strings are part of what is posted,
// not text for the window. Two differ from their kind: Hidden reports as "menu_bar" and Projects
// as "home".
const char* screen_label(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::Onboarding: return "onboarding";
    case ScreenKind::Hidden: return "menu_bar";
    case ScreenKind::Settings: return "settings";
    case ScreenKind::Projects: return "home";
    case ScreenKind::Editor: return "editor";
  }
  return "home";
}
}  // namespace

void App::feedback_sent(std::optional<std::string> failure) {
  // The sheet can be closed while the message is on its way; the outcome then has nowhere to show
  // and is dropped.
  if (!feedback_sheet_) return;
  if (failure) {
    feedback_sheet_->status = feedback::Status::Failed;
    feedback_sheet_->failure = std::move(*failure);
  } else {
    feedback_sheet_->status = feedback::Status::Sent;
  }
}

void App::open_feedback() {
  // One sheet at a time: while one is open, or its picture is still awaited, asking again only
  // brings the window forward.
  if (feedback_sheet_ || feedback_pending_) {
    window_.focus();
    return;
  }
  // Read once per opening, so the details line and the sent message speak of the same record for
  // as long as the sheet is open.
  feedback_problem_ = feedback::recent_problem(options_.data_dir, unix_seconds_now());
  const ScreenKind from = screen_.kind;
  const std::string label = screen_label(from);
  // show_feedback draws nothing on the Hidden screen, so the window moves to the projects first.
  // The label was taken before that and still says "menu_bar".
  if (from == ScreenKind::Hidden) set_screen(Screen::of(ScreenKind::Projects));
  if (from == ScreenKind::Onboarding || from == ScreenKind::Hidden) {
    open_feedback_sheet(label, std::nullopt, 0, 0);
  } else {
    // The picture is taken before the sheet opens, so it never shows it.
    auto [giving, picture] = kept_answer<std::tuple<std::vector<std::uint8_t>, std::uint32_t, std::uint32_t>>();
    auto wake = options_.wake;
    // Held by a shared pointer so that the callback stays copyable while its copies share the one
    // giving end. It captures no App, only this and the wake function.
    auto shot = std::make_shared<decltype(giving)>(std::move(giving));
    window_.request_screenshot([shot, wake](std::vector<std::uint8_t> rgba, std::uint32_t w, std::uint32_t h) {
      (void)shot->give({std::move(rgba), w, h});
      if (wake) wake();
    });
    // The time stored here starts the 700 ms that show_feedback waits for the picture.
    feedback_pending_ = ShotRequest{std::move(picture), Clock::now(), label};
  }
  window_.focus();
  window_.repaint_after(0ms);
}

void App::open_feedback_sheet(std::string label, std::optional<std::vector<std::uint8_t>> jpeg, std::uint32_t w,
                              std::uint32_t h) {
  feedback::Sheet sheet;
  // The exchange empties the kept message, so it fills one sheet only; show_feedback stores it
  // again if this sheet closes unsent. The email is not kept and starts empty.
  sheet.message = std::exchange(feedback_saved_message_, std::string());
  sheet.screen = std::move(label);
  sheet.screenshot = std::move(jpeg);
  sheet.shot_width = w;
  sheet.shot_height = h;
  feedback_sheet_ = std::move(sheet);
  feedback_copied_ = false;
}

void App::copy_feedback_details() {
  // Reads the record afresh, so a problem that came up after the sheet opened is in the copy too.
  const auto problem = feedback::recent_problem(options_.data_dir, unix_seconds_now());
  host_.set_clipboard_text(feedback::copied_details(feedback::system_facts(version_, build_), problem, log_path()));
  feedback_copied_ = true;
  push_toast(2, "The details are on the clipboard", "Paste them into your report.", 4.5);
}

void App::show_feedback(ui_kit::Ui& ui) {
  if (feedback_pending_) {
    auto got = feedback_pending_->picture.take();
    // While the answer is only late, the frame is asked for again every 50 ms. After 700 ms, or on
    // any other error, the sheet opens without a picture, so a missing screenshot never blocks
    // feedback.
    if (!got && got.error() == NoAnswer::Yet && Clock::now() - feedback_pending_->asked < 700ms) {
      window_.repaint_after(50ms);
      return;
    }
    ShotRequest request = std::move(*feedback_pending_);
    feedback_pending_.reset();
    std::optional<std::vector<std::uint8_t>> jpeg;
    std::uint32_t w = 0, h = 0;
    if (got) {
      auto& [rgba, pw, ph] = *got;
      jpeg = feedback::encode_screenshot(rgba, pw, ph, 1600);
      w = pw;
      h = ph;
    }
    open_feedback_sheet(request.label, std::move(jpeg), w, h);
  }
  // The sheet is kept but not drawn while the leave question is up or the window is hidden; it
  // comes back as it was.
  if ((leave_ && leave_->stage == PendingLeave::Stage::Asking) || screen_.kind == ScreenKind::Hidden) return;
  if (!feedback_sheet_) return;
  // Without a client nothing can be posted, so the person gets the sheet that copies the details
  // instead.
  if (!feedback_client_) {
    const std::string text = feedback::copied_details(feedback::system_facts(version_, build_), feedback_problem_,
                                                      log_path());
    switch (feedback::report_sheet(ui, text, feedback_copied_)) {
      case feedback::Choice::Copy: copy_feedback_details(); break;
      case feedback::Choice::Close:
        feedback_sheet_.reset();
        feedback_copied_ = false;
        break;
      default: break;
    }
    return;
  }
  const nlohmann::json facts = feedback::system_facts(version_, build_);
  const std::string details = feedback::details_line(facts, feedback_problem_.has_value());
  switch (feedback::feedback_sheet(ui, *feedback_sheet_, details)) {
    case feedback::Choice::None:
    case feedback::Choice::Copy: break;
    case feedback::Choice::Close:
      // Whatever is not confirmed as sent is kept for the next opening, a message still on its way
      // included.
      if (feedback_sheet_->status != feedback::Status::Sent) feedback_saved_message_ = feedback_sheet_->message;
      feedback_sheet_.reset();
      break;
    case feedback::Choice::Send: {
      // Checked again here because a key or click may come while an earlier job is still held; a
      // second job would post twice.
      if (!feedback::can_send(*feedback_sheet_) || feedback_job_) break;
      if (!feedback_client_) {
        feedback_sheet_->status = feedback::Status::Failed;
        feedback_sheet_->failure =
            "This build of Palvoro can\u2019t send feedback. Write to us from https://palvoro.app/contact instead.";
        break;
      }
      std::optional<nlohmann::json> with_facts;
      if (feedback_sheet_->include_details) with_facts = facts;
      nlohmann::json body = feedback::body(*feedback_sheet_, with_facts);
      // The problem follows the same checkbox as the facts: with the box off, neither leaves the
      // machine.
      if (feedback_sheet_->include_details && feedback_problem_)
        body["message"] = feedback::message_with_problem(body["message"].get<std::string>(), *feedback_problem_);
      // A message on its way cannot be called back; it is not kept for
      // the next start, so the quit does not wait for it.
      feedback_job_ = jobs_.start(
          "feedback", AtQuit::Abandon,
          [client = *feedback_client_, body = std::move(body)](const CancelFlag&) -> std::optional<std::string> {
            auto sent = client.send(body);
            if (auto* e = std::get_if<BackendError>(&sent)) {
              log::line("feedback", "sending failed: " + e->message());
              return e->message();
            }
            return std::nullopt;
          },
          [this](std::optional<std::string> failure) { feedback_sent(std::move(failure)); });
      // When the job is not taken, its callback never runs, so the failure is reported here. A
      // default BackendError is of kind Server and gives the "Something went wrong on our side"
      // text.
      if (!feedback_job_) {
        feedback_sent(BackendError{}.message());
        break;
      }
      // From here can_send is false, which turns Send off until feedback_sent sets Sent or Failed.
      feedback_sheet_->status = feedback::Status::Sending;
      break;
    }
  }
}

}  // namespace palvoro::app
