#include "project/src/voiceover.h"

#include <algorithm>
#include <cmath>

#include "base/src/json/record.h"
#include "project/src/camera_takes.h"

namespace palvoro {

namespace {

// The take's file lies in the project's "voiceover" folder: a name with a
// folder in it, "..", or an absolute path would reach outside it, so it is
// refused where the take is read, whoever sent it.
struct PlainFileName {
  static Status read(json::In in, std::string& out) {
    if (in.kind() == json::Kind::String && !camera_takes::is_plain_name(in.string())) {
      return tl::unexpected(in.invalid_value("a plain file name"));
    }
    return json::json_read(in, out);
  }
  static json::OValue write(const std::string& v, const json::WriteOpts& o) { return json::json_write(v, o); }
};
}  // namespace

constexpr auto kVoiceoverTake = json::record<VoiceoverTake>(
    "VoiceoverTake",                                                   //
    json::req("id", &VoiceoverTake::id),                               //
    json::req("anchorSourceMs", &VoiceoverTake::anchor_source_ms),     //
    json::def("slide", &VoiceoverTake::slide).skip_if_none(),          //
    json::def("pieces", &VoiceoverTake::pieces).skip_if_empty(),       //
    json::def("untrimmedPieces", &VoiceoverTake::untrimmed_pieces).skip_if_empty(),
    json::req("file", &VoiceoverTake::file).with<PlainFileName>(),     //
    json::req("fileMs", &VoiceoverTake::file_ms),                      //
    json::def("trimStartMs", &VoiceoverTake::trim_start_ms),           //
    json::req("durationMs", &VoiceoverTake::duration_ms),              //
    json::def("volume", &VoiceoverTake::volume),                       //
    json::def("muted", &VoiceoverTake::muted),                         //
    json::def("pageOnly", &VoiceoverTake::page_only).skip_if(json::is_false));
PV_JSON_IMPL(VoiceoverTake, kVoiceoverTake)

namespace narration {
Result<std::filesystem::path> voiceover_path(const std::filesystem::path& project_folder, std::string_view name) {
  PV_TRY(camera_takes::check_plain_name(name, "voiceover file"));
  return project_folder / "voiceover" / std::filesystem::path(std::string(name));
}
}  // namespace narration

Result<std::filesystem::path> VoiceoverTake::file_path(const std::filesystem::path& project_folder) const {
  return narration::voiceover_path(project_folder, file);
}

CameraTake VoiceoverTake::as_camera_take() const {
  CameraTake t;
  t.id = id;
  t.file_ms = file_ms;
  t.voice = false;
  t.pieces = pieces;
  t.untrimmed_pieces = untrimmed_pieces;
  return t;
}

void VoiceoverTake::refresh_from_pieces() {
  if (pieces.empty()) return;
  slide = pieces.front().slide;
  anchor_source_ms = pieces.front().source_ms;
  page_only = pieces.front().slide.has_value();
  double lo = pieces.front().file_ms, hi = pieces.front().file_ms + pieces.front().duration_ms;
  for (const auto& p : pieces) {
    lo = std::min(lo, p.file_ms);
    hi = std::max(hi, p.file_ms + p.duration_ms);
  }
  trim_start_ms = lo;
  duration_ms = hi - lo;
}

std::optional<double> VoiceoverTake::output_start_ms(std::span<const Slice> slices) const {
  if (!pieces.empty()) {
    auto span = camera_takes::output_span(as_camera_take(), slices);
    if (!span) return std::nullopt;
    return span->start;
  }
  if (slide) {
    timeline::Layout layout(slices);
    auto i = layout.find_slide(*slide, true);
    if (!i) return std::nullopt;
    double len = std::max(slices[*i].slide->len_ms, 0.0);  // a broken length counts as 0
    if (std::isnan(len)) len = 0;
    if (page_only && !(anchor_source_ms < len)) return std::nullopt;
    return layout.start_of(*i) + std::clamp(std::isnan(anchor_source_ms) ? 0.0 : anchor_source_ms, 0.0, len);
  }
  return timeline::try_source_to_output_ms(slices, anchor_source_ms);
}

std::optional<TimeRange> VoiceoverTake::output_span(std::span<const Slice> slices) const {
  if (!pieces.empty()) return camera_takes::output_span(as_camera_take(), slices);
  auto start = output_start_ms(slices);
  if (!start) return std::nullopt;
  double end = *start + duration_ms;
  if (page_only && slide) {
    timeline::Layout layout(slices);
    auto i = layout.find_slide(*slide, true);
    if (!i) return std::nullopt;
    end = std::min(end, layout.start_of(*i) + slices[*i].slide->len_ms);
  }
  if (end > *start) return TimeRange{*start, end};
  return std::nullopt;
}

void VoiceoverTake::move_to(std::span<const Slice> slices, double out_ms) {
  timeline::Layout layout(slices);
  if (pieces.empty()) {
    auto anchor = layout.anchor_at(out_ms);
    slide = anchor.slide;
    anchor_source_ms = anchor.ms;
    return;
  }
  auto span = camera_takes::output_span(as_camera_take(), slices);
  if (!span) return;
  double total = layout.total_ms();
  double new_start = std::fmin(std::fmax(total - (span->end - span->start), 0.0), std::fmax(out_ms, 0.0));
  double delta = new_start - span->start;
  auto moved = camera_takes::shift_pieces(as_camera_take(), slices, delta);
  if (moved.empty()) return;
  if (!untrimmed_pieces.empty()) {
    untrimmed_pieces = camera_takes::shift_pieces(as_camera_take().untrimmed(), slices, delta);
  }
  pieces = std::move(moved);
  refresh_from_pieces();
}

VoiceoverTake VoiceoverTake::retime(std::span<const Slice> slices, bool at_end, double trim_ms) const {
  auto span = output_span(slices);
  if (!span || !std::isfinite(trim_ms)) return *this;
  const double f = span->start, l = span->end;
  VoiceoverTake out = *this;
  if (!pieces.empty()) {
    CameraTake cam = as_camera_take();
    auto whole = camera_takes::output_span(cam.untrimmed(), slices).value_or(*span);
    const double m = std::min(l - f, 100.0);
    double from = f, to = l;
    // When the untrimmed placement does not contain the current span the
    // bounds cross; the current edge is then the one limit kept.
    if (at_end) {
      double lo = f + m, hi = std::max(whole.end, lo);
      to = std::clamp(l - trim_ms, lo, hi);
    } else {
      double hi = l - m, lo = std::min(whole.start, hi);
      from = std::clamp(f + trim_ms, lo, hi);
    }
    CameraTake trimmed = cam.trimmed_to(slices, from, to);
    out.pieces = trimmed.pieces;
    out.untrimmed_pieces = trimmed.untrimmed_pieces;
    out.refresh_from_pieces();
    return out;
  }
  if (at_end) {
    const double m = std::min(duration_ms, 100.0);
    out.duration_ms = std::clamp(duration_ms - trim_ms, m, std::max(file_ms - trim_start_ms, m));
    return out;
  }
  const double d = std::max(trim_ms, -f);
  const double e = trim_start_ms + duration_ms;
  const double new_trim = std::min(std::max(e - 100, 0.0), std::max(trim_start_ms + d, 0.0));
  out.trim_start_ms = new_trim;
  out.duration_ms = e - new_trim;
  out.move_to(slices, f + new_trim - trim_start_ms);
  return out;
}

std::optional<VoiceoverTake> VoiceoverTake::cut_slide_time(std::uint64_t slide_id, double at_ms, double until_ms) const {
  if (pieces.empty()) return *this;
  VoiceoverTake out = *this;
  out.pieces = camera_takes::cut_slide_pieces(pieces, slide_id, at_ms, until_ms);
  out.untrimmed_pieces = camera_takes::cut_slide_pieces(untrimmed_pieces, slide_id, at_ms, until_ms);
  if (out.pieces.empty()) return std::nullopt;
  out.refresh_from_pieces();
  return out;
}


std::vector<VoiceoverPiece> VoiceoverTake::output_pieces(const VoiceoverTake& take, std::span<const Slice> slices) {
  std::vector<VoiceoverPiece> out;
  if (take.pieces.empty()) {
    auto span = take.output_span(slices);
    if (span) out.push_back({span->start, span->end, take.trim_start_ms, 1.0});
    return out;
  }
  const CameraTake as_camera = take.as_camera_take();
  const auto spans = camera_takes::source_spans(std::span<const CameraTake>(&as_camera, 1));
  for (const auto& seg : camera_takes::map_to_output(spans, slices)) {
    const CameraPiece& p = seg.span.piece;
    const double out_len = seg.out_end - seg.out_start;
    if (!(out_len > 0)) continue;
    VoiceoverPiece piece;
    piece.out_start = seg.out_start;
    piece.out_end = seg.out_end;
    piece.file_ms = std::max(0.0, p.file_ms + (seg.lo - p.source_ms) / p.speed);
    piece.rate = ((seg.hi - seg.lo) / p.speed) / out_len;
    out.push_back(piece);
  }
  return out;
}

namespace voiceover {

std::vector<VoiceoverPiece> output_pieces(const VoiceoverTake& take, std::span<const Slice> slices) {
  return VoiceoverTake::output_pieces(take, slices);
}

std::vector<AudioClip> audio_clips(std::span<const VoiceoverTake> takes, const std::filesystem::path& project_folder,
                                   std::span<const Slice> slices) {
  std::vector<AudioClip> out;
  for (const auto& take : takes) {
    if (take.muted || !(take.volume > 0) || !(take.duration_ms > 0)) continue;
    // The file name comes from the project file: only a plain name inside
    // "voiceover" is ever played.
    auto file = take.file_path(project_folder);
    if (!file) continue;
    for (const auto& piece : VoiceoverTake::output_pieces(take, slices)) {
      AudioClip c;
      c.file = *file;
      c.output_start_ms = piece.out_start;
      c.length_ms = piece.out_end - piece.out_start;
      c.file_start_ms = piece.file_ms;
      c.gain = static_cast<float>(std::clamp(take.volume, 0.0, 2.0));
      c.rate = std::max(piece.rate, 0.0);
      c.track = VolumeTrack::Voiceover;
      out.push_back(std::move(c));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const AudioClip& a, const AudioClip& b) {
    return timeline::total_less(a.output_start_ms, b.output_start_ms);
  });
  return out;
}

std::string take_file_name(std::uint64_t a, std::uint64_t b) {
  return "take-" + std::to_string(a) + "-" + std::to_string(b) + ".wav";
}

}  // namespace voiceover
}  // namespace palvoro
