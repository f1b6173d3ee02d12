// Where an agent's new part goes.

#include "editor/src/agent/part_place.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/take_edits.h"

namespace palvoro::parts {

namespace {

// The answer to a part value of the wrong shape; a number out of range gets its own message
// instead.
constexpr std::string_view kUsage =
    "part takes \"next\" (after the part under the playhead, or at the end: what Record next part does), \"end\", "
    "{\"after_part\": n}, {\"replace_part\": n} (re-record it), {\"after_clip\": n} or {\"replace_clip\": n}; parts "
    "and clips are numbered as get_timeline lists them.";

// Placements hold slices rather than positions, so the position is looked up by equality in the
// list at hand. Among equal slices the first one wins, and nullopt means the slice is no longer
// there.
std::optional<std::size_t> position_of(const std::vector<Slice>& slices, const Slice& wanted) {
  auto it = std::find(slices.begin(), slices.end(), wanted);
  if (it == slices.end()) return std::nullopt;
  return static_cast<std::size_t>(it - slices.begin());
}

}  // namespace

// Only the last extension goes: "intro.final.mp4" becomes "intro.final".
std::string file_part_name(const std::filesystem::path& file) {
  return unicode::to_utf8_lossy(file.stem().string());
}

// The slide test comes first, so a slide run is named as a slide even if it also has a take.
std::string run_label(const EditorState& s, const SliceRun& run) {
  if (run.is_slide) return "the slide";
  if (run.has_take) return edits::part_label(s, run.take_id);
  return "the part";
}

std::string describe_placement(const EditorState& s, const PartPlacement& placement) {
  const auto& slices = s.project.slices;
  const auto runs = takes::slice_runs(slices, s.take_spans());
  switch (placement.kind) {
    case PartPlacement::Kind::End: return "at the end";
    case PartPlacement::Kind::After: {
      const auto i = position_of(slices, placement.first);
      if (!i) return "at the end";
      for (const SliceRun& run : runs) {
        // A run covers first up to, but not including, first + count. With first 2 and count 3 it
        // holds clips 2 to 4: a placement after clip 4 is told as after the part, one after clip 3
        // as "after clip 3", because it falls inside the part.
        if (*i >= run.first && *i < run.first + run.count) {
          if (*i == run.first + run.count - 1) return "after " + run_label(s, run);
          break;
        }
      }
      return fmt::format("after clip {}", *i);
    }
    case PartPlacement::Kind::Between: {
      const auto i = position_of(slices, placement.first);
      if (!i) return "in place of a part";
      for (const SliceRun& run : runs) {
        // Only the start of the replaced stretch is compared, so a stretch that begins in the
        // middle of a run gets the general wording below.
        if (run.first == *i) return "in place of " + run_label(s, run);
      }
      return "in place of a part";
    }
    // Named by the take id alone, with no lookup in the slice list.
    case PartPlacement::Kind::Take: return "in place of " + edits::part_label(s, placement.take_id);
    case PartPlacement::Kind::Replace: {
      const auto i = position_of(slices, placement.first);
      if (!i) return "in place of a clip";
      return fmt::format("in place of clip {}", *i);
    }
  }
  return "at the end";
}

std::variant<std::pair<PartPlacement, std::string>, std::string> resolve_part_placement(const EditorState& s,
                                                                                        const json::Value& part) {
  const auto& slices = s.project.slices;
  const auto runs = takes::slice_runs(slices, s.take_spans());
  const auto placed = [&](PartPlacement p) {
    // The description has to be made before the placement is moved into the pair.
    std::string where = describe_placement(s, p);
    return std::pair<PartPlacement, std::string>{std::move(p), std::move(where)};
  };
  // A plain true means the same as "next"; false matches nothing and ends in the usage text.
  const bool next = (part.is_boolean() && part.get<bool>()) || (part.is_string() && part.get_ref<const std::string&>() == "next");
  if (next) return placed(edits::record_target(s));
  if (part.is_string() && part.get_ref<const std::string&>() == "end") return placed(PartPlacement::end());
  if (!part.is_object()) return std::string(kUsage);
  constexpr std::array<std::string_view, 4> kKeys = {"after_part", "replace_part", "after_clip", "replace_clip"};
  for (const std::string_view key : kKeys) {
    auto it = part.find(std::string(key));
    // An unusable value is skipped, not refused, so {"after_part": -1, "after_clip": 2} is read as
    // after clip 2. With several usable keys, the order of kKeys decides.
    if (it == part.end() || !it->is_number_unsigned()) continue;
    const auto n = it->get<std::uint64_t>();
    if (key == "after_part" || key == "replace_part") {
      // Parts count from 0, so with 3 runs the highest valid number is 2.
      if (n >= runs.size()) {
        return fmt::format("There is no part {}: the video has {} (get_timeline lists them under parts, from 0).", n,
                           runs.size());
      }
      const auto bounds = edits::clip_run_bounds(s, n);
      if (!bounds) return std::string(kUsage);
      const auto& [first, last] = *bounds;
      // The new part goes behind the run's last clip, whereas replacing a part spans its first to
      // its last clip.
      if (key == "after_part") return placed(PartPlacement::after(last));
      return placed(PartPlacement::between(first, last));
    }
    if (n >= slices.size()) {
      return fmt::format("There is no clip {}: the video has {} (numbered from 0).", n, slices.size());
    }
    // The check above keeps n inside the list for both lookups.
    if (key == "after_clip") return placed(PartPlacement::after(slices[n]));
    return placed(PartPlacement::replace(slices[n]));
  }
  return std::string(kUsage);
}

}  // namespace palvoro::parts
