// Analysing one 30-second block of a camera recording.

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "base/src/channel.h"
#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/camera/face_light.h"
#include "compositor/src/camera/person_matte.h"
#include "compositor/src/camera/recording_decoder.h"

namespace palvoro::webcam {
namespace fs = std::filesystem;
namespace {

// Frames closer than this to the last analysed one are skipped: about ten a
// second, with room for timestamps that wobble.
constexpr double kMinFrameGap = 0.099999;
// A stored face this close to a frame stands for it in a light-only pass.
constexpr double kStoredFaceReach = 0.15;
constexpr std::uint32_t kDetectorWidth = 640;
// Mattes are made for every third analysed frame, about three a second: the
// network costs far more than the face detector (the default one, on four
// cores, would not make five a second within the block's own length), and a
// matte stands for the frames until the next one.
constexpr double kMinMatteGap = 0.299999;

face_light::LumaChromaFrame light_view(const CameraFrame& f) {
  face_light::LumaChromaFrame v;
  v.luma = f.plane(0);
  v.chroma = f.plane(1);
  v.width = f.width;
  v.height = f.height;
  v.luma_stride = f.stride();
  v.chroma_stride = f.stride();
  v.kr = f.kr;
  v.kb = f.kb;
  v.wide = f.wide();
  v.full_range = f.full_range();
  return v;
}

std::optional<face_light::FaceBox> box_of(const std::optional<Face>& face) {
  if (!face) return std::nullopt;
  return face_light::FaceBox{face->center, face->size};
}

Error cancelled() { return Error("cancelled", ErrorKind::Interrupted); }

// Frames of [t0, t1), about ten a second, handed to `each` in order, with
// the share of the block done told to `progress`. The decoding runs on a
// thread of its own a few frames ahead, so that decoding and analysing
// overlap. Setting `cancel` ends it before the next frame ("cancelled").
template <class F>
Status each_sampled_frame(const CameraAnalysis& analysis, double t0, double t1, const CancelFlag& cancel,
                          const BlockProgress& progress, F&& each) {
  // The last block runs on forever: its share is of the recording's length.
  const double until = std::isfinite(t1) ? t1 : std::max(analysis.duration(), t0);
  constexpr std::size_t kFramesAhead = 4;
  auto [sender, receiver] = bounded_channel<Result<CameraFrame>>(kFramesAhead);
  const fs::path folder = analysis.camera_dir();
  auto decode = [folder, t0, t1, out = std::move(sender)]() mutable {
    auto decoder = RecordingDecoder::open_folder(folder, t0);
    if (!decoder) {
      out.send(fail(std::move(decoder.error())));
      return;
    }
    double last = -std::numeric_limits<double>::infinity();
    for (;;) {
      auto frame = with_context(decoder->next_frame(), "decoding " + folder.string());
      if (!frame) {
        out.send(fail(std::move(frame.error())));
        return;
      }
      if (!*frame || (*frame)->time >= t1) return;
      if ((*frame)->time - last < kMinFrameGap) continue;
      last = (*frame)->time;
      // The analysing side has stopped: nothing more to do.
      if (!out.send(std::move(**frame))) return;
    }
  };
  PV_TRY_ASSIGN(Thread thread, Thread::spawn("camera decode", std::move(decode)));
  Status result = ok();
  for (;;) {
    auto message = receiver.receive();
    if (!message) break;  // the decoder is done
    if (!*message) {
      result = fail(std::move(message->error()));
      break;
    }
    if (cancel.is_cancelled()) {
      result = fail(cancelled());
      break;
    }
    const double at = (*message)->time;
    result = each(**message);
    if (!result) break;
    if (progress) progress(until > t0 ? std::clamp((at - t0) / (until - t0), 0.0, 1.0) : 0.0);
  }
  receiver.reset();  // lets a decoder waiting to send finish
  thread.join();
  return result;
}

Status publish_light(CameraAnalysis& analysis, std::uint32_t block, std::vector<LightSample> samples) {
  auto light = std::make_shared<LightFile>();
  light->version = LightFile::kVersion;
  light->light = std::move(samples);
  PV_TRY(write_light_file(light_file_path(analysis.camera_dir(), block), *light));
  analysis.append_light(block, std::move(light));
  return ok();
}

// Writes a block's file and then the name of its mattes' network (a block
// file without it is made again), and publishes the block as read back.
Status publish_block(CameraAnalysis& analysis, std::uint32_t block, std::span<const Face> faces,
                     std::span<const Matte> mattes, const std::string& network) {
  const fs::path path = analysis_block_path(analysis.camera_dir(), block);
  PV_TRY(write_block_file(path, faces, mattes));
  PV_TRY(write_matte_network(matte_network_path(analysis.camera_dir(), block), network));
  PV_TRY_ASSIGN(auto stored, read_block_file(path, analysis.block_start(block), analysis.block_end(block)));
  stored->matte_network = network;
  analysis.append_block(std::move(stored));
  return ok();
}

// A matter for a block, with the network recorded for its mattes: the
// matter's own, or (when none could be made) the network that was tried,
// empty when there was none.
struct MatterMade {
  std::unique_ptr<platform::matte::PersonMatter> matter;
  std::string network;
};
MatterMade make_matter(const MatterFactory& matters) {
  MatterMade out;
  if (!matters) return out;
  auto matter = matters();
  if (!matter) {
    out.network = available_matte_network();
    return out;
  }
  out.network = (*matter)->network.empty() ? std::string(kMatteNetworkUnknown) : (*matter)->network;
  out.matter = std::move(*matter);
  return out;
}

struct FrameResult {
  std::optional<Face> face;
  std::optional<LightSample> light;
};

// Faces and light of one sampled frame.
Result<FrameResult> analyse_frame(platform::faces::FaceDetector& detector, const CameraFrame& frame) {
  const GreyPicture grey = grey_picture(frame.plane(0), frame.width, frame.height, frame.stride());
  PV_TRY_ASSIGN(auto found, detector.detect(grey.pixels, grey.width, grey.height));
  // The largest face; on equal areas the later one.
  const platform::faces::FaceBox* best = nullptr;
  std::uint64_t best_area = 0;
  for (const auto& f : found) {
    const std::uint64_t area = std::uint64_t{f.width} * f.height;
    if (!best || area >= best_area) {
      best = &f;
      best_area = area;
    }
  }
  FrameResult out;
  if (best) {
    const double w = std::max<std::uint32_t>(grey.width, 1), h = std::max<std::uint32_t>(grey.height, 1);
    out.face = Face{frame.time,
                    {(best->x + best->width / 2.0) / w, (best->y + best->height / 2.0) / h},
                    {best->width / w, best->height / h},
                    1.0f};
  }
  if (frame.is_420()) {
    out.light = face_light::measure_frame(light_view(frame), box_of(out.face), std::nullopt, std::nullopt, frame.time);
  }
  return out;
}

// A worker with a detector of its own that analyses the frames it is given,
// in order, on a thread of its own. Frames are dealt to the lanes in turn
// and their results taken back in the same turn, so the order holds.
class Lane {
 public:
  static Result<std::unique_ptr<Lane>> start(std::unique_ptr<platform::faces::FaceDetector> detector) {
    auto lane = std::unique_ptr<Lane>(new Lane());
    auto [in_tx, in_rx] = bounded_channel<CameraFrame>(1);
    auto [out_tx, out_rx] = bounded_channel<Result<FrameResult>>(2);
    lane->in_ = std::move(in_tx);
    lane->out_ = std::move(out_rx);
    PV_TRY_ASSIGN(lane->thread_,
                  Thread::spawn("camera faces", [detector = std::move(detector), in = std::move(in_rx),
                                                 out = std::move(out_tx)]() mutable {
                    for (;;) {
                      auto frame = in.receive();
                      if (!frame) return;
                      if (!out.send(analyse_frame(*detector, *frame))) return;
                    }
                  }));
    return lane;
  }
  ~Lane() {
    in_.reset();
    out_.reset();
    thread_.join();
  }
  bool give(const CameraFrame& frame) { return in_.send(frame); }
  Result<FrameResult> take() {
    auto r = out_.receive();
    if (!r) return fail("the face analysis stopped");
    return std::move(*r);
  }

 private:
  Lane() = default;
  Sender<CameraFrame> in_;
  Receiver<Result<FrameResult>> out_;
  Thread thread_;
};

// The matte of one camera frame; none for 16-bit frames.
Result<std::optional<Matte>> matte_frame(platform::matte::PersonMatter& matter, const CameraFrame& frame) {
  platform::matte::CameraPicture p;
  if (frame.is_420() && !frame.wide()) {
    p.layout = platform::matte::CameraPicture::Layout::Nv12;
  } else if (!frame.is_420()) {
    p.layout = platform::matte::CameraPicture::Layout::Bgra;
  } else {
    return std::optional<Matte>();  // 16-bit samples: the decoder gives none such
  }
  if (frame.data) p.bytes = *frame.data;
  p.width = frame.width;
  p.height = frame.height;
  p.stride = frame.stride();
  p.full_range = frame.full_range();
  const auto [w, h] = matte_size(frame.width, frame.height);
  PV_TRY_ASSIGN(auto pixels, matter.matte(p, w, h));
  Matte m;
  m.time = frame.time;
  m.width = pixels.width;
  m.height = pixels.height;
  m.pixels = std::move(pixels.pixels);
  return std::optional<Matte>(std::move(m));
}

// The person's mattes, made on a thread of their own ("camera matte") from
// the frames it is given, in order. A frame the network fails on ends the
// mattes of the block (logged once); the faces and light go on.
class MatteLane {
 public:
  static Result<std::unique_ptr<MatteLane>> start(std::unique_ptr<platform::matte::PersonMatter> matter,
                                                  CancelFlag cancel) {
    auto lane = std::unique_ptr<MatteLane>(new MatteLane());
    auto [in_tx, in_rx] = bounded_channel<CameraFrame>(2);
    lane->in_ = std::move(in_tx);
    PV_TRY_ASSIGN(lane->thread_,
                  Thread::spawn("camera matte", [matter = std::move(matter), in = std::move(in_rx),
                                                 out = &lane->mattes_, cancel]() mutable {
                    for (;;) {
                      auto frame = in.receive();
                      if (!frame || cancel.is_cancelled()) return;
                      auto m = matte_frame(*matter, *frame);
                      if (!m) {
                        log::line("camera analysis", "person mattes stopped: " + m.error().to_string());
                        note_matte_failure();
                        return;
                      }
                      if (*m) out->push_back(std::move(**m));
                    }
                  }));
    return lane;
  }
  ~MatteLane() {
    in_.reset();
    thread_.join();
  }
  // False once the lane has stopped.
  bool give(const CameraFrame& frame) { return in_.send(frame); }
  // Waits for the frames given so far and returns their mattes.
  std::vector<Matte> finish() {
    in_.reset();
    thread_.join();
    return std::move(mattes_);
  }

 private:
  MatteLane() = default;
  Sender<CameraFrame> in_;
  Thread thread_;
  std::vector<Matte> mattes_;  // written by the lane's thread until it is joined
};

// Two lanes keep the detector busy while the other one measures light or
// waits for its next frame.
constexpr std::size_t kLanes = 2;

Status full_pass(CameraAnalysis& analysis, std::uint32_t block, double t0, double t1,
                 const DetectorFactory& detectors, const MatterFactory& matters, const CancelFlag& cancel,
                 const BlockProgress& progress) {
  std::vector<std::unique_ptr<Lane>> lanes;
  for (std::size_t i = 0; i < kLanes; ++i) {
    auto detector = detectors();
    if (!detector) return fail("the face detector isn't available (" + detector.error().to_string() + ")");
    PV_TRY_ASSIGN(auto lane, Lane::start(std::move(*detector)));
    lanes.push_back(std::move(lane));
  }
  // Without a matte network the block still gets its faces and light.
  MatterMade made = make_matter(matters);
  std::unique_ptr<MatteLane> matting;
  if (made.matter) {
    if (auto lane = MatteLane::start(std::move(made.matter), cancel)) matting = std::move(*lane);
  }
  double last_matte = -std::numeric_limits<double>::infinity();
  std::vector<Matte> mattes;

  std::vector<Face> faces;
  std::vector<LightSample> light;
  std::deque<std::size_t> waiting;  // lanes with a frame out, oldest first
  std::size_t next = 0;
  auto collect = [&]() -> Status {
    PV_TRY_ASSIGN(FrameResult r, lanes[waiting.front()]->take());
    waiting.pop_front();
    if (r.face) faces.push_back(*r.face);
    if (r.light) light.push_back(*r.light);
    return ok();
  };
  // A cancelled analysis gives the block up at the next frame (it stays to
  // be analysed), so that whoever cancels does not wait for the block.
  PV_TRY(each_sampled_frame(analysis, t0, t1, cancel, progress, [&](const CameraFrame& frame) -> Status {
    if (waiting.size() == lanes.size()) PV_TRY(collect());
    if (matting && frame.time - last_matte >= kMinMatteGap) {
      last_matte = frame.time;
      if (!matting->give(frame)) {
        mattes = matting->finish();  // it stopped: keep what it made
        matting.reset();
      }
    }
    if (!lanes[next]->give(frame)) return fail("the face analysis stopped");
    waiting.push_back(next);
    next = (next + 1) % lanes.size();
    return ok();
  }));
  while (!waiting.empty()) PV_TRY(collect());
  if (matting) mattes = matting->finish();
  if (cancel.is_cancelled()) return fail(cancelled());

  PV_TRY(publish_block(analysis, block, faces, mattes, made.network));
  return publish_light(analysis, block, std::move(light));
}

Status light_pass(CameraAnalysis& analysis, std::uint32_t block, double t0, double t1,
                  const std::shared_ptr<AnalysisBlock>& existing, const CancelFlag& cancel,
                  const BlockProgress& progress) {
  std::vector<LightSample> light;
  PV_TRY(each_sampled_frame(analysis, t0, t1, cancel, progress, [&](const CameraFrame& frame) -> Status {
    const std::optional<Face> face = stored_face_near(existing->faces, frame.time);
    const auto matte = existing->matte_at(frame.time);
    if (frame.is_420()) {
      std::optional<face_light::MatteView> view;
      if (matte) view = face_light::MatteView{matte->pixels, matte->width, matte->height};
      light.push_back(face_light::measure_frame(light_view(frame), box_of(face), std::nullopt, view, frame.time));
    }
    return ok();
  }));
  return publish_light(analysis, block, std::move(light));
}

// The mattes of a block analysed before with another network, or none:
// made now from the frames of the block, with the light measured again
// with them; the faces stay.
Status matte_pass(CameraAnalysis& analysis, std::uint32_t block, double t0, double t1,
                  const std::shared_ptr<AnalysisBlock>& existing, MatterMade made, const CancelFlag& cancel,
                  const BlockProgress& progress) {
  if (!made.matter) {
    // The network there can't be had: the block is marked as tried with it
    // (so that it is not tried again until another one comes), nothing else
    // changes.
    const fs::path path = analysis_block_path(analysis.camera_dir(), block);
    PV_TRY(write_matte_network(matte_network_path(analysis.camera_dir(), block), made.network));
    PV_TRY_ASSIGN(auto stored, read_block_file(path, t0, t1));
    stored->matte_network = made.network;
    analysis.append_block(std::move(stored));
    if (analysis.has_light(block)) return ok();
    return light_pass(analysis, block, t0, t1, existing, cancel, progress);
  }
  std::vector<Matte> mattes;
  std::vector<LightSample> light;
  double last_matte = -std::numeric_limits<double>::infinity();
  PV_TRY(each_sampled_frame(analysis, t0, t1, cancel, progress, [&](const CameraFrame& frame) -> Status {
    if (made.matter && frame.time - last_matte >= kMinMatteGap) {
      last_matte = frame.time;
      auto m = matte_frame(*made.matter, frame);
      if (!m) {
        log::line("camera analysis", "person mattes stopped: " + m.error().to_string());
        note_matte_failure();
        made.matter.reset();
      } else if (*m) {
        mattes.push_back(std::move(**m));
      }
    }
    if (frame.is_420()) {
      std::optional<face_light::MatteView> view;
      if (!mattes.empty()) view = face_light::MatteView{mattes.back().pixels, mattes.back().width, mattes.back().height};
      light.push_back(face_light::measure_frame(light_view(frame), box_of(stored_face_near(existing->faces, frame.time)),
                                                std::nullopt, view, frame.time));
    }
    return ok();
  }));
  PV_TRY(publish_block(analysis, block, existing->faces, mattes, made.network));
  return publish_light(analysis, block, std::move(light));
}

}  // namespace

GreyPicture grey_picture(std::span<const std::uint8_t> first_plane, std::uint32_t width, std::uint32_t height,
                         std::size_t stride) {
  const std::uint32_t f = std::max<std::uint32_t>(1, (width + kDetectorWidth - 1) / kDetectorWidth);
  GreyPicture g;
  g.width = width / f;
  g.height = height / f;
  g.pixels.assign(std::size_t{g.width} * g.height, 0);
  const std::uint64_t area = std::uint64_t{f} * f;
  for (std::uint32_t y = 0; y < g.height; ++y) {
    for (std::uint32_t x = 0; x < g.width; ++x) {
      std::uint64_t sum = 0;
      for (std::uint32_t dy = 0; dy < f; ++dy) {
        const std::size_t row = (std::size_t{y} * f + dy) * stride;
        for (std::uint32_t dx = 0; dx < f; ++dx) {
          const std::size_t at = row + std::size_t{x} * f + dx;
          sum += at < first_plane.size() ? first_plane[at] : 0;
        }
      }
      g.pixels[std::size_t{y} * g.width + x] = static_cast<std::uint8_t>(sum / area);
    }
  }
  return g;
}

std::optional<Face> stored_face_near(std::span<const Face> faces, double t) {
  auto after = std::upper_bound(faces.begin(), faces.end(), t, [](double x, const Face& f) { return x < f.time; });
  const Face* prev = after == faces.begin() ? nullptr : &*std::prev(after);
  const Face* next = after == faces.end() ? nullptr : &*after;
  const bool prev_near = prev && t - prev->time <= kStoredFaceReach;
  const bool next_near = next && next->time - t <= kStoredFaceReach;
  if (prev_near) {
    if (next_near) {
      if (next->time - prev->time <= 2 * kStoredFaceReach) return *prev;
      return (next->time - t < t - prev->time) ? *next : *prev;
    }
    return *prev;
  }
  if (next_near) return *next;
  return std::nullopt;
}

Status detect_faces(CameraAnalysis& analysis, std::uint32_t block) {
  return detect_faces(analysis, block, [] { return platform::faces::create_face_detector(); }, default_matter());
}

Status detect_faces(CameraAnalysis& analysis, std::uint32_t block, const CancelFlag& cancel,
                    const BlockProgress& progress) {
  return detect_faces(analysis, block, [] { return platform::faces::create_face_detector(); },
                      default_matter(cancel), cancel, progress);
}

Status detect_faces(CameraAnalysis& analysis, std::uint32_t block, const DetectorFactory& detectors,
                    const MatterFactory& matters, const CancelFlag& cancel, const BlockProgress& progress) {
  const double t0 = analysis.block_start(block);
  const double t1 = analysis.block_end(block);
  const fs::path path = analysis_block_path(analysis.camera_dir(), block);
  // Only the analysis folder is made, inside the camera's own: a camera
  // folder that moved away (its project renamed) while this ran is not made
  // again in its old place.
  std::error_code ec;
  fsutil::create_dir(path.parent_path(), ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + path.parent_path().string()));

  // Another analyser of the block is waited for (its progress told as this
  // one's, so a bar waiting on it moves); its results are then found.
  PV_TRY_ASSIGN(const CameraAnalysis::BlockClaim claim, analysis.claim(block, cancel, progress));
  // This analyser's progress is told to whoever waits for the block too.
  const BlockProgress told = [&analysis, block, &progress](double share) {
    analysis.note_block_share(block, share);
    if (progress) progress(share);
  };
  if (auto existing = analysis.block_at(t0)) {
    if (matters && analysis.lacks_mattes(block, available_matte_network())) {
      return matte_pass(analysis, block, t0, t1, existing, make_matter(matters), cancel, told);
    }
    if (analysis.has_light(block)) return ok();
    return light_pass(analysis, block, t0, t1, existing, cancel, told);
  }
  return full_pass(analysis, block, t0, t1, detectors, matters, cancel, told);
}

}  // namespace palvoro::webcam
