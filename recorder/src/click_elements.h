#pragma once
// The element under each mouse press, described on the "click-elements"
// thread so that the input never waits for another application, one line
// of "elements.ndjson" per described press.

#include <filesystem>
#include <functional>
#include <memory>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "recording-format/src/click_elements.h"

namespace palvoro {

namespace platform::accessibility {
class Accessibility;
}

struct ClickRequest {
  double process_ms = 0;
  double x = 0;  // logical points
  double y = 0;
};

class ClickElements {
 public:
  // Opens "elements.ndjson" for appending ("opening <path>") and starts the
  // worker on the desktop's accessibility service.
  static Result<std::unique_ptr<ClickElements>> start(const std::filesystem::path& recording_folder);
  static Result<std::unique_ptr<ClickElements>> start(
      const std::filesystem::path& recording_folder,
      std::shared_ptr<platform::accessibility::Accessibility> accessibility);
  // Closes the queue and waits for the worker to describe what is queued.
  ~ClickElements();

  // Queues a press; never blocks.
  void request(const ClickRequest& press);

 private:
  ClickElements() = default;
  Sender<ClickRequest> sender_;
  Thread thread_;
};

// Asks the desktop whether a password field has the focus; empty when the
// desktop cannot tell, so that every typed key is kept out of the events.
std::function<bool()> password_focus_probe();

}  // namespace palvoro
