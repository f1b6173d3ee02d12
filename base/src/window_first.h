#pragma once
// How far threads that do not draw what a person sees give way. The threads
// that draw and decode the frames shown (the editor's preview) keep the
// window's own priority: behind it, every other program on a busy machine
// (a build, a video player) would have three times their share, and a
// play would lose frames that program does not. Long background work such
// as an export gives way to them (`give_way_to_the_window`), and work done
// ahead of a play further still.

namespace palvoro {

// A nice value of 8 for the calling thread alone (and the threads it starts
// from now on): work that prepares the frames a preview will draw (its
// programs, the driver's code for them) goes behind the threads that draw
// the frames shown, and before long background work. It cannot be undone.
void prepare_behind_the_frames();

// A nice value of 19 for the calling thread alone (and the threads it
// starts from now on): it runs on what every other thread leaves, for work
// done ahead that must not hold up what a person does or a play in
// progress. It cannot be undone.
void give_way_to_all();

}  // namespace palvoro
