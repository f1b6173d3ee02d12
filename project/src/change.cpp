#include "project/src/change.h"

#include <algorithm>

namespace palvoro {
namespace {

template <class T, class Key>
std::vector<T> sorted_by(std::vector<T> list, Key key) {
  std::stable_sort(list.begin(), list.end(), key);
  return list;
}

template <class T>
constexpr bool is_list = false;
template <class T>
constexpr bool is_list<std::vector<T>> = true;

// Puts one side of a change into the project's list: the whole value, or
// for a narrowed change its items in place of the other side's, when the
// list has the length the other side leaves (else the list stays as it is:
// it was changed outside the journal).
template <class R>
void put_side(Project& project, const R& c, bool forward) {
  auto& list = project.*(c.member);
  const auto& shared = forward ? c.next : c.previous;
  const auto& value = *shared;
  if constexpr (is_list<typename R::Value>) {
    if (c.narrowed) {
      const auto& other = forward ? *c.previous : *c.next;
      const std::size_t size = forward ? c.size_before : c.size_after;
      if (list.size() != size || c.position > size || other.size() > size - c.position) return;
      const auto at = list.begin() + static_cast<std::ptrdiff_t>(c.position);
      list.erase(at, at + static_cast<std::ptrdiff_t>(other.size()));
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(c.position), value.begin(), value.end());
      return;
    }
  }
  if constexpr (std::is_same_v<typename R::Held, typename R::Value>) {
    list = value;
  } else {
    // The project takes the change's own list: nothing is copied.
    list = typename R::Held(shared);
  }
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
  std::visit([&](const auto& c) { put_side(project, c, true); }, data_);
}

void ProjectChange::restore(Project& project) const {
  std::visit([&](const auto& c) { put_side(project, c, false); }, data_);
}

void ProjectChange::narrow() {
  std::visit(
      [](auto& r) {
        using Value = typename std::remove_cvref_t<decltype(r)>::Value;
        if constexpr (is_list<Value>) {
          if (r.narrowed) return;
          const Value& a = *r.previous;
          const Value& b = *r.next;
          std::size_t head = 0;
          while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
          std::size_t tail = 0;
          while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
            ++tail;
          r.position = head;
          r.size_before = a.size();
          r.size_after = b.size();
          const auto from = [&](const Value& v) {
            return std::make_shared<Value>(v.begin() + static_cast<std::ptrdiff_t>(head),
                                                 v.end() - static_cast<std::ptrdiff_t>(tail));
          };
          auto previous = from(a);
          r.next = r.next == r.previous ? previous : from(b);
          r.previous = std::move(previous);
          r.narrowed = true;
        }
      },
      data_);
}

bool ProjectChange::is_narrowed() const {
  return std::visit([](const auto& r) { return r.narrowed; }, data_);
}

bool ProjectChange::is_unchanged() const {
  // Compared by value even when one list: a NaN is always a change.
  return std::visit([](const auto& c) { return *c.previous == *c.next; }, data_);
}

void ProjectChange::take_next_from(ProjectChange&& later) {
  std::visit(
      [&](auto& mine) {
        using R = std::remove_cvref_t<decltype(mine)>;
        auto* theirs = std::get_if<R>(&later.data_);
        if (theirs && !mine.narrowed && !theirs->narrowed) mine.next = std::move(theirs->next);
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

}  // namespace palvoro
