#pragma once

// Decodes one recorded video track for the preview on a "video decode"
// thread: keeps decoded frames around the time the player asks for, decodes
// ahead while playing, keeps the held picture of a join and the frames after
// a coming cut warm, and evicts by distance from the playhead.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/condition.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "compositor/src/playback/decode_plan.h"
#include "media/src/picture.h"

namespace palvoro::playback {

// One decoded picture, shared by the cache and every reader.
using DecodedFrame = Picture;
using SharedFrame = std::shared_ptr<const DecodedFrame>;

// Why a sample is decoded: the playhead (and the frames ahead of it while
// playing), the held picture of a join, or the frames at a coming cut.
enum class DecodeKind : std::uint8_t { Current, Held, Upcoming };

// One step of the decode thread: make samples [target, end) of the target's
// source come out.
struct DecodeStep {
  FrameKey target;
  std::size_t end = 0;
  DecodeKind kind = DecodeKind::Current;
  bool playing = false;
};

// Turns samples of the sources into pictures; owned by the decode thread.
class FrameProducer {
 public:
  virtual ~FrameProducer() = default;
  // Decodes so that the step's samples come out (and any earlier ones it had
  // to pass through, which may be returned too).
  virtual Result<std::vector<std::pair<FrameKey, SharedFrame>>> decode(const DecodeStep& step) = 0;
  // Lets go of what it keeps between steps (open decoders and their
  // pictures); the next step starts afresh.
  virtual void release() {}
};

enum class LookupKind { Exact, Nearest, Missing, Failed };
struct FrameLookup {
  LookupKind kind = LookupKind::Missing;
  SharedFrame frame;
  std::optional<Error> error;
};

class PlaybackDecoder {
 public:
  static Result<std::unique_ptr<PlaybackDecoder>> start(std::vector<VideoSource> sources,
                                                        std::vector<SharedIndex> indexes,
                                                        std::unique_ptr<FrameProducer> producer,
                                                        std::uint64_t budget, std::size_t read_ahead);
  ~PlaybackDecoder();
  PlaybackDecoder(const PlaybackDecoder&) = delete;
  PlaybackDecoder& operator=(const PlaybackDecoder&) = delete;

  // The playhead's recording time, and the recording times of the pictures
  // its frame blends with it (a sped-up passage; none for one picture):
  // those are decoded in the same pass as the playhead's and kept while
  // asked for.
  void request(double t, bool playing, std::vector<double> blend = {});
  void set_upcoming(std::optional<double> t, double rate);
  void set_held(std::optional<double> t);
  void set_on_frame(std::function<void()> callback);
  // For a preview at rest: once the decode thread has nothing to do, the
  // producer lets go of its decoders and the cache keeps only what a play
  // or a step from the playhead reads first: the held picture, those
  // blended, and as many as the read-ahead and one more of the nearest to
  // the playhead, those after it first (one before it weighs as four
  // after). A later request opens the decoders again. Waits at most
  // `limit` for that to be done.
  void release_idle(std::chrono::milliseconds limit = std::chrono::milliseconds(100));

  FrameLookup frame_at(double t, bool nearest);
  // The frame of t once decoded, nothing when the timeout runs out first.
  Result<SharedFrame> wait_frame(double t, std::chrono::milliseconds timeout);
  std::size_t cached_count();
  // The bytes of the decoded frames held in the cache.
  std::uint64_t cached_bytes();
  std::optional<FrameKey> locate(double t) const;
  // The recording times of the pictures that pass from the one shown at a
  // to the one shown at b, when both lie in the same source and b's comes
  // later: at most six spread evenly over those after a's, the last one
  // b's (the export's choice of pictures to blend); otherwise none.
  std::vector<double> frame_times_between(double a, double b) const;
  // Pictures a second of the fastest source as recorded (its sessions' own
  // speed counted), from the typical length of its samples; 0 when none
  // says.
  double frame_rate() const;

 private:
  PlaybackDecoder() = default;
  void run();
  struct Target {
    FrameKey key;
    DecodeKind kind;
    std::size_t through = 0;  // the step brings out the samples up to here as well
    bool blended = false;     // a picture blended with the playhead's
  };
  // The blended pictures' keys before the playhead's, in its source, in order.
  std::vector<FrameKey> blend_keys(const FrameKey& current) const;
  std::optional<Target> choose_work();  // under the lock
  // Drops what the budget does not hold (under the lock). With `coming`,
  // the step about to be decoded counts as cached already (its pictures the
  // size of its source's held): what it will push out goes before it is decoded,
  // so the cache and the step together stay within the budget.
  void evict(const DecodeStep* coming = nullptr);
  // The cache as eviction sees it, with `coming`'s pictures counted in.
  std::vector<CachedFrame> cached_frames(const DecodeStep* coming = nullptr) const;
  EvictionView eviction_view(bool playing) const;
  // Takes out of the cache what a preview at rest does not show next (under
  // the lock); the caller frees them outside it.
  std::vector<SharedFrame> take_unshown_at_rest();

  std::vector<VideoSource> sources_;
  std::vector<SharedIndex> indexes_;
  std::unique_ptr<FrameProducer> producer_;
  std::uint64_t budget_ = 0;
  std::size_t read_ahead_ = 0;

  std::mutex mu_;
  Condition work_{"playback decoder: work"};
  Condition frame_{"playback decoder: frame"};
  double requested_ = std::numeric_limits<double>::quiet_NaN();
  bool playing_ = false;
  std::optional<double> upcoming_;
  double rate_ = 1;
  std::optional<double> held_;
  std::vector<double> blend_;
  std::optional<std::string> error_;
  std::map<FrameKey, SharedFrame> cache_;
  std::shared_ptr<std::function<void()>> on_frame_;
  bool quit_ = false;
  bool release_ = false;  // the producer lets go of its decoders when idle
  std::uint64_t releases_ = 0;  // times it did
  Thread thread_;
};

}  // namespace palvoro::playback
