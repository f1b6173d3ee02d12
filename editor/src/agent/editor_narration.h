#pragma once
// The narration pane's hold on the editor's background work: the AI
// settings it reads and changes, the keys, and the speech that the agents'
// speak uses too.

#include "editor/src/narration/narration_pane.h"

namespace palvoro::agents {
class Jobs;
}

namespace palvoro::narration_ui {

// Hooks over `jobs`' editor work for the project open in `editor`; both must
// outlive the hooks (the editor keeps them).
NarrationWork editor_narration(agents::Jobs& jobs, Editor& editor);

// Installs the hooks on first use, then follows the pane's speaking and
// the presenter clips; the application calls it every frame.
void tick(agents::Jobs& jobs, Editor& editor);

}  // namespace palvoro::narration_ui
