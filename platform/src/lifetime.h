#pragma once
// The end of the platform layer's life in a program: the services it runs on
// threads of its own (today the clipboard's owner window) are stopped and
// their threads joined. Called once the program's windows are gone, before
// it returns from main; later calls of the layer start what they need again.

namespace palvoro::platform {

void shut_down();

}  // namespace palvoro::platform
