#include "project/src/slides/cut.h"

#include <algorithm>
#include <cmath>

namespace palvoro {
namespace slide_cut {
namespace {

constexpr double kShortestPart = 100;  // voiceover parts shorter than this go

bool on_slide(const std::optional<std::uint64_t>& slide, std::uint64_t id) { return slide && *slide == id; }

}  // namespace

double shift(double x, double t, double v) {
  if (x < t) return x;
  if (x < v) return t;
  if (x >= v) return x - (v - t);
  return x;  // not a number
}

std::vector<VoiceoverTake> cut_voiceovers(const std::vector<VoiceoverTake>& takes, std::uint64_t slide_id, double t,
                                          double v) {
  const double d = v - t;
  std::uint64_t next_id = 1;
  for (const auto& take : takes) next_id = std::max(next_id, take.id + 1);
  std::vector<VoiceoverTake> out;
  out.reserve(takes.size() + 1);
  for (const auto& take : takes) {
    if (!take.pieces.empty()) {
      if (auto cut = take.cut_slide_time(slide_id, t, v)) out.push_back(std::move(*cut));
      continue;
    }
    if (!on_slide(take.slide, slide_id)) {
      out.push_back(take);
      continue;
    }
    const double q = take.anchor_source_ms;
    const double e = q + take.duration_ms;
    if (v > q && t < e) {
      if (t > q && t - q >= kShortestPart) {
        VoiceoverTake left = take;
        left.duration_ms = t - q;
        out.push_back(std::move(left));
      }
      if (v < e && e - v >= kShortestPart) {
        VoiceoverTake right = take;
        right.anchor_source_ms = t;
        right.trim_start_ms = take.trim_start_ms + (v - q);
        right.duration_ms = e - v;
        if (t > q) right.id = next_id++;
        out.push_back(std::move(right));
      }
      continue;
    }
    VoiceoverTake kept = take;
    if (q >= v) kept.anchor_source_ms = q - d;
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace slide_cut

std::vector<ProjectChange> Project::cut_slide_range(const Project& project, std::uint64_t slide_id, double a, double b) {
  std::vector<ProjectChange> changes;
  const double t = std::max(std::min(a, b), 0.0);
  const double v = std::max(a, b);
  const double d = v - t;
  if (!(d > 0)) return changes;

  auto cams = camera_takes::cut_slide_time(project.camera_takes, slide_id, t, v);
  if (cams != project.camera_takes) changes.push_back(ProjectChange::camera_takes(project, std::move(cams)));

  std::vector<NarrationClip> clips = project.narration;
  for (auto& clip : clips) {
    if (clip.slide && *clip.slide == slide_id) clip.anchor_source_ms = slide_cut::shift(clip.anchor_source_ms, t, v);
  }
  std::stable_sort(clips.begin(), clips.end(), [](const NarrationClip& x, const NarrationClip& y) {
    return timeline::total_less(x.anchor_source_ms, y.anchor_source_ms);
  });
  if (clips != project.narration) changes.push_back(ProjectChange::narration(project, std::move(clips)));

  auto voices = slide_cut::cut_voiceovers(project.voiceovers, slide_id, t, v);
  if (voices != project.voiceovers) changes.push_back(ProjectChange::voiceovers(project, std::move(voices)));

  std::vector<Callout> callouts;
  callouts.reserve(project.callouts.size());
  for (const auto& c : project.callouts) {
    if (!(c.slide && *c.slide == slide_id)) {
      callouts.push_back(c);
      continue;
    }
    Callout moved = c;
    moved.source_start_ms = slide_cut::shift(c.source_start_ms, t, v);
    moved.source_end_ms = slide_cut::shift(c.source_end_ms, t, v);
    // What is left of a callout shorter than 40 ms goes with the cut.
    if (!(moved.source_end_ms - moved.source_start_ms >= 40)) continue;
    callouts.push_back(std::move(moved));
  }
  callouts = callouts::normalize(std::move(callouts));
  if (callouts != project.callouts) changes.push_back(ProjectChange::callouts(project, std::move(callouts)));
  return changes;
}

}  // namespace palvoro
