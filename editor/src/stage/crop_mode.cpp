#include "editor/src/stage/crop_mode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/src/cells/value_box.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::crop_mode {

using crop_geometry::CropHandle;
using crop_geometry::CropPreset;
using crop_geometry::CropRect;
using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Vec2;

namespace {

constexpr std::string_view kPicture = "crop-mode-frame";
constexpr const char* kPresetNames[] = {"Free", "Fill frame", "Original", "16:9", "4:3", "1:1", "4:5", "9:16"};

std::pair<double, double> source_size(const EditorState& e) {
  return {std::max(e.recording.video_width, 1.0), std::max(e.recording.video_height, 1.0)};
}

CropRect draft_rect(const CropDraft& d) { return {d.x0, d.y0, d.x1, d.y1}; }
void put_rect(CropDraft& d, const CropRect& r) {
  d.x0 = r.x0;
  d.y0 = r.y0;
  d.x1 = r.x1;
  d.y1 = r.y1;
}

CropPreset preset_of(const CropDraft& d) {
  return d.preset < std::size(kPresetNames) ? static_cast<CropPreset>(d.preset) : CropPreset::Free;
}

std::vector<feed::FeedSource> feed_sources(const EditorState& e) {
  std::vector<feed::FeedSource> out;
  for (const SessionSpan& s : e.recording.sessions) {
    if (s.folder.empty()) continue;
    out.push_back(feed::FeedSource{std::nullopt, e.recording.folder / s.folder, s.start, s.speed});
  }
  return out;
}

// Receives a finished read and starts the one the playhead asks for.
void follow_frame(CropModeState& st, ui_kit::Host& host, const EditorState& editor) {
  if (st.pending) {
    st.pending->jobs.answer_ready();
    if (!st.pending->got) return;
    if (const auto& got = *st.pending->got) {
      ui_kit::set_picture(host, kPicture, int(got->width), int(got->height), got->pixels);
      st.have_picture = true;
    }
    st.shown = st.requested;
    st.requested.reset();
    st.pending.reset();
  }
  const CropFrameKey want{editor.recording.folder, bucket_of(crop_frame_ms(editor))};
  if (st.shown && *st.shown == want) return;
  auto sources = feed_sources(editor);
  if (sources.empty()) return;
  const double seconds = crop_frame_ms(editor) / 1000.0;
  // A frame's decode cannot be cut short and nothing is kept from it: the
  // quit does not wait for it. The answer runs only from the read's own set.
  auto read = std::make_shared<FrameRead>([] { ui_kit::Window::wake(); });
  read->job = read->jobs.start(
      "crop-frame", AtQuit::Abandon,
      [sources = std::move(sources), seconds](const CancelFlag&) -> std::shared_ptr<const RgbaPicture> {
        auto frame = read_frame(sources, seconds, 4096);
        return frame ? std::make_shared<const RgbaPicture>(std::move(*frame)) : nullptr;
      },
      [r = read.get()](std::shared_ptr<const RgbaPicture> picture) { r->got = std::move(picture); });
  if (!read->job) return;  // tried again next frame
  st.pending = std::move(read);
  st.requested = want;
}

void paint_l(ui_kit::Ui& ui, Vec2 corner, float dx, float dy, float arm, float width, Color c) {
  ui.line(corner, {corner.x + dx * arm, corner.y}, width, c);
  ui.line(corner, {corner.x, corner.y + dy * arm}, width, c);
}

void dashed(ui_kit::Ui& ui, Vec2 a, Vec2 b, Color c) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  if (!(len > 0)) return;
  const Vec2 u{(b.x - a.x) / len, (b.y - a.y) / len};
  for (float s = 0; s < len; s += 7) {
    const float e = std::min(s + 4, len);
    ui.line({a.x + u.x * s, a.y + u.y * s}, {a.x + u.x * e, a.y + u.y * e}, 1, c);
  }
}

ui_kit::CursorShape cursor_for(CropHandle h, bool dragging) {
  using ui_kit::CursorShape;
  switch (h) {
    case CropHandle::Body: return dragging ? CursorShape::Grabbing : CursorShape::Grab;
    case CropHandle::Left:
    case CropHandle::Right: return CursorShape::ResizeColumn;
    case CropHandle::Top:
    case CropHandle::Bottom: return CursorShape::ResizeRow;
    case CropHandle::TopLeft:
    case CropHandle::BottomRight: return CursorShape::ResizeDiagonalDown;
    case CropHandle::TopRight:
    case CropHandle::BottomLeft: return CursorShape::ResizeDiagonalUp;
  }
  return CursorShape::Arrow;
}

}  // namespace

std::int64_t bucket_of(double ms) {
  if (!std::isfinite(ms)) return ms > 0 ? std::numeric_limits<std::int64_t>::max()
                                        : ms < 0 ? std::numeric_limits<std::int64_t>::min() : 0;
  const double b = std::floor(ms / 100);
  if (b >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (b <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(b);
}

Rect picture_rect(Rect stage, double W, double H) {
  const Rect free{{stage.min.x + 28, stage.min.y + 24}, {stage.max.x - 28, stage.max.y - 72}};
  const double a = std::max(W, 1.0) / std::max(H, 1.0);
  const double fw = std::max(0.0f, free.width()), fh = std::max(0.0f, free.height());
  const double b = fw / std::max(fh, 1.0);
  double w = 0, h = 0;
  if (b > a) {
    h = fh;
    w = h * a;
  } else {
    w = fw;
    h = w / a;
  }
  w = std::max(w, 2.0);
  h = std::max(h, 2.0);
  const float left = std::round(float(free.min.x + (fw - w) / 2));
  const float top = std::round(float(free.min.y + (fh - h) / 2));
  return Rect::from_size({left, top}, {std::round(float(w)), std::round(float(h))});
}

std::optional<CropHandle> handle_at(Rect c, Vec2 p) {
  constexpr float t = 12;
  if (!c.expand(t).contains(p)) return std::nullopt;
  const bool near_left = std::abs(p.x - c.min.x) <= t, near_right = std::abs(p.x - c.max.x) <= t;
  const bool near_top = std::abs(p.y - c.min.y) <= t, near_bottom = std::abs(p.y - c.max.y) <= t;
  if (near_top && near_left) return CropHandle::TopLeft;
  if (near_top && near_right) return CropHandle::TopRight;
  if (near_bottom && near_left) return CropHandle::BottomLeft;
  if (near_bottom && near_right) return CropHandle::BottomRight;
  if (c.shrink(t).contains(p)) return CropHandle::Body;
  if (near_left) return CropHandle::Left;
  if (near_right) return CropHandle::Right;
  if (near_top) return CropHandle::Top;
  if (near_bottom) return CropHandle::Bottom;
  return CropHandle::Body;
}

double crop_frame_ms(const EditorState& editor) {
  const double t = timeline::output_to_source_ms(editor.live_slices(), editor.playhead_ms).value_or(0.0);
  const auto& sessions = editor.recording.sessions;
  const auto& geometry = editor.recording.session_geometry;
  if (sessions.empty() || geometry.empty()) return t;
  std::size_t at = 0;
  for (std::size_t i = sessions.size(); i-- > 0;) {
    if (t / 1000 + 1e-9 >= sessions[i].start) {
      at = i;
      break;
    }
  }
  auto qualifies = [&](std::size_t i) {
    if (i >= geometry.size()) return false;
    const SessionGeometry& g = geometry[i];
    return !g.has_content_rect && std::abs(g.width - editor.recording.video_width) < 0.5 &&
           std::abs(g.height - editor.recording.video_height) < 0.5;
  };
  if (qualifies(at)) return t;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (!qualifies(i)) continue;
    const auto d = [&](std::size_t j) { return j > at ? j - at : at - j; };
    if (!best || d(i) < d(*best)) best = i;
  }
  if (!best) return t;
  return (sessions[*best].start + 0.5 * sessions[*best].length) * 1000;
}

std::optional<RgbaPicture> read_frame(const std::vector<feed::FeedSource>& sources, double seconds,
                                      std::uint32_t max_side) {
  if (sources.empty()) return std::nullopt;
  feed::RecordingFeed reader(sources, feed::VideoOutputMode::Bgra);
  auto frame = reader.frame_at(std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0);
  if (!frame || !*frame || !(*frame)->data) return std::nullopt;
  const Picture& p = **frame;
  const std::uint64_t need = std::uint64_t(p.width) * p.height * 4;
  if (p.width == 0 || p.height == 0 || p.data->size() < need) return std::nullopt;
  RgbaPicture out;
  out.width = p.width;
  out.height = p.height;
  out.pixels.resize(need);
  const std::size_t stride = p.stride();
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const std::uint8_t* src = p.data->data() + std::size_t(y) * stride;
    std::uint8_t* dst = out.pixels.data() + std::size_t(y) * p.width * 4;
    for (std::uint32_t x = 0; x < p.width; ++x) {
      dst[4 * x] = src[4 * x + 2];
      dst[4 * x + 1] = src[4 * x + 1];
      dst[4 * x + 2] = src[4 * x];
      dst[4 * x + 3] = src[4 * x + 3];
    }
  }
  const float g = std::min(float(max_side) / float(std::max(p.width, p.height)), 1.0f);
  if (g < 1) {
    out = picture::resized(out, std::max(1u, std::uint32_t(float(p.width) * g)), std::max(1u, std::uint32_t(float(p.height) * g)));
  }
  return out;
}

void set_crop_preset(EditorState& editor, CropPreset preset) {
  if (!editor.crop_draft) return;
  CropDraft& d = *editor.crop_draft;
  d.preset = std::uint8_t(preset);
  const auto [W, H] = source_size(editor);
  if (auto aspect = crop_geometry::preset_aspect(preset, editor.style, W, H))
    put_rect(d, crop_geometry::fit_aspect(draft_rect(d), *aspect, W, H));
}

namespace {

// The picture of the frame under the rectangle, or a note while it loads.
void paint_frame(CropModeState& st, ui_kit::Ui& ui, EditorState& editor, Rect pic, const ui_kit::Palette& p) {
  ui_kit::Host& host = ui.host();
  ui_kit::paint_shadow(ui, pic, 6, 10, 28, p.shadow);
  follow_frame(st, host, editor);
  const ui_kit::Id picture = ui_kit::picture_id(kPicture);
  if (st.have_picture && ui_kit::find_picture(host, picture)) {
    ui_kit::paint_picture(ui, picture, pic);
  } else {
    ui.fill_rect(pic, 4, p.sunken);
    const ui_kit::FontChoice f{ui_kit::FontFamily::Proportional, 12};
    const Vec2 ts = ui.measure_text("Loading the frame\u2026", f);
    ui.text({pic.center().x - ts.x / 2, pic.center().y - ts.y / 2}, "Loading the frame\u2026", f, p.text_muted);
  }
}

// Dragging the rectangle's edges, corners or body on the picture. Gives the
// rectangle on the screen after this frame's drag.
Rect drag_rect(CropModeState& st, ui_kit::Ui& ui, EditorState& editor, Rect pic, double W, double H,
               std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Response r = ui.interact(pic.expand(12), ui.id("crop-mode"), ui_kit::Sense::ClickAndDrag);
  const double sx = pic.width() / W, sy = pic.height() / H;
  CropDraft& d = *editor.crop_draft;
  auto screen_rect = [&] {
    return Rect{{float(pic.min.x + sx * d.x0), float(pic.min.y + sy * d.y0)},
                {float(pic.min.x + sx * d.x1), float(pic.min.y + sy * d.y1)}};
  };
  Rect crop = screen_rect();
  const Vec2 ptr = host.input().pointer;
  auto to_source = [&](Vec2 q) { return std::pair<double, double>{(q.x - pic.min.x) / sx, (q.y - pic.min.y) / sy}; };
  if (host.input().primary_down && !st.was_down) st.press = ptr;
  st.was_down = host.input().primary_down;
  if (r.drag_started) {
    const Vec2 origin = st.press ? *st.press : ptr;
    if (auto h = handle_at(crop, origin)) {
      const auto [px, py] = to_source(origin);
      st.drag = crop_geometry::CropDragStart{draft_rect(d), *h, px, py};
    }
  }
  if (r.dragged && st.drag) {
    const auto [px, py] = to_source(ptr);
    const auto aspect = crop_geometry::preset_aspect(preset_of(d), editor.style, W, H);
    crop_geometry::Modifiers mods;
    mods.shift = host.input().shift_held;
    mods.alt = host.input().alt_held;
    mods.snap = !host.input().ctrl_held;
    auto [next, guides] = crop_geometry::drag(*st.drag, px, py, aspect.has_value(), aspect.value_or(0), mods, W, H,
                                              8 / std::max(sx, 1e-9));
    put_rect(d, next);
    st.guides = guides;
    crop = screen_rect();
  } else if (!r.dragged) {
    st.drag.reset();
    st.guides = {};
  }
  if (r.hovered && host.input().double_click && crop.contains(ptr))
    out.push_back(EditorEffect::run(EditorCommand::menu(MenuCommand::CropMode)));
  if (st.drag) host.request_cursor(cursor_for(st.drag->handle, true));
  else if (r.hovered) {
    if (auto h = handle_at(crop, ptr)) host.request_cursor(cursor_for(*h, false));
  }
  host.put(ui_kit::make_id("crop-mode-probe"), std::pair<Rect, Rect>{pic, crop});

  return crop;
}

// The shade outside, thirds, outline, handles, guides and the size label.
void paint_rect(const CropModeState& st, ui_kit::Ui& ui, const CropDraft& d, Rect pic, Rect crop, double W, double H,
                const ui_kit::Palette& p) {
  const double sx = pic.width() / W, sy = pic.height() / H;
  const Color shade{0, 0, 0, 150};
  if (crop.min.y > pic.min.y) ui.fill_rect({pic.min, {pic.max.x, crop.min.y}}, 0, shade);
  if (crop.max.y < pic.max.y) ui.fill_rect({{pic.min.x, crop.max.y}, pic.max}, 0, shade);
  if (crop.min.x > pic.min.x) ui.fill_rect({{pic.min.x, crop.min.y}, {crop.min.x, crop.max.y}}, 0, shade);
  if (crop.max.x < pic.max.x) ui.fill_rect({{crop.max.x, crop.min.y}, {pic.max.x, crop.max.y}}, 0, shade);
  const Color third{255, 255, 255, std::uint8_t(st.drag ? 115 : 46)};
  for (int i = 1; i <= 2; ++i) {
    const float x = crop.min.x + crop.width() * float(i) / 3, y = crop.min.y + crop.height() * float(i) / 3;
    ui.line({x, crop.min.y}, {x, crop.max.y}, 1, third);
    ui.line({crop.min.x, y}, {crop.max.x, y}, 1, third);
  }
  ui.stroke_rect(crop.expand(1), 0, 1, Color{0, 0, 0, 90});
  ui.stroke_rect(crop, 0, 1.5f, Color{255, 255, 255, 255});
  const float arm = std::max(6.0f, std::min({16.0f, crop.width() / 3, crop.height() / 3}));
  const Rect in = crop.shrink(0.75f);
  const std::pair<Vec2, Vec2> corners[] = {
      {in.min, {1, 1}}, {{in.max.x, in.min.y}, {-1, 1}}, {{in.min.x, in.max.y}, {1, -1}}, {in.max, {-1, -1}}};
  for (const Color c : {Color{0, 0, 0, 70}, Color{255, 255, 255, 255}}) {
    const float w = c.a == 70 ? 5 : 3;
    for (const auto& [at, dir] : corners) paint_l(ui, at, dir.x, dir.y, arm, w, c);
    if (crop.width() > 54) {
      ui.line({in.center().x - 9, in.min.y}, {in.center().x + 9, in.min.y}, w, c);
      ui.line({in.center().x - 9, in.max.y}, {in.center().x + 9, in.max.y}, w, c);
    }
    if (crop.height() > 54) {
      ui.line({in.min.x, in.center().y - 9}, {in.min.x, in.center().y + 9}, w, c);
      ui.line({in.max.x, in.center().y - 9}, {in.max.x, in.center().y + 9}, w, c);
    }
  }
  if (st.guides.x) {
    const float x = float(pic.min.x + sx * *st.guides.x);
    dashed(ui, {x, pic.min.y}, {x, pic.max.y}, p.focus);
  }
  if (st.guides.y) {
    const float y = float(pic.min.y + sy * *st.guides.y);
    dashed(ui, {pic.min.x, y}, {pic.max.x, y}, p.focus);
  }
  if (st.drag) {
    const std::string size = fmt::format("{} \u00D7 {}", long(std::lround(d.x1 - d.x0)), long(std::lround(d.y1 - d.y0)));
    const ui_kit::FontChoice mono{ui_kit::FontFamily::MonoMedium, 11};
    const Vec2 ts = ui.measure_text(size, mono);
    const float cy = std::min(crop.max.y + 18, pic.max.y - 14);
    const Rect pill = Rect::from_size({crop.center().x - (ts.x + 16) / 2, cy - 11}, {ts.x + 16, 22});
    ui.fill_rect(pill, 11, Color{0, 0, 0, 200});
    ui.text({pill.center().x - ts.x / 2, pill.center().y - ts.y / 2}, size, mono, Color{255, 255, 255, 255});
  }

}

// The toolbar: the aspect menu, the size and place boxes, reset, Done and
// Discard; what it asks is carried out after it is drawn.
void toolbar(ui_kit::Ui& ui, EditorState& editor, Rect stage, double W, double H, std::vector<EditorEffect>& out) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const CropDraft& d = *editor.crop_draft;
  const float tw = std::min(stage.width(), 720.0f);
  const Rect bar = Rect::from_size({stage.center().x - tw / 2, stage.max.y - 28 - 20}, {tw, 40});
  ui_kit::paint_shadow(ui, bar.expand(4), 12, 6, 20, p.shadow);
  ui.rect(bar, 12, p.surface, 1, p.hairline);
  ui_kit::Ui row = ui.child(bar.shrink(10).expand(0), ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center);
  row.set_spacing({6, 0});
  const ui_kit::FontChoice label_font{ui_kit::FontFamily::Medium, 12};
  auto label = [&](const char* text, Color c, ui_kit::FontChoice f) {
    const Vec2 s = row.measure_text(text, f);
    const Rect at = row.allocate({s.x, 24});
    row.text({at.min.x, at.center().y - s.y / 2}, text, f, c);
  };
  label("Aspect", p.text_secondary, label_font);
  const bool has_aspect = crop_geometry::fill_frame_aspect(editor.style).has_value();
  std::vector<ui_kit::menu::SelectEntry> options;
  std::vector<CropPreset> values;
  for (std::size_t i = 0; i < std::size(kPresetNames); ++i) {
    if (i == 1 && !has_aspect) continue;
    options.push_back({kPresetNames[i], std::nullopt});
    values.push_back(static_cast<CropPreset>(i));
  }
  std::optional<std::size_t> current;
  std::vector<bool> checked(values.size(), false);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == preset_of(d)) current = i, checked[i] = true;
  const auto picked = ui_kit::menu::select_core(row, options, current, checked, "Select\u2026", 112.0f);
  (void)row.allocate({0, 24});

  const double min_w = crop_geometry::min_size(W), min_h = crop_geometry::min_size(H);
  double w = d.x1 - d.x0, h = d.y1 - d.y0, x = d.x0, y = d.y0;
  auto box = [&](const char* name, double* value, double lo, double hi, float width) {
    value_box::ValueBoxSpec spec = value_box::label({}, name);
    spec.value = value;
    spec.range = {lo, std::max(lo, hi)};
    spec.decimals = 0;
    spec.width = width;
    return slider::show_with_box(row, spec).changed;
  };
  const bool w_changed = box("W", &w, min_w, W, 78);
  label("\u00D7", p.text_muted, ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 12});
  const bool h_changed = box("H", &h, min_h, H, 78);
  (void)row.allocate({2, 24});
  const bool x_changed = box("X", &x, 0, W - (d.x1 - d.x0), 72);
  const bool y_changed = box("Y", &y, 0, H - (d.y1 - d.y0), 72);
  const bool whole = d.x0 == 0 && d.y0 == 0 && d.x1 == W && d.y1 == H;
  bool reset = false;
  row.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& g) {
    g.set_enabled(!whole);
    const auto rb = ui_kit::button_ui(g, ui_kit::KitButton::icon_button("\uE038", "Reset to the whole recording"));
    (void)ui_kit::hover_tooltip(g, rb, "Whole recording");
    reset = rb.clicked && !whole;
  }, "crop-reset");
  bool kept = false, discarded = false;
  row.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& g) {
    kept = ui_kit::button_ui(g, ui_kit::KitButton("Done")
                                    .with_icon("\uE182")
                                    .with_kind(ui_kit::ButtonKind::Primary)
                                    .with_size(ui_kit::ButtonSize::Small)
                                    .with_tooltip(ui_kit::words::in_desktop_words_owned("Keep this crop (\u21A9)")))
               .clicked;
    discarded = ui_kit::button_ui(g, ui_kit::KitButton("Discard")
                                         .with_size(ui_kit::ButtonSize::Small)
                                         .with_tooltip("Leave the crop as it was (Esc)"))
                    .clicked;
  }, "crop-done");


  if (picked.chosen && *picked.chosen < values.size()) set_crop_preset(editor, values[*picked.chosen]);
  if (!editor.crop_draft) return;
  CropDraft& now = *editor.crop_draft;
  if (w_changed || h_changed) {
    const auto aspect = crop_geometry::preset_aspect(preset_of(now), editor.style, W, H);
    put_rect(now, crop_geometry::set_size(draft_rect(now), w, h, aspect.has_value(), aspect.value_or(0), w_changed, W,
                                          H));
  }
  if (x_changed || y_changed)
    put_rect(now, crop_geometry::move_to(draft_rect(now), x_changed ? std::optional(std::max(x, 0.0)) : std::nullopt,
                                         y_changed ? std::optional(std::max(y, 0.0)) : std::nullopt, W, H));
  if (reset) {
    put_rect(now, {0, 0, W, H});
    now.preset = 0;
  }
  if (kept) out.push_back(EditorEffect::run(EditorCommand::menu(MenuCommand::CropMode)));
  if (discarded) editor.crop_draft.reset();
}

}  // namespace

void show(CropModeState& st, ui_kit::Ui& ui, EditorState& editor, Rect stage, std::vector<EditorEffect>& out) {
  if (!editor.crop_draft) {
    st.drag.reset();
    return;
  }
  const ui_kit::Palette p = ui_kit::theme(ui);
  const auto [W, H] = source_size(editor);
  const Rect pic = picture_rect(stage, W, H);
  paint_frame(st, ui, editor, pic, p);
  const Rect crop = drag_rect(st, ui, editor, pic, W, H, out);
  paint_rect(st, ui, *editor.crop_draft, pic, crop, W, H, p);
  toolbar(ui, editor, stage, W, H, out);
}

}  // namespace palvoro::crop_mode
