#pragma once
// The end of the platform layer's life in a program: the services it runs on
// threads of its own (today the clipboard's owner window) are stopped and
// their threads joined. Called once the program's windows are gone, before
// it returns from main; later calls of the layer start what they need again.

namespace palvoro::platform {

void shut_down();

// The program is ending: every wait it put to the desktop (a portal's
// request, the dialog behind it) ends now, and one put from now on ends at
// once. Called as the quit begins, so that a worker waiting on the desktop
// (a picture asked for, a take's question) ends with the program.
void end_waits();
// Whether `end_waits` has been called: a wait on the desktop that the layer
// does not put itself (another library's call on the session bus) ends then
// too.
bool waits_ended();

}  // namespace palvoro::platform
