#include "editor/src/stage/caption_drag.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

#include "base/src/thread.h"
#include "compositor/src/gpu/frame_build.h"
#include "editor/src/common/made_once.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::caption_drag {

using stage::MadeOnce;

using ui_kit::Color;
using ui_kit::Rect;
using SVec = ui_kit::Vec2;

namespace {

MadeOnce<CaptionRenderer>& store() {
  static MadeOnce<CaptionRenderer> s;
  return s;
}

float snap(float v) {
  if (v < 0.03f) return 0;
  if (std::abs(v - 0.5f) <= 0.03f) return 0.5f;
  if (std::abs(v - 1.0f) <= 0.03f) return 1;
  return v;
}

ui_kit::Id rect_id() { return ui_kit::make_id("hbrs-caption-on-preview"); }

float margin_px(const CaptionStyle& cs, float H) {
  const float m = std::isfinite(cs.margin) ? std::clamp(cs.margin, 0.0f, 0.45f) : 0.0f;
  return m * H;
}

}  // namespace

std::array<float, 2> current_position(const CaptionStyle& style) {
  if (style.position01) return *style.position01;
  return {0.5f, style.position == CaptionPosition::Bottom ? 1.0f : 0.0f};
}

std::array<float, 2> dragged_position(std::array<float, 2> start, std::array<float, 2> delta, float W, float H,
                                      float w, float h, float margin) {
  const float rx = std::max(W - 2 * margin - w, 1.0f);
  const float ry = std::max(H - 2 * margin - h, 1.0f);
  auto axis = [](float s, float d, float range) {
    const float v = s + d / range;
    return snap(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : s);
  };
  return {axis(start[0], delta[0], rx), axis(start[1], delta[1], ry)};
}

std::optional<LockedFonts> caption_fonts() {
  store().start("caption-fonts", [] { return captions::make_renderer(); });
  auto got = store().get();
  if (!got) return std::nullopt;
  return LockedFonts{std::move(got->first), got->second};
}

bool wait_for_caption_fonts(std::chrono::milliseconds timeout) {
  if (caption_fonts()) return true;
  return store().wait_for(timeout);
}

std::optional<Rect> caption_rect(ui_kit::Host& host) {
  if (const Rect* r = host.get<Rect>(rect_id())) return *r;
  return std::nullopt;
}

void show(ui_kit::Ui& ui, EditorState& editor, const Scene& scene, Rect frame, std::optional<SVec> press,
          std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  host.forget(rect_id());
  const ui_kit::Id id = ui.id("caption-drag");
  const ui_kit::Id drag_id = ui_kit::make_id("record", id);
  CaptionDrag* drag = host.get<CaptionDrag>(drag_id);
  const CaptionStyle& cs = scene.style.captions;
  if (!cs.enabled || scene.captions.empty()) return;
  const float W = float(std::max<std::uint32_t>(scene.style.width, 1));
  const float H = float(std::max<std::uint32_t>(scene.style.height, 1));
  const float scale = frame.width() / W;
  const double t = editor.playhead_ms / 1000.0;

  float x = 0, y = 0, w = 0, h = 0;
  if (!drag) {
    auto fonts = caption_fonts();
    if (!fonts) {
      host.request_repaint_after(0.1);
      return;
    }
    const double ms = editor.playhead_ms;
    std::optional<double> source = timeline::output_to_source_ms(editor.live_slices(), ms);
    auto shown = captions::frame_at(scene.captions, source, ms, cs);
    if (!shown || shown->block >= scene.captions.size()) return;
    const auto [bw, bh] =
        captions::measure(*fonts->renderer, scene.captions[shown->block], cs, H / 1080.0f, W * cs.max_width);
    w = float(bw);
    h = float(bh);
    std::tie(x, y) = compositor::place_caption(cs, W, H, w, h, scene.camera_rect_at(t));
  } else {
    w = drag->w;
    h = drag->h;
    std::tie(x, y) = compositor::place_caption(editor.style.captions, W, H, w, h, scene.camera_rect_at(t));
  }
  const Rect block = Rect::from_size({frame.min.x + x * scale, frame.min.y + y * scale}, {w * scale, h * scale});
  host.put(rect_id(), block);

  const ui_kit::Response r = ui.interact(block, id, ui_kit::Sense::ClickAndDrag);
  ui.access({r.id, ui_kit::Role::Label, "Captions on the video", {}, false, false, false, r.has_focus, block});
  (void)ui_kit::hover_tooltip(ui, r, "Drag the captions anywhere; double-click for bottom centre");
  if (r.drag_started) {
    host.put(drag_id, CaptionDrag{x, y, w, h, current_position(editor.style.captions)});
    drag = host.get<CaptionDrag>(drag_id);
  }
  const SVec ptr = host.input().pointer;
  if (drag && host.input().primary_down) {
    const std::array<float, 2> delta = press ? std::array<float, 2>{(ptr.x - press->x) / std::max(scale, 1e-6f),
                                                                    (ptr.y - press->y) / std::max(scale, 1e-6f)}
                                             : std::array<float, 2>{0, 0};
    const auto next = dragged_position(drag->start, delta, W, H, drag->w, drag->h, margin_px(editor.style.captions, H));
    if (next != current_position(editor.style.captions)) {
      Style s = editor.style;
      s.captions.position01 = next;
      editor.set_style(std::move(s), "Move captions");
    }
  } else if (drag) {
    host.forget(drag_id);
    drag = nullptr;
    out.push_back(EditorEffect::edit_notice("Moved the captions"));
  }
  if (r.hovered && host.input().double_click && !drag && editor.style.captions.position01) {
    Style s = editor.style;
    s.captions.position01.reset();
    s.captions.position = CaptionPosition::Bottom;
    editor.set_style(std::move(s), "Reset caption position");
    if (!editor.journal.group_open()) editor.seal();
  }

  const ui_kit::Palette p = ui_kit::theme(ui);
  if (r.hovered || drag) ui.stroke_rect(block.expand(2), 6, 1.5f, Color{0xFF, 0x97, 0x6C, 255});
  if (drag) {
    const Color guide = p.accent_hover.scaled(0.6f);
    const auto& now = editor.style.captions.position01;
    if (!now || (*now)[0] == 0.5f) ui.line({frame.center().x, frame.min.y}, {frame.center().x, frame.max.y}, 1, guide);
    if (now && (*now)[1] == 0.5f) ui.line({frame.min.x, frame.center().y}, {frame.max.x, frame.center().y}, 1, guide);
  }
}

}  // namespace palvoro::caption_drag
