#include "editor/src/frame/deck_import.h"
#include "editor/src/common/shared_widgets.h"

#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/takes/record_yourself.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/src/cancel.h"
#include "project/src/timeline.h"
#include "base/src/unicode.h"
#include "base/src/window_jobs.h"
#include "compositor/src/pictures/images.h"
#include "editor/src/session/editor.h"
#include "editor/src/projects/new_project.h"
#include "editor/src/slides/popover_frames.h"
#include "editor/src/state/edits/deck_edits.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::frame {

namespace fs = std::filesystem;

// How far the reader got, and what it read.
struct DeckPages {
  std::uint64_t done = 0, count = 0;
};
using DeckRead = Result<Deck>;

namespace {

bool is_deck_file(const fs::path& p) {
  static constexpr std::string_view kKinds[] = {"pdf", "png", "jpg", "jpeg", "gif", "bmp",
                                                "tif", "tiff", "webp", "heic", "heif"};
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](std::string_view e) { return images::has_extension(p, e); });
}

void remove_quietly(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace

// Where the deck goes, kept as what the playhead showed when reading began
// (a recorded moment, a place in a slide, or the end), so that edits made
// while it is read move the place with them.
struct DeckAnchor {
  enum class Kind : std::uint8_t { Source, Slide, End } kind = Kind::End;
  double source_ms = 0;
  std::uint64_t slide_id = 0;
  double offset_ms = 0;
};

struct DeckImport {
  std::string name;
  fs::path folder;
  DeckAnchor anchor;
  CancelFlag cancel;
  DeckPages pages;
  std::optional<DeckRead> result;
  bool present = false;  // recording yourself follows over the pages
  // The reading, the job "deck-import" of a set of its own made with the
  // editor's wake: its reports and then its end wait here for the next
  // frame. Let go, it is told to stop and ends behind the window.
  std::shared_ptr<std::vector<DeckPages>> reports = std::make_shared<std::vector<DeckPages>>();
  std::shared_ptr<std::optional<DeckRead>> read = std::make_shared<std::optional<DeckRead>>();
  std::unique_ptr<WindowJobs> jobs;
  WindowJob job;
};

DeckAnchor deck_anchor(std::span<const Slice> slices, double playhead) {
  DeckAnchor a;
  for (const PlacedSlice& p : timeline::placed_slices(slices)) {
    if (!(p.start_ms <= playhead && playhead < p.end_ms())) continue;
    if (p.slice.is_source()) {
      a.kind = DeckAnchor::Kind::Source;
      a.source_ms = (playhead - p.start_ms) / p.slice.time_scale + p.slice.source_start_ms;
    } else {
      a.kind = DeckAnchor::Kind::Slide;
      a.slide_id = p.slice.slide->id;
      a.offset_ms = playhead - p.start_ms;
    }
    break;
  }
  return a;  // past the last clip: the end
}

std::optional<double> deck_time(std::span<const Slice> slices, const DeckAnchor& a) {
  switch (a.kind) {
    case DeckAnchor::Kind::Source: return timeline::try_source_to_output_ms(slices, a.source_ms);
    case DeckAnchor::Kind::Slide:
      if (const auto span = timeline::slide_ref_span(slices, a.slide_id))
        return std::min(span->start + a.offset_ms, span->end);
      return std::nullopt;
    case DeckAnchor::Kind::End: return timeline::total_ms(slices);
  }
  return std::nullopt;
}

void start_deck_import(Editor& e, const std::vector<fs::path>& files, bool present, DeckReader read) {
  if (!read) read = home::plan_deck_import;
  if (!e.project) return;
  if (e.deck_import) return e.toast(ToastLevel::Info, "A deck is already coming in");
  for (const fs::path& f : files) {
    if (is_deck_file(f)) continue;
    return e.toast(ToastLevel::Info, "That isn\u2019t a deck",
                   f.filename().string() +
                       " isn\u2019t a PDF or a picture. Export your slides as a PDF from LibreOffice Impress or Google "
                       "Slides.");
  }
  EditorState& s = *e.project;
  auto import = std::make_shared<DeckImport>();
  import->name = home::deck_title(files);
  import->folder = edits::deck_folder(s, import->name);
  import->anchor = deck_anchor(s.live_slices(), s.playhead_ms);
  import->present = present;
  const std::uint32_t size = edits::deck_page_size(s);
  import->jobs = std::make_unique<WindowJobs>(e.wake);
  // The quit stops the reader between pages, as the person's Esc does.
  import->job = import->jobs->stream<DeckPages>(
      "deck-import", AtQuit::Stop, import->cancel,
      [files, folder = import->folder, name = import->name, size, read = std::move(read)](
          const CancelFlag& cancel, const Reports<DeckPages>& reports) -> DeckRead {
        DeckPages last;
        // The reader stops between pages once the flag is set or nobody
        // takes the reports any more.
        import::Progress progress = [&](double done, double total) {
          last = DeckPages{std::uint64_t(done), std::uint64_t(total)};
          if (!reports.send(last)) cancel.cancel();
        };
        auto plan = read(files, folder, size, progress, cancel);
        DeckRead got = plan ? DeckRead(Deck{name, plan->pdf ? plan->pdf->files : plan->pictures, plan->left_out})
                            : DeckRead(tl::unexpected(std::move(plan.error())));
        // Once the editor takes the pages, the folder is the editor's to keep
        // or remove (a stop pressed after reading ended removes it there);
        // an editor that no longer takes the last report never will.
        if (!reports.send(last)) remove_quietly(folder);
        return got;
      },
      [reports = import->reports](DeckPages pages) { reports->push_back(pages); },
      [read = import->read](DeckRead got) { *read = std::move(got); });
  if (!import->job) {
    e.push_effect(EditorEffect::error("\u201c" + import->name + "\u201d couldn\u2019t come in",
                                      "No thread could be started for it."));
    return;
  }
  e.deck_import = std::move(import);
}

namespace {

std::string pill_text(const DeckImport& d) {
  if (d.cancel.is_cancelled()) return "Stopping \u201c" + d.name + "\u201d\u2026";
  if (d.pages.count == 0) return "Reading \u201c" + d.name + "\u201d\u2026";
  return fmt::format("Reading \u201c{}\u201d \u00b7 page {} of {}", d.name, std::min(d.pages.done + 1, d.pages.count),
                     d.pages.count);
}

void draw_pill(ui_kit::Ui& ui, const std::string& text, bool stoppable) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  const ui_kit::FontChoice font = ui_kit::font(0, 13);
  ui_kit::Vec2 size = ui.measure_text(text, font);
  // While the deck is read, Esc stops it: the row says so beside a spinner.
  if (stoppable) size.x += 14 + 8 + 8 + ui.measure_text("Esc to stop", font).x;
  const ui_kit::Rect window = ui.max_rect();
  const float margin = slide_elements::kDeckPanel.margin;
  const float w = size.x + 2 * margin, h = std::max(size.y, 14.0f) + 2 * margin;
  const float x = window.min.x + (window.width() - w) / 2, y = window.min.y + 56;
  const ui_kit::Rect r{{x, y}, {x + w, y + h}};
  slide_elements::paint_frame(ui, r, slide_elements::kDeckPanel, p);
  ui_kit::Ui inner = ui.child(r.shrink(margin), ui_kit::Ui::Flow::TopDown);
  if (stoppable) ui::busy_row(inner, text);
  else ui::coloured_label(inner, text, p.text);
  ui.access({ui.id("deck-import-progress"), ui_kit::Role::Label, text, {}, false, false, false, false, r});
}

}  // namespace

void poll_deck_import(Editor& e, ui_kit::Ui& ui) {
  if (!e.deck_import) return;
  DeckImport& d = *e.deck_import;
  ui_kit::Host& host = ui.host();
  if (!d.result) {
    if (host.consume_key(ui_kit::Key::Escape)) d.cancel.cancel();
    // The end runs last: it comes after the job's last report.
    d.jobs->answer_ready();
    for (const DeckPages& pages : std::exchange(*d.reports, {})) d.pages = pages;
    if (*d.read) d.result = std::move(**d.read);
    else if (!d.job.pending()) d.result = DeckRead(fail("reading the deck stopped"));
    if (!d.result) {
      host.request_repaint_after(0.1);
      return;
    }
  }
  std::shared_ptr<DeckImport> taken = std::move(e.deck_import);
  DeckRead read = std::move(*taken->result);
  const std::string& name = taken->name;
  auto failed = [&](const Error& error) {
    if (import::is_stopped(error)) e.toast(ToastLevel::Info, "Stopped bringing in \u201c" + name + "\u201d");
    else e.toast(ToastLevel::Warning, "\u201c" + name + "\u201d couldn\u2019t come in", error.to_string());
    remove_quietly(taken->folder);
  };
  if (!read) return failed(read.error());
  if (!e.project) return remove_quietly(taken->folder);
  // Esc came before the pages went in: nothing goes in.
  if (taken->cancel.is_cancelled()) {
    e.toast(ToastLevel::Info, "Stopped bringing in \u201c" + name + "\u201d");
    return remove_quietly(taken->folder);
  }
  EditorState& s = *e.project;
  // Where it was going may have been cut while it came in: then it goes in
  // at the playhead, and says so.
  const std::optional<double> kept = deck_time(s.live_slices(), taken->anchor);
  const double at = std::clamp(kept.value_or(s.playhead_ms), 0.0, s.length_ms());
  auto ids = edits::insert_deck(s, *read, at);
  if (!ids) return failed(ids.error());
  if (!kept)
    e.toast(ToastLevel::Info, "\u201c" + name + "\u201d went in at the playhead",
            "Where it was going was cut while it came in.");
  const std::size_t n = ids->size();
  std::string notice;
  if (read->left_out > 0)
    notice = fmt::format("Added the first {} pages of \u201c{}\u201d ({} more left out: a deck can have {})", n, name,
                         read->left_out, edits::kDeckPageLimit);
  else
    notice = fmt::format("Added \u201c{}\u201d: {} page{}", name, n, n == 1 ? "" : "s");
  e.push_effect(EditorEffect::edit_notice(std::move(notice)));
  // "Present a deck…": the person talks over the new pages.
  if (taken->present && !ids->empty() && !e.voiceover_recording) {
    const auto first = timeline::slide_span(s.project.slices, ids->front());
    const auto last = timeline::slide_span(s.project.slices, ids->back());
    if (first && last && !takes::record_yourself_open(e)) takes::open_record_yourself_over(e, first->start, last->end, name, 2);
  }
}

void deck_import_pill(Editor& e, ui_kit::Ui& ui) {
  if (e.deck_import && !e.deck_import->result) draw_pill(ui, pill_text(*e.deck_import), !e.deck_import->cancel.is_cancelled());
}

}  // namespace palvoro::frame
