/*
 * Converts camera recordings between three clocks: file time in the recording, track time on the
 * source or a slide, and output time of the edited slices. place_pieces goes from output to
 * tracks; source_spans then settles which piece holds where pieces overlap, and map_to_output
 * carries the surviving spans back to output time. Visibility, voice playback, shifting and
 * trimming are built on that pair, so a change to either reaches them all. Edits return new pieces
 * or takes and leave their inputs alone, except join_or_append, which grows the list it is given.
 */
#include "project/src/camera_takes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/src/json/record.h"

namespace palvoro {

constexpr auto kCameraPiece = json::record<CameraPiece>("CameraPiece",  //
                                                        json::req("sourceMs", &CameraPiece::source_ms),
                                                        json::req("fileMs", &CameraPiece::file_ms),
                                                        json::req("durationMs", &CameraPiece::duration_ms),
                                                        json::def("speed", &CameraPiece::speed),
                                                        json::def("slide", &CameraPiece::slide).skip_if_none());
PV_JSON_IMPL(CameraPiece, kCameraPiece)

constexpr auto kCameraTake = json::record<CameraTake>("CameraTake",                          //
                                                      json::req("id", &CameraTake::id),      //
                                                      json::req("folder", &CameraTake::folder),
                                                      json::req("width", &CameraTake::width),
                                                      json::req("height", &CameraTake::height),
                                                      json::req("fileMs", &CameraTake::file_ms),
                                                      json::def("voice", &CameraTake::voice),
                                                      json::req("pieces", &CameraTake::pieces),
                                                      json::def("untrimmedPieces", &CameraTake::untrimmed_pieces).skip_if_empty());
PV_JSON_IMPL(CameraTake, kCameraTake)

namespace camera_takes {

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  // System calls read a path up to its first NUL, so a name holding one would open something other
  // than what was checked.
  if (name.find('\0') != std::string_view::npos) return false;
  // A drive prefix such as "C:" would make the name absolute where drives exist.
  if (name.size() >= 2 && name[1] == ':') return false;
  return true;
}

Status check_plain_name(std::string_view name, std::string_view what) {
  if (is_plain_name(name)) return ok();
  return fail(fmt::format("{} {} is not a plain file name", what, json::quote_debug(name)), ErrorKind::InvalidData);
}

Result<std::filesystem::path> take_folder_path(const std::filesystem::path& project_folder, std::string_view name) {
  // The check must come before the join: joining an absolute path replaces the left side, and ".."
  // would climb out of the folder.
  PV_TRY(check_plain_name(name, "camera take folder"));
  return project_folder / "camera-takes" / std::filesystem::path(std::string(name));
}

Result<std::filesystem::path> recorded_voice_path(const std::filesystem::path& project_folder, const TakeRef& take) {
  // A voiceover's name is the sound file itself, while a camera take's name is a folder that holds
  // voice.wav.
  if (take.kind == TakeRef::Kind::Voiceover) {
    PV_TRY(check_plain_name(take.name, "voiceover file"));
    return project_folder / "voiceover" / std::filesystem::path(take.name);
  }
  PV_TRY_ASSIGN(auto folder, take_folder_path(project_folder, take.name));
  return folder / "voice.wav";
}

// The arguments are in the opposite order to the text: take_name(2, 500) gives "take-500-2".
std::string take_name(std::uint64_t n, std::uint64_t ms) { return fmt::format("take-{}-{}", ms, n); }

void join_or_append(std::vector<CameraPiece>& pieces, const CameraPiece& n) {
  if (!pieces.empty()) {
    CameraPiece& p = pieces.back();
    // Joining needs both pieces on the source track, with track and file positions meeting within
    // half a millisecond at equal speed. Slide pieces stay separate. The joined length runs to the
    // end of n in file time, so a tiny gap is absorbed: 0 to 1000 followed by 500 ms from 1000.2
    // becomes 1500.2 long.
    if (!p.slide && !n.slide && std::abs(p.source_ms + p.duration_ms * p.speed - n.source_ms) < 0.5 &&
        std::abs(p.file_ms + p.duration_ms - n.file_ms) < 0.5 && std::abs(p.speed - n.speed) < 1e-9) {
      p.duration_ms = n.file_ms + n.duration_ms - p.file_ms;
      return;
    }
  }
  pieces.push_back(n);
}

std::vector<CameraPiece> place_pieces(std::span<const Slice> slices, double start_ms, double length_ms, double from_ms) {
  std::vector<CameraPiece> out;
  if (!std::isfinite(start_ms) || !std::isfinite(length_ms) || !std::isfinite(from_ms)) return out;
  // start_ms may be negative or lie before from_ms; the piece then begins further into the file,
  // since file_ms is measured from start_ms.
  const double from = std::max({start_ms, from_ms, 0.0});
  const double end = start_ms + length_ms;
  timeline::Layout layout(slices);
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& x = slices[i];
    const double s = layout.start_of(i);
    const double a = std::max(from, s);
    const double b = std::min(end, layout.end_of(i));
    if (!(a < b)) continue;
    CameraPiece p;
    p.file_ms = a - start_ms;
    p.duration_ms = b - a;
    if (x.is_source()) {
      // time_scale is output ms per source ms, so track speed is its inverse. For a slice at
      // output 0 with source start 1000 and time_scale 2, a 600 ms recording from output 400
      // starts at source 1200 with speed 0.5 and covers source up to 1500.
      p.source_ms = x.source_start_ms + (a - s) / x.time_scale;
      p.speed = 1 / x.time_scale;
      join_or_append(out, p);
    } else {
      // Slides run at output speed, so positions are plain ms into the slide. A slice that is not
      // a source must carry a slide, as it is dereferenced unchecked.
      p.slide = x.slide->id;
      p.source_ms = a - s;
      p.speed = 1;
      out.push_back(p);
    }
  }
  return out;
}

namespace {
bool same_track(const CameraPiece& a, const CameraPiece& b) { return a.slide == b.slide; }
}  // namespace

std::vector<SourceSpan> source_spans(std::span<const CameraTake> takes) {
  std::vector<SourceSpan> spans;
  // Pieces are laid down in list order and a later one cuts away what it covers on its own track,
  // so the order of takes decides who is seen. A over [0, 10000) then B over [3000, 5000) leaves A
  // to 3000, B, and A from 5000.
  for (std::size_t ti = 0; ti < takes.size(); ++ti) {
    for (const auto& piece : takes[ti].pieces) {
      const double t0 = piece.track_start(), t1 = piece.track_end();
      if (!(t1 - t0 > 0)) continue;
      std::vector<SourceSpan> next;
      next.reserve(spans.size() + 2);
      for (auto& s : spans) {
        if (!same_track(s.piece, piece) || !(s.end > t0 && s.start < t1)) {
          next.push_back(std::move(s));
          continue;
        }
        // The remainders keep the whole original piece and narrow only start and end. File
        // positions must therefore be worked out from piece.source_ms, not from the start of the
        // span.
        if (t0 > s.start) next.push_back({s.piece, s.take, s.start, t0});
        if (s.end > t1) next.push_back({s.piece, s.take, t1, s.end});
      }
      next.push_back({piece, ti, t0, t1});
      spans = std::move(next);
    }
  }
  // Slivers go only after the last piece is laid, so they still take part in the cutting.
  std::erase_if(spans, [](const SourceSpan& s) { return !(s.end - s.start > 0.5); });
  std::stable_sort(spans.begin(), spans.end(), [](const SourceSpan& a, const SourceSpan& b) {
    // Source spans first, then slide spans by slide id; by start within a track.
    bool as = !a.piece.slide, bs = !b.piece.slide;
    if (as != bs) return as;
    if (!as && *a.piece.slide != *b.piece.slide) return *a.piece.slide < *b.piece.slide;
    return timeline::total_less(a.start, b.start);
  });
  return spans;
}

std::vector<OutputSegment> map_to_output(std::span<const SourceSpan> spans, std::span<const Slice> slices) {
  std::vector<OutputSegment> out;
  timeline::Layout layout(slices);
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& x = slices[i];
    const double s = layout.start_of(i);
    // A span crossing several slices yields a segment in each, and source time used by two slices
    // appears twice in the output.
    for (const auto& span : spans) {
      if (x.is_source()) {
        if (span.piece.slide) continue;
        double lo = std::max(span.start, x.source_start_ms);
        double hi = std::min(span.end, x.source_end_ms);
        if (!(lo < hi)) continue;
        // For a slice of source 1000 to 3000 at output 4000 with time_scale 0.5, a span 1500 to
        // 2500 lands at output 4250 to 4750.
        double os = s + (lo - x.source_start_ms) * x.time_scale;
        out.push_back({span, lo, hi, os, os + (hi - lo) * x.time_scale});
      } else {
        if (!span.piece.slide || *span.piece.slide != x.slide->id) continue;
        double lo = std::max(span.start, 0.0);
        double hi = std::min(span.end, x.slide->len_ms);
        if (!(lo < hi)) continue;
        out.push_back({span, lo, hi, s + lo, s + lo + (hi - lo)});
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const OutputSegment& a, const OutputSegment& b) {
    return timeline::total_less(a.out_start, b.out_start);
  });
  return out;
}

std::optional<TimeRange> output_span(const CameraTake& take, std::span<const Slice> slices) {
  // Only this take is resolved, so overlaps by other takes do not shorten the result. The range
  // runs from first start to last end, gaps included.
  auto segments = map_to_output(source_spans(std::span<const CameraTake>(&take, 1)), slices);
  if (segments.empty()) return std::nullopt;
  TimeRange r{segments[0].out_start, segments[0].out_end};
  for (const auto& s : segments) {
    r.start = std::min(r.start, s.out_start);
    r.end = std::max(r.end, s.out_end);
  }
  return r;
}

std::vector<TimeRange> output_segments(std::span<const CameraTake> takes, std::span<const Slice> slices, std::size_t take_index) {
  std::vector<TimeRange> out;
  // The full list is resolved before filtering, so time another take has overridden is already
  // gone.
  for (const auto& s : map_to_output(source_spans(takes), slices)) {
    if (s.span.take == take_index) out.push_back({s.out_start, s.out_end});
  }
  return out;
}

namespace {
std::vector<TimeRange> merged(std::vector<TimeRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const TimeRange& a, const TimeRange& b) { return timeline::total_less(a.start, b.start); });
  std::vector<TimeRange> out;
  for (const auto& r : ranges) {
    // Gaps of up to 1 ms are bridged. The max matters when a range lies inside the one before it.
    if (!out.empty() && r.start <= out.back().end + 1) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}
}  // namespace

std::vector<TimeRange> visible_output_ranges(std::span<const CameraTake> takes, std::span<const Slice> slices) {
  std::vector<TimeRange> all;
  for (const auto& s : map_to_output(source_spans(takes), slices)) all.push_back({s.out_start, s.out_end});
  return merged(std::move(all));
}

std::vector<TimeRange> voice_source_ranges(std::span<const CameraTake> takes) {
  std::vector<TimeRange> all;
  for (const auto& s : source_spans(takes)) {
    // Voice is tested after overlaps are settled, so a later take without voice silences an
    // earlier one where it covers it.
    if (!s.piece.slide && takes[s.take].voice) all.push_back({s.start, s.end});
  }
  return merged(std::move(all));
}

std::vector<AudioClip> voice_clips(std::span<const CameraTake> takes, std::span<const Slice> slices,
                                   const std::filesystem::path& project_folder) {
  std::vector<SourceSpan> voiced;
  for (auto& s : source_spans(takes)) {
    if (takes[s.take].voice) voiced.push_back(std::move(s));
  }
  std::vector<AudioClip> out;
  for (const auto& seg : map_to_output(voiced, slices)) {
    const CameraTake& take = takes[seg.span.take];
    auto file = take.voice_path(project_folder);
    if (!file) continue;  // a take whose folder cannot be named plays nothing
    const CameraPiece& p = seg.span.piece;
    AudioClip c;
    c.file = std::move(*file);
    c.output_start_ms = seg.out_start;
    c.length_ms = seg.out_end - seg.out_start;
    c.gain = 1.0f;
    c.track = VolumeTrack::Voiceover;
    // Rate is file ms played per output ms. A piece of speed 0.5 over 300 ms of source holds 600
    // ms of recording; in a slice of time_scale 1 that plays at rate 2, in one of time_scale 2 at
    // rate 1.
    c.rate = (seg.hi - seg.lo) / p.speed / (seg.out_end - seg.out_start);
    c.file_start_ms = std::max(p.file_ms + (seg.lo - p.source_ms) / p.speed, 0.0);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<CameraPiece> shift_pieces(const CameraTake& take, std::span<const Slice> slices, double delta_ms) {
  // A shift that is not finite returns the placement as it was. Otherwise parts moved before
  // output 0 or off the slices are lost, and the list can come back empty.
  if (!std::isfinite(delta_ms)) return take.pieces;
  std::vector<CameraPiece> laid;
  for (const auto& seg : map_to_output(source_spans(std::span<const CameraTake>(&take, 1)), slices)) {
    const CameraPiece& p = seg.span.piece;
    double m = seg.out_end - seg.out_start;
    double f0 = p.file_ms + (seg.lo - p.source_ms) / p.speed;
    // place_pieces treats its length as output ms, so c, the file ms per output ms, converts its
    // answer back. With c = 2, a placed 300 ms at speed 1 becomes 600 file ms at speed 0.5, still
    // 300 ms of track.
    double c = (seg.hi - seg.lo) / p.speed / m;
    for (const auto& q : place_pieces(slices, seg.out_start + delta_ms, m, seg.out_start + delta_ms)) {
      CameraPiece n;
      n.slide = q.slide;
      n.source_ms = q.source_ms;
      n.file_ms = q.file_ms * c + std::max(f0, 0.0);
      n.duration_ms = q.duration_ms * c;
      n.speed = q.speed / c;
      laid.push_back(n);
    }
  }
  // File order brings pieces that continue each other side by side, which join_or_append needs as
  // it looks only at the last piece.
  std::stable_sort(laid.begin(), laid.end(),
                   [](const CameraPiece& a, const CameraPiece& b) { return timeline::total_less(a.file_ms, b.file_ms); });
  std::vector<CameraPiece> out;
  for (const auto& p : laid) join_or_append(out, p);
  return out;
}

std::vector<CameraPiece> cut_slide_pieces(std::span<const CameraPiece> pieces, std::uint64_t slide_id, double at_ms,
                                          double until_ms) {
  std::vector<CameraPiece> out;
  for (const auto& p : pieces) {
    const double t0 = p.track_start(), t1 = p.track_end();
    if (p.slide != slide_id || t1 <= at_ms) {
      out.push_back(p);
      continue;
    }
    const double v = p.speed;
    if (t0 < at_ms) {
      CameraPiece before = p;
      before.source_ms = t0;
      before.duration_ms = (at_ms - t0) / v;
      out.push_back(before);
    }
    // Time after the cut moves earlier by its length while the file position skips the removed
    // part. Cutting 3000 to 5000 from a 10000 ms piece at speed 1 leaves file 0 to 3000, then file
    // 5000 onward placed at slide time 3000. A piece wholly inside the cut gives neither part.
    const double k = std::max(t0, until_ms);
    if (t1 > k) {
      CameraPiece after = p;
      after.source_ms = k - (until_ms - at_ms);
      after.file_ms = p.file_ms + (k - t0) / v;
      after.duration_ms = (t1 - k) / v;
      out.push_back(after);
    }
  }
  return out;
}

std::vector<CameraTake> cut_slide_time(std::span<const CameraTake> takes, std::uint64_t slide_id, double at_ms, double until_ms) {
  std::vector<CameraTake> out;
  for (const auto& t : takes) {
    CameraTake n = t;
    n.pieces = cut_slide_pieces(t.pieces, slide_id, at_ms, until_ms);
    // The placement before trimming is cut too, or a later trim would bring the removed slide time
    // back. A take left without placed pieces is dropped, so take indexes may shift.
    n.untrimmed_pieces = cut_slide_pieces(t.untrimmed_pieces, slide_id, at_ms, until_ms);
    if (!n.pieces.empty()) out.push_back(std::move(n));
  }
  return out;
}

std::vector<CameraTake> without_slides(std::span<const CameraTake> takes, std::span<const std::uint64_t> slide_ids) {
  auto gone = [&](const CameraPiece& p) {
    return p.slide && std::find(slide_ids.begin(), slide_ids.end(), *p.slide) != slide_ids.end();
  };
  std::vector<CameraTake> out;
  for (const auto& t : takes) {
    CameraTake n = t;
    std::erase_if(n.pieces, gone);
    // Also cleared from the untrimmed list, from which trimmed_to rebuilds the placement.
    std::erase_if(n.untrimmed_pieces, gone);
    if (!n.pieces.empty()) out.push_back(std::move(n));
  }
  return out;
}

namespace {
// Rounds half away from zero, saturating to the range of a count; negative and NaN give 0.
std::uint64_t to_count(double v) {
  if (!(v > 0)) return 0;
  double r = std::round(v);
  // Casting a double of 2 to the power 64 or more to this type is undefined, hence the test before
  // the cast.
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}
}  // namespace

std::vector<float> align_voice_samples(std::span<const float> samples, std::uint32_t rate, double audio_start_s,
                                       double picture_start_s, double length_ms) {
  const std::uint64_t n = to_count(std::max(length_ms, 0.0) / 1000 * rate);
  // A length beyond any real take would ask for more memory than exists; such
  // a request comes only from a broken clock and gets no samples.
  if (n > (std::uint64_t{1} << 34)) return {};
  // Positive when the sound began after the picture. At rate 48000, half a second late puts 24000
  // zeros in front; half a second early skips the first 24000 samples. A NaN offset takes the
  // second branch and skips none.
  const double d = std::round((audio_start_s - picture_start_s) * rate);
  std::vector<float> out;
  out.reserve(n);
  if (d >= 0) {
    std::uint64_t pad = std::min<std::uint64_t>(to_count(d), n);
    out.assign(pad, 0.0f);
    for (std::size_t i = 0; i < samples.size() && out.size() < n; ++i) out.push_back(samples[i]);
  } else {
    std::uint64_t skip = to_count(-d);
    for (std::uint64_t i = skip; i < samples.size() && out.size() < n; ++i) out.push_back(samples[i]);
  }
  out.resize(n, 0.0f);
  return out;
}

}  // namespace camera_takes

Result<std::filesystem::path> CameraTake::video_path(const std::filesystem::path& project_folder) const {
  PV_TRY_ASSIGN(auto dir, camera_takes::take_folder_path(project_folder, folder));
  return dir / "camera";
}

Result<std::filesystem::path> CameraTake::voice_path(const std::filesystem::path& project_folder) const {
  PV_TRY_ASSIGN(auto dir, camera_takes::take_folder_path(project_folder, folder));
  return dir / "voice.wav";
}

std::optional<double> CameraTake::file_start_source_ms() const {
  // Steps back from the first source piece by its file offset: source 5000, file 2000 and speed
  // 0.5 give 4000. The result can be negative.
  for (const CameraPiece& p : pieces)
    if (!p.slide) return p.source_ms - p.file_ms * p.speed;
  return std::nullopt;
}

std::optional<TimeRange> CameraTake::source_span() const {
  std::optional<TimeRange> r;
  for (const auto& p : pieces) {
    if (p.slide) continue;
    if (!r) {
      r = TimeRange{p.source_ms, p.track_end()};
    } else {
      r->start = std::min(r->start, p.source_ms);
      r->end = std::max(r->end, p.track_end());
    }
  }
  return r;
}

CameraTake CameraTake::untrimmed() const {
  CameraTake t = *this;
  // An empty untrimmed list means no trim is stored, so the current pieces already are the full
  // placement.
  if (!untrimmed_pieces.empty()) t.pieces = untrimmed_pieces;
  t.untrimmed_pieces.clear();
  return t;
}

CameraTake CameraTake::trimmed_to(std::span<const Slice> slices, double from_ms, double to_ms) const {
  if (!std::isfinite(from_ms) || !std::isfinite(to_ms) || from_ms >= to_ms) return *this;
  // Starting from the untrimmed placement lets a second trim widen the first.
  CameraTake u = untrimmed();
  std::vector<CameraPiece> next;
  for (const auto& seg : camera_takes::map_to_output(camera_takes::source_spans(std::span<const CameraTake>(&u, 1)), slices)) {
    const CameraPiece& p = seg.span.piece;
    double a = std::max(from_ms, seg.out_start), b = std::min(to_ms, seg.out_end);
    if (!(a < b)) continue;
    // r is track ms per output ms. For a piece of speed 0.5 covering source 0 to 2000 at output 0
    // to 4000, trimming to 1000 to 3000 gives r 0.5, t 500, file start 1000 and duration 2000.
    double r = (seg.hi - seg.lo) / (seg.out_end - seg.out_start);
    double t = seg.lo + (a - seg.out_start) * r;
    CameraPiece n;
    n.slide = p.slide;
    n.source_ms = t;
    n.file_ms = p.file_ms + (t - p.source_ms) / p.speed;
    n.duration_ms = (b - a) * r / p.speed;
    n.speed = p.speed;
    camera_takes::join_or_append(next, n);
  }
  // A range that shows nothing of the take leaves it as it was, so a trim cannot empty it.
  if (next.empty()) return *this;
  CameraTake out = *this;
  out.pieces = std::move(next);
  out.untrimmed_pieces = u.pieces;
  return out;
}

}  // namespace palvoro
