#pragma once
// The editor's side of recording a part itself: starting a take recorder
// for the open project, polling it each frame, its floating panel, and
// taking the finished takes into the edit.

#include <cstdint>
#include <optional>

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::takes {

// Starts recording a new part (camera and microphone as the recording has
// them); it goes where `edits::record_target` says at the start. A take
// already running is dropped first. A failure becomes the "Couldn’t start recording" toast.
void record_next_part(Editor& e);
// The same with the camera and microphone the person chose (each only when
// the recording has it).
void record_next_part(Editor& e, bool camera, bool microphone);

// Records the take again (camera and microphone as that take had them);
// the new take stands where the old one did.
void record_part_again(Editor& e, std::uint64_t take_id);

// Once a frame from the editor's logic: moves the take on, minimises the
// window when recording starts, and on the take's end restores the window
// and takes the new takes in.
void poll_take(Editor& e, ui_kit::Host& host);

}  // namespace palvoro::takes
