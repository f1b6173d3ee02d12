/*
 * Builds the same project on each call, so that timings from different runs can be compared. The
 * slice list comes from a generator that benchmarks can also call alone for other lengths, and its
 * slide cards refer to the slides added afterwards by id, so the two must be numbered alike. The
 * scratch folder deletes its directory when destroyed, so it has to outlive any use of its path.
 */
#pragma once
// The two-hour project the benchmarks of the project and the editor share:
// 2,000 slices, 200 slides, 1,000 zooms, 500 callouts and 100 markers.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "project/src/document.h"

namespace palvoro::bench {

namespace fs = std::filesystem;

inline constexpr double kRecordingMs = 2 * 60 * 60 * 1000.0;

// n slices over a two-hour recording: mostly source slices at a few speeds,
// every tenth a slide card, with a transition now and then.
inline std::vector<Slice> make_slices(std::size_t n, std::size_t slides) {
  std::vector<Slice> out;
  out.reserve(n);
  // For 2,000 slices a step is 3,600 ms.
  const double step = kRecordingMs / static_cast<double>(n);
  std::size_t slide = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Cards fall on indices 5, 15, 25 and so on, so 2,000 slices have room for exactly 200. The
    // limit keeps a card from naming a slide beyond `slides`.
    if (i % 10 == 5 && slide < slides) {
      Slice card = Slice::source(0, 0);
      // Counting up before use makes the ids start at 1, as they do in large_project.
      card.slide = SlideRef{++slide, 4000, false};
      out.push_back(card);
      continue;
    }
    // Keeps the first 80% of each step: slice 1 runs from 3,600 to 6,480 ms, and the 720 ms up to
    // slice 2 are cut.
    Slice s = Slice::source(static_cast<double>(i) * step, static_cast<double>(i) * step + step * 0.8);
    s.time_scale = i % 7 == 0 ? 0.5 : 1.0;
    if (i % 13 == 0) s.transition = Transition{Move::Fade, 600};
    out.push_back(s);
  }
  return out;
}

inline Project large_project(const fs::path& folder) {
  Project p = Project::create(folder / "recording", kRecordingMs, {});
  p.slices = make_slices(2000, 200);
  for (std::uint64_t i = 1; i <= 200; ++i) {
    SlideItem s;
    s.id = i;
    s.template_ = SlideTemplate::Points;
    s.title = "Step " + std::to_string(i) + ": what this part of the product does";
    s.points = {"Fast to set up", "Works with the tools you have", "Scales with your team"};
    p.slides.push_back(std::move(s));
  }
  for (std::uint64_t i = 1; i <= 1000; ++i) {
    ZoomItem z;
    z.id = i;
    // The last zoom ends at 7,003,000 ms, inside the 7,200,000 ms recording; neighbours lie 4 s
    // apart.
    z.source_start_ms = static_cast<double>(i) * 7000;
    z.source_end_ms = z.source_start_ms + 3000;
    // Cycles through five levels from 1.5 to 2.5; zoom 1 gets 1.75 and zoom 5 gets 1.5.
    z.level = 1.5 + static_cast<double>(i % 5) * 0.25;
    if (i % 3 == 0) z.mode = ZoomManual{{0.25, 0.75}};
    p.zooms.push_back(z);
  }
  // Must stay above the highest zoom id used, here 1000.
  p.next_zoom_id = 1001;
  for (std::uint64_t i = 1; i <= 500; ++i) {
    Callout c;
    c.id = i;
    c.source_start_ms = static_cast<double>(i) * 14000;
    c.source_end_ms = c.source_start_ms + 2500;
    c.click_ms = c.source_start_ms + 100;
    c.point = {0.3, 0.6};
    c.text = "Click **Save** to keep your changes";
    c.look = CalloutLook::Tooltip;
    p.callouts.push_back(std::move(c));
  }
  for (std::uint64_t i = 1; i <= 100; ++i) {
    Marker m;
    m.id = i;
    m.source_ms = static_cast<double>(i) * 60000;
    m.label = "Chapter " + std::to_string(i);
    p.markers.push_back(std::move(m));
  }
  p.style = json::Value::parse(R"({"background": {"type": "wallpaper", "id": "apricot-dunes"}, "padding": 0.08,
                                   "pointer": {"size": 1.4, "smoothing": "smooth"}, "captions": {"enabled": true}})");
  return p;
}

// A scratch folder under `root`, emptied on creation and removed afterwards.
class Folder {
 public:
  // The process id keeps concurrent runs apart. Two Folders with the same root in one process
  // share a path, so their lifetimes must not overlap.
  explicit Folder(const fs::path& root) : path_(root / ("palvoro-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace palvoro::bench
