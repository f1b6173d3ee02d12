#include "editor/src/state/edits/style_edits.h"

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"

namespace palvoro::edits {
namespace {

// A percentage as a fraction within lo..hi; a value that is not a number
// counts as 0.
float share_of(double percent, double lo, double hi) {
  const double v = std::isfinite(percent) ? percent / 100.0 : 0.0;
  return static_cast<float>(std::clamp(v, lo, hi));
}

void set_share(std::optional<double> percent, float& field, double lo, double hi) {
  if (percent) field = share_of(*percent, lo, hi);
}

}  // namespace

void set_camera_default_layout(EditorState& s, const std::string& label, CameraLayout layout) {
  Style next = s.style;
  next.camera.default_layout = layout;
  s.set_style(std::move(next), label);
}

void set_music(EditorState& s, const std::string& label, const MusicPatch& patch) {
  Style next = s.style;
  MusicSettings& music = next.audio.music;
  if (patch.songs) {
    music.path.reset();
    music.queue.clear();
    for (const auto& song : *patch.songs) {
      if (!music.path) {
        music.path = song;
      } else {
        music.queue.push_back(QueuedSong{song});
      }
    }
  }
  if (patch.volume) music.volume = *patch.volume;
  if (patch.ducking) music.ducking = *patch.ducking;
  if (patch.repeat) music.repeat = *patch.repeat;
  if (patch.muted) music.muted = *patch.muted;
  s.set_style(std::move(next), label);
}

ClickStyle look_click_style(CursorTheme theme) {
  switch (theme) {
    case CursorTheme::Classic:
    case CursorTheme::Light:
    case CursorTheme::Soft:
    case CursorTheme::Glass:
    case CursorTheme::Sketch:
      return ClickStyle::Circle;
    case CursorTheme::Print:
      return ClickStyle::Burst;
    case CursorTheme::Dot:
    case CursorTheme::Signature:
    case CursorTheme::Comet:
    case CursorTheme::Spotlight:
    case CursorTheme::Line:
    case CursorTheme::Loupe:
    case CursorTheme::Laser:
    case CursorTheme::Play:
    case CursorTheme::Pixel:
      break;
  }
  return ClickStyle::Ring;
}

void set_pointer(EditorState& s, const std::string& label, const PointerPatch& patch) {
  Style next = s.style;
  CursorSettings& cursor = next.cursor;
  if (patch.look) {
    cursor.theme = *patch.look;
    cursor.colors.reset();
    cursor.vector_cursors = VectorCursors::Always;
    cursor.click_style = look_click_style(*patch.look);
  }
  if (patch.click) {
    if (patch.click->style) {
      cursor.click_style = *patch.click->style;
      cursor.click_effect = true;
    } else {
      cursor.click_effect = false;
    }
  }
  if (patch.size) cursor.size = std::isfinite(*patch.size) ? std::clamp(*patch.size, 16.0, 160.0) : cursor.size;
  if (patch.visible) cursor.visible = *patch.visible;
  s.set_style(std::move(next), label);
}

CameraStyle camera_with_look(CameraStyle camera, const CameraLookPatch& p) {
  if (p.look) camera_looks::apply_look(*p.look, camera);
  set_share(p.touch_up, camera.touch_up.amount, 0, 1);
  if (p.even_tone) camera.touch_up.even_tone = *p.even_tone;
  if (p.reduce_shine) camera.touch_up.reduce_shine = *p.reduce_shine;
  if (p.fix_light) camera.light.fix = *p.fix_light;
  set_share(p.key_light, camera.light.key, 0, 1);
  if (p.key_side) {
    camera.light.key_side = *p.key_side;
    // A side chosen for a key light that is off turns a moderate one on.
    if (camera.light.key <= 0 && !p.key_light) camera.light.key = 0.45f;
  }
  if (p.background) {
    const std::string& word = *p.background;
    if (word == "original") {
      camera.background.choice = CameraBackground::Original{};
    } else if (word == "blur" && !camera.background.as<CameraBackground::Blur>()) {
      camera.background.choice = CameraBackground::Blur{0.06f};
    } else if (word == "dim" && !camera.background.as<CameraBackground::Dim>()) {
      camera.background.choice = CameraBackground::Dim{0.5f};
    }
  }
  if (p.dim) camera.background.choice = CameraBackground::Dim{share_of(*p.dim, 0, 1)};
  if (p.colour_look) {
    camera.lut = *p.colour_look;
    if (camera.lut && camera.lut_intensity <= 0) camera.lut_intensity = 1.0f;
  }
  set_share(p.look_strength, camera.lut_intensity, 0, 1);
  if (p.exposure) {
    camera.adjust.exposure = static_cast<float>(std::isfinite(*p.exposure) ? std::clamp(*p.exposure, -2.0, 2.0) : 0.0);
  }
  CameraAdjust& a = camera.adjust;
  set_share(p.shadows, a.shadows, -1, 1);
  set_share(p.highlights, a.highlights, -1, 1);
  set_share(p.contrast, a.contrast, -1, 1);
  set_share(p.temperature, a.temperature, -1, 1);
  set_share(p.tint, a.tint, -1, 1);
  set_share(p.saturation, a.saturation, -1, 1);
  set_share(p.sharpen, a.sharpen, 0, 1);
  set_share(p.denoise, a.denoise, 0, 1);
  set_share(p.glow, a.glow, 0, 1);
  set_share(p.vignette, a.vignette, 0, 1);
  set_share(p.grain, a.grain, 0, 1);
  if (p.bubble) {
    camera.bubble_shape = p.bubble->first;
    camera.aspect = p.bubble->second;
  }
  return camera;
}

void set_camera_look(EditorState& s, const std::string& label, const CameraLookPatch& patch) {
  Style next = s.style;
  next.camera = camera_with_look(std::move(next.camera), patch);
  s.set_style(std::move(next), label);
}

void set_presenter(EditorState& s, std::optional<PresenterStyle> look) {
  Style next = s.style;
  const bool on = look.has_value();
  if (on) {
    next.camera.enabled = true;
    if (next.camera.default_layout == CameraLayout::Hidden) next.camera.default_layout = CameraLayout::Bubble;
  }
  next.camera.presenter = std::move(look);
  s.set_style(std::move(next), on ? "Use AI presenter" : "Remove AI presenter");
  seal_unless_grouped(s);
}

}  // namespace palvoro::edits
