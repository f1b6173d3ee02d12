/*
 * Edits the crop, shortcut list, slide lengths, narration and takes, builds the caption text and
 * puts pasted pictures on slides. The crop lives as a draft in the state between begin_crop and
 * commit_crop, and the style changes only at the commit. Edits work on a copy and hand it over
 * through set_style, set_slices or commit, which is where the undo label goes along. A pasted
 * picture passes through a file in the private folder before the slide gets its element.
 */
#include "editor/src/state/edits/look_edits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "compositor/src/export/stills.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "project/src/launch/captions.h"
#include "project/src/slides/fitting.h"
#include "project/src/takes.h"

namespace palvoro::edits {
namespace {

namespace fs = std::filesystem;

// Crop edges in source pixels. Equality is exact, which works for untouched handles because both
// sides come from the same rounding in pixels_of.
struct PixelRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const PixelRect&) const = default;
};

std::pair<double, double> source_size(const EditorState& s) {
  // At least 1 each way, because commit_crop divides by these sizes.
  return {std::max(s.recording.video_width, 1.0), std::max(s.recording.video_height, 1.0)};
}

PixelRect pixels_of(const Rect01& crop, double w, double h) {
  const Rect01 c = crop.clamped();
  // Rounds the edges, not the width: on 1920 pixels, x = 0.1 with width 0.5 gives edges at 192 and
  // 1152.
  return {std::round(w * c.x), std::round(h * c.y), std::round(w * (c.x + c.width)), std::round(h * (c.y + c.height))};
}

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

void begin_crop(EditorState& s) {
  // Opening again must not replace handles that have already been dragged.
  if (s.crop_draft) return;
  const auto [w, h] = source_size(s);
  const PixelRect r = pixels_of(s.style.output.crop, w, h);
  s.crop_draft = CropDraft{s.style.output.crop, r.x0, r.y0, r.x1, r.y1, 0};
}

bool commit_crop(EditorState& s) {
  // Takes the draft out of the state first, so the tool is closed on every path below, including
  // those that return false.
  auto draft = std::exchange(s.crop_draft, std::nullopt);
  if (!draft) return false;
  const auto [w, h] = source_size(s);
  // Compares in pixels with the crop the tool opened on. A crop at 0.3333 of 1920 opens as pixel
  // 640; without this check, closing the tool untouched would store 640 / 1920 and add a step.
  if (pixels_of(draft->start_crop, w, h) == PixelRect{draft->x0, draft->y0, draft->x1, draft->y1}) return false;
  // Handles dragged past an edge stop at it; a right edge left of the left
  // one gives an empty width before the look's own clamping.
  const double left = std::clamp(std::round(finite_or(draft->x0, 0)), 0.0, w);
  const double top = std::clamp(std::round(finite_or(draft->y0, 0)), 0.0, h);
  // Needs left to be clamped already: it is the lower bound here and must not exceed w. With left
  // at 500 and the right handle at 300, right becomes 500.
  const double right = std::clamp(std::round(finite_or(draft->x1, w)), left, w);
  const double bottom = std::clamp(std::round(finite_or(draft->y1, h)), top, h);
  const Rect01 crop{left / w, top / h, (right - left) / w, (bottom - top) / h};
  // Different rectangles can clamp to the same crop, so both sides are compared after clamping.
  if (crop.clamped() == s.style.output.crop.clamped()) return false;
  Style next = s.style;
  next.output.crop = crop;
  s.set_style(std::move(next), "Crop");
  return true;
}

std::size_t show_all_shortcuts(EditorState& s) {
  const std::size_t hidden = s.style.overlays.shortcuts.hidden.size();
  if (hidden == 0) return 0;
  // Sealing before and after keeps this step from merging with the edits on either side.
  seal_unless_grouped(s);
  Style next = s.style;
  next.overlays.shortcuts.hidden.clear();
  s.set_style(std::move(next), "Show all shortcuts");
  seal_unless_grouped(s);
  return hidden;
}

bool refit_slide_lengths(EditorState& s, const std::string& label) {
  const Project& p = s.project;
  auto fit = slides::fit_lengths(p.slides, p.slices, p.voiceovers, p.camera_takes, p.narration);
  // Slides may count as refitted and still end at the lengths they had, so the slices are compared
  // too.
  if (fit.refitted == 0 || fit.slices == p.slices) return false;
  commit(s, label, ProjectChange::slices(p, std::move(fit.slices)));
  return true;
}

void move_narration_clips(EditorState& s, std::span<const std::pair<std::uint64_t, double>> moves) {
  // All moves go into one copy, so that they make a single undo step; a negative time becomes 0.
  std::vector<NarrationClip> next = s.project.narration;
  for (const auto& [id, ms] : moves) {
    if (!std::isfinite(ms)) continue;
    auto it = std::find_if(next.begin(), next.end(), [id = id](const NarrationClip& c) { return c.id == id; });
    if (it == next.end()) continue;
    it->move_to(s.project.slices, std::max(ms, 0.0));
  }
  if (next == s.project.narration) return;
  commit(s, "Move narration", ProjectChange::narration(s.project, std::move(next)));
}

void swap_take(EditorState& s, std::uint64_t shown, std::uint64_t to) {
  const std::vector<TakeSpan> spans = s.take_spans();
  auto find = [&](std::uint64_t id) {
    auto it = std::find_if(spans.begin(), spans.end(), [&](const TakeSpan& t) { return t.id == id; });
    return it == spans.end() ? std::optional<TakeSpan>() : std::optional(*it);
  };
  const auto a = find(shown), b = find(to);
  if (!a || !b || shown == to) return;
  // The take comes in as one clip over its full source range, whatever trims or cuts the shown
  // take had.
  const Slice whole = Slice::source(b->source_start_ms, b->source_end_ms);
  std::vector<Slice> next = takes::replace_take(s.project.slices, *a, std::span(&whole, 1));
  // replace_take returns only the list, so the new clip is looked up by value to learn which index
  // to select.
  const auto it = std::find(next.begin(), next.end(), whole);
  const bool found = it != next.end();
  const auto index = static_cast<std::size_t>(it - next.begin());
  s.pending_label = "Swap take";
  s.set_slices(std::move(next), found, found ? index : 0);
}

bool narration_captions_ready(const EditorState& s) {
  if (!s.style.captions.narration) return false;
  return std::any_of(s.project.narration.begin(), s.project.narration.end(),
                     [](const NarrationClip& c) { return c.current_audio() != nullptr; });
}

// Looser than narration_captions_ready: narration lines count here even without current audio.
bool has_caption_source(const EditorState& s) {
  const bool words = s.transcript && !s.transcript->words.empty();
  return words || (s.style.captions.narration && !s.project.narration.empty());
}

std::string captions_srt(const EditorState& s) {
  // The spans point into the state and stay empty when there is no transcript or narration is not
  // captioned.
  std::span<const Word> words;
  if (s.transcript) words = s.transcript->words;
  std::span<const NarrationClip> lines;
  if (s.style.captions.narration) lines = s.project.narration;
  return captions::srt_text(words, lines, s.live_slices(), s.style.captions.sound_labels);
}

fs::path private_folder_path(std::string_view kind) {
  std::error_code ec;
  // The error code overload reports failure without throwing, and /tmp then serves as the base.
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return base / fmt::format("palvoro-{}-{}-{}", kind, ::getuid(), ::getpid());
}

Result<fs::path> private_folder(std::string_view kind) {
  // A private folder of this user; a link or someone else's folder under
  // that name is refused rather than written through.
  const fs::path folder = private_folder_path(kind);
  if (auto made = fsutil::create_private_dirs(folder); !made) return tl::unexpected(made.error());
  struct stat st {};
  // lstat examines the name itself, so a symbolic link fails the directory test even when it leads
  // to a directory.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return fail(fmt::format("{} is not a private folder", folder.string()));
  return folder;
}

Result<std::uint64_t> paste_clipboard_picture(EditorState& s, std::uint64_t slide_id, std::uint32_t width,
                                              std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0 || width > kMaxPastedSide || height > kMaxPastedSide)
    return fail("Clipboard picture is too large");
  const std::uint64_t expected = std::uint64_t(width) * height * 4;
  // The byte limit is tighter than the side limit: 4096 x 4096 needs exactly 64 MiB and passes,
  // while 8192 x 8192 needs 256 MiB and is refused here.
  if (rgba.size() > kMaxPastedBytes || rgba.size() != expected) return fail("Clipboard picture has invalid dimensions");

  auto made = private_folder("pasted-pictures");
  if (!made) return tl::unexpected(made.error());
  const fs::path folder = *made;

  // Shared by all calls in this process, so each paste gets its own file name; the process id in
  // the folder name separates runs.
  static std::atomic<std::uint64_t> counter{0};
  const fs::path file = folder / fmt::format("{}.png", ++counter);
  auto png = exporting::encode_png(rgba, width, height);
  if (!png) return tl::unexpected(png.error());
  if (auto written = fsutil::write_atomic(file, std::span<const std::uint8_t>(*png)); !written)
    return tl::unexpected(written.error());

  auto added = add_slide_element(s, slide_id, ElementPicture{file});
  std::error_code ec;
  // The file has to exist while the element is added, so removal comes last. A failed removal is
  // ignored and the result of the add is still returned.
  if (s.folder || !added) fs::remove(file, ec);
  return added;
}

}  // namespace palvoro::edits
