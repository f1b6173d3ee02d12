#pragma once
// The export sheet's "Change…" through the desktop's save chooser.

#include <memory>

#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/sheets/export_sheet.h"

namespace palvoro::export_sheet {

// A save chooser per "Change…": the chosen file, or an empty path when the
// person cancelled or the chooser could not be shown.
std::shared_ptr<DestinationChooser> desktop_destination_chooser(choosers::Waker waker);

}  // namespace palvoro::export_sheet
