// Routes a style tab to its body; every body edits the same working look,
// so all their changes share the root's one commit.
#include "editor/src/sidebar/audio_tab.h"
#include "editor/src/sidebar/callouts_tab.h"
#include "editor/src/sidebar/camera_tab.h"
#include "editor/src/sidebar/cursor_tab.h"
#include "editor/src/sidebar/frame_tab.h"
#include "editor/src/sidebar/sidebar.h"
#include "editor/src/sidebar/zoom_tab.h"

namespace palvoro::inspector {

void draw_style_tab(InspectorTab tab, ui_kit::Ui& ui, StyleTab& body, Editor& e) {
  switch (tab) {
    case InspectorTab::Frame: frame_tab::show(ui, body, e); break;
    case InspectorTab::Zoom: zoom_tab::show(ui, body, e); break;
    case InspectorTab::Callouts: callouts_tab::body(ui, body, e); break;
    case InspectorTab::Pointer: cursor_tab::show(ui, body, e); break;
    case InspectorTab::Sound: audio_tab::show(ui, body, e); break;
    case InspectorTab::Camera: camera_tab::show(ui, body, e); break;
    case InspectorTab::Parts:
    case InspectorTab::Words:
    case InspectorTab::Narrator: break;
  }
}

}  // namespace palvoro::inspector
