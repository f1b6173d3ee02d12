#pragma once
// Time anchors of agent calls: a moment on the edited timeline given as
// playback seconds, as an edge of the video or the playhead, or relative to
// something that moves with the edit (a recorded click, a transcript word, a
// marker, a slide). Reading only checks the shape; what a moment names is
// found when an edit resolves it.

#include <cstdint>
#include <string>
#include <variant>

#include "base/src/json/json.h"

namespace palvoro::agents {

enum class Named : std::uint8_t { Start, End, Playhead };
PV_JSON(Named);

// A marker by its id or by its label.
struct MarkerRef {
  std::variant<std::uint64_t, std::string> ref;
  bool operator==(const MarkerRef&) const = default;
};
PV_JSON(MarkerRef);

struct Moment {
  // Offsets are seconds added to the anchored moment; they may be negative.
  struct Click {
    std::uint64_t click = 0;  // the recorded click, counted from 0
    double offset = 0;
    bool operator==(const Click&) const = default;
  };
  struct Word {
    std::uint64_t word = 0;  // the word's index in the whole transcript
    double offset = 0;
    bool operator==(const Word&) const = default;
  };
  struct Marker {
    MarkerRef marker;
    double offset = 0;
    bool operator==(const Marker&) const = default;
  };
  struct Slide {
    std::uint64_t slide = 0;  // the slide's id
    double offset = 0;
    bool operator==(const Slide&) const = default;
  };

  // Seconds first: a plain number is playback seconds.
  std::variant<double, Named, Click, Word, Marker, Slide> at;

  static Moment seconds(double s) { return Moment{s}; }
  bool operator==(const Moment&) const = default;
};
PV_JSON(Moment);

// A callout's size: a scale or a size word.
struct CalloutSize {
  std::variant<double, std::string> size;
  bool operator==(const CalloutSize&) const = default;
};
PV_JSON(CalloutSize);

}  // namespace palvoro::agents
