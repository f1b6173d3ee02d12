#pragma once
// The undo record: one whole list (or the look) of a project, as it was and
// as it becomes. The editor's journal applies, restores and drops these; the
// project changes only through them.
//
// Both values are shared and immutable: a run of steps over one list holds
// each version of it once (one step's new value is the next step's previous
// one), and copying a change copies no list. A change the journal keeps for
// good is narrowed to the items that differ between the two lists, so a trim
// of one clip holds that clip, not every clip twice.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "project/src/document.h"

namespace palvoro {

class ProjectChange {
 public:
  // The field a change replaces, in declaration order of the variants.
  enum class Field {
    Slices,
    Zooms,
    AudioTracks,
    CameraLayouts,
    Takes,
    Masks,
    Magnifiers,
    Markers,
    DismissedSuggestions,
    Style,
    Narration,
    Voiceovers,
    VolumeLines,
    Slides,
    Callouts,
    CameraTakes,
  };

  // Each takes the project's current value as `previous` and the new value,
  // prepared the way its list is kept (normalised or sorted), as `next`.
  static ProjectChange slices(const Project& project, std::vector<Slice> next);
  static ProjectChange zooms(const Project& project, std::vector<ZoomItem> next);
  static ProjectChange audio_tracks(const Project& project, std::vector<AudioTrackSettings> next);
  static ProjectChange camera_layouts(const Project& project, std::vector<LayoutItem> next);
  static ProjectChange takes(const Project& project, std::vector<TakeLabel> next);
  static ProjectChange masks(const Project& project, std::vector<Mask> next);
  static ProjectChange magnifiers(const Project& project, std::vector<MagnifierItem> next);
  static ProjectChange markers(const Project& project, std::vector<Marker> next);
  static ProjectChange dismissed_suggestions(const Project& project, std::vector<std::string> next);
  static ProjectChange style(const Project& project, std::optional<json::Value> next);
  static ProjectChange narration(const Project& project, std::vector<NarrationClip> next);
  static ProjectChange voiceovers(const Project& project, std::vector<VoiceoverTake> next);
  static ProjectChange volume_lines(const Project& project, std::vector<VolumeLine> next);
  static ProjectChange slides(const Project& project, std::vector<SlideItem> next);
  static ProjectChange callouts(const Project& project, std::vector<Callout> next);
  static ProjectChange camera_takes(const Project& project, std::vector<CameraTake> next);

  // Replaces the field with a copy of the new value (narrowed: the items
  // that differ, when the list has the length it had before the change).
  void apply(Project& project) const;
  // Replaces the field with a copy of the value it had (narrowed: the items
  // that differ, when the list has the length the change gave it).
  void restore(Project& project) const;
  // True when the change alters nothing (a NaN anywhere is always a change).
  bool is_unchanged() const;

  Field field() const { return static_cast<Field>(data_.index()); }

  // Takes the new value of a later change of the same field, keeping this
  // change's previous value: a run of edits of one list becomes one change.
  // Does nothing when the fields differ or either change is narrowed.
  void take_next_from(ProjectChange&& later);

  // Drops the items the two lists share at their start and end, keeping
  // where the rest stands; from then on the values are those items alone.
  // The look is kept whole. Narrowing twice changes nothing.
  void narrow();
  bool is_narrowed() const;

  // Makes this change's previous value the very list `earlier` holds as its
  // new value (`earlier_next`) or its previous one, when the two are of the
  // same field and equal, so the list is held once. True when shared.
  bool share_previous_with(const ProjectChange& earlier, bool earlier_next);
  // True when the two changes hold one list, this one's previous value being
  // `earlier`'s new value.

  // Calls f(pointer) for each distinct list the change holds (one call when
  // both sides are one list): for counting memory without counting a shared
  // list twice.
  template <class F>
  void each_list(F&& f) const {
    std::visit(
        [&](const auto& r) {
          f(static_cast<const void*>(r.previous.get()), *r.previous);
          if (r.next != r.previous) f(static_cast<const void*>(r.next.get()), *r.next);
        },
        data_);
  }

  // Calls f(previous, next) with the two values the change holds.
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit([&](const auto& r) -> decltype(auto) { return f(*r.previous, *r.next); }, data_);
  }

  // The value a list change holds, when the change is of that list (for a
  // narrowed change, the items that differ).
  template <auto Member>
  const auto* previous_of() const;
  template <auto Member>
  const auto* next_of() const;
  // Replaces each value of a list change by `f(shared value)`, which returns
  // the shared value to hold instead (a caller keeps lists shared by
  // returning one result for one list). Does nothing for other fields.
  template <auto Member, class F>
  void rewrite(F&& f);

 private:
  // A list the project shares is held as the vector it stores; the
  // project's other fields as themselves.
  template <class M>
  struct Stored {
    using type = M;
  };
  template <class T>
  struct Stored<SharedList<T>> {
    using type = std::vector<T>;
  };

  template <auto Member>
  struct Replace {
    using Held = std::remove_cvref_t<decltype(std::declval<Project&>().*Member)>;
    using Value = typename Stored<Held>::type;
    static constexpr auto member = Member;
    std::shared_ptr<const Value> previous;
    std::shared_ptr<const Value> next;
    // Narrowed: the values are the items from `position` on that differ,
    // in a list of `size_before` items before the change and `size_after`
    // after it. (No member initialisers: the record must be default
    // constructible inside the class; `make` value-initialises it.)
    bool narrowed;
    std::size_t position, size_before, size_after;
  };
  using Data = std::variant<Replace<&Project::slices>, Replace<&Project::zooms>, Replace<&Project::audio_tracks>,
                            Replace<&Project::camera_layouts>, Replace<&Project::takes>, Replace<&Project::masks>,
                            Replace<&Project::magnifiers>, Replace<&Project::markers>,
                            Replace<&Project::dismissed_suggestions>, Replace<&Project::style>,
                            Replace<&Project::narration>, Replace<&Project::voiceovers>,
                            Replace<&Project::volume_lines>, Replace<&Project::slides>, Replace<&Project::callouts>,
                            Replace<&Project::camera_takes>>;

  // The previous value of a shared list is the project's own store of it,
  // not a copy. Values are made as non-const objects, so a list that takes
  // one over may write it once no one else holds it.
  template <auto Member>
  static ProjectChange make(const Project& project, typename Replace<Member>::Value next) {
    using R = Replace<Member>;
    ProjectChange c;
    R r{};
    if constexpr (std::is_same_v<typename R::Held, typename R::Value>) {
      r.previous = std::make_shared<typename R::Value>(project.*Member);
    } else {
      r.previous = (project.*Member).shared();
    }
    r.next = std::make_shared<typename R::Value>(std::move(next));
    c.data_ = std::move(r);
    return c;
  }

  ProjectChange() = default;
  Data data_;
};

template <auto Member>
const auto* ProjectChange::previous_of() const {
  const auto* r = std::get_if<Replace<Member>>(&data_);
  return r ? r->previous.get() : nullptr;
}

template <auto Member>
const auto* ProjectChange::next_of() const {
  const auto* r = std::get_if<Replace<Member>>(&data_);
  return r ? r->next.get() : nullptr;
}

template <auto Member, class F>
void ProjectChange::rewrite(F&& f) {
  auto* r = std::get_if<Replace<Member>>(&data_);
  if (!r) return;
  r->previous = f(r->previous);
  r->next = f(r->next);
}

}  // namespace palvoro
