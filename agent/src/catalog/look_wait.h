#pragma once
// Pure helpers of the tools that read the recorded window: which control or
// line of text an agent's words mean, the order things are listed in, the
// numbered marks drawn for `look`, the thumbnail by which waiting notices a
// still screen, and the arguments and conditions of `wait_until`.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "base/src/json/json.h"

namespace palvoro::look {

// In points from the recorded window's top-left.
struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool operator==(const Box&) const = default;
};

// A text recognised on the screen.
struct TextLine {
  std::string text;
  Box box;
  bool operator==(const TextLine&) const = default;
};

// A numbered mark that `click` can aim at.
struct Mark {
  Box box;
  std::uint32_t number = 1;
};

// 0 no match, 1 contains, 2 starts with, 3 equal.
using MatchScore = int;
inline constexpr MatchScore kNoMatch = 0;

inline constexpr int kThumbWidth = 64;
inline constexpr int kThumbHeight = 40;
using Thumbnail = std::vector<std::uint8_t>;  // 40 rows of 64 grey levels

// White space runs joined by single spaces, trimmed, fully lower-cased.
std::string normalize_text(std::string_view text);
MatchScore match_score(std::string_view query, std::string_view text);

// Positions (in list order) of every candidate whose texts match best; each
// candidate is the texts a control may be named by.
std::vector<std::size_t> best_elements(std::string_view query, std::span<const std::vector<std::string>> candidates);

// Copies of the best-matching lines, boxes narrowed to the words asked for.
std::vector<TextLine> find_text(std::string_view query, std::span<const TextLine> lines);

// The part of the line's box where the query stands, taking every
// character as equally wide.
Box narrow_to_match(const TextLine& line, std::string_view query);

// Top to bottom in rows, left to right within a row: the permutation of the
// given boxes that lists them in reading order.
std::vector<std::size_t> reading_order_indices(std::span<const Box> boxes);

// Puts items in reading order in place; `box_of` gives an item's box.
template <class T, class BoxOf>
void reading_order(std::vector<T>& items, BoxOf box_of) {
  std::vector<Box> boxes;
  boxes.reserve(items.size());
  for (const auto& item : items) boxes.push_back(box_of(item));
  std::vector<std::size_t> order = reading_order_indices(boxes);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

inline void reading_order(std::vector<TextLine>& lines) {
  reading_order(lines, [](const TextLine& l) { return l.box; });
}

// Draws outlined boxes with number labels on an RGBA picture. A picture
// smaller than its stated size is left as it is.
void draw_marks(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, double scale,
                std::span<const Mark> marks);

// 64 × 40 grey levels sampled from an RGBA picture.
Thumbnail screen_thumbnail(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
// Mean absolute difference; 255 when the two cannot be compared.
double thumbnail_difference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// An optional text argument: absent or null gives none, a non-blank string
// its trimmed text; anything else is refused.
tl::expected<std::optional<std::string>, std::string> optional_text_arg(const json::Value& args, std::string_view name);

// The checked arguments of `wait_until`.
struct WaitUntil {
  std::optional<double> still;        // seconds the screen stayed the same
  std::optional<double> person_idle;  // seconds without mouse or keyboard
  std::optional<std::string> text;    // shows on the screen
  std::optional<std::string> gone;    // no longer shows
  std::optional<std::string> element; // a control that is there
  double timeout = 30;

  static tl::expected<WaitUntil, std::string> from_args(const json::Value& args);

  // Whether every given condition holds. `lines` is none when no text could
  // be read.
  bool is_met(std::optional<std::span<const TextLine>> lines, bool element_found, double still_for,
              double idle_for) const;

  // “Copy” showed and “Thinking” went.
  std::string describe() const;
};

}  // namespace palvoro::look
