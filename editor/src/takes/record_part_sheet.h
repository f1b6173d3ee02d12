#pragma once
// "Record next part" asks first: a sheet says where the new part goes and
// whether the camera and microphone record it (as far as the recording has
// them); Enter or "Record" starts the take, closing the sheet starts nothing.

#include "ui-kit/src/host/host.h"

namespace palvoro {
struct Editor;
}

namespace palvoro::takes {

// Opens the sheet for the open project; the recording's own camera and
// microphone start ticked. A recording that cannot be read says so instead.
void ask_record_part(Editor& editor);

// Frame step: the sheet while it is asked for, dropped without a project.
void show_record_part(Editor& editor, ui_kit::Ui& ui);

// The sheet's confirmation: playback stops and the take starts, unless a
// part is being recorded already; the request is dropped either way.
void confirm_record_part(Editor& editor);

}  // namespace palvoro::takes
