/*
 * Keeps a queue of notifications in the host's memory and draws it as a stack. Pushing and
 * dismissing only edit entries and ask for a repaint; `show_toasts` does the rest: it expires,
 * animates, paints and finally removes them. Each removal goes through `dismissed_at`, whether
 * time ran out, a button was pressed or code asked for it. The sequence number ties an entry to
 * its caller and to its remembered height.
 */
#include "ui-kit/src/widgets/toast.h"

#include <algorithm>
#include <cmath>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::ui_kit::feedback {

namespace {

Id queue_id() { return make_id("ui_kit::toasts"); }

std::pair<const char*, Color> tone_icon(Tone t, const Palette& p) {
  switch (t) {
    case Tone::Accent: return {icons::kInfo, p.accent_hover};
    case Tone::Success: return {icons::kCheckCircle, p.success};
    case Tone::Warning: return {icons::kWarning, p.warning};
    case Tone::Danger: return {icons::kWarningCircle, p.danger};
    case Tone::Notice: return {icons::kWarningCircle, p.notice};
    default: return {icons::kInfo, p.text_secondary};
  }
}

}  // namespace

// Takes the toast by value and returns the changed one, so the result has to be used; the same
// goes for `toast_action`.
Toast toast_detail(Toast t, std::string detail) {
  t.detail = std::move(detail);
  return t;
}
Toast toast_action(Toast t, std::string action) {
  t.action = std::move(action);
  return t;
}

std::uint64_t push_toast(Host& host, Toast toast) {
  ToastQueue& q = host.get_or<ToastQueue>(queue_id(), ToastQueue{});
  // Incremented before use, so the first toast gets 1.
  std::uint64_t seq = ++q.next_sequence;
  // Messages often carry an error's whole text; its result codes mean
  // nothing to a person.
  toast.title = words::without_codes(words::in_desktop_words_owned(std::move(toast.title)));
  // The action text is not reworded: `show_toasts` returns it exactly as the caller gave it.
  if (toast.detail) toast.detail = words::without_codes(words::in_desktop_words_owned(std::move(*toast.detail)));
  q.entries.push_back({std::move(toast), std::nullopt, seq, host.time(), false});
  host.request_repaint();
  return seq;
}

// Only stamps the time; the entry stays queued until `show_toasts` drops it. A repeated call
// leaves the first stamp alone, so the fade does not start over.
void dismiss_toast(Host& host, std::uint64_t sequence) {
  ToastQueue* q = host.get<ToastQueue>(queue_id());
  if (!q) return;
  for (ToastEntry& e : q->entries)
    if (e.sequence == sequence && !e.dismissed_at) {
      e.dismissed_at = host.time();
      host.request_repaint();
    }
}

// Answers false once the entry has left the queue, so ask while it is still there. Without
// animation that is only until the next `show_toasts` call.
bool toast_closed_by_hand(Host& host, std::uint64_t sequence) {
  const ToastQueue* q = host.get<ToastQueue>(queue_id());
  if (!q) return false;
  for (const ToastEntry& e : q->entries)
    if (e.sequence == sequence) return e.closed_by_hand;
  return false;
}

std::optional<std::pair<std::string, std::uint64_t>> show_toasts(Ui& ui) {
  Host& host = ui.host();
  ToastQueue* qp = host.get<ToastQueue>(queue_id());
  if (!qp || qp->entries.empty()) return std::nullopt;
  ToastQueue q = *qp;  // widgets below may touch the host's memory
  double now = host.time();
  bool anim = host.animation_time() > 0;
  Palette p = theme(ui);
  Vec2 S = host.input().screen;
  // Leaves a margin of 16 on both sides: a screen 300 wide gives cards of 268, and a wide one
  // stops at 340.
  float Wc = std::min(S.x - 32, 340.0f);
  float right = S.x - 16;
  float cursor = S.y - 16;
  std::optional<std::pair<std::string, std::uint64_t>> result;
  std::vector<std::uint64_t> remove;

  // Runs from newest to oldest while `cursor` climbs from the bottom edge, so the newest toast
  // sits lowest.
  for (auto it = q.entries.rbegin(); it != q.entries.rend(); ++it) {
    ToastEntry& e = *it;
    // Running out of time only marks the entry, so it fades like one that was closed. A toast
    // without a duration never gets here.
    if (e.toast.duration && !e.dismissed_at && now - e.created > *e.toast.duration) e.dismissed_at = now;
    float o = 1, b = 1;
    if (anim) {
      float pa = float(std::clamp((now - e.created) / 0.18, 0.0, 1.0));
      // Cubic ease-out over 0.18 seconds: halfway through, `pa` is 0.5 and `b` is already 0.875.
      // The fade-out `f` is linear, and opacity is the product of the two.
      b = 1 + (pa - 1) * (pa - 1) * (pa - 1);
      float f = e.dismissed_at ? 1 - float(std::clamp((now - *e.dismissed_at) / 0.18, 0.0, 1.0)) : 1.0f;
      o = b * f;
      if (e.dismissed_at && f <= 0) {
        // Collected here and erased after the loop, because erasing now would disturb the
        // iteration.
        remove.push_back(e.sequence);
        continue;
      }
    } else if (e.dismissed_at) {
      remove.push_back(e.sequence);
      continue;
    }
    Id area_id = make_id(std::to_string(e.sequence), make_id("ui_kit::toast"));
    // The card is placed by its bottom edge before its text is measured, so it uses the height
    // from the previous frame, or 64 on the first. The new height is written through this
    // reference below.
    float& h = host.get_or<float>(area_id, 64.0f);
    Vec2 pos{right - Wc, cursor - h + (1 - b) * 16};
    // Practically unlimited in height, since the real height is known only after the text is laid
    // out.
    Ui card = ui.child(Rect::from_size(pos, {Wc, 1e5f}), Ui::Flow::LeftToRight);
    // Above any sheet's backdrop: a toast that asks something (an agent's
    // question) must be answerable while a sheet is open.
    card.set_layer(Layer::Popup);
    card.multiply_opacity(o);
    card.set_spacing({0, 0});
    // Reserves a place in the paint order ahead of the contents; the shadow and surface go into it
    // once the height is known.
    PainterSlot frame(card);
    bool action_clicked = false, close_clicked = false;
    card.allocate({12, 0});
    Ui icon_col = card.child({{pos.x + 12, pos.y}, {pos.x + 30, pos.y + 60}});
    icon_col.allocate({18, 12});
    Rect ir = icon_col.allocate({18, 18});
    auto [glyph, color] = tone_icon(e.toast.tone, p);
    paint_text_centered(icon_col, glyph, ir.center().x, ir.center().y, 18, color, true);
    float tx = pos.x + 12 + 18 + 10;
    // The 72 taken off the width is 40 on the left for padding, icon and gap, plus 32 on the right
    // for the close button and its margin.
    Ui text_col = card.child({{tx, pos.y}, {tx + Wc - 72, pos.y + 1e5f}});
    text_col.set_spacing({0, 2});
    text_col.allocate({0, 12});
    Galley title = text_col.layout_text(TextLayout::single(e.toast.title, font(1, 13), p.text, Wc - 72));
    text_col.galley(text_col.allocate(title.size).min, title);
    if (e.toast.detail) {
      Galley d = text_col.layout_text(TextLayout::single(*e.toast.detail, FontChoice{FontFamily::Proportional, 12},
                                                         p.text_secondary, Wc - 72));
      text_col.galley(text_col.allocate(d.size).min, d);
    }
    if (e.toast.action) {
      text_col.allocate({0, 8});
      Ui brow = text_col.child(Rect::from_size({tx, text_col.cursor().y + 2}, {Wc - 72, 24}), Ui::Flow::LeftToRight);
      Response ab = button_ui(brow, KitButton(*e.toast.action).with_size(ButtonSize::Small));
      // The button sits in a child area of its own, so its 24 are claimed here for the height
      // measured below.
      text_col.allocate({0, 24});
      action_clicked = ab.clicked;
    }
    text_col.allocate({0, 12});
    Ui close_col = card.child(Rect::from_size({pos.x + Wc - 8 - 24, pos.y + 6}, {24, 24}));
    KitButton close = KitButton::icon_button(icons::kX, "Dismiss").with_size(ButtonSize::Small);
    close_clicked = button_ui(close_col, std::move(close)).clicked;

    h = text_col.used().max.y - pos.y;
    Rect cr = Rect::from_size(pos, {Wc, h});
    card.shut_out_beneath(cr);
    frame.paint_behind(card, [&](Ui& f) {
      f.shadow(cr, 10, 28, {0, 10}, p.shadow);
      f.rect(cr, 10, p.surface, 1, p.border);
    });
    AccessNode n;
    n.id = area_id;
    n.role = Role::Status;
    n.label = e.toast.title;
    n.value = e.toast.detail.value_or("");
    n.rect = cr;
    card.access(std::move(n));

    // An action click also dismisses the toast but leaves `closed_by_hand` false, which lets
    // callers tell the two apart.
    if (action_clicked && e.toast.action) {
      result = std::make_pair(*e.toast.action, e.sequence);
      e.dismissed_at = now;
    } else if (close_clicked) {
      e.dismissed_at = now;
      e.closed_by_hand = true;
    }
    // While the pointer rests on a card its age is held at 0.5 seconds or less, so a toast of 4.5
    // seconds has about 4 left when the pointer leaves. Half a second is beyond the 0.18 of the
    // entrance, so that does not play again.
    if (cr.contains(host.input().pointer) && !e.dismissed_at) e.created = now - std::min(now - e.created, 0.5);
    // The space taken shrinks with opacity, so older toasts slide down as this one fades: at
    // height 64 and opacity 0.5 it takes 36 instead of 72.
    cursor -= std::max(o, 0.0001f) * (h + 8);
  }
  std::erase_if(q.entries, [&](const ToastEntry& e) {
    return std::find(remove.begin(), remove.end(), e.sequence) != remove.end();
  });
  // Timers run out even when nothing else moves.
  if (!q.entries.empty()) host.request_repaint();
  // Changes made above reach the host only here. An emptied queue is stored too, which keeps
  // `next_sequence` counting so that numbers are not reused.
  host.put(queue_id(), std::move(q));
  return result;
}

}  // namespace palvoro::ui_kit::feedback
