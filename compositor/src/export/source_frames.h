#pragma once
// The recorded pictures a render needs before each frame: the screen picture
// at the frame's source time (or, where the timeline runs the recording
// faster than the frame rate, the mean of the pictures that went by) and the
// camera picture. The decoders stay open across the frames of one render and
// only what changed is uploaded.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/src/channel.h"

#include "base/src/error.h"
#include "base/src/owned_thread.h"
#include "compositor/src/frames/recording_feed.h"
#include "compositor/src/gpu/camera_matte.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::exporting {

// NV12, or P010 where the device holds 16-bit textures, when the compositor
// converts on the GPU; BGRA from the processor otherwise.
feed::VideoOutputMode decode_mode(const compositor::Compositor& compositor);

// The scene's screen sessions and camera sources as feed sources on the
// source timeline.
std::vector<feed::FeedSource> screen_sources(const Scene& scene);
std::vector<feed::FeedSource> camera_sources(const Scene& scene);

// Whether the source time jumps between output times a and b (a cut between
// slices whose source ranges do not join, or a slide).
bool source_jumps_between(const Scene& scene, double a, double b);

// The source times (from, to] whose passed pictures make the screen picture
// of the frame at output time t: where motion blur is on and the timeline
// runs the recording at least two frame intervals during that frame (from
// the frame before t to t, without a jump). None where one picture shows.
// The export and the preview blend the same span.
struct BlendSpan {
  double from = 0, to = 0;
};
std::optional<BlendSpan> blended_source_span(const Scene& scene, double t);


// The decoded pictures of one output frame, before they are uploaded.
struct FramePictures {
  std::vector<feed::RecordingFrame> screen;  // none, one, or the passed pictures of a blend
  std::optional<feed::RecordingFrame> camera;
  // The person matte of the camera picture, when the scene has a camera
  // (`with_camera`) and its analysis holds one for this time.
  bool with_camera = false;
  std::optional<compositor::CameraMatte> matte;
  // The picture a join holds while the next part comes in; only at the
  // first frame of each join.
  std::optional<feed::RecordingFrame> held;
};

// Everything that shows at one output frame, whatever was drawn before it:
// what a compositor needs that drew some other frames last. The pictures
// are shared, never copied.
struct ShownPictures {
  std::vector<feed::RecordingFrame> screen;  // the picture shown, or the passed pictures of a blend
  bool blended = false;
  std::optional<feed::RecordingFrame> camera;
  bool with_camera = false;
  std::optional<compositor::CameraMatte> matte;
  // The join held at this frame (its start) and its picture.
  std::optional<double> held_from;
  std::optional<feed::RecordingFrame> held;
};

// The recording's feeds of a render: the pictures that show at each output
// time, decoded forward as the time advances. One decoder serves any number
// of compositors through a `PicturePicker` each.
class PictureDecoder {
 public:
  PictureDecoder(const Scene& scene, feed::VideoOutputMode mode);
  void set_blend(bool on) { blend_ = on; }
  feed::VideoOutputMode mode() const { return mode_; }
  // Calls should come in increasing time order; any order still gives the
  // right pictures.
  Result<ShownPictures> shown_at(const Scene& scene, double t);

 private:
  std::optional<feed::RecordingFeed> screen_;
  std::optional<feed::RecordingFeed> camera_;
  // A feed of its own for held pictures, so that the screen feed never
  // turns back for them.
  std::optional<feed::RecordingFeed> held_feed_;
  feed::VideoOutputMode mode_ = feed::VideoOutputMode::Nv12;
  // What shows now: the feeds hand out a picture only when it changes.
  std::optional<feed::RecordingFrame> screen_now_, camera_now_, held_now_;
  std::optional<double> held_from_;  // the join whose picture was decoded last
  bool blend_ = false;
};

// Of the pictures that show at each frame, what one compositor has not
// been given yet: a screen picture that draws as the one it shows is left
// out, and so are its camera picture and the held picture of its join.
class PicturePicker {
 public:
  FramePictures pick(const Scene& scene, double t, ShownPictures shown);

 private:
  // The single screen picture looked at last (none after a blend), and the
  // one given last, which the next ones are compared with, so that what
  // shows never drifts further from the decoded one than the tolerance.
  std::optional<feed::RecordingFrame> seen_screen_, given_screen_;
  std::shared_ptr<const std::vector<std::uint8_t>> given_camera_, given_held_;
  std::optional<double> given_held_from_;
};

class SourceFrames {
 public:
  SourceFrames(const Scene& scene, feed::VideoOutputMode mode);

  // Whether the pictures of sped-up passages are blended: on for the video
  // export and for stills, which draw the export's frames (the preview
  // blends the same ones from its own decoders).
  void set_blend(bool on) {
    blend_ = on;
    decoder_.set_blend(on);
  }

  // Brings the pictures for output time t into the compositor. True when a
  // new screen picture (single or blended) was uploaded. Calls should come
  // in increasing time order; any order still gives the right pictures.
  Result<bool> supply(compositor::Compositor& compositor, const Scene& scene, double t);

  // The two halves of `supply`: decoding (the feeds only) and uploading
  // (the compositor and what it shows). One thread may decode while another
  // uploads, frame after frame in the same order.
  Result<FramePictures> decode(const Scene& scene, double t);
  Result<bool> upload(compositor::Compositor& compositor, FramePictures pictures);

 private:
  PictureDecoder decoder_;
  PicturePicker picker_;
  std::optional<feed::RecordingFrame> kept_;
  compositor::MatteUploads mattes_;
  bool blend_ = false;
  bool blended_ = false;
};

// The pictures of a render's frames decoded once, on a thread of its own,
// for several compositors that each draw runs of frames: the runs are
// handed out in order (`take`), each to whichever consumer asks next, with
// what shows at each of its frames (`ShownPictures`; the consumer's own
// `PicturePicker` picks what its compositor lacks). A run is decoded whole
// as it is handed out, so that its consumer never waits for another's
// frames, and at most one run waits decoded for a consumer. The decoder
// starts once its output mode is known (`start`) and stops when every run
// is handed out or this object goes.
class SharedDecode {
 public:
  struct Run {
    std::uint64_t index = 0;           // the run's number, from 0
    std::uint64_t first = 0, count = 0;  // its frames: first .. first + count of the render
    Receiver<Result<ShownPictures>> frames;
  };

  SharedDecode(const Scene& scene, std::uint64_t count, std::uint64_t run, std::function<double(std::uint64_t)> time_of);
  SharedDecode(const SharedDecode&) = delete;
  SharedDecode& operator=(const SharedDecode&) = delete;
  ~SharedDecode();

  // Starts decoding for compositors that upload pictures of `mode`; later
  // calls with the same mode do nothing. False for another mode than the
  // one started with: that consumer decodes for itself.
  bool start(feed::VideoOutputMode mode);
  // The next run (in order); an error once the decoder stopped before it.
  // One caller at a time.
  Result<Run> take();

 private:
  const Scene& scene_;
  std::uint64_t count_, run_;
  std::function<double(std::uint64_t)> time_of_;
  Sender<Run> runs_tx_;
  Receiver<Run> runs_;
  std::mutex mutex_;
  std::optional<feed::VideoOutputMode> mode_;
  OwnedThread worker_;
};

// Decodes the pictures of `count` frames at the output times `time_of(i)`
// on a thread of its own, at most `depth` frames ahead of the one uploaded.
class DecodeAhead {
 public:
  DecodeAhead(SourceFrames& sources, const Scene& scene, std::uint64_t count,
              std::function<double(std::uint64_t)> time_of, std::size_t depth = 3);
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;
  ~DecodeAhead();

  // The next frame's pictures, in frame order; a decoding error once.
  Result<FramePictures> next();

 private:
  Receiver<Result<FramePictures>> pictures_;
  OwnedThread worker_;
};

}  // namespace palvoro::exporting
