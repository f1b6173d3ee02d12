// Popups, the modal layer and tooltips: areas above the page that shut the
// pointer out of what lies beneath them.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

namespace {

// In the host's memory: the frame a popup was last drawn in (plus one), and
// the layer of the widget whose tooltip shows now.
const Id kPopupDrawn = make_id("ui_kit::popup-drawn");
const Id kTooltipLayer = make_id("ui_kit::tooltip-layer");

}  // namespace

bool LayerState::blocked(Layer layer, Vec2 p) const {
  for (const auto* list : {&blockers, &prev_blockers})
    for (const Blocker& b : *list)
      if (b.layer > layer && b.rect.contains(p)) return true;
  return false;
}

void Host::open_popup(Id id) {
  if (popup_open(id)) return;
  layers_.open_popups.push_back(id);
  // Opened while a control has the keyboard (by Return or Space on it, or
  // a shortcut), the popup takes the keyboard; one that opens beside a text
  // being typed in (its suggestions) leaves it with the text.
  if (focus_.focused != 0 && focus_.focused != text_input_.field) layers_.popup_focus[id] = {focus_.focused, false, 0, {}};
  else layers_.popup_focus.erase(id);
}

void Host::popup_closed(Id id) {
  const auto f = layers_.popup_focus.find(id);
  if (f == layers_.popup_focus.end()) return;
  const LayerState::PopupFocus gone = std::move(f->second);
  layers_.popup_focus.erase(f);
  // The focus goes back to the control that opened the popup, unless it
  // went somewhere else meanwhile (a sheet a row opened took it).
  const bool inside = std::find(gone.members.begin(), gone.members.end(), focus_.focused) != gone.members.end();
  if (gone.opener != 0 && (focus_.focused == 0 || inside)) {
    focus_.focused = gone.opener;
    focus_.requested = gone.opener;
    focus_.from_typing = false;
    repaint_ = true;
  }
}

void Host::close_popup(Id id) {
  auto& open = layers_.open_popups;
  auto it = std::find(open.begin(), open.end(), id);
  if (it == open.end()) return;
  // Popups opened from this one close with it, the innermost first.
  std::vector<Id> closing(it, open.end());
  for (Id j : closing) layers_.popup_rects.erase(j);
  open.erase(it, open.end());
  for (auto j = closing.rbegin(); j != closing.rend(); ++j) popup_closed(*j);
}

void Host::close_all_popups() {
  const std::vector<Id> closing = std::move(layers_.open_popups);
  layers_.open_popups.clear();
  layers_.popup_rects.clear();
  for (auto j = closing.rbegin(); j != closing.rend(); ++j) popup_closed(*j);
}

void Host::toggle_popup(Id id) {
  if (popup_open(id)) close_popup(id);
  else open_popup(id);
}

bool Host::popup_open(Id id) const {
  const auto& open = layers_.open_popups;
  return std::find(open.begin(), open.end(), id) != open.end();
}

Rect Ui::popup_rect(Id id) const {
  const auto& rects = host_->layers_.popup_rects;
  auto it = rects.find(id);
  return it == rects.end() ? Rect{} : it->second;
}

namespace {

// Places a box of `size` beside `anchor`, flipping to the other side when
// the screen has no room, and keeps it on screen.
Vec2 place_beside(Rect anchor, Vec2 size, PopupPlace place, float gap, Vec2 screen) {
  Vec2 p;
  switch (place) {
    case PopupPlace::Below:
    case PopupPlace::Above: {
      p.x = anchor.min.x;
      float below = anchor.max.y + gap, above = anchor.min.y - gap - size.y;
      bool want_below = place == PopupPlace::Below;
      if (want_below && below + size.y > screen.y && above >= 0) want_below = false;
      if (!want_below && above < 0 && below + size.y <= screen.y) want_below = true;
      p.y = want_below ? below : above;
      break;
    }
    case PopupPlace::Right:
    case PopupPlace::Left: {
      p.y = anchor.min.y;
      float right = anchor.max.x + gap, left = anchor.min.x - gap - size.x;
      bool want_right = place == PopupPlace::Right;
      if (want_right && right + size.x > screen.x && left >= 0) want_right = false;
      if (!want_right && left < 0 && right + size.x <= screen.x) want_right = true;
      p.x = want_right ? right : left;
      break;
    }
  }
  p.x = std::max(0.0f, std::min(p.x, screen.x - size.x));
  p.y = std::max(0.0f, std::min(p.y, screen.y - size.y));
  return p;
}

}  // namespace

bool Ui::popup(Id id, Rect anchor, const PopupStyle& st, const std::function<void(Ui&)>& body) {
  Host& h = *host_;
  if (!h.popup_open(id)) return false;
  Vec2 screen = h.input_.screen;
  float w = st.width > 0 && std::isfinite(st.width) ? st.width : anchor.width();
  w = std::max(w, 2 * st.padding.x);
  Rect prev = popup_rect(id);
  Vec2 pos = place_beside(anchor, {w, prev.height()}, st.place, st.gap, screen);

  Ui c = child(Rect::from_size({pos.x + st.padding.x, pos.y + st.padding.y}, {w - 2 * st.padding.x, screen.y}));
  c.layer_ = Layer::Popup;
  c.clip_ = {{0, 0}, screen};
  c.seed_ = id;
  c.holder_ = id;
  c.focus_group_ = 0;
  c.popup_ = id;
  c.enabled_ = true;
  const std::size_t first_focusable = h.focus_.order.size();
  ImDrawList& dl = h.list(Layer::Popup);
  ImDrawListSplitter splitter;
  bool framed = static_cast<bool>(st.frame) && h.frame_open_;
  if (framed) {
    splitter.Split(&dl, 2);
    splitter.SetCurrentChannel(&dl, 1);
  }
  std::size_t first_shape = h.shapes_.size();
  if (body) body(c);
  float body_h = c.any_item_ ? c.used_.max.y - (pos.y + st.padding.y) : 0;
  Rect rect = Rect::from_size(pos, {w, std::max(0.0f, body_h) + 2 * st.padding.y});
  if (framed) {
    splitter.SetCurrentChannel(&dl, 0);
    std::size_t before = h.shapes_.size();
    Ui f = c;
    st.frame(f, rect);
    // The frame's shapes go before the body's in the record too.
    std::rotate(h.shapes_.begin() + std::ptrdiff_t(first_shape), h.shapes_.begin() + std::ptrdiff_t(before),
                h.shapes_.end());
    splitter.Merge(&dl);
  }
  h.layers_.popup_rects[id] = rect;
  h.layers_.block(rect, Layer::Popup);
  h.put<std::uint64_t>(kPopupDrawn, h.frame_count() + 1);
  // A tooltip of the page drawn earlier in this frame gives way from the
  // next one on, which must come even if nothing else moves.
  const Layer* tip_layer = h.get<Layer>(kTooltipLayer);
  if (h.tooltips_.shown && tip_layer && *tip_layer < Layer::Popup) h.request_repaint();
  if (const auto f = h.layers_.popup_focus.find(id); f != h.layers_.popup_focus.end()) {
    LayerState::PopupFocus& focus = f->second;
    focus.members.clear();
    for (std::size_t i = first_focusable; i < h.focus_.order.size(); ++i)
      if (h.focus_.places[i].popup == id) focus.members.push_back(h.focus_.order[i]);
    // Its first control (or the one the body prefers) takes the keyboard in
    // the first frame that draws one, unless the body gave it to one of its
    // own already.
    if (!focus.placed && !focus.members.empty()) {
      focus.placed = true;
      const bool inside =
          std::find(focus.members.begin(), focus.members.end(), h.focus_.focused) != focus.members.end();
      if (!inside && h.focus_.requested == 0) {
        const bool preferred = focus.preferred != 0 &&
                               std::find(focus.members.begin(), focus.members.end(), focus.preferred) != focus.members.end();
        // A set of radios there stands for its chosen one.
        Id first = focus.members.front();
        if (!preferred) {
          h.focus_.group_choices();
          for (Id stop : h.focus_.stops())
            if (std::find(focus.members.begin(), focus.members.end(), stop) != focus.members.end()) {
              first = stop;
              break;
            }
        }
        h.focus_.focused = preferred ? focus.preferred : first;
        h.focus_.step_pending = true;
        h.focus_.from_typing = false;
        h.repaint_ = true;
      }
    }
  }

  // Escape left over by the body, or a press outside the popup, its anchor
  // and any popup opened from it, closes it.
  bool close = h.consume_key(Key::Escape);
  if (h.press_.pressed) {
    Vec2 p = h.input_.pointer;
    bool inside = rect.contains(p) || anchor.contains(p);
    const auto& open = h.layers_.open_popups;
    const auto& rects = h.layers_.popup_rects;
    auto it = std::find(open.begin(), open.end(), id);
    for (auto j = it; !inside && j != open.end(); ++j) {
      auto r = rects.find(*j);
      inside = r != rects.end() && r->second.contains(p);
    }
    if (!inside) close = true;
  }
  if (close) h.close_popup(id);
  return !close;
}

Ui Ui::modal(Id id, Color backdrop, bool* backdrop_clicked) {
  Host& h = *host_;
  Rect screen{{0, 0}, h.input_.screen};
  Ui m = child(screen);
  m.layer_ = Layer::Modal;
  m.clip_ = screen;
  m.seed_ = id;
  m.holder_ = id;
  m.focus_group_ = 0;
  m.popup_ = 0;
  m.enabled_ = true;
  m.fill_rect(screen, 0, backdrop);
  Response r = m.interact(screen, id, Sense::Absorb);
  h.layers_.block(screen, Layer::Modal);
  h.layers_.modal_now = true;
  h.layers_.modals_shown.push_back(id);
  if (h.layers_.modal_openers.try_emplace(id, h.focus_.focused).second) {
    // With the keyboard on a control of another modal layer (an export's
    // progress, giving way to its end), the control that layer would give
    // it back to stands in for it once it is gone with its layer.
    const FocusState& f = h.focus_;
    if (f.focused != 0 && f.focused == f.focused_modal_of && f.focused_modal != 0 && f.focused_modal != id)
      if (const auto o = h.layers_.modal_openers.find(f.focused_modal); o != h.layers_.modal_openers.end()) {
        std::vector<Id> chain{o->second};
        if (const auto more = h.layers_.modal_fallbacks.find(f.focused_modal); more != h.layers_.modal_fallbacks.end())
          chain.insert(chain.end(), more->second.begin(), more->second.end());
        h.layers_.modal_fallbacks[id] = std::move(chain);
      }
  }
  if (backdrop_clicked) *backdrop_clicked = r.clicked;
  return m;
}

void Ui::shut_out_beneath(Rect rect) { host_->layers_.block(rect, layer_); }

void Ui::prefer_focus(Id id) {
  if (popup_ == 0) return;
  if (const auto f = host_->layers_.popup_focus.find(popup_); f != host_->layers_.popup_focus.end() && !f->second.placed)
    f->second.preferred = id;
}

bool Ui::tooltip(const Response& r, float max_width, const std::function<void(Ui&)>& body) {
  Host& h = *host_;
  TooltipState& tips = h.tooltips_;
  // A tooltip gives way to an open menu or popover: drawn above it, it
  // would hide the rows next to the pointer that opened it.
  const std::uint64_t* popup_drawn = h.get<std::uint64_t>(kPopupDrawn);
  const bool under_popup = layer_ < Layer::Popup && popup_drawn && *popup_drawn >= h.frame_count();
  if (!r.enabled || !r.hovered || h.input_.primary_down || under_popup) {
    if (tips.hover == r.id) tips.hover = 0;
    return false;
  }
  bool still = h.press_.have_prev && h.input_.pointer == h.press_.prev_pointer;
  bool was_shown = tips.shown_prev == r.id;
  tips.hover_seen = true;
  if (tips.hover != r.id) {
    tips.hover = r.id;
    tips.since = h.time();
  } else if (!still && !was_shown) {
    tips.since = h.time();  // the delay counts from when the pointer came to rest
  }
  bool in_grace = h.time() - tips.closed_at <= double(tips.grace);
  bool due = was_shown || (still && (in_grace || h.time() - tips.since >= double(tips.delay)));
  if (!due) {
    h.request_repaint();
    return false;
  }
  tips.shown = r.id;
  h.put<Layer>(kTooltipLayer, layer_);

  Vec2 screen = h.input_.screen;
  Vec2 pad = tips.padding;
  max_width = std::isfinite(max_width) && max_width > 2 * pad.x ? max_width : 320;
  // Never wider than the window, so that it fits inside it.
  max_width = std::max(2 * pad.x + 1, std::min(max_width, screen.x - 8));
  Vec2 prev_size = tips.sizes.count(r.id) ? tips.sizes[r.id] : Vec2{0, 0};
  // Below the widget, starting at the pointer; above it when there is no room.
  Rect anchor{{h.input_.pointer.x, r.rect.min.y}, {h.input_.pointer.x, r.rect.max.y}};
  Vec2 pos = place_beside(anchor, prev_size, PopupPlace::Below, 6, screen);

  Ui c = child(Rect::from_size({pos.x + pad.x, pos.y + pad.y}, {max_width - 2 * pad.x, screen.y}));
  c.layer_ = Layer::Tooltip;
  c.clip_ = {{0, 0}, screen};
  c.seed_ = make_id("tooltip", r.id);
  c.opacity_ = opacity_;
  ImDrawList& dl = h.list(Layer::Tooltip);
  ImDrawListSplitter splitter;
  bool framed = static_cast<bool>(tips.frame) && h.frame_open_;
  if (framed) {
    splitter.Split(&dl, 2);
    splitter.SetCurrentChannel(&dl, 1);
  }
  std::size_t first_shape = h.shapes_.size();
  if (body) body(c);
  Vec2 used{c.any_item_ ? c.used_.max.x - (pos.x + pad.x) : 0, c.any_item_ ? c.used_.max.y - (pos.y + pad.y) : 0};
  Rect rect = Rect::from_size(pos, {std::max(0.0f, used.x) + 2 * pad.x, std::max(0.0f, used.y) + 2 * pad.y});
  if (framed) {
    splitter.SetCurrentChannel(&dl, 0);
    std::size_t before = h.shapes_.size();
    Ui f = c;
    tips.frame(f, rect);
    std::rotate(h.shapes_.begin() + std::ptrdiff_t(first_shape), h.shapes_.begin() + std::ptrdiff_t(before),
                h.shapes_.end());
    splitter.Merge(&dl);
  }
  const Vec2 size = rect.max.x > rect.min.x ? Vec2{rect.width(), rect.height()} : Vec2{};
  // It was placed for the size it had last time: one more frame puts a
  // tooltip that changed size back inside the window.
  if (size != prev_size) h.request_repaint();
  tips.sizes[r.id] = size;
  AccessNode n;
  n.id = c.seed_;
  n.role = Role::Tooltip;
  n.rect = rect;
  for (std::size_t i = first_shape; i < h.shapes_.size(); ++i)
    if (h.shapes_[i].kind == ShapeKind::Text && h.shapes_[i].layer == Layer::Tooltip) {
      if (!n.label.empty()) n.label += ' ';
      n.label += h.shapes_[i].text;
    }
  c.access(std::move(n));
  return true;
}

}  // namespace palvoro::ui_kit
