#include "editor/src/narration/line_card.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/src/unicode.h"
#include "editor/src/cells/small_labels.h"
#include "editor/src/session/editor.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/narration/presenter_status.h"
#include "ui-kit/src/widgets/feedback.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::narration_ui {

using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::Ui;

namespace {

constexpr const char* kDelete = "\xee\x92\xa6";       // U+E4A6
constexpr const char* kToPlayhead = "\xee\x81\x9c";   // U+E05C
constexpr const char* kSpeak = "\xee\xa0\x82";        // U+E802
constexpr const char* kPresent = "\xee\x8e\xa8";      // U+E3A8
constexpr const char* kWarning = "\xee\x93\xa0";      // U+E4E0
constexpr const char* kPresenter = "\xee\x8e\xa8";    // U+E3A8

const FontChoice kWords{FontFamily::Proportional, 13.5f};

// The words as a label; a click starts rewording them.
void words_label(Ui& ui, EditorState& s, const LineCardInput& in) {
  const float width = std::max(40.0f, ui.max_rect().width());
  const ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(in.line->text, kWords, in.text, width));
  const Rect r = ui.allocate({width, std::max(g.size.y, kWords.size)});
  const ui_kit::Response resp = ui.interact(r, ui.id("words"), ui_kit::Sense::Click);
  ui.galley(r.min, g, in.text);
  ui.access({resp.id, ui_kit::Role::Button, in.line->text, {}, false, false, false, false, r});
  if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Text);
  ui_kit::hover_tooltip(ui, resp, "Click to reword");
  if (!resp.clicked) return;
  in.reword->line = in.line->id;
  in.reword->text = in.line->text;
  in.reword->focus = in.line->id;
  s.select_item(SelectionKind::NarrationClip, in.line->id);
}

// The box the words are retyped in. Escape drops the edit; Ctrl+Enter or
// leaving the box keeps it when it says something new.
void words_box(Ui& ui, EditorState& s, const LineCardInput& in) {
  const auto p = ui_kit::theme(ui);
  RewordState& rw = *in.reword;
  ui_kit::TextAreaOptions options = ui_kit::text_area_options(ui, {FontFamily::Proportional, 13});
  options.color = in.text;
  options.selection = ui_kit::selection_fill(p);
  options.label = "Narration line";
  const float width = std::max(40.0f, ui.max_rect().width());
  const float inner = ui_kit::text_area_height(ui, rw.text, width - 12, options);
  const Rect box = ui.allocate({width, inner + 12});
  ui.rect(box, 6, p.sunken, 1, p.focus);
  const ui_kit::Id id = ui.id("reword");
  if (rw.focus == in.line->id) {
    rw.focus.reset();
    ui.host().request_focus(id);
  }
  const ui_kit::TextEditResponse r = ui_kit::text_area(ui, box.shrink(6), id, rw.text, options);
  if (r.cancelled) {
    rw.line.reset();
    rw.text.clear();
    return;
  }
  if (!(r.submitted || r.lost_focus)) return;
  const std::string words(unicode::trim(rw.text));
  rw.line.reset();
  rw.text.clear();
  if (!words.empty() && words != in.line->text) edits::edit_narration_text(s, in.line->id, words);
}

// About how wide a small button is: its label, its icon and its padding.
float button_width(const Ui& ui, std::string_view label) {
  return ui.measure_text(label, FontChoice{FontFamily::Proportional, 12}).x + 38;
}

void warning_line(Ui& ui, const std::string& text, ui_kit::Color colour) {
  const FontChoice font{FontFamily::Proportional, 12};
  const FontChoice icon{FontFamily::Icons, 12};
  const float glyph_w = ui.measure_text(kWarning, icon).x;
  const float space_w = ui.measure_text(" ", font).x;
  const ui_kit::Vec2 size = ui.measure_text(text, font);
  const Rect r = ui.allocate({glyph_w + space_w + size.x, size.y});
  ui.text(r.min, kWarning, icon, colour);
  ui.text({r.min.x + glyph_w + space_w, r.min.y}, text, font, colour);
}

// A line waiting for its speech before the presenter says it.
void presenter_waits(Ui& ui) {
  const auto p = ui_kit::theme(ui);
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& r) {
    r.set_spacing({0, 0});
    const FontChoice font{FontFamily::Proportional, 11};
    const FontChoice icon{FontFamily::Icons, 11};
    const float glyph_w = r.measure_text(kPresenter, icon).x, space_w = r.measure_text(" ", font).x;
    const Rect g = r.allocate({glyph_w + space_w, r.measure_text(kPresenter, icon).y});
    r.text(g.min, kPresenter, icon, p.text_muted);
    ui_kit::wrapped_text(r, "The avatar says it once it is spoken", font, p.text_muted);
  }, "presenter-waits");
}

}  // namespace

std::string length_warning(std::optional<double> start_ms, const NarrationClip& line,
                           std::optional<double> next_start_ms, double video_ms) {
  const NarrationAudio* audio = line.current_audio();
  if (!start_ms || !audio) return {};
  const double end = *start_ms + audio->duration_ms;
  if (next_start_ms && end - *next_start_ms > 1) return "Runs into the next line";
  if (end - video_ms > 1) return "Runs past the end of the video";
  return {};
}

LineCardResult presenter_line(Ui& ui, const EditorState& s, const NarrationClip& line,
                              const std::optional<std::string>& engine) {
  LineCardResult out;
  if (!s.style.camera.presenter) return out;
  const auto p = ui_kit::theme(ui);
  const presenter::PresenterStatus* status = presenter::status_of(s, line.id);
  PresenterJob job;
  if (status) job = {status->working(), status->working() ? status->text : std::string(),
                     status->working() ? std::nullopt : std::optional<std::string>(status->text)};
  PresenterStatusInput in;
  in.job = status ? &job : nullptr;
  if (auto clip = presenter::clip_of(s, line, s.style.camera.presenter->look_id)) in.clip = clip->meta;
  in.engine_to_use = engine;
  in.audio_seconds = line.current_audio() ? line.current_audio()->duration_ms / 1000 : line.duration_ms() / 1000;
  const PresenterStatusRow row = presenter_status(in);
  using Kind = PresenterStatusRow::Kind;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& r) {
    r.set_spacing({8, 8});
    const FontChoice font{FontFamily::Proportional, 11};
    if (row.kind == Kind::Running) ui_kit::feedback::spinner(r, {p.text_secondary, 11});
    if (row.badge) {
      const ui_kit::Vec2 size = r.measure_text(*row.badge, {FontFamily::SemiBold, 11});
      const Rect b = r.allocate({size.x + 10, size.y + 4});
      r.fill_rect(b, 4, p.danger.scaled(0.2f));
      r.text({b.min.x + 5, b.min.y + 2}, *row.badge, {FontFamily::SemiBold, 11}, p.danger);
    }
    const ui_kit::Color colour = row.kind == Kind::Failed ? p.danger : row.kind == Kind::Ready ? p.success : p.text_muted;
    const Rect t = r.allocate(r.measure_text(row.text, font));
    r.text(t.min, row.text, font, colour);
    r.access({r.widget_id("presenter-status", row.text), ui_kit::Role::Label, row.text, {}, false, false, false,
              false, t});
    // A line without speech is spoken first; its Make waits for that.
    if (!row.button || (row.kind == Kind::NoClip && !line.current_audio())) return;
    if (ui_kit::button_ui(r, KitButton(row.button->label)
                                 .with_kind(ui_kit::ButtonKind::Ghost)
                                 .with_size(ui_kit::ButtonSize::Small)
                                 .with_tooltip(row.button->tooltip))
            .clicked) {
      if (row.button->request == PresenterStatusRow::kRedoRequest) out.remake = true;
      else out.present = true;
    }
  }, "presenter-line");
  return out;
}

LineCardResult line_buttons(Ui& ui, Editor& e, const LineCardInput& in, const std::optional<std::string>& speak_label) {
  LineCardResult out;
  EditorState& s = *e.project;
  const std::uint64_t id = in.line->id;
  enum class Act { Delete, Move, Speak };
  std::vector<std::pair<Act, std::string>> items = {{Act::Delete, "Delete"}, {Act::Move, "Move to the playhead"}};
  if (speak_label) items.push_back({Act::Speak, *speak_label});
  // Buttons that do not fit beside the ones before them start a row below.
  const float room = ui.max_rect().width();
  std::vector<std::vector<std::pair<Act, std::string>>> rows(1);
  float x = 0;
  for (auto& item : items) {
    const float w = button_width(ui, item.second);
    if (!rows.back().empty() && x + 8 + w > room) {
      rows.emplace_back();
      x = 0;
    }
    x += (rows.back().empty() ? 0 : 8) + w;
    rows.back().push_back(std::move(item));
  }
  std::optional<Act> pressed;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      row.set_spacing({8, 8});
      for (const auto& [act, label] : rows[r]) {
        const char* glyph = act == Act::Delete ? kDelete
                            : act == Act::Move ? kToPlayhead
                            : in.presenting    ? kPresent
                                               : kSpeak;
        if (ui_kit::button_ui(row, KitButton(label)
                                       .with_icon(glyph)
                                       .with_kind(ui_kit::ButtonKind::Ghost)
                                       .with_size(ui_kit::ButtonSize::Small))
                .clicked)
          pressed = act;
      }
    }, "line-buttons-" + std::to_string(r));
  }
  if (pressed == Act::Delete) {
    const std::array<std::uint64_t, 1> ids{id};
    edits::delete_narration_lines(s, ids);
    edits::seal_unless_grouped(s);
    e.push_effect(EditorEffect::edit_notice("Deleted a narration line"));
  } else if (pressed == Act::Move) {
    const std::array<std::pair<std::uint64_t, double>, 1> moves{std::pair{id, s.playhead_ms}};
    edits::move_narration_clips(s, moves);
    // Refitted under the same label, so the move and the slides' lengths
    // are one step.
    edits::refit_slide_lengths(s, "Move narration");
    edits::seal_unless_grouped(s);
  } else if (pressed == Act::Speak) {
    // In the presenter mode the queued request speaks and presents it.
    out.speak = true;
  }
  return out;
}

LineCardResult line_controls(Ui& ui, Editor& e, const LineCardInput& in) {
  LineCardResult out;
  std::optional<std::string> speak;
  bool beside = false;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    row.set_spacing({8, 8});
    speak = line_voice_status(row, *e.project, *in.line, in.ai, in.presenting);
    row.allocate({0, 24});  // the row is at least this high
    if (!in.selected) return;
    // The buttons follow on the same row when they all fit, else below it.
    float all = 0;
    for (const std::string_view label : {std::string_view("Delete"), std::string_view("Move to the playhead")})
      all += button_width(row, label) + 8;
    if (speak) all += button_width(row, *speak) + 8;
    beside = row.used().max.x + all <= row.max_rect().max.x;
    if (beside) out = line_buttons(row, e, in, speak);
  }, "line-controls");
  if (in.selected && !beside) out = line_buttons(ui, e, in, speak);
  return out;
}

LineCardResult line_card(Ui& ui, Editor& e, const LineCardInput& in) {
  EditorState& s = *e.project;
  ui.set_spacing({ui.spacing().x, 6});
  // The words, drawn from a copy: a delete below may drop the line itself.
  const NarrationClip line = *in.line;
  LineCardInput here = in;
  here.line = &line;
  if (in.reword->line == line.id) words_box(ui, s, here);
  else words_label(ui, s, here);
  LineCardResult out = line_controls(ui, e, here);
  if (s.style.camera.presenter && in.present_when_spoken) {
    presenter_waits(ui);
  } else if (s.style.camera.presenter && (line.current_audio() || presenter::status_of(s, line.id))) {
    const LineCardResult shown = presenter_line(ui, s, line, in.presenter_engine);
    out.present = out.present || shown.present;
    out.remake = shown.remake;
  }
  if (const std::string warn = length_warning(in.start_ms, line, in.next_start_ms, in.video_ms); !warn.empty())
    warning_line(ui, warn, in.warning);
  return out;
}

}  // namespace palvoro::narration_ui
