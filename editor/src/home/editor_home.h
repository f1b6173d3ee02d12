#pragma once
// The home screen inside the editor frame, shown while no project is open:
// its state lives in the kit host's memory, and its actions become the
// editor's own (opening a project) or requests to the application.

#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::home {

void draw_editor_home(Editor& editor, ui_kit::Ui& ui);
// Ends its thumbnail worker (see `stop_worker`).
void stop_editor_home(ui_kit::Host& host);

}  // namespace palvoro::home
