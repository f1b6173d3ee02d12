#pragma once
// The one-slot style clipboard of "Copy style" and "Paste style": the
// callout style last copied, shared by the whole process behind its own
// lock, so the command, the stage's card menu and the callout panel all
// read the same kept style.

#include <optional>

#include "project/src/callout_styles.h"

namespace palvoro::callout_looks {

void set_copied_style(CalloutStyle style);
// A copy of the kept style; none until one was copied.
std::optional<CalloutStyle> copied_style();

}  // namespace palvoro::callout_looks
