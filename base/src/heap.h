#pragma once
// Giving the allocator's free pages back to the system. A trim takes every
// heap arena's lock in turn, so it waits for whichever thread is growing its
// heap at that moment: the window thread never trims itself, it hands the
// trim to the retiring thread, and a trim of its own is a wait the window
// checks name.

namespace palvoro::heap {

// Trims on the calling thread; on the window thread this is a wait (see
// base/src/waits.h).
void give_back_here();

// Trims on the retiring thread, after the endings handed over before it, so
// that what those free is given back too. Never waits.
void give_back_behind();

// Trims here, or behind the window when called on the window thread (work
// that runs on either, such as a render's end).
void give_back();

}  // namespace palvoro::heap
