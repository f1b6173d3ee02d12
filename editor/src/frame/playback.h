#pragma once
// The playback clock: moves the playhead each frame, silently when there is
// no player, else following the player's own time; shuttling overrides
// playing; a range played with stop-at returns the playhead and stops.

#include <chrono>
#include <cstddef>
#include <memory>

#include "compositor/src/playback/player.h"
#include "editor/src/session/editor.h"

namespace palvoro::frame {

// dt: the frame time in seconds (clamped to 0.1 here).
void run_playback_clock(Editor& editor, ui_kit::Host& host, double dt);

// The delay to the next frame of a playback drawn at `rate` frames a
// second, from the playhead `t_ms`, in seconds.
double next_frame_delay(double t_ms, std::uint32_t rate);

// Giving the heap back once the editor comes to rest: playing, scrubbing and
// editing free decoded frames, pictures and copies of the project, and the
// allocator keeps the freed pages. After a second with nothing moving they
// are returned to the system, once per rest; the preview lets go of the
// textures a still frame does not read and closes its decoders, and the
// timeline frees the thumbnails out of view.
struct HeapRest {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> quiet_since;  // set while a rest is owed
};
// True when the freed pages are due now (the caller gives them back); a
// busy frame starts the wait again.
bool heap_due(HeapRest& rest, bool busy, HeapRest::Clock::time_point now);
// The frame's part: busy while playing, shuttling, the playhead or the
// project moved or a button is held; asks for the frame that trims.
void give_back_heap_at_rest(Editor& editor, ui_kit::Host& host);
// After the frame that ended a rest is shown: what building and showing it
// freed is given back too (the window's loop calls it after presenting;
// at rest no frame follows). True when it did: the rest is complete.
bool give_back_heap_after_frame(ui_kit::Host& host);

// The allocator's settings for the whole process, made once at start-up
// before any other thread runs (the program's main, and the benchmarks that
// measure it the same way). Left to itself the allocator raises the size
// from which a block gets a mapping of its own to the largest block freed,
// and with it the freed space it keeps at the top of each thread's heap to
// twice that: tens of mebibytes a heap once decoded frames and pictures
// have come and gone, which a trim at rest cannot give back (it trims only
// the main heap's top). Fixed, blocks up to 32 MiB stay in the heaps as
// they would once warmed up, and a heap gives back the top beyond 1 MiB as
// it frees.
void set_heap_policy();
inline constexpr std::size_t kHeapKeepsAtTop = std::size_t(1) << 20;
inline constexpr std::size_t kOwnMappingFrom = std::size_t(32) << 20;

}  // namespace palvoro::frame
