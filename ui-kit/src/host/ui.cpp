// The widget area: layouts that hand out rectangles, ids in the area's
// scope, and painting through the host's record in the area's layer, clip
// and opacity.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

namespace {

// Only the height a row is centred in, not a limit: a 16-high item centred in a row starting at y
// 100 lies at 104 to 120, while a 30-high one lies at 97 to 127 and the column's cursor then moves
// to 127.
constexpr float kRowHeight = 24.0f;

}  // namespace

Ui::Ui(Host& host, Rect max_rect)
    : host_(&host), max_rect_(max_rect), clip_(max_rect), cursor_(max_rect.min), used_{max_rect.min, max_rect.min} {
  dark_ = host.input().dark;
}

// Factors multiply, so 0.5 twice gives 0.25, and the clamp means opacity can only fall. Nothing
// here restores it; apply it to a child when the rest of the area should keep its own.
void Ui::multiply_opacity(float factor) { opacity_ *= std::clamp(finite_or(factor, 0), 0.0f, 1.0f); }

// Intersecting means an area can narrow the clip it was given but never widen it.
void Ui::set_clip(Rect clip) { clip_ = clip_.intersect(clip); }

// Places the next item after the cursor and grows used_ around it. Nothing is checked against the
// far edge of max_rect_, so items that do not fit run past it.
Rect Ui::allocate(Vec2 size) {
  size.x = std::max(0.0f, finite_or(size.x, 0));
  size.y = std::max(0.0f, finite_or(size.y, 0));
  Rect r;
  switch (flow_) {
    case Flow::TopDown: {
      // The gap goes before an item, not after it, so the cursor rests on the last item's edge
      // with no trailing space. With a spacing of 8, two 20-high items from y 0 lie at 0 to 20 and
      // 28 to 48.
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
        // The cursor is the left edge of the last item here. From x 200 with a spacing of 8, a
        // 50-wide item takes 150 to 200 and a 30-wide one after it 112 to 142.
        float x = cursor_.x - (any_item_ ? spacing_.x : 0) - size.x;
        r = Rect::from_size({x, y}, {size.x, h});
        cursor_.x = r.min.x;
      }
      break;
    }
  }
  // The first item replaces used_ instead of joining it: used_ starts as a point at the cursor,
  // and a centred item would otherwise be stretched back to that corner.
  if (!any_item_) used_ = r;
  else used_ = {{std::min(used_.min.x, r.min.x), std::min(used_.min.y, r.min.y)},
                {std::max(used_.max.x, r.max.x), std::max(used_.max.y, r.max.y)}};
  any_item_ = true;
  return r;
}

// The child is a copy, so it inherits the id seed, clip, opacity and layer, and nothing it does
// moves this area's cursor. layout() carries the result back; a caller using child() directly must
// reserve the room itself.
Ui Ui::child(Rect rect, Flow flow, Align align) const {
  Ui c = *this;
  c.max_rect_ = rect;
  c.clip_ = clip_;
  c.flow_ = flow;
  c.align_ = align;
  c.any_item_ = false;
  // A row laid out from the right gets a tag of its own, kept by the rows
  // nested in it; a column starts afresh.
  if (flow == Flow::TopDown) c.focus_row_ = 0;
  else if (flow == Flow::RightToLeft && focus_row_ == 0) c.focus_row_ = ++host_->focus_.rows;
  // allocate() subtracts from the cursor in a right-to-left flow, so it has to start at the right
  // edge.
  c.cursor_ = flow == Flow::RightToLeft ? Vec2{rect.max.x, rect.min.y} : rect.min;
  c.used_ = {c.cursor_, c.cursor_};
  return c;
}

Rect Ui::layout(Flow flow, Align align, FunctionRef<void(Ui&)> body, std::string_view salt) {
  // The child may use what is left of this area in the flow direction.
  Rect avail = max_rect_;
  // The gap is taken off the child's room while the cursor stays put, so a body that places
  // nothing costs this area neither space nor spacing.
  if (flow_ == Flow::TopDown) avail.min.y = cursor_.y + (any_item_ ? spacing_.y : 0);
  else if (flow_ == Flow::LeftToRight) avail.min.x = cursor_.x + (any_item_ ? spacing_.x : 0);
  else avail.max.x = cursor_.x - (any_item_ ? spacing_.x : 0);
  // A row inside a column centres its items on a line of the standard
  // control height, not on whatever height is left below.
  if (flow_ == Flow::TopDown && flow != Flow::TopDown) avail.max.y = avail.min.y + kRowHeight;
  Ui c = child(avail, flow, align);
  // Without a salt the child keeps this area's seed, and widgets of the same kind and name in two
  // such layouts hash to the same id.
  if (!salt.empty()) c.seed_ = make_id(salt, seed_);
  body(c);
  Rect used = c.used_;
  if (!c.any_item_) return used;
  // Cover what the child used, where it used it.
  Rect taken = used;
  // A column that is not aligned to the start takes the full width it was offered. A 40-wide item
  // centred in 0 to 200 lies at 80 to 120, yet the parent counts 0 to 200 as taken; the returned
  // rectangle is still 80 to 120.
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
  // Written as a negated test so that a NaN side is turned away too.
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
  // The rectangle carries the two ends in the order given, not sorted bounds: from (10, 20) to (4,
  // 5), min is (10, 20).
  s.rect = {a, b};
  s.stroke = color;
  s.stroke_width = std::max(0.0f, finite_or(width, 0));
  host_->record(*this, std::move(s));
}

void Ui::polyline(std::vector<Vec2> points, float width, Color color) {
  if (points.empty()) return;
  Shape s;
  s.kind = ShapeKind::Path;
  // The bounds start at the first point so that the origin is not pulled in, and must be done
  // before the points are moved away. They follow the points alone, without the stroke's width.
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
  return host_->text_extent(host_->toolkit_font(f), f, text);
}

Rect Ui::ink_bounds(std::string_view text, float size) const {
  return ink_bounds(text, FontChoice{FontFamily::Proportional, size});
}

// The box is relative to the text's top left corner. Line breaks are skipped without moving down,
// so the text is measured as one line; text without visible glyphs gives an empty rectangle.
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
    // Blank glyphs add no ink but still advance x below.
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

// A rectangle with no width or height, or one that only touches the clip's edge, counts as hidden.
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
  // Without ink, as for a space, the measured box is centred instead.
  if (!(ink.width() > 0 && ink.height() > 0)) ink = {{0, 0}, ext};
  // Centres the ink, not the line box: ink from 2 to 12 around x 100 puts the text at 93 and the
  // ink at 95 to 105. Rounding can leave the ink up to half a pixel off, while the pivot stays at
  // the exact centre.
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
  // The ink as it lies before turning; the angle is not counted in.
  return {{pos.x + ink.min.x, pos.y + ink.min.y}, {pos.x + ink.max.x, pos.y + ink.max.y}};
}

void Ui::access(AccessNode node, std::string description, std::optional<AccessValue> value) {
  if (!listed_) return;
  // Overwrites whatever the caller set; a node with id 0 is never focused.
  node.focused = node.id != 0 && node.id == host_->focused();
  if (node.id != 0 && (node.role == Role::RadioButton || node.role == Role::Tab))
    host_->focus_.note_choice(node.id, node.role == Role::Tab ? 2 : 1, node.checked || node.selected);
  // access_ and access_extra_ run in parallel, and access_labelled_by() uses one index for both,
  // so each node needs exactly one extra.
  host_->access_.push_back(std::move(node));
  AccessExtra& extra = host_->access_extra_.emplace_back();
  extra.layer = layer_;
  extra.description = std::move(description);
  extra.value = value;
  extra.clip = clip_;
  extra.holder = holder_;
}

void Ui::access(AccessNode node, AccessText text) {
  // This check must come before the call below, which records nothing in an unlisted area; back()
  // would then be another node's extra.
  if (!listed_) return;
  access(std::move(node));
  host_->access_extra_.back().text = std::move(text);
}

// Applies to the node the host recorded last, from whichever area, so call it straight after the
// access() it belongs to. The same holds for access_page_of() and access_standing().
void Ui::access_key_binding(std::string keys) {
  if (!listed_ || host_->access_extra_.empty()) return;
  host_->access_extra_.back().key_binding = std::move(keys);
}

void Ui::access_page_of(Id tab) {
  if (!listed_ || host_->access_extra_.empty()) return;
  host_->access_extra_.back().page_of = tab;
}

void Ui::access_standing() {
  if (!listed_ || host_->access_extra_.empty()) return;
  host_->access_extra_.back().standing = true;
}

void Ui::access_labelled_by(std::size_t first, Id label) {
  if (!listed_ || label == 0) return;
  // Covers the nodes from index first to the newest. A label already set is kept, so groups
  // labelled earlier by an inner call keep theirs.
  for (std::size_t i = first; i < host_->access_.size(); ++i)
    if ((host_->access_[i].role == Role::Group || host_->access_[i].role == Role::Button) &&
        host_->access_extra_[i].labelled_by == 0)
      host_->access_extra_[i].labelled_by = label;
}

Id Ui::widget_id(std::string_view kind, std::string_view name) const {
  // The kind is hashed into the seed before the name, so two kinds of widget with the same name
  // get different ids.
  return host_->claim_id(make_id(name, make_id(kind, seed_)));
}

// The area's seed is not mixed in, so the hash passed in must already carry its scope.
Id Ui::widget_id_hashed(Id named) const { return host_->claim_id(named); }

void Ui::push_id(Id id) {
  char key[16];
  // "#" and the id as eight hexadecimal digits.
  constexpr char kHex[] = "0123456789abcdef";
  key[0] = '#';
  // Highest digit first, with leading zeros: 0x1a2b becomes "#00001a2b". No terminator is written,
  // hence the explicit length of 9 below.
  for (int i = 0; i < 8; ++i) key[1 + i] = kHex[(unsigned(id) >> (28 - 4 * i)) & 0xF];
  push_id(std::string_view(key, 9));
}

}  // namespace palvoro::ui_kit
