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

}  // namespace palvoro
