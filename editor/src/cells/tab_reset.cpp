#include "editor/src/cells/tab_reset.h"

namespace palvoro::inspector {

void reset_tab(InspectorTab tab, Style& s) {
  Style d = Style::defaults();
  switch (tab) {
    case InspectorTab::Parts:
    case InspectorTab::Narrator:
      return;
    case InspectorTab::Words:
      s.captions = std::move(d.captions);
      return;
    case InspectorTab::Camera: {
      auto presenter = std::move(s.camera.presenter);
      s.camera = std::move(d.camera);
      s.camera.presenter = std::move(presenter);
      s.audio.silence = std::move(d.audio.silence);
      return;
    }
    case InspectorTab::Sound: {
      // The click switch and sound are the Pointer tab's, silence the Camera tab's.
      const bool clicks_on = s.audio.clicks.enabled;
      const auto sound = s.audio.clicks.sound;
      auto silence = std::move(s.audio.silence);
      s.audio = std::move(d.audio);
      s.audio.clicks.enabled = clicks_on;
      s.audio.clicks.sound = sound;
      s.audio.silence = std::move(silence);
      return;
    }
    case InspectorTab::Frame:
      s.background = std::move(d.background);
      s.background_blur = d.background_blur;
      s.padding = d.padding;
      s.corner_radius = d.corner_radius;
      s.corner_smoothing = d.corner_smoothing;
      s.shadow = std::move(d.shadow);
      s.inset = std::move(d.inset);
      s.motion_blur = std::move(d.motion_blur);
      s.device = std::move(d.device);
      s.output.crop = d.output.crop;
      return;
    case InspectorTab::Zoom:
      s.zoom = std::move(d.zoom);
      s.output.avoid_empty_zoom_area = d.output.avoid_empty_zoom_area;
      // The joins keep the feel they had before the feel itself goes back:
      // an unset joins feel takes the feel's own value unless that is off.
      if (!s.motion.joins_feel && s.motion.feel != Feel::Off) s.motion.joins_feel = s.motion.feel;
      s.motion.feel = MotionStyle::defaults().feel;
      return;
    case InspectorTab::Pointer:
      s.cursor = std::move(d.cursor);
      s.overlays.shortcuts = std::move(d.overlays.shortcuts);
      s.audio.clicks.enabled = d.audio.clicks.enabled;
      s.audio.clicks.sound = d.audio.clicks.sound;
      return;
    case InspectorTab::Callouts:
      s.overlays.masks = std::move(d.overlays.masks);
      s.overlays.magnifier = std::move(d.overlays.magnifier);
      s.cards = std::move(d.cards);
      return;
  }
}

}  // namespace palvoro::inspector
