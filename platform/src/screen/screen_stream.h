#pragma once
// Pictures of the screen that the desktop sends as they change, for
// desktops that give no program the screen to read (Wayland): the person
// (or a stored answer) grants a monitor or a window through the desktop's
// ScreenCast portal, and its frames arrive over PipeWire.
//
// Frames are packed BGRA like the screen grabber's (rows of width × 4
// bytes). The pointer comes either drawn into the pictures or, where the
// desktop offers it, beside them as its own place and shape per frame.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "platform/src/cursor/cursor_source.h"
#include "platform/src/display/monitors.h"

namespace palvoro::platform::screen {

enum class StreamSource : std::uint8_t { Monitor, Window };

struct StreamRequest {
  StreamSource source = StreamSource::Monitor;
  // The pointer drawn into the pictures instead of beside them.
  bool pointer_in_pictures = false;
  // The desktop's answer to an earlier request, so that the person is not
  // asked again; empty to ask.
  std::string restore_token;
  // Set to give up waiting for the person's answer.
  const std::atomic<bool>* cancel = nullptr;
  // The pointer and keyboard asked for with the pictures, on one session
  // (the desktop asks one question for both): an agent drives the take.
  bool with_input = false;
};

// The pointer as the stream last gave it.
struct StreamPointer {
  bool visible = false;
  std::int32_t x = 0;  // the hot spot, physical pixels on the desktop
  std::int32_t y = 0;
  std::uint64_t shape_serial = 0;  // changes when the picture does; 0 before any
};

class ScreenStream {
 public:
  virtual ~ScreenStream() = default;

  // Asks the portal for a stream and connects to it. Fails with the reason
  // (no portal, the person refused, no PipeWire).
  static Result<std::unique_ptr<ScreenStream>> open(const StreamRequest& request);

  // What to pass as `restore_token` next time; empty when the desktop gave
  // none.
  virtual std::string restore_token() const = 0;
  // Where the stream's pictures lie on the desktop (a window's stream: its
  // size at 0, 0, as the desktop tells no window's place).
  virtual display::PixelRect bounds() const = 0;
  // Whether the pointer comes beside the pictures (pointer() then tells
  // where it is); otherwise it is in them, or absent.
  virtual bool pointer_as_metadata() const = 0;
  virtual bool pointer_in_pictures() const = 0;

  // Waits at most `timeout` for a picture newer than the one numbered
  // `after` (0: any), copies it into `out` and gives its number and size.
  // Nothing when none came in time; fails when the stream ended.
  struct Frame {
    std::uint64_t sequence = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  virtual Result<std::optional<Frame>> next_frame(std::uint64_t after, std::chrono::milliseconds timeout,
                                                  std::vector<std::uint8_t>& out) = 0;
  // The same wait, without reading the picture: its number and size.
  virtual Result<std::optional<Frame>> wait_frame(std::uint64_t after, std::chrono::milliseconds timeout) = 0;
  // Copies `part` of the newest picture (in its own pixels; all of it when
  // `part` is empty) into `out`, rows of part's width × 4 bytes, and gives
  // the picture's number and size. Nothing before the first picture or when
  // `part` does not lie inside it.
  virtual std::optional<Frame> read_newest(const display::PixelRect& part, std::vector<std::uint8_t>& out) = 0;
  // The number of the newest picture (0 before the first).
  virtual std::uint64_t latest_sequence() const = 0;

  // Whether the desktop ended the stream because the person stopped
  // sharing there (GNOME's screen-sharing indicator closes the portal
  // session): the recording ends as if they had pressed Stop.
  virtual bool ended_by_desktop() const = 0;

  // Whether the stream shows one window (rather than a monitor).
  virtual bool is_window() const = 0;
  // Whether the pointer and keyboard were granted with the pictures.
  virtual bool carries_input() const { return false; }

  virtual StreamPointer pointer() const = 0;
  // Every place the stream gave the pointer after the one numbered `after`
  // (0: from the first), oldest first, and the newest place's number: one
  // who watches the pointer between two looks sees where it went meanwhile,
  // not only where it is. A stream keeps its last few hundred places; one
  // that keeps none tells where the pointer is now.
  struct PointerTrail {
    std::vector<std::pair<std::int32_t, std::int32_t>> places;  // physical pixels on the desktop
    std::uint64_t last = 0;
  };
  virtual PointerTrail pointer_trail(std::uint64_t after) const {
    PointerTrail t;
    t.last = after;
    if (const StreamPointer p = pointer(); p.visible) t.places.emplace_back(p.x, p.y);
    return t;
  }
  // The pointer's current picture (straight-alpha RGBA); nothing before the
  // stream gave one.
  virtual std::optional<cursor::CursorShape> pointer_shape() const = 0;
};

// Whether this desktop gives recordings its pictures as a stream (a Wayland
// session: XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set).
bool pictures_from_stream();

// The desktop's answers kept from one take to the next ("screen-cast.json"
// in the per-user data folder), one for monitors and one for windows: empty
// when none was kept. The desktop gives a new token with every stream.
// An answer that granted the pointer and keyboard too is kept apart.
std::string stored_restore_token(StreamSource source, bool with_input = false);
Status store_restore_token(StreamSource source, const std::string& token, bool with_input = false);

// Whether the streams opened from now on carry the pointer and keyboard
// as well (an agent drives the take); off again when the take is over.
void want_input_with_streams(bool wanted);
bool input_wanted_with_streams();

// Whether the desktop can keep the person's grant of the pointer and
// keyboard from one take of a screen to the next: its remote-desktop portal
// is version 2 or later, which gives a restore token; version 1 asks at
// every take. None until a stream was opened in this run or the version
// was read by `learn_remote_input_kept`.
std::optional<bool> remote_input_kept();
// Reads the remote-desktop portal's version now, where no stream has yet,
// so the first take's question already says how long the grant holds. A
// call on the session bus: made behind the window.
void learn_remote_input_kept();

// Gives up asking the desktop: a question now waiting for the person's
// answer on the desktop's dialog is withdrawn, and its stream fails as
// cancelled.
void give_up_asking();

// The stream this process records from, while one runs: the pointer's
// shapes and places are read from it by the cursor source on Wayland.
std::shared_ptr<ScreenStream> active_stream();
void set_active_stream(std::shared_ptr<ScreenStream> stream);

}  // namespace palvoro::platform::screen
