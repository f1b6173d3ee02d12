#pragma once
// The markers of a project as the chapters of a shared video.

#include <span>
#include <string>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro {

struct Marker;
struct Slice;

struct ShareChapter {
  std::string title;  // at most 120 characters
  double t = 0;       // seconds from the start, 3 decimals
  bool operator==(const ShareChapter&) const = default;
};
PV_JSON(ShareChapter);

namespace markers {

// At most 100 chapters at least 1 s apart, titled by the markers' labels,
// with "Intro" at 0 when the first one starts later.
std::vector<ShareChapter> share_chapters(std::span<const Marker> markers, std::span<const Slice> slices);

}  // namespace markers
}  // namespace palvoro
