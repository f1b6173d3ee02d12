#include "editor/src/stage/type_on_video.h"

#include <algorithm>
#include <string>

#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "base/src/unicode.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::type_on_video {

using ui_kit::Rect;

ui_kit::Id typing_id(ui_kit::Id parent, std::uint64_t callout_id) {
  return ui_kit::make_id(std::string("typing-callout-") + std::to_string(callout_id), parent);
}

namespace {
ui_kit::Id open_id(ui_kit::Id id) { return ui_kit::make_id("open", id); }
// The frame the box was last drawn in.
ui_kit::Id drawn_id(ui_kit::Id id) { return ui_kit::make_id("drawn", id); }
// The control that had the keyboard when the box opened.
ui_kit::Id opener_id(ui_kit::Id id) { return ui_kit::make_id("opener", id); }
}  // namespace

bool is_open(ui_kit::Host& host, ui_kit::Id id) {
  const bool* open = host.get<bool>(open_id(id));
  return open && *open;
}

void forget(ui_kit::Host& host, ui_kit::Id id) {
  host.forget(id);
  host.forget(open_id(id));
  host.forget(drawn_id(id));
  host.forget(opener_id(id));
}

namespace {

enum class Typed { Going, Cancelled, Done };

struct TypedFrame {
  Typed state = Typed::Going;
  bool changed = false;  // the words changed in this frame
};

// The kit's weight step for a slide's font weight (400 regular .. 800).
int weight_step(std::uint16_t weight) { return std::clamp((int(weight) - 350) / 100, 0, 4); }

// The box over `item` with the words typed so far (`present` until the
// first key) under `box`: going on, ended by Escape or done (Enter, a click
// elsewhere or the keyboard gone to another field, once the box has been
// shown); the words typed so far in `out` whichever it is. With `lines`,
// words of several lines show on all of them, and Shift+Enter starts one.
// With `look` the box shows the words as the slide draws them (size, weight,
// colour, alignment, line width, over the slide's background) so that the
// typing reads as the slide will; the accent outline says it is being typed.
TypedFrame typing_box(ui_kit::Ui& ui, ui_kit::Id box, const std::string& present, Rect item, float font_size,
                      const char* label, std::string& out, ui_kit::Id fallback, bool lines = false,
                      const SlideWordsLook* look = nullptr) {
  ui_kit::Host& host = ui.host();
  std::string& words = host.get_or<std::string>(box, present);
  const bool was_open = is_open(host, box);
  const float size = look ? std::clamp(look->size, 8.0f, 200.0f) : std::clamp(font_size, 13.0f, 40.0f);
  const ui_kit::FontChoice face = ui_kit::font(look ? weight_step(look->weight) : 2, size);
  const auto p = ui_kit::theme(ui);
  ui_kit::TextAreaOptions area = ui_kit::text_area_options(ui, face);
  area.label = label;
  area.hint = "Type here";
  area.enter_submits = true;
  area.align = look && !look->centred ? ui_kit::TextAreaAlign::Left : ui_kit::TextAreaAlign::Center;
  if (look) {
    area.color = area.caret = ui_kit::Color::rgb(look->ink);
    area.hint_color = ui_kit::Color::rgb(look->ink).scaled(0.55f);
  }
  // The slide's own line width, so the words wrap where the slide wraps
  // them. The window's font sets the same words at the same size narrower
  // than the slide's (its rows are as tall as the slide's lines, its glyphs
  // a little smaller), so the width is taken in the same proportion.
  float wrap = look ? look->wrap_width.value_or(item.width()) : 0.0f;
  if (look && look->natural_width > 0) {
    float own = 0;
    for (std::size_t from = 0; from <= present.size();) {
      const std::size_t end = std::min(present.find('\n', from), present.size());
      own += ui.measure_text(std::string_view(present).substr(from, end - from), face).x;
      from = end + 1;
    }
    // A line the slide fills to the last point stays one line here too.
    if (own > 0) wrap = wrap * std::clamp(own / look->natural_width, 0.6f, 1.25f) * 1.01f + 1;
  }
  // The box covers the slide's own words whatever width the typed ones take.
  const float text_w = look ? std::max(wrap, size) : std::max(item.width(), 200.0f) - 8;
  const float w = look ? std::max(text_w, item.width()) + 8 : text_w + 8;
  // The box is as tall as the words' lines, wrapped in it, take.
  const float h = std::max(item.height() + (look ? 8.0f : 0.0f),
                           lines ? ui_kit::text_area_height(ui, words, text_w, area) + 8 : size * 1.6f);
  const float left = look && !look->centred ? item.min.x - 4 : item.center().x - w / 2;
  const float top = look ? item.min.y - 4 : item.center().y - h / 2;
  const Rect r = Rect::from_size({left, top}, {w, h}).expand(4);
  ui.rect(r, 8, look ? ui_kit::Color::rgb(look->background) : p.surface, 2, p.accent);
  ui_kit::TextEditOptions options;
  options.font = face;
  options.color = look ? ui_kit::Color::rgb(look->ink) : p.text;
  options.selection = ui_kit::selection_fill(p);
  options.label = label;
  options.hint = "Type here";
  options.hint_color = p.text_muted;
  const ui_kit::Id field = ui_kit::make_id("field", box);
  // A frame that did not draw the box (the stage's scene not showing its
  // item for a moment) took the keyboard from it: it comes back with its
  // words, takes the keyboard again and gets the keys held for it meanwhile.
  const std::uint64_t frame = host.frame_count();
  const std::uint64_t* drawn = host.get<std::uint64_t>(drawn_id(box));
  const bool drawn_before = was_open && drawn && *drawn + 1 == frame;
  host.put<std::uint64_t>(drawn_id(box), frame);
  if (!was_open && host.focused() != field) host.put(opener_id(box), host.focused());
  if (!drawn_before && (!was_open || host.focused() == 0 || host.focused() == field)) host.request_focus(field);
  if (!was_open) host.put(open_id(box), true);
  const Rect words_at = look ? Rect::from_size({look->centred ? r.center().x - text_w / 2 : r.min.x + 8, r.min.y + 8},
                                               {text_w, r.height() - 16})
                             : r.shrink(8);
  ui_kit::Ui inner = ui.child(words_at);
  ui_kit::TextEditResponse typed;
  if (lines) {
    typed = ui_kit::text_area(inner, words_at, field, words, area);
  } else {
    typed = inner.text_edit(Rect::from_size({r.min.x + 8, r.center().y - size * 0.7f}, {r.width() - 16, size * 1.4f}),
                            field, words, options);
  }
  out = words;
  // Ended by Escape or Enter, the keyboard goes back where it came from
  // (or to `fallback`, the thing typed on): never to nothing. Gone to
  // another control already, it stays there.
  auto hand_back = [&] {
    const ui_kit::Id* opener = host.get<ui_kit::Id>(opener_id(box));
    const ui_kit::Id to = opener && *opener != 0 ? *opener : fallback;
    if (to != 0 && (host.focused() == field || host.focused() == 0)) host.request_focus(to);
    forget(host, box);
  };
  if (typed.cancelled) {
    hand_back();
    return {Typed::Cancelled, typed.changed};
  }
  const bool keyboard_gone = !typed.editing && host.focused() != field;
  if (drawn_before && (typed.submitted || typed.lost_focus || keyboard_gone)) {
    hand_back();
    return {Typed::Done, typed.changed};
  }
  return {Typed::Going, typed.changed};
}

}  // namespace

namespace {

// The words typed into one box are one undo step however slowly they come:
// an edit group opens with the first change and closes when the typing
// ends, or on the first frame the stage no longer types on the callout.
struct TypingGroup {
  std::uint64_t callout = 0;
  const EditorState* state = nullptr;
};
TypingGroup& typing_group(ui_kit::Host& host) {
  return host.get_or(ui_kit::make_id("type-on-video-group"), TypingGroup{});
}

void end_typing_group(ui_kit::Host& host, EditorState& s) {
  TypingGroup& g = typing_group(host);
  if (!g.callout) return;
  if (g.state == &s) s.end_edit_group();
  g = {};
}

}  // namespace

void end_left_typing(ui_kit::Host& host, EditorState& s) {
  const TypingGroup& g = typing_group(host);
  if (!g.callout) return;
  const bool still = g.state == &s && s.stage_text_target && s.stage_text_target->kind == SelectionKind::Callout &&
                     s.stage_text_target->id == g.callout;
  if (!still) end_typing_group(host, s);
}

void callout_box(ui_kit::Ui& ui, EditorState& s, std::uint64_t id, Rect card, float font_size, ui_kit::Id card_id) {
  const ui_kit::Id box = typing_id(ui.id("type-on-video"), id);
  const auto callout = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                                    [&](const Callout& c) { return c.id == id; });
  if (callout == s.project.callouts.end()) {
    forget(ui.host(), box);
    s.stage_text_target.reset();
    end_typing_group(ui.host(), s);
    return;
  }
  const std::string present = callout->text;
  const bool on_click = callout->click_ms.has_value();
  std::string text;
  const TypedFrame frame = typing_box(ui, box, present, card, font_size, "Callout words", text, card_id);
  const Typed typed = frame.state;
  // The words go into the callout as they are typed, one undo step for the
  // typing: the side panel shows them at once, and however the typing ends
  // (Escape included) nothing typed is lost; Undo takes them back.
  if (frame.changed && text != present) {
    TypingGroup& g = typing_group(ui.host());
    if (g.callout != id || g.state != &s) {
      end_typing_group(ui.host(), s);
      s.begin_edit_group();
      g = {id, &s};
    }
    edits::set_callout_words(s, id, "Callout words", text);
  }
  if (typed == Typed::Going) return;
  s.stage_text_target.reset();
  end_typing_group(ui.host(), s);
  edits::seal_unless_grouped(s);
  // Escape on a note left without words takes the note away too: leaving
  // it selected would keep a blank card on the video.
  if (typed == Typed::Cancelled && !on_click && unicode::trim(text).empty()) {
    if (s.selected.kind == SelectionKind::Callout && s.selected.id == id) s.select_item(SelectionKind::None, 0);
  }
}

ui_kit::Id slide_typing_id(ui_kit::Id parent, const SlideTextSlot& slot) {
  return ui_kit::make_id("typing-slide-" + std::to_string(slot.part) + "-" + std::to_string(slot.row) + "-" +
                             std::to_string(slot.slide_id),
                         parent);
}

void slide_box(ui_kit::Ui& ui, EditorState& s, std::optional<Rect> item, const std::optional<SlideWordsLook>& look) {
  if (!s.stage_slide_slot) return;
  const SlideTextSlot slot = *s.stage_slide_slot;
  const ui_kit::Id box = slide_typing_id(ui.id("type-on-video"), slot);
  const SlideItem* slide = edits::find_slide(s, slot.slide_id);
  if (!slide || !item) {
    forget(ui.host(), box);
    s.stage_slide_slot.reset();
    return;
  }
  const std::string present = edits::slide_text(*slide, slot.part, slot.row);
  std::string text;
  // A title or line of several lines is typed on all of them.
  const Typed typed =
      typing_box(ui, box, present, *item, item->height() * 0.6f, "Slide words", text, 0, true, look ? &*look : nullptr)
          .state;
  if (typed == Typed::Going) return;
  s.stage_slide_slot.reset();
  // Escape ends the typing as Enter does: what was typed is kept (Undo
  // takes it back).
  if (text != present) edits::set_slide_text(s, slot.slide_id, "Slide words", slot.part, slot.row, text);
}

}  // namespace palvoro::type_on_video
