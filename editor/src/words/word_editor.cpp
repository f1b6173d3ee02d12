#include "editor/src/words/word_editor.h"
#include "ui-kit/src/widgets/feedback.h"
#include "editor/src/cells/segmented_options.h"

#include <cstdio>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/src/unicode.h"
#include "net/src/http.h"
#include "editor/src/session/editor.h"
#include "editor/src/common/shared_widgets.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/notes_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/narration.h"
#include "project/src/transcript/edit.h"
#include "project/src/transcript/fillers.h"
#include "project/src/transcript/transcript.h"
#include "transcribe/src/lib/engine.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/state/edits/suggestion_edits.h"
#include "base/src/log.h"

namespace palvoro::transcript_ui {
namespace {

using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

constexpr const char* kCleanUp = "\xee\x9a\xa2";      // U+E6A2
constexpr const char* kNextRestart = "\xee\x96\xa6";  // U+E5A6
constexpr const char* kCut = "\xee\xab\xa0";          // U+EAE0
constexpr const char* kCorrect = "\xee\x8e\xb4";      // U+E3B4
constexpr const char* kShow = "\xee\x88\xa0";         // U+E220
constexpr const char* kHide = "\xee\x88\xa4";         // U+E224
constexpr const char* kRestore = "\xee\x82\x8a";      // U+E08A
constexpr const char* kTranscript = "\xee\x82\xa8";   // U+E0A8
constexpr const char* kTranscribe = "\xee\x86\xa8";   // U+E1A8

std::string plural(std::size_t n, std::string_view noun) {
  return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

void run(Editor& e, CommandTag tag) { e.push_effect(EditorEffect::run(EditorCommand::of(tag))); }

void clear_timeline_selection(EditorState& s) {
  s.selected = SelectedItem{};
  s.multi_selection.clear();
}

void seek_to(TranscriptPanelState& panel, EditorState& s, double output_ms) {
  s.end_take_preview();
  const double length = timeline::total_ms(s.live_slices());
  s.set_playhead_clamped(std::clamp(std::isfinite(output_ms) ? output_ms : 0.0, 0.0, std::max(0.0, length)));
  panel.drag.follow = false;
  panel.last_playhead_ms = s.playhead_ms;
}

std::string engine_label(const Transcript& t) {
  const std::string source = !t.sessions.empty() && !t.sessions.back().engine.empty() ? t.sessions.back().engine : t.model;
  if (auto engine = transcribe::Engine::from_id(source)) return engine->label();
  return source;
}

// The text field's characters before a point of the selection.
std::size_t chars_before(const std::vector<Word>& words, std::size_t first, std::size_t word, std::size_t offset) {
  std::size_t n = 0;
  for (std::size_t w = first; w < word && w < words.size(); ++w) n += unicode::count_scalars(words[w].text) + 1;
  return n + offset;
}

void apply(TranscriptPanelState& panel, Editor& e, EditorState& s, const TranscriptLayoutResult& r) {
  static const std::vector<Word> kNoWords;
  const auto& words = s.transcript ? s.transcript->words : kNoWords;
  const std::size_t n = words.size();
  if (r.select) {
    const auto [a, b] = *r.select;
    s.text_caret = TextCaret{a.word, a.offset, b.word, b.offset};
    const auto covered = edit::selection_words(words, {a.word, a.offset}, {b.word, b.offset});
    if (covered) {
      const bool backwards = b.word < a.word || (b.word == a.word && b.offset < a.offset);
      s.word_selection = backwards ? WordRange{covered->second, covered->first} : WordRange{covered->first, covered->second};
    } else {
      s.word_selection.reset();
    }
    clear_timeline_selection(s);
  }
  if (r.select_words) {
    clear_timeline_selection(s);
    s.text_caret.reset();
    const auto [a, b] = *r.select_words;
    if (n > 0 && std::min(a, b) < n) {
      s.word_selection = WordRange{std::min(a, n - 1), std::min(b, n - 1)};
    } else {
      s.word_selection.reset();
    }
  }
  if (r.seek_source_ms) seek_to(panel, s, timeline::source_to_output_ms_or_next(s.live_slices(), *r.seek_source_ms));
  if (r.seek_output_ms) seek_to(panel, s, *r.seek_output_ms);
  if (r.command) e.push_effect(EditorEffect::run(*r.command));
  if (r.cut_restart || r.keep_both) {
    const std::string& key = r.cut_restart ? *r.cut_restart : *r.keep_both;
    for (const Restart& restart : edits::open_restarts(s)) {
      if (restart.key != key) continue;
      if (r.keep_both) {
        edits::dismiss_restart(s, key);
        e.push_effect(EditorEffect::edit_notice("Kept both takes"));
      } else if (edits::fix_restart(s, restart)) {
        e.push_effect(EditorEffect::edit_notice("Restart cut"));
      }
      break;
    }
  }
  if (r.reword_word && n > 0) {
    clear_timeline_selection(s);
    s.text_caret.reset();
    const std::size_t i = std::min(*r.reword_word, n - 1);
    s.word_selection = WordRange{i, i};
    begin_correction(panel, s);
  }
}

// The running transcription: its line, a bar when the share is known, and
// Cancel.
void job_progress(Ui& ui, Rect r, TranscriptPanelState& panel, Editor& e) {
  const auto p = ui_kit::theme(ui);
  const auto now = e.transcriber && e.transcriber->running ? e.transcriber->running() : std::nullopt;
  const std::string line = now ? now->line : std::string("Preparing…");
  const FontChoice font{FontFamily::Proportional, 12};
  ui.text({r.min.x, r.min.y}, line, font, p.text_secondary);
  const Rect bar = Rect::from_size({r.min.x, r.min.y + 22}, {r.width() - 80, 6});
  ui.fill_rect(bar, 3, p.sunken);
  if (now && now->fraction) {
    const float f = static_cast<float>(std::clamp(*now->fraction, 0.0, 1.0));
    ui.fill_rect(Rect::from_size(bar.min, {bar.width() * f, bar.height()}), 3, p.accent);
  }
  Ui end = ui.child(Rect{{bar.max.x + 8, r.min.y + 12}, {r.max.x, r.min.y + 38}}, Ui::Flow::RightToLeft);
  if (ui_kit::button_ui(end, KitButton("Cancel").with_size(ui_kit::ButtonSize::Small)).clicked && e.transcriber &&
      e.transcriber->cancel) {
    panel.job.cancelled = true;
    e.transcriber->cancel();
  }
  // Progress shows without drawing every frame while the recogniser works.
  ui.host().request_repaint_after(0.15);
}

// Below this height (the editor window at its first size, the timeline at
// its first height) the empty view starts nearer the top, so that what the
// person acts on stays above the timeline.
constexpr float kCompactBelow = 400;

void failure_card(Ui& col, Rect area, const std::string& text) {
  const auto p = ui_kit::theme(col);
  // The message wraps inside its card, however narrow the panel.
  const float card_w = std::min(340.f, area.width() - 48);
  auto said = ui_kit::TextLayout::single(text, {FontFamily::Proportional, 12}, p.text, card_w - 24);
  const ui_kit::Galley g = col.layout_text(said);
  const Rect card = col.allocate({card_w, g.size.y + 24});
  col.rect(card, 8, p.surface, 1, p.danger.scaled(0.6f));
  col.galley({card.min.x + 12, card.min.y + 12}, g);
  col.access({col.id("transcription-failure"), ui_kit::Role::Label, text, {}, false, false, false, false, card});
}

void empty_view(Ui& ui, Rect area, TranscriptPanelState& panel, Editor& e) {
  const auto p = ui_kit::theme(ui);
  const bool compact = area.height() < kCompactBelow;
  Ui col = ui.child(compact ? Rect{{area.min.x + 24, area.min.y + 12}, {area.max.x - 24, area.max.y - 12}}
                            : area.shrink(24),
                    Ui::Flow::TopDown, Ui::Align::Center);
  // Centred in the panel, at most 56 points down, from the height the view
  // took last frame.
  float& used = col.host().get_or<float>(col.id("empty-view-height"), 0.f);
  col.allocate({0, std::clamp((area.height() - 48 - used) / 2, 0.f, 56.f)});
  const float top = col.cursor().y;
  if (panel.job.running) {
    const Rect r = col.allocate({area.width() - 48, 44});
    job_progress(col, r, panel, e);
    return;
  }
  const auto engine = panel.choices.chosen_engine();
  const bool installed = engine.is_installed();
  std::string text;
  if (!installed) {
    text = fmt::format(
        "Edit the video by editing its words and show captions. The first run downloads the speech model ({}); "
        "transcription runs on this computer.",
        engine.download_note());
  } else {
    text = "Edit the video by editing its words, cut filler words and pauses, and show captions.";
  }
  const auto start_button = [&](Ui& row) {
    if (ui_kit::button_ui(row, KitButton(installed ? "Transcribe" : "Download & transcribe")
                                   .with_icon(segmented::icon_glyph(0xE1A8))
                                   .with_kind(ui_kit::ButtonKind::Primary))
            .clicked)
      start_transcription(panel, e, false);
  };
  // The same block at every height (icon tile, title, what it does, the
  // button); a short area only draws it nearer the top.
  ui_kit::empty_state::show(
      col, ui_kit::empty_state::body({segmented::icon_glyph(0xE0A8), "No transcript yet"}, ui_kit::words::rewrite(text)),
      start_button);
  if (panel.job_error) {
    col.allocate({0, 12});
    failure_card(col, area, *panel.job_error);
  }
  col.allocate({0, 12});
  // How the speech is recognised, on a card of its own.
  const float inner = std::clamp(area.width() - 48 - 48, 160.f, 240.f);
  {
    // The card is painted first at the height its contents took last frame.
    float& height = col.host().get_or<float>(col.id("recogniser-card"), 110.f);
    const Rect card = col.allocate({inner + 24, height + 24});
    col.rect(card, 8, p.surface, 1, p.border);
    Ui body = col.child(Rect::from_size({card.min.x + 12, card.min.y + 12}, {inner, 400}));
    recogniser_settings(body, panel.choices, inner);
    if (body.used().height() != height) {
      height = body.used().height();
      col.host().request_repaint();
    }
  }
  if (const float now = col.cursor().y - top; std::abs(now - used) > 0.5f) {
    used = now;
    col.host().request_repaint();
  }
}

void header(Ui& ui, Rect band, Editor& e, const std::string& status, std::size_t fillers, std::size_t restarts,
            std::size_t new_takes) {
  const auto p = ui_kit::theme(ui);
  Ui row = ui.child(Rect::from_size({band.min.x + 14, band.min.y + 12}, {band.width() - 28, 28}),
                    Ui::Flow::LeftToRight);
  row.set_spacing({6, 6});
  if (ui_kit::button_ui(row, KitButton("Clean up speech")
                                 .with_icon(kCleanUp)
                                 .with_size(ui_kit::ButtonSize::Small)
                                 .with_tooltip(cleanup_tooltip(fillers, restarts)))
          .clicked)
    run(e, CommandTag::CleanUpSpeech);
  Ui next = row.child(row.allocate({28, 24}));
  next.set_enabled(restarts > 0);
  if (ui_kit::button_ui(next, KitButton::icon_button(kNextRestart, restarts > 0 ? "Go to the next restart and select the "
                                                                                  "words it would cut"
                                                                                : "Go to next restart")
                                  .with_size(ui_kit::ButtonSize::Small))
          .clicked)
    run(e, CommandTag::NextRestart);
  Ui end = ui.child(Rect::from_size({band.min.x + 14, band.min.y + 9}, {band.width() - 28, 34}), Ui::Flow::RightToLeft);
  takes_ui::transcription_settings_button(end, [&](Ui& menu) { return transcription_menu(menu, e); });

  const FontChoice small{FontFamily::Proportional, 11};
  const float y = band.min.y + 12 + 28 + 6;
  const Vec2 size = ui.measure_text(status, small);
  ui.text({band.min.x + 14, y}, status, small, p.text_secondary);
  if (new_takes > 0) {
    const std::string link = fmt::format("\u00b7 Transcribe {}", plural(new_takes, "new take"));
    const FontChoice medium{FontFamily::Medium, 11};
    const Vec2 at{band.min.x + 14 + size.x + 4, y};
    const Rect r = Rect::from_size(at, ui.measure_text(link, medium));
    const auto resp = ui.interact(r, ui.id("transcribe-new-takes"), ui_kit::Sense::Click);
    if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
    ui_kit::hover_tooltip(ui, resp, "Transcribe the takes recorded since; the others stay as they are");
    ui.text(at, link, medium, resp.hovered ? p.text : p.accent);
    if (resp.clicked) start_transcription(panel_of(e), e, true);
  }
  ui.line({band.min.x, band.max.y - 0.5f}, {band.max.x, band.max.y - 0.5f}, 1, p.border);
}

// The band over narration lines shown without a transcript.
void narration_header(Ui& ui, Rect band, TranscriptPanelState& panel, Editor& e, std::size_t lines) {
  const auto p = ui_kit::theme(ui);
  Ui row = ui.child(Rect::from_size({band.min.x + 14, band.min.y + 12}, {band.width() - 28, 28}),
                    Ui::Flow::LeftToRight);
  if (ui_kit::button_ui(row, KitButton("Transcribe the recording")
                                 .with_icon(kTranscribe)
                                 .with_size(ui_kit::ButtonSize::Small)
                                 .with_tooltip("Add the words said in the recording, to edit the video by its words"))
          .clicked)
    transcribe_command(e, false, !panel.choices.chosen_engine().is_installed());
  ui.text({band.min.x + 14, band.min.y + 12 + 28 + 6}, fmt::format("AI narration \u00b7 {}", plural(lines, "line")),
          {FontFamily::Proportional, 11}, p.text_secondary);
  ui.line({band.min.x, band.max.y - 0.5f}, {band.max.x, band.max.y - 0.5f}, 1, p.border);
}

void footer(Ui& ui, Rect band, TranscriptPanelState& panel, Editor& e, EditorState& s, const WordFrameCache& c) {
  const auto p = ui_kit::theme(ui);
  ui.line({band.min.x, band.min.y + 0.5f}, {band.max.x, band.min.y + 0.5f}, 1, p.border);
  const FontChoice font{FontFamily::Proportional, 12};
  const std::string text = footer_text(s, c.words_in_edit);
  const Vec2 size = ui.measure_text(text, font);
  ui.text({band.min.x + 14, band.center().y - size.y / 2}, text, font, p.text_secondary);
  const auto range = edits::selected_word_range(s);
  if (!range) return;
  const auto& words = s.transcript->words;
  bool all_hidden = true;
  for (std::size_t i = range->first; i <= range->second; ++i) all_hidden = all_hidden && words[i].hidden;
  const bool any_cut = edits::cut_words_in_selection(s) > 0;
  Ui row = ui.child(Rect{{band.min.x + 14, band.center().y - 12}, {band.max.x - 14, band.center().y + 12}},
                    Ui::Flow::RightToLeft);
  row.set_spacing({6, 6});
  if (ui_kit::button_ui(row, KitButton("Cut").with_icon(kCut).with_min_width(64).with_size(ui_kit::ButtonSize::Small))
          .clicked)
    run(e, CommandTag::Delete);
  if (ui_kit::button_ui(row, KitButton::icon_button(kCorrect, "Correct the text").with_size(ui_kit::ButtonSize::Small))
          .clicked)
    begin_correction(panel, s);
  if (ui_kit::button_ui(row, KitButton::icon_button(all_hidden ? kShow : kHide,
                                                    all_hidden ? "Show in captions" : "Hide from captions only")
                                 .with_size(ui_kit::ButtonSize::Small))
          .clicked)
    run(e, CommandTag::HideFromCaptions);
  if (any_cut &&
      ui_kit::button_ui(row, KitButton::icon_button(kRestore, "Restore the cut words").with_size(ui_kit::ButtonSize::Small))
          .clicked)
    run(e, CommandTag::RestoreWords);
}

void correction_popup(Ui& ui, Rect word_area, TranscriptPanelState& panel, Editor& e, EditorState& s) {
  CorrectionState& c = *panel.correction;
  const auto p = ui_kit::theme(ui);
  const float width = std::max(160.f, word_area.width() - 24);
  constexpr float kHeight = 114;
  float top = word_area.min.y + 12;
  if (panel.drag.first_selected && word_area.contains(panel.drag.first_selected->center()))
    top = std::min(panel.drag.first_selected->max.y + 6, word_area.max.y - kHeight - 16);
  const Rect box = Rect::from_size({word_area.min.x + 12, top}, {width, kHeight});
  Ui pop = ui.child(box);
  pop.set_layer(ui_kit::Layer::Foreground);
  pop.push_id("transcript-correction");
  pop.push_id("area");
  ui_kit::paint_shadow(pop, box, 8, 6, 18, p.shadow);
  pop.rect(box, 8, p.surface, 1, p.border);
  pop.interact(box, pop.id("frame"), ui_kit::Sense::Absorb);
  Ui contents = pop.child({{box.min.x + 10, box.min.y + 10}, {box.max.x - 10, box.max.y - 10}});
  contents.set_spacing({6, 8});
  word_correction::body(contents, width, p.text, pop.id_seed(), c, p.text_muted);
  if (c.cancel) {
    panel.correction.reset();
    return;
  }
  if (!c.apply) return;
  const CorrectionState done = std::move(c);
  panel.correction.reset();
  const std::u32string typed = unicode::code_points(done.text);
  if (std::all_of(typed.begin(), typed.end(), [](char32_t ch) { return unicode::is_white_space(ch); })) {
    e.toast(ToastLevel::Info, "Nothing typed",
            ui_kit::words::rewrite("To cut words press Backspace; to hide them from captions, Ctrl+Backspace."), 4.5);
    return;
  }
  if (edits::correct_words(s, done.first, done.last, done.text))
    e.push_effect(EditorEffect::edit_notice("Corrected the transcript"));
}

}  // namespace

std::string cleanup_tooltip(std::size_t fillers, std::size_t restarts) {
  std::string summary;
  if (fillers > 0 && restarts > 0) {
    summary = plural(fillers, "filler") + ", " + plural(restarts, "restart") + " \u00b7 ";
  } else if (fillers > 0) {
    summary = plural(fillers, "filler") + " \u00b7 ";
  } else if (restarts > 0) {
    summary = plural(restarts, "restart") + " \u00b7 ";
  }
  return summary + "Fillers, lines said twice, false starts, coughs and long pauses, cut in one step";
}

std::string footer_text(const EditorState& s, std::size_t heard) {
  if (const auto range = edits::selected_word_range(s))
    return transcript_edit::word_count_label(range->second - range->first + 1) + " selected";
  return fmt::format("{} of {} words in the edit", heard, s.transcript ? s.transcript->words.size() : 0);
}

void start_transcription(TranscriptPanelState& panel, Editor& e, bool new_takes_only) {
  if (!e.project || panel.job.running) return;
  EditorState& s = *e.project;
  // A model being taken from a folder is written where a download would
  // write it: the transcription waits for it.
  if (importing_model(panel.model_folder)) {
    e.toast(ToastLevel::Info, "The speech model is still being prepared", "Transcribe once it is ready.");
    return;
  }
  if (!e.transcriber || !e.transcriber->start) {
    e.toast(ToastLevel::Info, "Transcription isn’t available here");
    return;
  }
  const bool whole = !(new_takes_only && s.transcript);
  const auto takes = edits::takes_to_transcribe(s, whole);
  if (takes.empty()) {
    e.toast(ToastLevel::Info, "Every take is transcribed");
    return;
  }
  if (auto started = e.transcriber->start(transcription_request(e, whole)); !started) {
    e.toast(ToastLevel::Warning, "Couldn’t start transcribing", started.error().to_string());
    return;
  }
  panel.job = {true, whole, s.transcript.has_value(), false, takes.size()};
  panel.job_error.reset();
}

void transcribe_command(Editor& e, bool new_takes_only, bool download) {
  if (!new_takes_only && !download && !panel_of(e).choices.chosen_engine().is_installed()) {
    e.toast(ToastLevel::Info, "The speech model isn’t downloaded yet",
            "Choose Download & transcribe in the transcript panel.");
    return;
  }
  start_transcription(panel_of(e), e, new_takes_only);
}

std::string transcription_failure_text(const std::string& detail) {
  // The technical detail goes to the log; the person reads what failed.
  log::line("editor", "transcription failed: " + detail);
  const bool downloading = detail.rfind("downloading ", 0) == 0 || detail.find(": downloading ") != std::string::npos;
  if (downloading && detail.find("didn't answer in time") != std::string::npos)
    return "Couldn\u2019t download the speech model: the model\u2019s server took the connection but didn\u2019t answer "
           "in time. Check the connection, then choose Download & transcribe again.";
  if (downloading && net::is_certificate_problem(detail))
    return "Couldn\u2019t download the speech model: the model server\u2019s certificate couldn\u2019t be checked. "
           "Install the ca-certificates package (or check the date and time of this computer), then choose "
           "Download & transcribe again.";
  if (downloading)
    return "Couldn\u2019t download the speech model: the model\u2019s server can\u2019t be reached (no connection?). "
           "Check the connection, then choose Download & transcribe again.";
  return "Couldn\u2019t transcribe: " + detail;
}

void poll_transcription(TranscriptPanelState& panel, Editor& e) {
  poll_model_folder(panel.model_folder, panel.choices, e);
  if (!panel.job.running || !e.transcriber) return;
  if (e.transcriber->running && e.transcriber->running()) return;
  const TranscriptionWatch job = panel.job;
  panel.job = {};
  panel.correction.reset();  // the words it would change may have moved
  if (job.cancelled) {
    e.toast(ToastLevel::Info, "Transcription cancelled");
    return;
  }
  if (auto why = e.transcriber->last_error ? e.transcriber->last_error() : std::nullopt) {
    panel.job_error = transcription_failure_text(*why);
    return;
  }
  if (!e.project || !e.project->transcript) return;
  const std::size_t words = e.project->transcript->words.size();
  std::string title, detail;
  if (!job.had_transcript || job.takes >= e.project->take_spans().size()) {
    title = "Transcript ready";
    detail = fmt::format("{} words · captions are on", words);
  } else {
    title = "Transcribed " + plural(job.takes, "new take");
    detail = fmt::format("{} words in all", words);
  }
  const std::size_t respelled = e.transcriber->respelled ? e.transcriber->respelled() : 0;
  if (auto notes = edits::notes_alignment(*e.project); notes && notes->compared_takes > 0)
    detail = notes_detail(words, respelled, notes->skipped.size());
  e.toast(ToastLevel::Info, title, detail);
}

std::string notes_detail(std::size_t words, std::size_t respelled, std::size_t skipped) {
  std::string out = fmt::format("{} words", words);
  if (respelled > 0) out += " \u00b7 " + plural(respelled, "name") + " spelled as in your notes";
  out += skipped > 0 ? " \u00b7 " + plural(skipped, "line") + " of your notes skipped"
                     : std::string(" \u00b7 every line of your notes said");
  return out;
}

TranscriptPanelState& panel_of(Editor& editor) {
  if (!editor.transcript_panel) editor.transcript_panel = std::make_shared<TranscriptPanelState>();
  return *editor.transcript_panel;
}

namespace word_correction {

void body(Ui& ui, float width, ui_kit::Color title, ui_kit::Id popup, CorrectionState& c,
          ui_kit::Color footer_colour) {
  const auto p = ui_kit::theme(ui);
  const float w = std::max(40.f, width - 20);
  const Rect head = ui.allocate({w, 14});
  ui.text(head.min, "Correct the text", {FontFamily::SemiBold, 11}, title);
  ui_kit::TextAreaOptions options = ui_kit::text_area_options(ui, {FontFamily::Proportional, 14});
  options.selection = ui_kit::selection_fill(p);
  options.label = "Correct the text";
  options.rows = options.max_rows = 2;
  options.enter_submits = true;
  const float inner = ui_kit::text_area_height(ui, c.text, w - 12, options);
  const Rect field = ui.allocate({w, inner + 12});
  ui.rect(field, 6, p.sunken, 1, p.focus);
  const ui_kit::Id id = ui_kit::make_id("field", popup);
  if (!c.focused) {
    c.focused = true;
    ui.host().request_focus(id);
    if (c.preselected)
      ui_kit::text_area_place_caret(ui.host(), id, c.preselected->second, c.preselected->first);
    else
      ui_kit::text_area_place_caret(ui.host(), id, unicode::code_points(c.text).size());
  }
  const auto r = ui_kit::text_area(ui, field.shrink(6), id, c.text, options);
  // Enter without Shift applies (Shift+Enter breaks the line); Escape
  // cancels whatever was typed.
  if (r.submitted) c.apply = true;
  if (r.cancelled) c.cancel = true;
  footer(ui, w, footer_colour, c);
}

void footer(Ui& ui, float width, ui_kit::Color colour, CorrectionState& c) {
  const Rect row = ui.allocate({width, 24});
  const FontChoice font{FontFamily::Proportional, 11};
  ui.text({row.min.x, row.center().y - ui.measure_text("W", font).y * 0.5f}, "Word timings are kept", font, colour);
  Ui buttons = ui.child(row, Ui::Flow::RightToLeft);
  buttons.set_spacing({6, 6});
  if (ui_kit::button_ui(buttons, KitButton("Cancel").with_size(ui_kit::ButtonSize::Small)).clicked) c.cancel = true;
  if (ui_kit::button_ui(buttons,
                        KitButton("Apply").with_kind(ui_kit::ButtonKind::Primary).with_size(ui_kit::ButtonSize::Small))
          .clicked)
    c.apply = true;
}

}  // namespace word_correction

bool begin_correction(TranscriptPanelState& panel, const EditorState& s) {
  const auto picked = edits::selected_words_text(s);
  if (!picked) return false;
  CorrectionState c;
  c.text = picked->text;
  c.first = picked->first;
  c.last = picked->last;
  if (const auto ends = edits::selection_char_range(s);
      ends && !(ends->start_word == ends->end_word && ends->start_char == ends->end_char)) {
    const auto& words = s.transcript->words;
    std::size_t a = chars_before(words, c.first, ends->start_word, ends->start_char);
    std::size_t b = chars_before(words, c.first, ends->end_word, ends->end_char);
    if (b < a) std::swap(a, b);
    c.preselected = std::make_pair(a, b);
  }
  panel.correction = std::move(c);
  return true;
}

namespace {
// Whether the words, slices, narration, dismissed restarts and takes are as
// the cache saw them, but for what only changes how a word is painted.
bool same_layout(const WordFrameCache& c, const EditorState& s, const std::vector<Word>& words) {
  if (c.words.size() != words.size() || c.takes != s.take_spans().size()) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& a = c.words[i];
    const Word& b = words[i];
    if (a.start_ms != b.start_ms || a.end_ms != b.end_ms || a.kind != b.kind || a.paragraph != b.paragraph ||
        a.text != b.text)
      return false;
  }
  return c.slices == s.project.slices && c.narration == s.project.narration &&
         c.dismissed == s.project.dismissed_suggestions;
}
}  // namespace

bool takes_typing(Editor& e, const ui_kit::Host& host) {
  if (!e.project || e.tab != InspectorTab::Words || host.text_field_active() || e.had_text_focus) return false;
  const auto& in = host.input();
  if (in.text.empty() || in.ctrl_held) return false;
  std::size_t pos = 0;
  if (unicode::is_white_space(unicode::next_code_point(in.text, pos))) return false;
  const EditorState& s = *e.project;
  if (!s.transcript || s.transcript->words.empty() || panel_of(e).correction) return false;
  return edits::selection_char_range(s).has_value();
}

bool begin_typing_over(TranscriptPanelState& panel, const EditorState& s, std::string_view typed) {
  const auto ends = edits::selection_char_range(s);
  if (!s.transcript || !ends || panel.correction) return false;
  const auto& words = s.transcript->words;
  // A word typed over keeps the punctuation around it.
  const auto [from, to] = edit::typed_over_span(words, {ends->start_word, ends->start_char},
                                                {ends->end_word, ends->end_char});
  edit::SelectionText over = edit::replace_selection_text(words, from, to, typed);
  if (over.first >= words.size()) return false;
  const std::size_t caret = std::min(from.offset, std::size_t(unicode::count_scalars(words[from.word].text))) +
                            unicode::count_scalars(typed);
  CorrectionState c;
  c.text = std::move(over.text);
  c.first = over.first;
  c.last = over.last;
  c.preselected = std::make_pair(caret, caret);
  panel.correction = std::move(c);
  return true;
}

namespace {

// Works out afresh what the frame needs of the words: their rows and
// places, the fillers and restarts marked, the narration lines beside them.
void rebuild_frame_cache(WordFrameCache& c, const TranscriptPanelState& panel, Ui& ui, EditorState& s,
                         const std::vector<Word>& words, std::span<const Slice> slices, float body_width,
                         std::shared_ptr<const edits::NotesAlignment> notes, std::vector<SkippedNoteLine> skipped) {
  c = WordFrameCache{};
  c.words = words;
  c.slices = s.project.slices;
  c.narration = s.project.narration;
  c.dismissed = s.project.dismissed_suggestions;
  c.takes = s.take_spans().size();
  c.edit_revision = s.edit_revision;
  c.transcript_revision = s.transcript_revision;
  c.session = s.session_number;
  c.width = body_width;
  c.phrases = panel.phrases;
  c.notes = std::move(notes);
  c.skipped = std::move(skipped);
  if (s.transcript) {
    c.fillers = transcript::filler_indices(s.transcript->language, words, panel.phrases);
    c.maybe_fillers = fillers::phrase_word_indices(fillers::parse_language(s.transcript->language), words);
    // A transcript that does not say which recogniser made it names its
    // language alone.
    const std::string engine = engine_label(*s.transcript);
    const std::string language = language_label(s.transcript->language);
    c.status = engine.empty() ? language : engine + " \u00b7 " + language;
  }
  c.in_edit = words_in_edit(slices, words);
  for (char heard : c.in_edit) c.words_in_edit += heard ? 1 : 0;
  for (std::size_t i : c.fillers) c.fillers_in_edit += i < c.in_edit.size() && c.in_edit[i] ? 1 : 0;
  c.new_takes = edits::takes_without_transcript(s).size();
  const std::vector<Restart> restarts = edits::open_restarts(s);
  for (std::size_t k = 0; k < restarts.size(); ++k) {
    const Restart& r = restarts[k];
    c.restarts.push_back({r.key, r.attempts, r.kind == RestartKind::RepeatedLine, r.marked});
    for (std::size_t w : r.cut_words) c.restart_of_word.emplace(w, k);
  }
  for (const NarrationClip& clip : s.project.narration) {
    NarrationLineView v;
    v.id = clip.id;
    v.spoken = clip.audio.has_value();
    if (auto placed = NarrationClip::placed_words(clip, slices)) {
      for (const SpokenWord& w : *placed) {
        Word word;
        word.text = w.text;
        word.start_ms = w.start_ms;
        word.end_ms = w.end_ms;
        v.words.push_back(std::move(word));
      }
    }
    c.lines.push_back(std::move(v));
  }
  std::stable_sort(c.lines.begin(), c.lines.end(), [](const NarrationLineView& a, const NarrationLineView& b) {
    const double x = a.words.empty() ? 0 : a.words.front().start_ms;
    const double y = b.words.empty() ? 0 : b.words.front().start_ms;
    return timeline::total_less(x, y);
  });
  TranscriptLayoutInput layout;
  layout.words = words;
  layout.slices = slices;
  layout.narration = c.lines;
  layout.skipped = c.skipped;
  layout.width = body_width;
  c.rows = layout_rows(layout);
  c.placed = place_rows(layout, c.rows, body_width - 30, [&](std::string_view text, FontChoice font) {
    return ui.measure_text(text, font).x;
  });
}

// Keeps what the frame needs of the words, worked out again only when the
// project, the words or the width changed.
void refresh_frame_cache(TranscriptPanelState& panel, Ui& ui, EditorState& s, const std::vector<Word>& words,
                         std::span<const Slice> slices, float body_width) {
  WordFrameCache& c = panel.cache;
  // The speaker notes lined up with the words, kept by the editor state
  // until the project or the words change; their skipped lines are rows.
  const auto notes = edits::notes_alignment(s);
  std::vector<SkippedNoteLine> skipped;
  if (notes != c.notes && notes) {
    for (const edits::SkippedNote& n : notes->skipped)
      skipped.push_back({n.after ? SkippedNoteLine::Side::After : SkippedNoteLine::Side::Before, n.anchor, n.text,
                         n.source_ms});
  } else if (notes) {
    skipped = c.skipped;
  }
  const bool moved = c.edit_revision != s.edit_revision || c.transcript_revision != s.transcript_revision ||
                     notes != c.notes;
  if (moved && c.session == s.session_number && c.width == body_width && c.phrases == panel.phrases &&
      skipped == c.skipped && same_layout(c, s, words)) {
    // Only marks that are drawn afresh each frame changed (a word hidden).
    c.edit_revision = s.edit_revision;
    c.transcript_revision = s.transcript_revision;
    c.words = words;
    c.notes = notes;
  } else if (moved || c.session != s.session_number || c.width != body_width || c.phrases != panel.phrases) {
    rebuild_frame_cache(c, panel, ui, s, words, slices, body_width, notes, std::move(skipped));
  }
}

// What the words are laid out from this frame: the cached rows and marks,
// the selection and the playhead.
TranscriptLayoutInput layout_input(const WordFrameCache& c, EditorState& s, const std::vector<Word>& words,
                                   std::span<const Slice> slices, float body_width) {
  TranscriptLayoutInput in;
  if (auto range = edits::selection_char_range(s))
    in.selection = {{TextPoint{range->start_word, range->start_char}, TextPoint{range->end_word, range->end_char}}};
  in.words = words;
  in.fillers = c.fillers;
  in.restarts = c.restarts;
  if (c.notes) in.not_in_notes = &c.notes->not_in_notes;
  in.skipped = c.skipped;
  in.restart_of_word = &c.restart_of_word;
  in.slices = slices;
  in.narration = c.lines;
  in.rows = &c.rows;
  in.placed = &c.placed;
  in.in_edit = &c.in_edit;
  in.playhead_source_ms = timeline::output_to_source_ms(slices, s.playhead_ms).value_or(-1);
  in.playhead_output_ms = s.playhead_ms;
  in.width = body_width;
  return in;
}

}  // namespace

void words(TranscriptPanelState& panel, Ui& ui, Rect area, Editor& e) {
  if (!e.project) return;
  EditorState& s = *e.project;
  poll_transcription(panel, e);
  // Narration lines without a transcript are shown on their own, under a
  // band that offers the transcription.
  const bool narration_only = !s.transcript && !s.project.narration.empty() && !panel.job.running;
  if (!s.transcript && !narration_only) return empty_view(ui, area, panel, e);
  static const std::vector<Word> kNoWords;
  const auto& words = s.transcript ? s.transcript->words : kNoWords;
  const auto slices = s.live_slices();

  const float body_width = area.width();
  refresh_frame_cache(panel, ui, s, words, slices, body_width);
  WordFrameCache& c = panel.cache;
  panel.drag.maybe_fillers = c.maybe_fillers;

  const Rect head = Rect::from_size(area.min, {area.width(), panel.job.running ? 132.f : 76.f});
  const Rect foot{{area.min.x, area.max.y - (narration_only ? 0.f : 40.f)}, area.max};
  const Rect body{{area.min.x, head.max.y}, {area.max.x, foot.min.y}};
  if (narration_only) {
    narration_header(ui, head, panel, e, s.project.narration.size());
  } else {
    header(ui, head, e, c.status, c.fillers_in_edit, c.restarts.size(), panel.job.running ? 0 : c.new_takes);
    if (panel.job.running)
      job_progress(ui, Rect{{head.min.x + 14, head.min.y + 76}, {head.max.x - 14, head.max.y - 12}}, panel, e);
    footer(ui, foot, panel, e, s, c);
  }

  // The words, scrolled.
  if (std::abs(s.playhead_ms - panel.last_playhead_ms) > 1) panel.drag.follow = true;
  panel.last_playhead_ms = s.playhead_ms;
  const auto& input = ui.host().input();
  if (body.contains(input.pointer) && input.scroll.y != 0) panel.scroll -= input.scroll.y;
  panel.scroll = std::clamp(panel.scroll, 0.0f, std::max(0.0f, panel.content_height - body.height()));

  TranscriptLayoutInput in = layout_input(c, s, words, slices, body_width);

  Ui inner = ui.child({{body.min.x, body.min.y - panel.scroll}, {body.max.x, body.min.y - panel.scroll + 1e6f}});
  inner.set_clip(body.intersect(ui.clip()));
  inner.push_id("transcript-words");
  TranscriptLayoutResult result;
  layout_lines(inner, panel.drag, in, result);
  panel.content_height = inner.used().height();
  if (result.centre_on_y) panel.scroll = std::max(0.f, *result.centre_on_y - body.height() / 2);
  apply(panel, e, s, result);

  // Typing over the selected words or characters goes on in the
  // correction, which holds what the words read with the typing in place.
  if (takes_typing(e, ui.host()) && begin_typing_over(panel, s, ui.host().input().text)) ui.host().consume_typing();
  if (panel.correction) correction_popup(ui, body, panel, e, s);
}

}  // namespace palvoro::transcript_ui
