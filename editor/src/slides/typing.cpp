#include "editor/src/slides/typing.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_issues.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::slide_elements {

namespace {

using ui_kit::Rect;

ui_kit::Id typing_slot(std::uint64_t slide_id) { return ui_kit::make_id("element-text", slide_id); }
ui_kit::Id typed_slot() { return ui_kit::make_id("slide-element-text-draft"); }

// Lines of typed words: a last line break starts no new line, and no words
// count as one line.
int line_count(std::string_view text) {
  int n = 1 + int(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() == '\n') --n;
  return std::max(n, 1);
}

// Typing goes on while nothing is typed on the stage and its slide is both
// the one selected and the one under the playhead.
bool still_typing(const EditorState& s, std::uint64_t slide_id) {
  if (s.stage_slide_slot || s.stage_text_target) return false;
  if (edits::selected_slide(s) != slide_id) return false;
  const auto shown = timeline::slide_at(s.live_slices(), s.playhead_ms);
  return shown && !shown->ref.hold && shown->ref.id == slide_id && edits::find_slide(s, slide_id);
}

}  // namespace

ui_kit::Id typing_field_id(std::uint64_t slide_id, std::uint64_t element_id) {
  return ui_kit::make_id("draft", ui_kit::make_id(std::to_string(element_id), ui_kit::make_id("slide-elements", slide_id)));
}

std::optional<std::uint64_t> typing_element(ui_kit::Host& host, std::uint64_t slide_id) {
  if (const std::uint64_t* id = host.get<std::uint64_t>(typing_slot(slide_id))) return *id;
  return std::nullopt;
}

void set_typing_element(ui_kit::Host& host, std::uint64_t slide_id, std::uint64_t element_id) {
  host.put(typing_slot(slide_id), element_id);
}

void store_typed_text(ui_kit::Host& host, const TypedText& typed) { host.put(typed_slot(), typed); }

std::optional<TypedText> typed_text(ui_kit::Host& host) {
  if (const TypedText* t = host.get<TypedText>(typed_slot())) return *t;
  return std::nullopt;
}

void end_typing(ui_kit::Host& host, std::uint64_t slide_id, ui_kit::Id field) {
  host.forget(typed_slot());
  host.forget(typing_slot(slide_id));
  host.forget(field);
  if (host.text_field() == field) host.release_keyboard(field);
  if (host.focused() == field) host.clear_focus();
}

std::optional<std::string> element_words(const SlideElement& e) {
  if (const auto* t = std::get_if<ElementText>(&e.kind)) return t->text;
  if (const auto* n = std::get_if<ElementNote>(&e.kind)) return n->text;
  return std::nullopt;
}

void commit_typed_words(EditorState& s, const TypedText& typed) {
  const SlideItem* slide = edits::find_slide(s, typed.slide_id);
  if (!slide) return;
  const auto it = std::find_if(slide->elements.begin(), slide->elements.end(),
                               [&](const SlideElement& e) { return e.id == typed.element_id; });
  if (it == slide->elements.end()) return;
  const auto words = element_words(*it);
  if (!words || *words == typed.text) return;
  edits::seal_unless_grouped(s);
  edits::edit_slide_element(s, typed.slide_id, typed.element_id, "Text box words", [&](SlideElement& e) {
    if (auto* t = std::get_if<ElementText>(&e.kind)) t->text = typed.text;
    if (auto* n = std::get_if<ElementNote>(&e.kind)) n->text = typed.text;
  });
  edits::seal_unless_grouped(s);
}

bool typing_step(ui_kit::Ui& ui, EditorState& s, std::uint64_t slide_id, std::span<const SlideElement> elements,
                 Rect c, float unit) {
  ui_kit::Host& host = ui.host();
  if (s.typing_request && s.typing_request->first == slide_id) {
    set_typing_element(host, slide_id, s.typing_request->second);
    s.typing_request.reset();
  }
  const auto element_id = typing_element(host, slide_id);
  if (!element_id) return false;
  const ui_kit::Id field = typing_field_id(slide_id, *element_id);
  const auto it = std::find_if(elements.begin(), elements.end(), [&](const SlideElement& e) { return e.id == *element_id; });
  const auto words = it == elements.end() ? std::nullopt : element_words(*it);
  if (!words || it->hidden) {
    // The element went away or cannot hold words: nothing to type into.
    if (auto typed = typed_text(host); typed && typed->field == field) commit_typed_words(s, *typed);
    end_typing(host, slide_id, field);
    return false;
  }
  auto typed = typed_text(host);
  const bool first = !typed || typed->field != field;
  if (first) {
    // Another element's words left in the record are written first.
    if (typed) {
      commit_typed_words(s, *typed);
      end_typing(host, typed->slide_id, typed->field);
    }
    typed = TypedText{*words, field, slide_id, *element_id};
    host.request_focus(field);
  }

  const SlideElement& e = *it;
  const float size = std::min(160.0f, std::max(9.0f, float(e.look.size) * unit));
  const ui_kit::FontChoice font{e.look.bold ? ui_kit::FontFamily::Bold : ui_kit::FontFamily::Proportional, size};
  const Rect box{{c.min.x + float(e.rect[0]) * c.width(), c.min.y + float(e.rect[1]) * c.height()},
                 {c.min.x + float(e.rect[0] + e.rect[2]) * c.width(), c.min.y + float(e.rect[1] + e.rect[3]) * c.height()}};
  const float lines = float(line_count(typed->text));
  // A box too narrow to type in widens to the right, or to both sides round
  // its middle when its words are centred, so they stay where they show.
  const float width = std::max(box.width(), 120.0f);
  const float left = e.look.centered ? (box.min.x + box.max.x - width) * 0.5f : box.min.x;
  const Rect area{{left, box.min.y}, {left + width, std::max(box.max.y, box.min.y + size * lines * 1.25f + 8)}};
  const ui_kit::Palette p = ui_kit::theme(ui);
  ui.fill_rect(area.expand(4), 6, p.panel_bg);
  ui.stroke_rect(area.expand(4), 6, 1.5f, p.accent);

  ui_kit::TextAreaOptions options = ui_kit::text_area_options(ui, font);
  options.hint = "Type here";
  options.label = "Slide words";
  options.align = e.look.centered ? ui_kit::TextAreaAlign::Center : ui_kit::TextAreaAlign::Left;
  const ui_kit::TextEditResponse r = ui_kit::text_area(ui, area.shrink(10), field, typed->text, options);
  // Ctrl+Enter submits; Escape and a press elsewhere end the editing. The
  // words typed are kept every way.
  if (!first && (r.submitted || r.cancelled || r.lost_focus || !r.editing)) {
    commit_typed_words(s, *typed);
    end_typing(host, slide_id, field);
    return false;
  }
  store_typed_text(host, *typed);
  return true;
}

void commit_left_behind(ui_kit::Host& host, EditorState& s, bool force) {
  const auto typed = typed_text(host);
  if (!typed) return;
  if (!force && still_typing(s, typed->slide_id)) return;
  commit_typed_words(s, *typed);
  end_typing(host, typed->slide_id, typed->field);
}

}  // namespace palvoro::slide_elements
