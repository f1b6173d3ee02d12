// Narration, voiceover takes and camera takes on the scene's output timeline.

#include <algorithm>
#include <cmath>

#include "base/src/log.h"
#include "compositor/src/scene/camera_faces.h"
#include "compositor/src/scene/scene.h"
#include "project/src/presenter.h"

namespace palvoro {
namespace {

// Takes laid on a slide are placed on the camera track by output time, past
// every source time a recording can have.
constexpr double kSlideTimeBase = 1'000'000;

void sort_clips(std::vector<AudioClip>& clips) {
  std::stable_sort(clips.begin(), clips.end(), [](const AudioClip& a, const AudioClip& b) {
    return timeline::total_less(a.output_start_ms, b.output_start_ms);
  });
}

// Sorted, with spans that start no more than 1 ms after the previous one
// ends joined to it (seconds).
std::vector<Span> joined(std::vector<Span> spans) {
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return timeline::total_less(a.start, b.start); });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.start <= out.back().end + 0.001) {
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace

std::filesystem::path Scene::stored_file(const std::filesystem::path& in_project) const {
  if (!project_folder || *project_folder == recording_folder) return in_project;
  std::error_code ec;
  if (std::filesystem::exists(in_project, ec)) return in_project;
  const std::filesystem::path relative = in_project.lexically_relative(*project_folder);
  if (relative.empty() || *relative.begin() == "..") return in_project;
  const std::filesystem::path beside = recording_folder / relative;
  return std::filesystem::exists(beside, ec) ? beside : in_project;
}

const std::filesystem::path& Scene::items_folder() const {
  return project_folder ? *project_folder : recording_folder;
}

void Scene::place_stored(std::vector<AudioClip>& clips) const {
  for (AudioClip& c : clips) c.file = stored_file(c.file);
}

void Scene::set_narration(std::span<const NarrationClip> clips) {
  audio_clips = narration::audio_clips(clips, slices(), items_folder());
  place_stored(audio_clips);
  std::erase_if(captions, [](const CaptionCue& c) { return c.from_narration; });
  if (style.captions.narration) {
    auto cues = captions::cues_from_narration(clips, slices(), style.captions.max_words);
    captions.insert(captions.end(), cues.begin(), cues.end());
  }
}

void Scene::add_audio_clips(std::span<const VoiceoverTake> takes) {
  for (const VoiceoverTake& take : takes) {
    if (auto path = take.file_path(items_folder()); !path) {
      log::line("scene", "voiceover take " + std::to_string(take.id) + " plays nothing: " + path.error().to_string());
    }
  }
  auto clips = voiceover::audio_clips(takes, items_folder(), slices());
  place_stored(clips);
  audio_clips.insert(audio_clips.end(), clips.begin(), clips.end());
  sort_clips(audio_clips);
}

void Scene::add_camera_takes(std::span<const CameraTake> takes) {
  if (takes.empty()) return;
  const std::span<const Slice> sl = slices();
  voice_take_ranges = camera_takes::voice_source_ranges(takes);

  // A take whose folder is not a plain name is not joined into a path: it
  // shows and plays nothing.
  std::vector<std::optional<std::filesystem::path>> folders;
  for (const CameraTake& take : takes) {
    auto path = take.video_path(items_folder());
    if (!path) {
      log::line("scene", "camera take " + std::to_string(take.id) + " shows nothing: " + path.error().to_string());
      folders.emplace_back();
    } else {
      folders.emplace_back(stored_file(*path));
    }
  }
  auto voice = camera_takes::voice_clips(takes, sl, items_folder());
  place_stored(voice);
  audio_clips.insert(audio_clips.end(), voice.begin(), voice.end());
  sort_clips(audio_clips);

  const std::vector<SourceSpan> pieces = camera_takes::source_spans(takes);
  const std::vector<OutputSegment> placed = camera_takes::map_to_output(pieces, sl);
  std::vector<Span> on_slides;
  for (const OutputSegment& seg : placed) {
    if (seg.span.piece.slide) on_slides.push_back({seg.out_start / 1000, seg.out_end / 1000});
  }
  // Where any take is seen: the camera hides everywhere else.
  std::vector<Span> take_spans;
  for (const TimeRange& r : camera_takes::visible_output_ranges(takes, sl))
    take_spans.push_back({r.start / 1000, r.end / 1000});
  const std::vector<Span> slide_spans = joined(on_slides);
  presenter_spans = spans::merge(presenter_spans, slide_spans);
  direct_spans = spans::merge(direct_spans, slide_spans);

  // Source stretches (seconds) that takes on the recording replace.
  std::vector<Span> replaced;
  for (const SourceSpan& p : pieces) {
    if (!p.piece.slide) replaced.push_back({p.start / 1000, p.end / 1000});
  }
  replaced = joined(replaced);

  CameraTrack track;
  if (!camera) {
    track.picture_size = {1280, 720};
    for (const CameraTake& take : takes) {
      if (take.width > 0 && take.height > 0) {
        track.picture_size = {static_cast<double>(take.width), static_cast<double>(take.height)};
        break;
      }
    }
    track.hide_spans = spans::subtract(0, duration_s, take_spans);
  } else {
    track = std::move(*camera);
    // The recorded camera is not shown where a take plays instead.
    std::vector<CameraSource> kept;
    for (std::size_t i = 0; i < track.sources.size(); ++i) {
      const CameraSource& src = track.sources[i];
      const double to = i + 1 < track.sources.size() ? track.sources[i + 1].from : HUGE_VAL;
      for (const Span& piece : spans::subtract(src.from, to, replaced)) {
        CameraSource part = src;
        part.from = piece.start;
        kept.push_back(std::move(part));
      }
    }
    track.sources = std::move(kept);
  }

  auto add_source = [&](std::size_t take_index) -> CameraSource* {
    const std::optional<std::filesystem::path>& folder = folders[take_index];
    if (!folder) return nullptr;
    const CameraTake& take = takes[take_index];
    CameraSource& src = track.sources.emplace_back();
    src.folder = *folder;
    src.length = take.file_ms / 1000;
    src.width = take.width;
    src.height = take.height;
    src.analysis = camera_analysis::shared(*folder, src.length);
    return &src;
  };
  for (const SourceSpan& piece : pieces) {
    if (piece.piece.slide) continue;
    CameraSource* src = add_source(piece.take);
    if (!src) continue;
    // File time `file_ms` falls on source time `source_ms`.
    const CameraPiece& p = piece.piece;
    const double speed = std::max(p.speed, 1e-6);
    src->from = piece.start / 1000;
    src->speed = 1 / speed;
    src->start = (p.source_ms - speed * p.file_ms) / 1000;
  }
  for (const OutputSegment& seg : placed) {
    const CameraPiece& p = seg.span.piece;
    if (!p.slide) continue;
    CameraSource* src = add_source(seg.span.take);
    if (!src) continue;
    // The piece's file stretch is laid linearly over its output span.
    const double speed = std::max(p.speed, 1e-6);
    src->from = kSlideTimeBase + seg.out_start / 1000;
    const double f0 = p.file_ms + (seg.lo - p.source_ms) / speed;
    const double out_len = seg.out_end - seg.out_start;
    const double r = out_len > 0 ? ((seg.hi - seg.lo) / speed) / out_len : 1;
    src->speed = r;
    src->start = src->from - std::max(f0, 0.0) / 1000 / std::max(r, 1e-9);
  }
  std::stable_sort(track.sources.begin(), track.sources.end(),
                   [](const CameraSource& a, const CameraSource& b) { return timeline::total_less(a.from, b.from); });
  track.faces = camera_analysis::faces(track.sources, layout(), direct_spans);
  camera = std::move(track);
}

void Scene::set_presenter(std::span<const NarrationClip> clips) {
  if (!style.camera.presenter) return;
  const std::vector<std::filesystem::path> folders = narration::presenter_folders(recording_folder, project_folder);
  auto placed = narration::presenter_clips(clips, slices(), folders, style.camera.presenter->look_id);
  if (placed.empty()) return;
  // Gaps of 1.5 s or more between the videos (and before the first) hide
  // the camera.
  std::vector<Span> gaps;
  for (const TimeRange& r : narration::uncovered_spans(placed, duration_s * 1000, 1500)) {
    gaps.push_back({r.start / 1000, r.end / 1000});
  }
  direct_spans = {Span{0, duration_s}};
  presenter_spans.clear();
  CameraTrack track;
  track.picture_size = {static_cast<double>(placed.front().first.meta.width),
                        static_cast<double>(placed.front().first.meta.height)};
  for (const auto& [clip, start_ms] : placed) {
    const double length = std::isfinite(clip.meta.duration_ms) ? std::max(clip.meta.duration_ms, 0.0) / 1000 : 0.0;
    presenter_spans.push_back({start_ms / 1000, start_ms / 1000 + length});
    // The video's time 0 falls on its clip's output start.
    CameraSource& src = track.sources.emplace_back();
    src.folder = clip.folder;
    src.from = kSlideTimeBase + start_ms / 1000;
    src.start = src.from;
    src.length = length;
    src.width = clip.meta.width;
    src.height = clip.meta.height;
    src.analysis = camera_analysis::shared(clip.folder, length);
  }
  track.hide_spans = std::move(gaps);
  track.faces = camera_analysis::faces(track.sources, layout(), direct_spans);
  camera = std::move(track);
}

std::optional<std::size_t> Scene::presenter_span_at(double t) const { return spans::index_at(presenter_spans, t); }

}  // namespace palvoro
