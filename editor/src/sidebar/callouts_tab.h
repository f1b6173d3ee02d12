#pragma once
// The Callouts tab: the video's callouts listed by time, and the shared
// look of callouts, highlights, blurs and the loupe behind "More settings".

#include "editor/src/sidebar/blocks.h"

namespace palvoro::callouts_tab {

void body(ui_kit::Ui& ui, inspector::StyleTab& tab, Editor& e);

}  // namespace palvoro::callouts_tab
