#pragma once
// Natural order of names: runs of ASCII digits compare as numbers of any
// length, everything else by its lower-cased text, so "a2" comes before
// "a10" and "Slide" equals "slide".

#include <compare>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro::natural_order {

struct Run {
  bool digits = false;
  std::string text;
  bool operator==(const Run&) const = default;
};

std::vector<Run> runs(std::string_view text);
std::strong_ordering compare(std::string_view a, std::string_view b);
// File names as text: bytes that are not UTF-8 read as U+FFFD.
std::strong_ordering compare_paths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace palvoro::natural_order
