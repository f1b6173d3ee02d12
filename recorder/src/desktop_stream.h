#pragma once
// Pictures from the desktop's own stream, where no program may read the
// screen (Wayland): the grabber of a stream the desktop grants, with the
// desktop's answer kept for the next time, and our own windows hidden from
// the desktop while it sends its pictures (it composes every window into
// them, ours too).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/src/error.h"
#include "platform/src/screen/screen_grabber.h"

namespace palvoro {

// Our windows marked as left out of captures, hidden from the desktop for as
// long as this lives and shown again when it goes: made transparent, and
// those that bypass the window manager (our panels, which the desktop draws
// whatever their opacity) unmapped wherever they lie over `recorded`, the
// place the take records (none for a window's own pictures). `refresh`
// hides the ones marked or moved there since, and tells whether it unmapped
// any: a picture the desktop made before then may still show them.
class HiddenOwnWindows {
 public:
  explicit HiddenOwnWindows(std::optional<platform::display::PixelRect> recorded);
  HiddenOwnWindows(const HiddenOwnWindows&) = delete;
  HiddenOwnWindows& operator=(const HiddenOwnWindows&) = delete;
  ~HiddenOwnWindows();
  bool refresh();

 private:
  std::optional<platform::display::PixelRect> recorded_;
  std::vector<std::uint32_t> hidden_;
};

// A grabber for `source`: on a Wayland desktop of the stream it grants
// (asking the person only when the answer kept from the last time no longer
// holds; the new answer is kept), elsewhere of the screen itself.
Result<std::unique_ptr<platform::screen::ScreenGrabber>> open_desktop_grabber(
    platform::screen::StreamSource source, bool pointer_in_pictures, const std::atomic<bool>* cancel);

}  // namespace palvoro
