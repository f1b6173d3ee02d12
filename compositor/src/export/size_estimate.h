#pragma once
// What an export will weigh, told before it starts: how much the framed
// picture moves over the exported stretch (from the zoom and the screen's
// placement alone, without drawing), how much the recorded screen changes,
// what some of a GIF's frames weigh written, and the file size estimate
// built on them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "compositor/src/export/export_settings.h"

namespace palvoro {
class Scene;
}

namespace palvoro::exporting {

// The share of sampled moments of output seconds [start, end) in which the
// framed picture moves by more than half a pixel, and how many such moments
// there were. A long stretch is looked at in about 2000 places, a short one
// every 0.1 s; an empty stretch gives (0, 0).
std::pair<double, std::uint64_t> motion_share(const Scene& scene, double start, double end);

// How much of the output the recorded screen itself changes from one output
// frame to the next over output seconds [start, end), whether the framing
// moves or not (typing, scrolling, a film in a window): 0 .. 1, the mean
// over the frames looked at (as `motion_share` looks at them). Up to eight
// key samples of each session shown are decoded with the pictures one and
// two output frames later, each compared with the one before at every
// fourth pixel; the share of the output covered by the box around what
// changed counts for the frames near each.
// A cut to another session or part, or a card coming in, counts as a new
// picture (these are found at every frame). Compared pairs are kept for the
// process, so asking again decodes nothing.
double picture_change(const Scene& scene, double start, double end);

// How much detail the recorded screen holds as the export draws it over
// output seconds [start, end): the share of neighbouring pixels along a row,
// one output pixel apart, whose brightness differs by more than a GIF's
// palette blurs, in three decoded pictures of each session shown (near the
// start, the middle and the end of what it shows), 0 .. 1. A desktop of
// plain windows holds little, a page of text or a photograph much.
double picture_detail(const Scene& scene, double start, double end);

// What the frames of a GIF export of these (normalised) settings weigh as
// the export writes them, found by writing some: the scene is drawn at the
// GIF's size at a few runs of consecutive frames (every frame of a short
// stretch), each run sent through the export's own optimiser (or its
// whole-frame conversion) and GIF writer into a byte count. Steps from one
// frame to the next are weighed by their kind, each over runs spread
// evenly over the steps of that kind: where the framing stays (only what
// the screen itself changes is sent, and a frame that changes nothing is
// folded into the delay of the one before), where it stays across a key
// picture of the recording (whose encoder noise comes back different over
// the whole picture), where it moves by less than half a pixel (every
// pixel drawn a little differently) and where it moves further or the
// picture is cut (most of the picture is sent again).
struct GifWeights {
  struct Steps {
    double share = 0;           // of the stretch's frame steps
    double bytes = 0;           // mean bytes such a step adds (none where it is folded)
    std::uint64_t weighed = 0;  // steps of the kind written
  };
  double first = 0;          // bytes of the stretch's first frame, sent whole
  double whole = 0;          // mean bytes of a frame sent whole
  Steps still, keyed, settling, moving;
  double header = 0;         // the file's header and trailer
  std::uint64_t frames = 0;  // frames of the stretch
  std::uint64_t drawn = 0;   // frames drawn to weigh them
  bool every_frame = false;  // every frame was drawn: the weights are the file's own
};
// None when the scene cannot be drawn here (no device, unreadable
// recording) or the stretch is empty.
// How far a measure has come, 0 .. 1, told now and then on its thread.
using MeasureProgress = std::function<void(double done)>;

// `every_frame` draws and writes every frame however long the stretch (the
// size probe's check of the runs against the whole).
std::optional<GifWeights> weigh_gif_frames(const ExportSettings& settings, const Scene& scene,
                                           bool every_frame = false, const MeasureProgress& progress = {});

// The bytes a GIF of these weights holds.
double gif_bytes(const ExportSettings& settings, const GifWeights& weights);

struct SizeEstimate {
  std::uint64_t total = 0;  // bytes
  std::uint64_t video = 0;
  std::uint64_t audio = 0;
  double seconds = 0;      // the exported stretch
  double uncertainty = 0;  // the relative error the estimate admits
};

// What an estimate measures of one scene's picture over a stretch at an
// output size and frame rate, kept for estimates of the same scene that
// differ in nothing else (quality, lossiness, looping, codec, rate mode,
// sound): the export sheet keeps one per edit of the project.
class StretchMeasures {
 public:
  struct Measured {
    bool measured = false;
    double moving = 0;                // motion_share
    std::optional<double> screen;     // picture_change, measured when a movie or a GIF optimiser asks for it
    std::optional<double> detail;     // picture_detail, measured for a GIF that cannot be weighed
    // weigh_gif_frames by the GIF's quality, optimiser and lossiness; none
    // where the frames could not be drawn.
    std::map<std::tuple<std::uint8_t, bool, std::uint8_t>, std::optional<GifWeights>> gif;
  };
  const Measured& measure(const ExportSettings& settings, const Scene& scene, bool screen,
                          const MeasureProgress& progress = {});
  // Whether all that an estimate of these settings reads is measured.
  bool measured(const ExportSettings& settings, const Scene& scene) const;

 private:
  using Key = std::tuple<double, double, std::uint32_t, std::uint32_t, std::uint32_t>;
  static Key key(const ExportSettings& settings, const Scene& scene);
  std::map<Key, Measured> kept_;
};

// Whether an estimate of these settings reads decoded pictures of the
// recording (a movie's how much the screen changes, `picture_change`; a
// GIF's its frames drawn and weighed, `weigh_gif_frames`): every estimate
// does now.
bool reads_picture_change(const ExportSettings& settings);

// How an estimate goes about a screen's change it has not measured yet.
enum class ScreenChange {
  Measure,    // decodes what it needs (the caller may wait for it)
  KnownOnly,  // counts an unmeasured change as none: a lower figure, at once
};

// The size of the files an export of these (normalised) settings writes;
// the second form takes its measures from `measures` when they are there.
SizeEstimate estimate_size(const ExportSettings& settings, const Scene& scene, bool include_audio);
SizeEstimate estimate_size(const ExportSettings& settings, const Scene& scene, bool include_audio,
                           StretchMeasures& measures, ScreenChange screen = ScreenChange::Measure);

}  // namespace palvoro::exporting
