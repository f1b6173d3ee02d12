#include "ui-kit/src/host/host.h"

#include "ui-kit/src/host/font_atlas.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace palvoro::ui_kit {

namespace {

constexpr float kDragThreshold = 3.0f;
constexpr float kRowHeight = 24.0f;

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Shapes tessellated in white take their colour by height: `fill_top` at the
// top edge to `fill` at the bottom, scaled by each vertex's own
// anti-aliasing coverage so the fringe keeps its fade.
void recolour_by_height(ImDrawList& dl, int first, const Shape& s) {
  float h = s.rect.height();
  for (int i = first; i < dl.VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl.VtxBuffer[i];
    float t = h > 0 ? std::clamp((v.pos.y - s.rect.min.y) / h, 0.0f, 1.0f) : 1.0f;
    float cover = float((v.col >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    auto m = [t](std::uint8_t a, std::uint8_t b) {
      return std::uint8_t(std::clamp(std::floor((1 - t) * a + t * b + 0.5f), 0.0f, 255.0f));
    };
    Color c{m(s.fill_top.r, s.fill.r), m(s.fill_top.g, s.fill.g), m(s.fill_top.b, s.fill.b), m(s.fill_top.a, s.fill.a)};
    v.col = to_draw_color(c.scaled(cover));
  }
}

}  // namespace

Id make_id(std::string_view text, Id seed) { return ImHashStr(text.data(), text.size(), seed); }

Rect Rect::intersect(const Rect& o) const {
  Rect r{{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  if (r.max.x < r.min.x) r.max.x = r.min.x;
  if (r.max.y < r.min.y) r.max.y = r.min.y;
  return r;
}

Color Color::scaled(float factor) const {
  factor = std::clamp(finite_or(factor, 0), 0.0f, 1.0f);
  auto s = [factor](std::uint8_t v) { return std::uint8_t(std::lround(v * factor)); };
  return {s(r), s(g), s(b), s(a)};
}

std::uint32_t to_draw_color(Color c) {
  if (c.a == 0) return 0;
  auto un = [&](std::uint8_t v) { return std::uint32_t(std::min(255, (v * 255 + c.a / 2) / c.a)); };
  return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
}

// ---------------------------------------------------------------- Ui

Ui::Ui(Host& host, Rect max_rect)
    : host_(&host), max_rect_(max_rect), clip_(max_rect), cursor_(max_rect.min), used_{max_rect.min, max_rect.min} {
  dark_ = host.input().dark;
}

void Ui::multiply_opacity(float factor) { opacity_ *= std::clamp(finite_or(factor, 0), 0.0f, 1.0f); }

void Ui::set_clip(Rect clip) { clip_ = clip_.intersect(clip); }

Rect Ui::allocate(Vec2 size) {
  size.x = std::max(0.0f, finite_or(size.x, 0));
  size.y = std::max(0.0f, finite_or(size.y, 0));
  Rect r;
  switch (flow_) {
    case Flow::TopDown: {
      float y = cursor_.y + (any_item_ ? spacing_.y : 0);
      float x = max_rect_.min.x;
      float w = size.x;
      if (align_ == Align::Center) x = max_rect_.center().x - w * 0.5f;
      else if (align_ == Align::End) x = max_rect_.max.x - w;
      else if (align_ == Align::Justify) w = std::max(w, max_rect_.width());
      r = Rect::from_size({x, y}, {w, size.y});
      cursor_.y = r.max.y;
      break;
    }
    case Flow::LeftToRight:
    case Flow::RightToLeft: {
      float h = size.y;
      float y = max_rect_.min.y;
      if (align_ == Align::Center) y = max_rect_.center().y - h * 0.5f;
      else if (align_ == Align::End) y = max_rect_.max.y - h;
      else if (align_ == Align::Justify) h = std::max(h, max_rect_.height());
      if (flow_ == Flow::LeftToRight) {
        float x = cursor_.x + (any_item_ ? spacing_.x : 0);
        r = Rect::from_size({x, y}, {size.x, h});
        cursor_.x = r.max.x;
      } else {
        float x = cursor_.x - (any_item_ ? spacing_.x : 0) - size.x;
        r = Rect::from_size({x, y}, {size.x, h});
        cursor_.x = r.min.x;
      }
      break;
    }
  }
  if (!any_item_) used_ = r;
  else used_ = {{std::min(used_.min.x, r.min.x), std::min(used_.min.y, r.min.y)},
                {std::max(used_.max.x, r.max.x), std::max(used_.max.y, r.max.y)}};
  any_item_ = true;
  return r;
}

Ui Ui::child(Rect rect, Flow flow, Align align) const {
  Ui c = *this;
  c.max_rect_ = rect;
  c.clip_ = clip_;
  c.flow_ = flow;
  c.align_ = align;
  c.any_item_ = false;
  c.cursor_ = flow == Flow::RightToLeft ? Vec2{rect.max.x, rect.min.y} : rect.min;
  c.used_ = {c.cursor_, c.cursor_};
  return c;
}

Rect Ui::layout(Flow flow, Align align, const std::function<void(Ui&)>& body, std::string_view salt) {
  // The child may use what is left of this area in the flow direction.
  Rect avail = max_rect_;
  if (flow_ == Flow::TopDown) avail.min.y = cursor_.y + (any_item_ ? spacing_.y : 0);
  else if (flow_ == Flow::LeftToRight) avail.min.x = cursor_.x + (any_item_ ? spacing_.x : 0);
  else avail.max.x = cursor_.x - (any_item_ ? spacing_.x : 0);
  // A row inside a column centres its items on a line of the standard
  // control height, not on whatever height is left below.
  if (flow_ == Flow::TopDown && flow != Flow::TopDown) avail.max.y = avail.min.y + kRowHeight;
  Ui c = child(avail, flow, align);
  if (!salt.empty()) c.seed_ = make_id(salt, seed_);
  body(c);
  Rect used = c.used_;
  if (!c.any_item_) return used;
  // Cover what the child used, where it used it.
  Rect taken = used;
  if (flow == Flow::TopDown && align != Align::Start) {
    taken.min.x = std::min(taken.min.x, avail.min.x);
    taken.max.x = std::max(taken.max.x, avail.max.x);
  }
  if (flow_ == Flow::TopDown) cursor_.y = std::max(cursor_.y, taken.max.y);
  else if (flow_ == Flow::LeftToRight) cursor_.x = std::max(cursor_.x, taken.max.x);
  else cursor_.x = std::min(cursor_.x, taken.min.x);
  if (!any_item_) used_ = taken;
  else used_ = {{std::min(used_.min.x, taken.min.x), std::min(used_.min.y, taken.min.y)},
                {std::max(used_.max.x, taken.max.x), std::max(used_.max.y, taken.max.y)}};
  any_item_ = true;
  return used;
}

Response Ui::interact(Rect rect, Id id, Sense sense) { return host_->interact(*this, rect, id, sense); }

void Ui::fill_rect(Rect r, float rounding, Color fill) { rect(r, rounding, fill, 0, {}); }

void Ui::stroke_rect(Rect r, float rounding, float width, Color stroke) { rect(r, rounding, {}, width, stroke); }

void Ui::rect(Rect r, float rounding, Color fill, float stroke_width, Color stroke) {
  Shape s;
  s.kind = ShapeKind::Rect;
  s.rect = r;
  s.rounding = std::max(0.0f, finite_or(rounding, 0));
  s.fill = fill;
  s.stroke = stroke;
  s.stroke_width = std::max(0.0f, finite_or(stroke_width, 0));
  host_->record(*this, std::move(s));
}

void Ui::gradient_rect(Rect r, float rounding, Color top, Color bottom) {
  if (!(r.width() > 0 && r.height() > 0)) return;
  Shape s;
  s.kind = ShapeKind::Rect;
  s.rect = r;
  s.rounding = std::max(0.0f, finite_or(rounding, 0));
  s.fill = bottom;
  s.fill_top = top;
  s.gradient = true;
  host_->record(*this, std::move(s));
}

void Ui::gradient_circle(Vec2 c, float radius, Color top, Color bottom) {
  radius = std::max(0.0f, finite_or(radius, 0));
  if (radius <= 0) return;
  Shape s;
  s.kind = ShapeKind::Circle;
  s.rect = {{c.x - radius, c.y - radius}, {c.x + radius, c.y + radius}};
  s.rounding = radius;
  s.fill = bottom;
  s.fill_top = top;
  s.gradient = true;
  host_->record(*this, std::move(s));
}

void Ui::circle(Vec2 c, float radius, Color fill, float stroke_width, Color stroke) {
  Shape s;
  s.kind = ShapeKind::Circle;
  radius = std::max(0.0f, finite_or(radius, 0));
  s.rect = {{c.x - radius, c.y - radius}, {c.x + radius, c.y + radius}};
  s.rounding = radius;
  s.fill = fill;
  s.stroke = stroke;
  s.stroke_width = std::max(0.0f, finite_or(stroke_width, 0));
  host_->record(*this, std::move(s));
}

void Ui::line(Vec2 a, Vec2 b, float width, Color color) {
  Shape s;
  s.kind = ShapeKind::Line;
  s.rect = {a, b};
  s.stroke = color;
  s.stroke_width = std::max(0.0f, finite_or(width, 0));
  host_->record(*this, std::move(s));
}

void Ui::polyline(std::vector<Vec2> points, float width, Color color) {
  if (points.empty()) return;
  Shape s;
  s.kind = ShapeKind::Path;
  Rect b{points[0], points[0]};
  for (Vec2 p : points) {
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
  }
  s.rect = b;
  s.points = std::move(points);
  s.stroke = color;
  s.stroke_width = std::max(0.0f, finite_or(width, 0));
  host_->record(*this, std::move(s));
}

void Ui::shadow(Rect r, float rounding, float blur, Vec2 offset, Color color) {
  Shape s;
  s.kind = ShapeKind::Shadow;
  s.rect = {{r.min.x + offset.x, r.min.y + offset.y}, {r.max.x + offset.x, r.max.y + offset.y}};
  s.rounding = std::max(0.0f, finite_or(rounding, 0));
  s.blur = std::clamp(finite_or(blur, 0), 0.0f, 64.0f);
  s.fill = color;
  host_->record(*this, std::move(s));
}

Vec2 Ui::measure_text(std::string_view text, float size) const {
  return measure_text(text, FontChoice{FontFamily::Proportional, size});
}

Vec2 Ui::measure_text(std::string_view text, FontChoice f) const {
  f.size = std::max(1.0f, finite_or(f.size, 13));
  ImFont* font = host_->toolkit_font(f);
  host_->note_missing(font, f, text);
  ImVec2 ext = font->CalcTextSizeA(f.size, FLT_MAX, 0, text.data(), text.data() + text.size());
  return {ext.x, ext.y};
}

Rect Ui::ink_bounds(std::string_view text, float size) const {
  return ink_bounds(text, FontChoice{FontFamily::Proportional, size});
}

Rect Ui::ink_bounds(std::string_view text, FontChoice f) const {
  float size = std::max(1.0f, finite_or(f.size, 13));
  f.size = size;
  ImFont* font = host_->toolkit_font(f);
  host_->note_missing(font, f, text);
  float scale = size / font->FontSize;
  float x = 0;
  bool any = false;
  Rect ink{};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    if (c == '\n') continue;
    const ImFontGlyph* g = font->FindGlyph(ImWchar(c));
    if (!g) continue;
    if (g->Visible && g->X1 > g->X0 && g->Y1 > g->Y0) {
      Rect r{{x + g->X0 * scale, g->Y0 * scale}, {x + g->X1 * scale, g->Y1 * scale}};
      ink = any ? Rect{{std::min(ink.min.x, r.min.x), std::min(ink.min.y, r.min.y)},
                       {std::max(ink.max.x, r.max.x), std::max(ink.max.y, r.max.y)}}
                : r;
      any = true;
    }
    x += g->AdvanceX * scale;
  }
  return ink;
}

bool Ui::is_visible(Rect rect) const {
  Rect v = rect.intersect(clip_);
  return opacity_ > 0 && v.width() > 0 && v.height() > 0;
}

Vec2 Ui::text(Vec2 pos, std::string_view text, float size, Color color) {
  return this->text(pos, text, FontChoice{FontFamily::Proportional, size}, color);
}

Vec2 Ui::text(Vec2 pos, std::string_view text, FontChoice f, Color color) {
  f.size = std::max(1.0f, finite_or(f.size, 13));
  Vec2 ext = measure_text(text, f);
  Shape s;
  s.kind = ShapeKind::Text;
  s.rect = Rect::from_size(pos, ext);
  s.fill = color;
  s.text = std::string(text);
  s.font_size = f.size;
  s.font = f;
  host_->record(*this, std::move(s));
  return ext;
}

Rect Ui::glyph(Vec2 center, std::string_view glyph, FontChoice f, float angle, Color color) {
  f.size = std::max(1.0f, finite_or(f.size, 13));
  Vec2 ext = measure_text(glyph, f);
  Rect ink = ink_bounds(glyph, f);
  if (!(ink.width() > 0 && ink.height() > 0)) ink = {{0, 0}, ext};
  Vec2 pos{std::round(center.x - (ink.min.x + ink.max.x) / 2), std::round(center.y - (ink.min.y + ink.max.y) / 2)};
  Shape s;
  s.kind = ShapeKind::Text;
  s.rect = Rect::from_size(pos, ext);
  s.fill = color;
  s.text = std::string(glyph);
  s.font_size = f.size;
  s.font = f;
  s.angle = finite_or(angle, 0);
  s.pivot = center;
  host_->record(*this, std::move(s));
  return {{pos.x + ink.min.x, pos.y + ink.min.y}, {pos.x + ink.max.x, pos.y + ink.max.y}};
}

void Ui::access(AccessNode node) {
  node.focused = node.id != 0 && node.id == host_->focused();
  host_->access_.push_back(std::move(node));
}

// ---------------------------------------------------------------- Host

Host::Host() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The host's own focus order replaces the toolkit's keyboard navigation.
  io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  install_toolkit_io();
  for (auto& l : lists_) l = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  if (previous) ImGui::SetCurrentContext(previous);
}

Host::~Host() {
  for (auto& l : lists_) l.reset();
  ImGui::DestroyContext(ctx_);
}

Ui Host::begin_frame(const FrameInput& input) {
  ImGui::SetCurrentContext(ctx_);
  if (frame_open_) end_frame();
  dt_ = have_prev_ ? float(std::max(0.0, input.time - input_.time)) : 0.0f;
  input_ = input;
  input_.screen.x = std::max(1.0f, finite_or(input_.screen.x, 1));
  input_.screen.y = std::max(1.0f, finite_or(input_.screen.y, 1));
  if (!std::isfinite(input_.pointer.x) || !std::isfinite(input_.pointer.y)) input_.pointer = {-1e6f, -1e6f};

  rebuild_fonts_if_needed();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = iv(input_.screen);
  reset_toolkit_keys();
  io.DeltaTime = std::max(dt_, 1e-4f);
  io.MousePos = iv(input_.pointer);
  io.MouseDown[0] = input_.primary_down;
  ImGui::NewFrame();

  pointer_pressed_ = input_.primary_down && !prev_down_;
  pointer_released_ = !input_.primary_down && prev_down_;
  if (!input_.primary_down && !pointer_released_) {
    active_ = 0;
    active_dragging_ = false;
  }
  keys_.clear();
  for (const KeyPress& k : input_.keys) keys_.push_back({k, false});
  focus_order_.clear();
  // Focus that comes back after it was let go counts as gained again.
  if (focused_ == 0) forget(make_id("ui_kit::focus.last"));
  prev_blockers_ = std::move(blockers_);
  blockers_.clear();
  modal_prev_ = modal_now_;
  modal_now_ = false;
  tooltip_shown_prev_ = tooltip_shown_;
  tooltip_shown_ = 0;
  editing_seen_ = false;
  repaint_ = false;
  shapes_.clear();
  access_.clear();
  for (auto& l : lists_) {
    l->_ResetForNewFrame();
    l->PushTextureID(io.Fonts->TexID);
    l->PushClipRect({0, 0}, iv(input_.screen));
  }
  frame_open_ = true;
  return Ui(*this, {{0, 0}, input_.screen});
}

void Host::end_frame() {
  if (!frame_open_) return;
  ImGui::SetCurrentContext(ctx_);
  // Tab moves focus only when no widget took the key for itself.
  for (auto& [k, consumed] : keys_) {
    if (consumed || k.key != Key::Tab || focus_order_.empty()) continue;
    consumed = true;
    auto it = std::find(focus_order_.begin(), focus_order_.end(), focused_);
    std::ptrdiff_t n = std::ptrdiff_t(focus_order_.size());
    std::ptrdiff_t i;
    if (it == focus_order_.end()) i = k.shift ? n - 1 : 0;
    else i = ((it - focus_order_.begin()) + (k.shift ? -1 : 1) + n) % n;
    focused_ = focus_order_[std::size_t(i)];
  }
  press_fresh_ = false;
  if (pointer_released_) {
    active_ = 0;
    active_dragging_ = false;
  }
  if (pending_press_ != 0 && active_ == 0 && input_.primary_down) {
    // The last widget under the pointer at the press is the one on top.
    active_ = top_hit_ ? top_hit_ : pending_press_;
    press_pos_ = input_.pointer;
    press_fresh_ = true;
  }
  pending_press_ = 0;
  if (tooltip_shown_prev_ && !tooltip_shown_) tooltip_closed_at_ = input_.time;
  if (!tooltip_shown_ && tooltip_hover_ && !top_hit_) tooltip_hover_ = 0;
  // A field that was not drawn this frame no longer edits.
  if (editing_ && !editing_seen_) end_editing();
  // Popups whose owner stopped drawing them stay open but hold no area.
  prev_top_hit_ = top_hit_;
  top_hit_ = 0;
  ImGui::EndFrame();
  prev_pointer_ = input_.pointer;
  prev_down_ = input_.primary_down;
  have_prev_ = true;
  frame_open_ = false;
}

bool Host::key_pressed(Key key) const {
  return std::any_of(keys_.begin(), keys_.end(), [&](const auto& k) { return !k.second && k.first.key == key; });
}

bool Host::consume_key(Key key) {
  for (auto& [k, consumed] : keys_) {
    if (!consumed && k.key == key) {
      consumed = true;
      return true;
    }
  }
  return false;
}

bool Host::consume_key_if(const std::function<bool(const KeyPress&)>& match) {
  for (auto& [k, consumed] : keys_) {
    if (!consumed && match(k)) {
      consumed = true;
      return true;
    }
  }
  return false;
}

std::string Host::take_text() { return std::exchange(input_.text, {}); }

Response Host::interact(const Ui& ui, Rect rect, Id id, Sense sense) {
  Response r;
  r.id = id;
  r.rect = rect;
  r.enabled = ui.enabled();
  if (!r.enabled) return r;  // drawn dimmed, but deaf to pointer and keys
  Rect visible = rect.intersect(ui.clip());
  r.hovered = visible.contains(input_.pointer) && !blocked(ui.layer(), input_.pointer);
  bool clicks = sense == Sense::Click || sense == Sense::ClickAndDrag || sense == Sense::Text || sense == Sense::Absorb;
  bool drags = sense == Sense::Drag || sense == Sense::ClickAndDrag;
  bool focusable = sense != Sense::Hover && sense != Sense::Absorb;
  // Under a modal layer only the layer's own widgets take the keyboard.
  if (modal_prev_ && ui.layer() < Layer::Modal) focusable = false;
  bool key_clicks = clicks && sense != Sense::Text && sense != Sense::Absorb;

  bool inside = r.hovered;
  if (clicks || drags) {
    if (inside) {
      top_hit_ = id;
      if (pointer_pressed_ && active_ == 0) pending_press_ = id;
    }
    r.hovered = inside && (prev_top_hit_ == 0 || prev_top_hit_ == id || active_ == id);
  }
  if (active_ == id && active_ != 0) {
    r.pressed = press_fresh_;
    r.held = input_.primary_down;
    if (drags) {
      float dx = input_.pointer.x - press_pos_.x, dy = input_.pointer.y - press_pos_.y;
      if (!active_dragging_ && input_.primary_down && dx * dx + dy * dy >= kDragThreshold * kDragThreshold) {
        active_dragging_ = true;
        r.drag_started = true;
      }
      if (active_dragging_) {
        r.dragged = input_.primary_down;
        r.drag_delta = {input_.pointer.x - prev_pointer_.x, input_.pointer.y - prev_pointer_.y};
        r.drag_stopped = pointer_released_;
      }
    }
    if (clicks && pointer_released_ && inside && !active_dragging_) r.clicked = true;
  }

  if (focusable) {
    focus_order_.push_back(id);
    r.has_focus = focused_ == id;
    if (r.has_focus && key_clicks) {
      if (consume_key(Key::Space) || consume_key(Key::Enter)) {
        r.clicked = true;
        r.clicked_by_key = true;
      }
    }
    Id* last = get<Id>(make_id("ui_kit::focus.last"));
    r.gained_focus = r.has_focus && (!last || *last != id || focus_requested_ == id);
    if (r.has_focus && focus_requested_ == id) focus_requested_ = 0;
    if (r.has_focus) put<Id>(make_id("ui_kit::focus.last"), id);
  }
  return r;
}

ImDrawList& Host::list(Layer layer) { return *lists_[int(layer)]; }

void Host::record(const Ui& ui, Shape s) {
  s.layer = ui.layer();
  s.clip = ui.clip();
  float o = ui.opacity();
  if (o < 1) {
    s.fill = s.fill.scaled(o);
    s.stroke = s.stroke.scaled(o);
    s.fill_top = s.fill_top.scaled(o);
  }
  if (!frame_open_) return;
  ImDrawList& dl = list(s.layer);
  if (s.clip.width() <= 0 || s.clip.height() <= 0) {
    shapes_.push_back(std::move(s));
    return;
  }
  dl.PushClipRect(iv(s.clip.min), iv(s.clip.max), true);
  switch (s.kind) {
    case ShapeKind::Rect: {
      float maxr = std::min(s.rect.width(), s.rect.height()) * 0.5f;
      float rr = std::min(s.rounding, std::max(0.0f, maxr));
      if (s.gradient) {
        int first = dl.VtxBuffer.Size;
        dl.AddRectFilled(iv(s.rect.min), iv(s.rect.max), IM_COL32_WHITE, rr);
        recolour_by_height(dl, first, s);
      } else if (s.fill.a) {
        dl.AddRectFilled(iv(s.rect.min), iv(s.rect.max), to_draw_color(s.fill), rr);
      }
      if (s.stroke.a && s.stroke_width > 0) {
        // Strokes lie inside the edge: the path runs half a width in.
        float h = s.stroke_width * 0.5f;
        Rect in = s.rect.shrink(h);
        dl.AddRect(iv(in.min), iv(in.max), to_draw_color(s.stroke), std::max(0.0f, rr - h), 0, s.stroke_width);
      }
      break;
    }
    case ShapeKind::Circle: {
      ImVec2 c = iv(s.rect.center());
      if (s.gradient) {
        int first = dl.VtxBuffer.Size;
        dl.AddCircleFilled(c, s.rounding, IM_COL32_WHITE);
        recolour_by_height(dl, first, s);
      } else if (s.fill.a) {
        dl.AddCircleFilled(c, s.rounding, to_draw_color(s.fill));
      }
      if (s.stroke.a && s.stroke_width > 0)
        dl.AddCircle(c, std::max(0.0f, s.rounding - s.stroke_width * 0.5f), to_draw_color(s.stroke), 0, s.stroke_width);
      break;
    }
    case ShapeKind::Line:
      if (s.stroke.a) dl.AddLine(iv(s.rect.min), iv(s.rect.max), to_draw_color(s.stroke), s.stroke_width);
      break;
    case ShapeKind::Path:
      if (s.stroke.a && s.stroke_width > 0 && s.points.size() >= 2) {
        for (Vec2 p : s.points) dl.PathLineTo(iv(p));
        dl.PathStroke(to_draw_color(s.stroke), 0, s.stroke_width);
      }
      break;
    case ShapeKind::Shadow: {
      // A soft shadow: rings that grow by the blur and fade out, drawn as
      // stacked translucent rounded rectangles.
      int steps = std::clamp(int(std::ceil(s.blur / 2)), 1, 8);
      for (int i = steps; i >= 1; --i) {
        float t = float(i) / float(steps);
        float grow = s.blur * 0.5f * t;
        Rect r = s.rect.expand(grow);
        Color c = s.fill.scaled(1.0f / float(steps));
        dl.AddRectFilled(iv(r.min), iv(r.max), to_draw_color(c), s.rounding + grow);
      }
      break;
    }
    case ShapeKind::Text: {
      int first = dl.VtxBuffer.Size;
      if (s.galley) paint_galley(dl, s);
      else if (s.fill.a)
        dl.AddText(toolkit_font(s.font), s.font_size, iv(s.rect.min), to_draw_color(s.fill), s.text.data(),
                   s.text.data() + s.text.size());
      if (s.angle != 0 && std::isfinite(s.angle)) {
        float cs = std::cos(s.angle), sn = std::sin(s.angle);
        for (int i = first; i < dl.VtxBuffer.Size; ++i) {
          ImVec2& p = dl.VtxBuffer[i].pos;
          float dx = p.x - s.pivot.x, dy = p.y - s.pivot.y;
          p = {s.pivot.x + dx * cs - dy * sn, s.pivot.y + dx * sn + dy * cs};
        }
      }
      break;
    }
  }
  dl.PopClipRect();
  s.galley = nullptr;
  shapes_.push_back(std::move(s));
}

float Host::animate_value(Id id, float target, float duration) {
  struct Anim {
    float from, to, value;
    double start;
  };
  target = finite_or(target, 0);
  Anim* a = get<Anim>(id);
  if (!a) {
    put(id, Anim{target, target, target, time()});
    return target;
  }
  if (a->to != target) {
    a->from = a->value;
    a->to = target;
    a->start = time();
  }
  if (!(animation_time_ > 0)) duration = 0;
  float t = duration > 0 ? float((time() - a->start) / duration) : 1.0f;
  t = std::clamp(finite_or(t, 1), 0.0f, 1.0f);
  a->value = a->from + (a->to - a->from) * t;
  return a->value;
}

float Host::animate_bool(Id id, bool target, float duration) {
  float t = std::clamp(animate_value(id, target ? 1.0f : 0.0f, duration), 0.0f, 1.0f);
  // Ease out cubic: quick to respond, gentle to settle.
  return 1 + (t - 1) * (t - 1) * (t - 1);
}

const AccessNode* Host::find_access(std::string_view label) const {
  for (const auto& n : access_)
    if (n.label == label) return &n;
  return nullptr;
}

std::vector<const ImDrawList*> Host::draw_lists() const {
  std::vector<const ImDrawList*> out;
  for (const auto& l : lists_) out.push_back(l.get());
  return out;
}

std::size_t Host::vertex_count() const {
  std::size_t n = 0;
  for (const auto& l : lists_) n += std::size_t(l->VtxBuffer.Size);
  return n;
}

}  // namespace palvoro::ui_kit
