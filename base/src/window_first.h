#pragma once
// Threads that draw for the window (the editor's preview) give way to the
// window's own thread when the processor is short, though less far than
// long background work such as an export (`give_way_to_the_window`), which
// they still go before.

namespace palvoro {

// A nice value of 5 for the calling thread alone, and so for the threads it
// starts from now on (a drawing context's own workers among them). It
// cannot be undone; a thread already further back stays where it is.
void draw_behind_the_window();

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
