#pragma once
// Where the panels (the capture windows, the quick-export panels) post their
// actions: the program's channel, or a sink that tests put in its place to
// see what a panel asked for.

#include <functional>

#include "app/src/native/actions.h"

namespace palvoro::posting {

void post(actions::Action action);
// Replaces the destination of `post` on every thread; an empty function
// restores the program's channel.
void set_sink(std::function<void(actions::Action)> sink);

}  // namespace palvoro::posting
