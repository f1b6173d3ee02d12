#pragma once
// What stretch of the output timeline recording yourself covers: a scope
// turned into a range, the scope proposed when the flow opens, the parts of
// the timeline and their labels, and whether a range already holds
// recordings. Read-only queries of the editor state.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace palvoro {
struct EditorState;
}

namespace palvoro::record_scope {

namespace scope {
struct ThisSlide {
  std::uint64_t slide = 0;
  bool operator==(const ThisSlide&) const = default;
};
struct ThisPart {
  bool operator==(const ThisPart&) const = default;
};
struct WholeVideo {
  bool operator==(const WholeVideo&) const = default;
};
struct FromPlayhead {
  bool operator==(const FromPlayhead&) const = default;
};
struct Range {
  double start = 0;
  double end = 0;
  bool operator==(const Range&) const = default;
};
}  // namespace scope

using RecordScope = std::variant<scope::ThisSlide, scope::ThisPart, scope::WholeVideo, scope::FromPlayhead, scope::Range>;

// A stretch of slices [first, end) that one take holds, slides between its
// runs included.
struct Part {
  std::size_t first = 0;
  std::size_t end = 0;
  std::optional<std::uint64_t> take;
  bool operator==(const Part&) const = default;
};

std::pair<double, double> record_range(const EditorState& s, const RecordScope& scope);
std::vector<Part> parts(const EditorState& s);
// Found, and the part's index (the number of parts when not found).
std::pair<bool, std::size_t> part_index_at(const EditorState& s, double t);
std::optional<std::string> part_label_at(const EditorState& s, double t);
RecordScope default_record_scope(const EditorState& s);
std::optional<std::uint64_t> slide_for_record_scope(const EditorState& s);
bool range_has_recordings(const EditorState& s, double a, double b);

}  // namespace palvoro::record_scope
