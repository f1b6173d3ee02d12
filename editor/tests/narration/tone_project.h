#pragma once
// An editor with a project over a tone recording, its wake-ups counted, and
// a loopback voice service that speaks every line as 0.1 s of silence: what
// the speaking tests of the narration pane and of the agents share.

#include "net/testing/fake_server.h"
#include "editor/tests/sheets/sheet_fixture.h"

namespace palvoro::test {

class ToneProject : public SheetFixture {
 protected:
  // A 320×180 tone recording saved as the project "Demo" beside it, open in
  // the editor.
  void open_tone_project();
};

// Answers the voice service's timed speech with 0.1 s of silence.
void serve_silent_speech(FakeServer& server);

}  // namespace palvoro::test
