#pragma once
// Small pictures of the recording along the clips lane. Key pictures are
// decoded by the job "thumbnails" while pictures are asked for (newest
// request first, stale ones dropped), scaled to the thumbnail's aspect and
// turned with the device, reported to the window one by one and kept as kit
// pictures in a bounded cache on the UI thread. Asking never blocks: a
// picture not ready yet is stood in for by a ready neighbour or by nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/src/window_jobs.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::timeline {

// A 250 ms step of one session's own clock.
struct ThumbKey {
  std::uint64_t session = 0;
  std::int64_t bucket = 0;
  bool operator==(const ThumbKey&) const = default;
};
struct ThumbKeyHash {
  std::size_t operator()(const ThumbKey& k) const { return std::hash<std::uint64_t>()(k.session * 0x9E3779B97F4A7C15ull ^ std::uint64_t(k.bucket)); }
};

struct ThumbSession {
  std::filesystem::path folder;
  double start_s = 0;  // on the recording's clock
};

// A turn of the recording device: from `time_s` of the session's clock the
// picture is `quarters` quarter turns round (low two bits).
struct ThumbTurn {
  std::uint64_t session = 0;
  double time_s = 0;
  std::uint8_t quarters = 0;
};

// RGBA pixels, rows top first.
struct ThumbPicture {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

namespace thumbs {

inline constexpr std::uint32_t kMaxHeight = 112;
inline constexpr std::size_t kCacheSize = 480;

// A BGRA frame (`stride` bytes a row) averaged down on a 4 × 4 grid per
// output pixel to at most 112 rows at `aspect`.
ThumbPicture downsample(const std::uint8_t* bgra, std::size_t bytes, std::size_t stride, std::uint32_t width,
                        std::uint32_t height, float aspect);
// Scaled directly when the frame is within 1 % of `aspect`; else scaled at
// its own aspect and fitted, centred, between transparent bars.
ThumbPicture fit_aspect(const std::uint8_t* bgra, std::size_t bytes, std::size_t stride, std::uint32_t width,
                        std::uint32_t height, float aspect);
// Quarter turns clockwise (1), half (2) or counter-clockwise (3).
ThumbPicture rotate_quarters(const ThumbPicture& p, int quarters);
// Scaled to fill width × height, the overflow cut off evenly.
ThumbPicture cover_resize(const ThumbPicture& p, std::uint32_t width, std::uint32_t height);

}  // namespace thumbs

class Thumbnails {
 public:
  using Clock = std::function<double()>;  // seconds, any fixed origin

  // The job "thumbnails" starts with the first picture asked for and ends
  // once none is left; where no thread can start, requests are kept for the
  // next try and `get` goes on answering what is cached.
  Thumbnails(std::vector<ThumbSession> sessions, float aspect, std::vector<ThumbTurn> turns, Clock clock = {});
  ~Thumbnails();
  Thumbnails(const Thumbnails&) = delete;
  Thumbnails& operator=(const Thumbnails&) = delete;

  // The picture for a time on the recording's clock (ms), or a cached
  // neighbour up to 3 s away, or none. Asks the worker for what is missing.
  std::optional<ui_kit::Id> get(double source_ms);
  // Once per frame before the lanes: takes the worker's pictures, keeps the
  // cache to its bound and lets failures be asked for again after 10 s.
  void pump(ui_kit::Host& host);
  // Frees every picture this service made.
  void release(ui_kit::Host& host);
  // For a timeline at rest: frees the pictures the current frame did not
  // show (asked for again when they come back into view), and the worker
  // lets go of the key pictures it keeps.
  void release_unshown(ui_kit::Host& host);
  // The worker has not let go of its key pictures yet.
  bool letting_go() const;

  float aspect() const { return aspect_; }
  std::size_t cached() const { return cache_.size(); }
  // The bytes of the cached pictures, held by `host`.
  std::uint64_t held_bytes(const ui_kit::Host& host) const;
  std::size_t waiting() const { return in_flight_.size(); }  // asked for and not answered yet

  struct Result {
    ThumbKey key;
    enum class Kind : std::uint8_t { Picture, Failure, Drop } kind = Kind::Failure;
    ThumbPicture picture;
  };
  struct Shared;
  struct Worker;

 private:
  struct Entry {
    ui_kit::Id id = 0;
    std::uint64_t last_used = 0;
  };

  std::vector<ThumbSession> sessions_;
  float aspect_;
  Clock clock_;
  // Starts the job when pictures are asked for (or the key pictures are to
  // go) and none runs.
  void start_drawing();

  std::shared_ptr<Shared> shared_;
  // What the job keeps between runs (the sessions' indexes, the key
  // pictures decoded), used by one run at a time.
  std::shared_ptr<Worker> worker_;
  // The job's set, woken through `shared_`'s repaint, and the reports it
  // left for the next pump.
  std::unique_ptr<WindowJobs> jobs_;
  WindowJob drawing_;
  std::shared_ptr<std::vector<Result>> arrived_ = std::make_shared<std::vector<Result>>();
  std::unordered_map<ThumbKey, Entry, ThumbKeyHash> cache_;
  std::unordered_set<ThumbKey, ThumbKeyHash> in_flight_;
  std::unordered_map<ThumbKey, double, ThumbKeyHash> failed_;
  std::uint64_t frame_ = 0;
};

// The thumbnail aspect of a recording picture: width / height, kept to 0.3..4.
float thumb_aspect(double width, double height);

}  // namespace palvoro::timeline
