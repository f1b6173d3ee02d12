#include "project/src/change.h"

#include <algorithm>

namespace palvoro {
namespace {

template <class T, class Key>
std::vector<T> sorted_by(std::vector<T> list, Key key) {
  std::stable_sort(list.begin(), list.end(), key);
  return list;
}

}  // namespace

ProjectChange ProjectChange::slices(const Project& project, std::vector<Slice> next) {
  return make<&Project::slices>(project, std::move(next));
}

ProjectChange ProjectChange::zooms(const Project& project, std::vector<ZoomItem> next) {
  return make<&Project::zooms>(project, zooms::normalized(std::move(next)));
}

ProjectChange ProjectChange::audio_tracks(const Project& project, std::vector<AudioTrackSettings> next) {
  return make<&Project::audio_tracks>(project, std::move(next));
}

ProjectChange ProjectChange::camera_layouts(const Project& project, std::vector<LayoutItem> next) {
  return make<&Project::camera_layouts>(
      project, sorted_by(std::move(next), [](const LayoutItem& a, const LayoutItem& b) {
        return timeline::total_less(a.source_start_ms, b.source_start_ms);
      }));
}

ProjectChange ProjectChange::takes(const Project& project, std::vector<TakeLabel> next) {
  return make<&Project::takes>(
      project, sorted_by(std::move(next), [](const TakeLabel& a, const TakeLabel& b) { return a.id < b.id; }));
}

ProjectChange ProjectChange::masks(const Project& project, std::vector<Mask> next) {
  return make<&Project::masks>(project, masks::normalized(std::move(next)));
}

ProjectChange ProjectChange::magnifiers(const Project& project, std::vector<MagnifierItem> next) {
  return make<&Project::magnifiers>(project, magnifiers::normalized(std::move(next)));
}

ProjectChange ProjectChange::markers(const Project& project, std::vector<Marker> next) {
  return make<&Project::markers>(project, markers::normalized(std::move(next)));
}

ProjectChange ProjectChange::dismissed_suggestions(const Project& project, std::vector<std::string> next) {
  return make<&Project::dismissed_suggestions>(project, std::move(next));
}

ProjectChange ProjectChange::style(const Project& project, std::optional<json::Value> next) {
  return make<&Project::style>(project, std::move(next));
}

ProjectChange ProjectChange::narration(const Project& project, std::vector<NarrationClip> next) {
  return make<&Project::narration>(
      project, sorted_by(std::move(next), [](const NarrationClip& a, const NarrationClip& b) {
        return timeline::total_less(a.anchor_source_ms, b.anchor_source_ms);
      }));
}

ProjectChange ProjectChange::voiceovers(const Project& project, std::vector<VoiceoverTake> next) {
  return make<&Project::voiceovers>(
      project, sorted_by(std::move(next), [](const VoiceoverTake& a, const VoiceoverTake& b) {
        if (timeline::total_less(a.anchor_source_ms, b.anchor_source_ms)) return true;
        if (timeline::total_less(b.anchor_source_ms, a.anchor_source_ms)) return false;
        return a.id < b.id;
      }));
}

ProjectChange ProjectChange::volume_lines(const Project& project, std::vector<VolumeLine> next) {
  return make<&Project::volume_lines>(project, std::move(next));
}

ProjectChange ProjectChange::slides(const Project& project, std::vector<SlideItem> next) {
  for (auto& slide : next) slide = SlideItem::normalized(std::move(slide));
  return make<&Project::slides>(project, std::move(next));
}

ProjectChange ProjectChange::callouts(const Project& project, std::vector<Callout> next) {
  return make<&Project::callouts>(project, callouts::normalize(std::move(next)));
}

ProjectChange ProjectChange::camera_takes(const Project& project, std::vector<CameraTake> next) {
  return make<&Project::camera_takes>(
      project, sorted_by(std::move(next), [](const CameraTake& a, const CameraTake& b) { return a.id < b.id; }));
}

void ProjectChange::apply(Project& project) const {
  std::visit([&](const auto& c) { project.*(c.member) = *c.next; }, data_);
}

void ProjectChange::restore(Project& project) const {
  std::visit([&](const auto& c) { project.*(c.member) = *c.previous; }, data_);
}

bool ProjectChange::is_unchanged() const {
  // Compared by value even when one list: a NaN is always a change.
  return std::visit([](const auto& c) { return *c.previous == *c.next; }, data_);
}

void ProjectChange::take_next_from(ProjectChange&& later) {
  std::visit(
      [&](auto& mine) {
        using R = std::remove_cvref_t<decltype(mine)>;
        if (auto* theirs = std::get_if<R>(&later.data_)) mine.next = std::move(theirs->next);
      },
      data_);
}

bool ProjectChange::share_previous_with(const ProjectChange& earlier, bool earlier_next) {
  return std::visit(
      [&](auto& mine) {
        using R = std::remove_cvref_t<decltype(mine)>;
        const auto* theirs = std::get_if<R>(&earlier.data_);
        if (!theirs) return false;
        const auto& list = earlier_next ? theirs->next : theirs->previous;
        if (list == mine.previous) return true;
        if (!(*list == *mine.previous)) return false;
        const bool one = mine.next == mine.previous;
        mine.previous = list;
        if (one) mine.next = list;
        return true;
      },
      data_);
}

bool ProjectChange::previous_is_next_of(const ProjectChange& earlier) const {
  return std::visit(
      [&](const auto& mine) {
        using R = std::remove_cvref_t<decltype(mine)>;
        const auto* theirs = std::get_if<R>(&earlier.data_);
        return theirs && theirs->next == mine.previous;
      },
      data_);
}

}  // namespace palvoro
