/*
 * Turns a device's logged orientation changes into the rotation drawn at an output time. load
 * reads and sorts the changes and collapse reduces them to a list of turns. track then marks the
 * turns whose moment is visible on the output timeline, and at_time combines the turn in force
 * with the marked turns animating around it. collapse relies on the sorted order, and at_time
 * animates nothing that track has not placed.
 */
#include "compositor/src/scene/orientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "compositor/src/scene/recording.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/spans.h"
#include "recording-format/src/fmp4_reader.h"
#include "recording-format/src/folder.h"

namespace palvoro {
namespace orientation {

namespace {

int value_of(Orientation o) { return o == Orientation::Landscape ? 1 : 0; }
// The % operator keeps the sign, so −1 alone would stay −1; this gives 3.
int mod4(int v) { return ((v % 4) + 4) % 4; }

// A change's time in its session (s): 3 ms or less counts as the start.
double time_in_session(const OrientationChange& ch, const Session& s) {
  const double time = std::max((ch.process_ms - s.start_process_ms) / 1000, 0.0);
  return !std::isfinite(time) || time < 0.004 ? 0.0 : time;
}

}  // namespace

// c is a signed running count of quarter turns since the first change, and previous carries the
// last orientation across sessions. Both depend on the changes arriving in order.
std::vector<DeviceTurn> collapse(std::span<const OrientationChange> sorted, const Metadata& metadata,
                                 std::span<const std::vector<double>> frame_times) {
  std::vector<DeviceTurn> out;
  std::optional<Orientation> previous;
  std::optional<std::size_t> previous_session;
  int first = 0;
  int c = 0;
  for (const OrientationChange& ch : sorted) {
    std::optional<std::size_t> si;
    for (std::size_t i = 0; i < metadata.sessions.size(); ++i) {
      if (metadata.sessions[i].index == ch.session) {
        si = i;
        break;
      }
    }
    // A change naming a session the metadata does not list is dropped without touching the running
    // state.
    if (!si) continue;
    const Session& s = metadata.sessions[*si];
    double time = time_in_session(ch, s);
    if (time > 0 && *si < frame_times.size() && !frame_times[*si].empty()) {
      time = times::next_at_or_after(frame_times[*si], time);
    }
    TurnAnimation anim = TurnAnimation::None;
    if (!previous) {
      first = value_of(ch.orientation);
      c = 0;
    } else if (ch.orientation != *previous) {
      // Starting in portrait, first is 0. Going to landscape, 0 + 0 + 1 matches 1, so the step is
      // +1 and c becomes 1. Going back, 0 + 1 + 1 = 2 does not match 0, so the step is −1 and the
      // picture returns the way it came.
      const bool clockwise = mod4(first + c + 1) == value_of(ch.orientation);
      // A turn recorded with its direction goes that way, else the short way.
      int step = ch.animation ? quarter_turns(*ch.animation) : 0;
      if (step == 0) step = clockwise ? 1 : -1;
      c += step;
      // A turn that happened between two sessions has no recorded moment to animate around, so it
      // switches at once.
      if (previous_session != si || ch.animation == RotationAnimation::Instant) {
        anim = TurnAnimation::Instant;
      } else {
        anim = step > 0 ? TurnAnimation::Clockwise : TurnAnimation::CounterClockwise;
      }
    }
    previous = ch.orientation;
    previous_session = si;
    // A rotation of −90 gives −1, stored as 3 quarters.
    DeviceTurn turn{*si, time, mod4(static_cast<int>(ch.rotation / 90)), mod4(c), anim};
    // A repeat of the last kept state is dropped, but the first change of a new session is kept
    // even when nothing turned, so that session has an entry of its own.
    if (!out.empty() && out.back().session == turn.session && out.back().quarters == turn.quarters &&
        out.back().turns == turn.turns) {
      continue;
    }
    out.push_back(turn);
  }
  return out;
}

Result<std::vector<DeviceTurn>> load(const std::filesystem::path& folder, const Metadata& metadata,
                                     std::span<const std::filesystem::path> session_folders) {
  PV_TRY_ASSIGN(std::vector<OrientationChange> changes, read_orientation_changes(folder, metadata));
  // Each session's video frame times, read once and only for sessions with a
  // change past their start.
  std::vector<std::vector<double>> frames(metadata.sessions.size());
  std::vector<bool> read(metadata.sessions.size(), false);
  for (const OrientationChange& ch : changes) {
    for (std::size_t i = 0; i < metadata.sessions.size(); ++i) {
      if (metadata.sessions[i].index != ch.session) continue;
      if (!read[i] && i < session_folders.size() && !session_folders[i].empty() &&
          time_in_session(ch, metadata.sessions[i]) > 0) {
        // Marked before the attempt, so a video that cannot be read is not tried again for its
        // session's later changes; its frame list stays empty and collapse keeps the logged times.
        read[i] = true;
        if (auto timing = fmp4_reader::measure_video(session_folders[i])) {
          frames[i] = std::move(timing->frame_times);
          // The lookup in collapse needs ascending times.
          std::sort(frames[i].begin(), frames[i].end(), timeline::total_less);
        }
      }
      break;
    }
  }
  // Order by session (as the metadata lists them), then by time in it.
  auto position = [&](const OrientationChange& c) {
    for (std::size_t i = 0; i < metadata.sessions.size(); ++i) {
      if (metadata.sessions[i].index == c.session) {
        return std::pair{i, std::max(c.process_ms - metadata.sessions[i].start_process_ms, 0.0)};
      }
    }
    // Unlisted sessions sort to the end, where collapse skips them.
    return std::pair{metadata.sessions.size(), 0.0};
  };
  // Stable, so changes with equal times keep their logged order and the later one wins in
  // turn_index_at.
  std::stable_sort(changes.begin(), changes.end(), [&](const OrientationChange& a, const OrientationChange& b) {
    auto pa = position(a);
    auto pb = position(b);
    if (pa.first != pb.first) return pa.first < pb.first;
    return timeline::total_less(pa.second, pb.second);
  });
  return collapse(changes, metadata, frames);
}

// Takes the last turn at or before source time s, with small tolerances for rounding. When s lies
// before the first turn, the result is 0, so that turn's state also covers the time before it. An
// empty list gives 0 too, which at_time rules out beforehand.
std::size_t turn_index_at(const OrientationTrack& track, std::span<const SessionSpan> sessions, double s) {
  std::size_t session = 0;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (sessions[i].start <= s + 1e-9) session = i;
  }
  const double g = s - (sessions.empty() ? 0.0 : sessions[session].start) + 1e-6;
  std::size_t j = 0;
  for (std::size_t i = 0; i < track.turns.size(); ++i) {
    const DeviceTurn& t = track.turns[i];
    if (t.session < session || (t.session == session && t.time <= g)) j = i;
  }
  return j;
}

OrientationTrack track(std::vector<DeviceTurn> turns, std::span<const SessionSpan> sessions,
                       const timeline::Layout& layout) {
  OrientationTrack out;
  out.turns = std::move(turns);
  for (std::size_t i = 1; i < out.turns.size(); ++i) {
    const DeviceTurn& turn = out.turns[i];
    if (turn.session >= sessions.size() || out.turns[i - 1].session != turn.session) continue;
    auto T = layout.try_source_to_output_ms((sessions[turn.session].start + turn.time) * 1000);
    if (!T) continue;
    // Looks 1 ms earlier on the output. If the previous turn is in force there, the viewer sees
    // the change happen and it is animated; if a cut removed the lead-up, the picture simply
    // starts in the new state.
    auto before = layout.output_to_source_ms(std::max(*T - 1, 0.0));
    if (before && turn_index_at(out, sessions, *before / 1000) == i - 1) out.placed.emplace_back(*T / 1000, i);
  }
  return out;
}

OrientationState at_time(const OrientationTrack& track, std::span<const SessionSpan> sessions, double s, double t) {
  OrientationState out;
  if (track.turns.empty()) return out;
  const std::size_t j = turn_index_at(track, sessions, s);
  out.quarters = track.turns[j].quarters;
  out.turns = track.turns[j].turns;
  auto direction = [](TurnAnimation a) {
    return a == TurnAnimation::Clockwise ? 1.0 : a == TurnAnimation::CounterClockwise ? -1.0 : 0.0;
  };
  auto progress = [&](std::size_t i) -> std::optional<double> {
    for (const auto& [T, k] : track.placed) {
      if (k == i) {
        // A turn placed at 10 s runs from 9.7 s (u = 0) through 10 s (0.5) to 10.3 s (1).
        const double u = (t - T) / 0.6 + 0.5;
        if (u >= 0 && u <= 1) return u;
        return std::nullopt;
      }
    }
    return std::nullopt;
  };
  constexpr double kPi = std::numbers::pi;
  // The turn in force, and any before it still running, contribute the part of their rotation not
  // yet done. At u = 0.5 a clockwise turn gives −45° from the new state; the loop below gives +45°
  // from the old one, so the picture does not jump when the state changes.
  for (std::size_t i = j + 1; i-- > 0;) {
    if (i != j && track.turns[i].session != track.turns[j].session) break;
    auto u = progress(i);
    if (!u) break;
    out.angle += (0.5 * std::cos(kPi * *u) + 0.5) * direction(track.turns[i].animation) * (-kPi / 2);
  }
  for (std::size_t i = j + 1; i < track.turns.size() && track.turns[i].session == track.turns[j].session; ++i) {
    auto u = progress(i);
    if (!u) break;
    out.angle += (0.5 - 0.5 * std::cos(kPi * *u)) * direction(track.turns[i].animation) * kPi / 2;
  }
  if (!std::isfinite(out.angle)) out.angle = 0;
  return out;
}

}  // namespace orientation

DeviceRotation Scene::orientation_at(double t) const {
  if (orientation.turns.empty()) return {};
  const OrientationState o = orientation::at_time(orientation, sessions, source_time_at(t), t);
  return {o.angle, o.quarters};
}

Vec2 Scene::content_size_at(double t) const {
  if (const auto picture = slide_picture_size_at(t)) return *picture;
  const View v = view_at(t);
  const Rect01 c = v.crop.clamped();
  Vec2 size{c.width * v.picture_size.x, c.height * v.picture_size.y};
  // Swapped after cropping, because the crop is in the unrotated picture: a half-width crop of
  // 1920 × 1080 is 960 × 1080, shown as 1080 × 960 on an odd quarter.
  if (orientation_at(t).quarters % 2 != 0) std::swap(size.x, size.y);
  return size;
}

}  // namespace palvoro
