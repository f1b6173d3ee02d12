#pragma once
// Chapters of the full demo for a video site: from the person's markers, or
// from paragraph breaks, resumed clicking and jumps of the edit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/launch/highlights.h"

namespace palvoro {

struct Chapter {
  std::string title;
  std::string summary;  // the words spoken in it; empty for a marker's chapter
  double start_ms = 0;
  bool operator==(const Chapter&) const = default;
};

enum class ChapterSource : std::uint8_t { Markers, Mixed, Automatic, TooShort };

struct Chapters {
  std::vector<Chapter> chapters;
  std::optional<std::string> note;  // shown instead of chapters
  ChapterSource source = ChapterSource::Automatic;
  bool operator==(const Chapters&) const = default;
};

namespace chapters {

inline constexpr std::string_view kTooShortNote =
    "YouTube needs at least three chapters of 10 seconds or more; the video is too short for that.";

Chapters plan(const Highlights& h, std::string_view language);
// A title from the first words of a sentence, lead-ins and fillers left out.
std::optional<std::string> title(std::span<const std::string> texts, std::string_view language);
// One "MM:SS Title" line per chapter ("H:MM:SS" from an hour of video on).
std::string lines_text(std::span<const Chapter> chapters, double total_ms);

}  // namespace chapters
}  // namespace palvoro
