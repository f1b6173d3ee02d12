#pragma once
// The editor's own transcription, handed to the word editor: it starts and
// follows the one run of the editor's background work that the agents'
// transcribe follows too.

#include "editor/src/session/editor.h"

namespace palvoro::agents {

class Jobs;

// Hooks over `jobs`' editor work for the project open in `editor`; both must
// outlive the hooks (the editor keeps them).
Editor::Transcriber editor_transcriber(Jobs& jobs, Editor& editor);

}  // namespace palvoro::agents
