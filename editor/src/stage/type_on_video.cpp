#include "editor/src/stage/type_on_video.h"

#include <algorithm>
#include <string>

#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::type_on_video {

using ui_kit::Rect;

ui_kit::Id typing_id(ui_kit::Id parent, std::uint64_t callout_id) {
  return ui_kit::make_id(std::string("typing-callout-") + std::to_string(callout_id), parent);
}

namespace {
ui_kit::Id open_id(ui_kit::Id id) { return ui_kit::make_id("open", id); }
}  // namespace

bool is_open(ui_kit::Host& host, ui_kit::Id id) {
  const bool* open = host.get<bool>(open_id(id));
  return open && *open;
}

void forget(ui_kit::Host& host, ui_kit::Id id) {
  host.forget(id);
  host.forget(open_id(id));
}

void callout_box(ui_kit::Ui& ui, EditorState& s, std::uint64_t id, Rect card, float font_size) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id box = typing_id(ui.id("type-on-video"), id);
  const auto callout = std::find_if(s.project.callouts.begin(), s.project.callouts.end(),
                                    [&](const Callout& c) { return c.id == id; });
  if (callout == s.project.callouts.end()) {
    forget(host, box);
    s.stage_text_target.reset();
    return;
  }
  const std::string present = callout->text;
  std::string& words = host.get_or<std::string>(box, present);
  const bool was_open = is_open(host, box);
  const float size = std::clamp(font_size, 13.0f, 40.0f);
  const float w = std::max(card.width(), 200.0f), h = std::max(card.height(), size * 1.6f);
  const Rect r = Rect::from_size({card.center().x - w / 2, card.center().y - h / 2}, {w, h}).expand(4);
  const auto p = ui_kit::theme(ui);
  ui.rect(r, 8, p.surface, 2, p.accent);
  ui_kit::TextEditOptions options;
  options.font = ui_kit::font(2, size);
  options.color = p.text;
  options.selection = ui_kit::selection_fill(p);
  options.label = "Callout words";
  options.hint = "Type here";
  options.hint_color = p.text_muted;
  const ui_kit::Id field = ui_kit::make_id("field", box);
  if (!was_open) {
    host.request_focus(field);
    host.put(open_id(box), true);
  }
  ui_kit::Ui inner = ui.child(r.shrink(8));
  const ui_kit::TextEditResponse typed = inner.text_edit(Rect::from_size(
      {r.min.x + 8, r.center().y - size * 0.7f}, {r.width() - 16, size * 1.4f}), field, words, options);
  if (typed.cancelled) {
    forget(host, box);
    s.stage_text_target.reset();
    return;
  }
  if (was_open && (typed.submitted || typed.lost_focus)) {
    const std::string text = words;
    forget(host, box);
    s.stage_text_target.reset();
    if (text != present) {
      edits::set_callout_words(s, id, "Callout words", text);
      edits::seal_unless_grouped(s);
    }
  }
}

}  // namespace palvoro::type_on_video
