#include "recorder/src/desktop_stream.h"

#include <algorithm>

#include "base/src/log.h"
#include "platform/src/screen/capture_exclusion.h"

namespace palvoro {

HiddenOwnWindows::HiddenOwnWindows(std::optional<platform::display::PixelRect> recorded) : recorded_(recorded) {
  // Panels shown from now on over the recorded place stay unmapped.
  if (recorded_) platform::screen::set_recorded_region(recorded_);
}

HiddenOwnWindows::~HiddenOwnWindows() {
  if (recorded_) {
    platform::screen::set_recorded_region(std::nullopt);
    platform::screen::release_held_windows();
  }
  for (std::uint32_t id : hidden_) (void)platform::screen::hide_from_desktop(id, false);
}

bool HiddenOwnWindows::refresh() {
  bool unmapped = false;
  if (recorded_) {
    if (auto held = platform::screen::hold_own_windows_off(*recorded_)) {
      unmapped = *held > 0;
    } else {
      log::line("recorder", "keeping our windows off the recorded screen: " + held.error().to_string());
    }
  }
  for (const platform::screen::OwnWindow& w : platform::screen::own_top_level_windows()) {
    if (!w.excluded || std::find(hidden_.begin(), hidden_.end(), w.id) != hidden_.end()) continue;
    if (platform::screen::hide_from_desktop(w.id, true)) hidden_.push_back(w.id);
  }
  return unmapped;
}

Result<std::unique_ptr<platform::screen::ScreenGrabber>> open_desktop_grabber(
    platform::screen::StreamSource source, bool pointer_in_pictures, const std::atomic<bool>* cancel) {
  platform::screen::CaptureRequest request;
  request.source = source;
  request.pointer_in_pictures = pointer_in_pictures;
  // An agent that drives the take gets the desktop's pointer and keyboard on
  // the take's own session: the person answers one question for both.
  request.with_input = platform::screen::input_wanted_with_streams();
  // A window is chosen afresh for every recording: the person picked
  // "Choose window", and a kept answer would record the last one unasked.
  const bool window = source == platform::screen::StreamSource::Window;
  if (!window) request.restore_token = platform::screen::stored_restore_token(source, request.with_input);
  request.cancel = cancel;
  PV_TRY_ASSIGN(std::unique_ptr<platform::screen::ScreenGrabber> grabber,
                platform::screen::ScreenGrabber::open(request));
  if (const auto stream = window ? nullptr : grabber->stream()) {
    if (const std::string token = stream->restore_token(); !token.empty()) {
      if (Status kept = platform::screen::store_restore_token(source, token, request.with_input); !kept) {
        log::line("recorder", "keeping the desktop's answer for the next time: " + kept.error().to_string());
      }
    }
  }
  return grabber;
}

}  // namespace palvoro
